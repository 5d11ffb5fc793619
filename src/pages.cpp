/*
 * Fills a large buffer's page mappings in steps of at most 2 MiB: mapAhead picks the step, and
 * populatePages passes madvise the whole pages inside it.
 */
#include "pages.h"

#include <sys/mman.h>
#include <unistd.h>
#include <cstdint>

namespace vesk {

void populatePages(void* begin, std::size_t size) noexcept {
#ifdef MADV_POPULATE_WRITE
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(begin);
    // Rounds the start up and the end down: with 4096-byte pages, [5000, 13000) gives [8192,
    // 12288). A range without a whole page leaves nothing to map.
    const std::uintptr_t from = (start + page - 1) / page * page;
    const std::uintptr_t to = (start + size) / page * page;
    if (to > from) {
        // A failure only means that the pages come by faults.
        (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
    }
#else
    (void)begin;
    (void)size;
#endif
}

char* mapAhead(char* at, char* end, std::size_t size) noexcept {
    constexpr std::size_t step = std::size_t{2} << 20;
    if (size < populateAtLeast) {
        return end;
    }
    const auto left = static_cast<std::size_t>(end - at);
    char* const to = at + (left < step ? left : step);
    populatePages(at, static_cast<std::size_t>(to - at));
    return to;
}

}  // namespace vesk
