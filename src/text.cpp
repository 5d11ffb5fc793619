/*
 * Handles appends that do not fit before limit: it fills that room, moves limit on toward end, and
 * opens a new block only when the last one is full. The three pointers belong to the last block,
 * so its used count is stored only when another block follows, and until then readers work it out
 * from next.
 */
#include "text.h"

#include <algorithm>

#include "bytes.h"
#include "pages.h"

namespace vesk {
namespace {

constexpr std::size_t firstBlock = std::size_t{4} << 10;
constexpr std::size_t largestBlock = std::size_t{64} << 20;

}  // namespace

void Text::appendSlowly(std::string_view bytes) {
    for (;;) {
        const auto room = static_cast<std::size_t>(limit - next);
        const std::size_t now = std::min(room, bytes.size());
        next = std::copy_n(bytes.begin(), now, next);
        bytes.remove_prefix(now);
        if (bytes.empty()) {
            return;
        }
        if (limit != end) {
            limit = mapAhead(limit, end, blocks.back().size);
            continue;
        }
        // 4 KiB, 8 KiB and so on up to 64 MiB, which the fifteenth block reaches and later ones
        // keep.
        const std::size_t size =
            blocks.empty() ? firstBlock : std::min(blocks.back().size * 2, largestBlock);
        // Room in the list comes first, so that push_back cannot throw once next points into the
        // new block.
        blocks.reserve(blocks.size() + 1);
        Block block{uninitializedBytes<char>(size), size, 0};
        if (!blocks.empty()) {
            blocks.back().used = static_cast<std::size_t>(next - blocks.back().bytes.get());
        }
        next = block.bytes.get();
        end = next + size;
        limit = mapAhead(next, end, size);
        blocks.push_back(std::move(block));
    }
}

std::vector<std::string_view> Text::pieces() const {
    std::vector<std::string_view> out;
    out.reserve(blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const char* const begin = blocks[i].bytes.get();
        const std::size_t used =
            i + 1 == blocks.size() ? static_cast<std::size_t>(next - begin) : blocks[i].used;
        out.emplace_back(begin, used);
    }
    return out;
}

std::string Text::str() const {
    std::string out;
    for (const std::string_view piece : pieces()) {
        out += piece;
    }
    return out;
}

}  // namespace vesk
