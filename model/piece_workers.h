#pragma once
// Worker threads that do one kind of work on pieces handed to them in order, for a thread that
// takes the pieces back in the same order: the first showing's entry of a large book, and the
// native file's writing. The pieces live in a ring of slots; a slot is handed again only once
// taken. The taker does a piece itself where no worker has begun it, so that a worker waiting for
// its core on a busy machine holds nothing up, and one core gives the same result as many.
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "model/usable_cores.h"


// Piece has a member input, which the caller fills: the work reads nothing else of the piece, as
// it may be done on a copy of the input (see take). What the work throws on a worker (no memory,
// most likely) is thrown again by take, on the taker's thread.
template <typename Piece>
class PieceWorkers {
public:
    // work runs on the workers and on the taker, for one piece at a time; it must touch nothing
    // the taker changes meanwhile.
    PieceWorkers(unsigned workers, size_t slots, std::function<void(Piece&)> work)
        : pieces_(slots), states_(slots, kFree), failures_(slots), work_(std::move(work)) {
        threads_.reserve(workers);
        for (unsigned w = 0; w < workers; ++w) threads_.emplace_back([this] { run(); });
    }
    ~PieceWorkers() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        handedOn_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    PieceWorkers(const PieceWorkers&) = delete;
    PieceWorkers& operator=(const PieceWorkers&) = delete;

    size_t capacity() const { return pieces_.size(); }
    // The slot of the n-th piece, for the caller to fill before hand(n); once a worker that was
    // overtaken on the piece before (see take) has finished with it.
    Piece& toFill(uint64_t n) {
        std::unique_lock<std::mutex> lock(mutex_);
        pieceDone_.wait(lock, [&] { return states_[n % pieces_.size()] != kWorking; });
        return pieces_[n % pieces_.size()];
    }
    void hand(uint64_t n) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            states_[n % pieces_.size()] = kHanded;
            failures_[n % pieces_.size()] = nullptr;
            handed_ = n + 1;
        }
        handedOn_.notify_one();
    }
    // The n-th piece with its work done, valid until the next call. A piece a worker is still at
    // after a moment (its core taken by another program, most likely) is done here again, apart:
    // the work gives the same either way.
    Piece& take(uint64_t n) {
        const size_t at = n % pieces_.size();
        Piece& piece = pieces_[at];
        std::unique_lock<std::mutex> lock(mutex_);
        if (claimed_ <= n) {
            claimed_ = n + 1;
            states_[at] = kTaken;
            lock.unlock();
            work_(piece);
            return piece;
        }
        if (pieceDone_.wait_for(lock, std::chrono::microseconds(200), [&] { return states_[at] == kDone; })) {
            states_[at] = kTaken;
            if (failures_[at]) std::rethrow_exception(std::exchange(failures_[at], nullptr));
            return piece;
        }
        lock.unlock();
        spare_.input = piece.input;
        work_(spare_);
        return spare_;
    }

private:
    enum State : uint8_t { kFree, kHanded, kWorking, kDone, kTaken };

    void run() {
        for (;;) {
            uint64_t n;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                handedOn_.wait(lock, [&] { return done_ || claimed_ < handed_; });
                if (done_) return;
                n = claimed_++;
                states_[n % pieces_.size()] = kWorking;
            }
            std::exception_ptr failure;
            try {
                work_(pieces_[n % pieces_.size()]);
            } catch (...) { failure = std::current_exception(); }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                states_[n % pieces_.size()] = kDone;
                failures_[n % pieces_.size()] = failure;
            }
            pieceDone_.notify_all();
        }
    }

    std::vector<Piece> pieces_;
    Piece spare_;
    std::vector<State> states_;                 // under mutex_
    std::vector<std::exception_ptr> failures_;  // under mutex_: what the work on a slot threw
    std::function<void(Piece&)> work_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable handedOn_, pieceDone_;
    uint64_t handed_ = 0, claimed_ = 0;
    bool done_ = false;
};
