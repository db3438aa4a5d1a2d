// The table that names a formula's code block by a number: chunks that never move, taken as
// numbers are first needed, and the numbers of freed blocks kept for reuse.
#include "model/code_entry.h"

#include <mutex>
#include <new>

std::atomic<FormulaCode::Header**> FormulaCode::chunks_[FormulaCode::kMaxChunks];

namespace {

std::mutex& numbersMutex() {
    static std::mutex* const m = new std::mutex;  // never destroyed: codes may go at exit
    return *m;
}
// Numbers handed out so far (0 is none), and the freed ones, each slot of which holds the next
// freed number (shifted, with the low bit set) instead of a block.
uint32_t nextNumber = 1;
uint32_t firstFreed = 0;

}  // namespace

uint32_t FormulaCode::numberFor(Header* b) {
    std::lock_guard<std::mutex> lock(numbersMutex());
    constexpr uint32_t kChunkCells = 1u << kChunkBits;
    uint32_t number = firstFreed;
    if (number) {
        Header*& slot = chunks_[number >> kChunkBits].load(std::memory_order_relaxed)[number & (kChunkCells - 1)];
        firstFreed = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(slot) >> 1);
        slot = b;
        return number;
    }
    number = nextNumber;
    const uint32_t chunk = number >> kChunkBits;
    if (chunk >= kMaxChunks) throw std::bad_alloc();
    Header** cells = chunks_[chunk].load(std::memory_order_relaxed);
    if (!cells) {
        cells = new Header*[kChunkCells]();
        chunks_[chunk].store(cells, std::memory_order_release);
    }
    cells[number & (kChunkCells - 1)] = b;
    ++nextNumber;
    return number;
}

void FormulaCode::freeNumber(uint32_t number) noexcept {
    std::lock_guard<std::mutex> lock(numbersMutex());
    chunks_[number >> kChunkBits].load(std::memory_order_relaxed)[number & ((1u << kChunkBits) - 1)] =
        reinterpret_cast<Header*>(uintptr_t{firstFreed} << 1 | 1);
    firstFreed = number;
}
