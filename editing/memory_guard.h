#pragma once
// Running out of memory in the middle of a user's action: the message, and the books back as
// they were before it.
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

class BookDocument;

// How far the history of every open book had come before a user's action (a command, a key, a
// paste): the steps the action adds can be taken back when it fails half way.
class EditCheckpoint {
public:
    EditCheckpoint() noexcept;
    // Takes back, in every book still open, the steps recorded since the checkpoint: what an
    // action that failed half way changed (its record becomes a step as it fails).
    void rollBack() noexcept;

private:
    std::vector<std::pair<BookDocument*, size_t>> positions_;
};

// Runs a user's action. When memory runs out anywhere in it: the memory message (once), every
// book back as it was before the action, and false.
bool runGuarded(const std::function<void()>& action);
