#include "arena.h"

#include <algorithm>

namespace vesk {

// Blocks double in size up to 64 MiB, so that a large tree takes few of
// them and a small one little memory.
void Arena::grow(std::size_t atLeast) {
    constexpr std::size_t largestBlock = std::size_t{64} << 20;
    const std::size_t size = std::max(blockSize, atLeast + alignof(std::max_align_t));
    blocks.reserve(blocks.size() + 1);
    blocks.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
    next = blocks.back().get();
    left = size;
    char* const begin = reinterpret_cast<char*>(next);
    ahead.reset(size >= populateAtLeast ? begin : begin + size, begin + size);
    blockSize = std::min(blockSize * 2, largestBlock);
}

}  // namespace vesk
