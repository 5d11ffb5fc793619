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

// For a buffer of `size` bytes ending at `end` that is written from its
// start towards its end, and whose writes have reached `at`: maps a step of
// pages from `at` on, and returns how far the writes may go before the next
// call. A step is small enough to waste nothing that matters where the
// writes stop early. A buffer below populateAtLeast is left to faults: the
// writes may go to its end.
char* mapAhead(char* at, char* end, std::size_t size) noexcept;

}  // namespace vesk
