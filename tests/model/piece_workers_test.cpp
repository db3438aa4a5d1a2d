// Pieces handed to workers come back in order with their work done, however many workers there
// are and however slow one of them is, and what the work throws reaches the taker.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <new>
#include <thread>
#include <vector>

#include "model/piece_workers.h"

namespace {

struct Piece {
    std::vector<int> input;
    int64_t sum = 0;
};

// Sums the input; a piece starting with a negative number throws, one starting with 7 is slow
// (as a worker whose core was taken), so that the taker does it again apart.
void work(Piece& p) {
    if (!p.input.empty() && p.input[0] < 0) throw std::bad_alloc();
    if (!p.input.empty() && p.input[0] == 7) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    p.sum = 0;
    for (int v : p.input) p.sum += v;
}

// Hands count pieces through a ring of slots, taking each back in order: their sums.
std::vector<int64_t> sums(unsigned workers, size_t slots, int count, int failing = -1) {
    PieceWorkers<Piece> pool(workers, slots, work);
    std::vector<int64_t> out;
    uint64_t handed = 0, taken = 0;
    while (taken < static_cast<uint64_t>(count)) {
        for (; handed < static_cast<uint64_t>(count) && handed - taken < pool.capacity(); ++handed) {
            Piece& p = pool.toFill(handed);
            const int n = static_cast<int>(handed);
            p.input = {n == failing ? -1 : n % 10, n, 2 * n};
            pool.hand(handed);
        }
        // A failing piece is left to the workers, where there are any.
        if (workers > 0 && taken == static_cast<uint64_t>(failing))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        out.push_back(pool.take(taken++).sum);
    }
    return out;
}

TEST(PieceWorkers, PiecesComeBackInOrderWithTheirWorkDone) {
    std::vector<int64_t> expected;
    for (int n = 0; n < 300; ++n) expected.push_back(n % 10 + 3 * n);
    for (unsigned workers : {0u, 1u, 3u, 7u})
        for (size_t slots : {size_t{1}, size_t{2}, size_t{8}}) {
            SCOPED_TRACE(std::to_string(workers) + " workers, " + std::to_string(slots) + " slots");
            EXPECT_EQ(sums(workers, slots, 300), expected);
        }
}

TEST(PieceWorkers, WhatTheWorkThrowsReachesTheTaker) {
    for (unsigned workers : {0u, 1u, 3u})
        EXPECT_THROW(sums(workers, 4, 100, 41), std::bad_alloc) << workers << " workers";
}

}  // namespace
