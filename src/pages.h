// Memory about to be written for the first time: the kernel maps its pages
// in one call instead of one fault per page, which costs about half as much.
#pragma once

#include <cstddef>

namespace vesk {

// Maps the whole pages inside [begin, begin + size) ahead of their first
// write; their contents stay as they are. Where the kernel cannot (before
// Linux 5.14, or short of memory) nothing happens, and the pages are
// mapped by faults as usual.
void populatePages(void* begin, std::size_t size) noexcept;

// Below this size a buffer is left to faults: populating it would save
// little, and pages that are never written would cost their mapping.
inline constexpr std::size_t populateAtLeast = std::size_t{1} << 20;

// Keeps the pages of a buffer that is written from its start towards its
// end mapped a step ahead of the writes: a step is small enough to waste
// nothing that matters where the writes stop early.
class PagesAhead {
public:
    // A new buffer that ends at `end`, written up to `written`. A buffer left
    // to faults passes its end as both.
    void reset(char* written, char* end) noexcept {
        mapped = written;
        this->end = end;
    }
    // The writes have come to `written`.
    void reached(const char* written) noexcept {
        if (written >= mapped && mapped != end) {
            mapMore(written);
        }
    }

private:
    static constexpr std::size_t step = std::size_t{2} << 20;
    void mapMore(const char* written) noexcept;

    char* mapped = nullptr;  // the pages before it are mapped, or need not be
    char* end = nullptr;
};

}  // namespace vesk
