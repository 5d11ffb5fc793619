#include "arena.h"

#include <algorithm>

#include "bytes.h"
#include "pages.h"

namespace vesk {
namespace {

// Blocks double in size from 16 KiB, which holds the tree of nearly every
// statement, up to 64 MiB, so that a large tree takes few of them.
constexpr std::size_t firstBlock = std::size_t{16} << 10;
constexpr std::size_t largestBlock = std::size_t{64} << 20;

char* chars(std::byte* at) { return reinterpret_cast<char*>(at); }

}  // namespace

// Maps more of a large block's pages, or moves on to a new block.
void Arena::makeRoom(std::size_t size) {
    if (limit != end && size <= static_cast<std::size_t>(end - next)) {
        limit =
            reinterpret_cast<std::byte*>(mapAhead(chars(limit), chars(end), blocks.back().size));
        return;
    }
    const std::size_t previous = blocks.empty() ? firstBlock / 2 : blocks.back().size;
    const std::size_t block =
        std::max(std::min(previous * 2, largestBlock), size + alignof(std::max_align_t));
    blocks.push_back({uninitializedBytes<std::byte>(block), block});
    held += block;
    start();
}

void Arena::reset() {
    if (blocks.empty()) {
        return;
    }
    blocks.resize(1);
    held = blocks.front().size;
    start();
}

// Writes begin at the start of the last block.
void Arena::start() {
    const Block& block = blocks.back();
    next = block.bytes.get();
    end = next + block.size;
    limit = reinterpret_cast<std::byte*>(mapAhead(chars(next), chars(end), block.size));
}

}  // namespace vesk
