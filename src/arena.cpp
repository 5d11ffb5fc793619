#include "arena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

namespace vesk {

void preferHugePages(void* buffer, std::size_t size) noexcept {
    constexpr std::uintptr_t hugePage = std::uintptr_t{2} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(buffer);
    const auto first = (start + hugePage - 1) & ~(hugePage - 1);
    const auto last = (start + size) & ~(hugePage - 1);
    if (last > first) {
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
}

// Blocks double in size up to 64 MiB, so that a large tree takes few of
// them and a small one little memory.
void Arena::grow(std::size_t atLeast) {
    constexpr std::size_t largestBlock = std::size_t{64} << 20;
    const std::size_t size = std::max(blockSize, atLeast + alignof(std::max_align_t));
    blocks.reserve(blocks.size() + 1);
    blocks.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
    next = blocks.back().get();
    left = size;
    preferHugePages(next, size);
    blockSize = std::min(blockSize * 2, largestBlock);
}

}  // namespace vesk
