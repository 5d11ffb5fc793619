// Text that only grows at its end, such as a run's rendering: it is kept in
// blocks that double in size, so that growing copies nothing, and a large
// block has its pages mapped a step ahead of the writes (see pages.h).
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

class Text {
public:
    Text() = default;
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;

    // Throw std::bad_alloc when memory runs out; what was appended before
    // stays.
    void append(std::string_view bytes) {
        if (bytes.size() > static_cast<std::size_t>(limit - next)) {
            appendSlowly(bytes);
            return;
        }
        next = std::copy(bytes.begin(), bytes.end(), next);
    }
    void append(char c) {
        if (next == limit) {
            appendSlowly({&c, 1});
            return;
        }
        *next++ = c;
    }

    // The text as consecutive pieces, for one write.
    std::vector<std::string_view> pieces() const;

    // The text in one string.
    std::string str() const;

private:
    void appendSlowly(std::string_view bytes);

    struct Block {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;  // the block's
        std::size_t used = 0;  // of a full block; the last one's is next
    };
    std::vector<Block> blocks;
    char* next = nullptr;
    char* limit = nullptr;  // of what may be written now
    char* end = nullptr;    // of the last block
};

}  // namespace vesk
