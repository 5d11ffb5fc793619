/*
 * Checks on real anonymous mappings that populatePages leaves memory contents alone and that
 * mapAhead maps a bounded step in front of a writer. Mapping owns the memory for one test, and its
 * resident() asks the kernel which pages are present, so the second test can look at pages without
 * touching them, which would itself map them.
 */
#include "pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

namespace vesk {
namespace {

const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));

// A fresh mapping, released at the end of the test.
struct Mapping {
    explicit Mapping(std::size_t size)
        : size(size),
          bytes(static_cast<char*>(
              ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))) {}
    ~Mapping() { ::munmap(bytes, size); }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;

    // Which of the mapping's pages are mapped in memory.
    std::vector<bool> resident() const {
        // mincore fills one byte per page and only the low bit means resident. If it fails the
        // result stays empty, so check the size before indexing.
        std::vector<unsigned char> flags(size / page);
        std::vector<bool> out;
        if (::mincore(bytes, size, flags.data()) == 0) {
            for (const unsigned char f : flags) {
                out.push_back((f & 1) != 0);
            }
        }
        return out;
    }

    std::size_t size;
    char* bytes;
};

TEST(Pages, PopulatingKeepsWhatIsWritten) {
    const Mapping m(8 * page);
    ASSERT_NE(m.bytes, MAP_FAILED);
    // 251 does not divide the page size, so a page swapped or shifted by whole pages would show:
    // with 4096-byte pages each starts 80 further on in the pattern.
    for (std::size_t i = 0; i < 3 * page + 10; ++i) {
        m.bytes[i] = static_cast<char>(i % 251);
    }
    // Unaligned ends, an empty range and one within a page.
    populatePages(m.bytes + 5, 6 * page + 7);
    populatePages(m.bytes + 1, 0);
    populatePages(m.bytes + page + 1, 10);
    for (std::size_t i = 0; i < 3 * page + 10; ++i) {
        ASSERT_EQ(m.bytes[i], static_cast<char>(i % 251)) << i;
    }
    for (std::size_t i = 3 * page + 10; i < 8 * page; ++i) {
        ASSERT_EQ(m.bytes[i], 0) << i;
    }
}

TEST(Pages, AheadMapsOneStepBeyondTheWritesAndNoMore) {
    // A zero-length madvise touches no memory and fails only if the kernel does not know the
    // advice.
    if (::madvise(nullptr, 0, MADV_POPULATE_WRITE) != 0) {
        GTEST_SKIP() << "this kernel maps pages only by faults";
    }
    constexpr std::size_t mib = std::size_t{1} << 20;
    const Mapping m(16 * mib);
    ASSERT_NE(m.bytes, MAP_FAILED);
    char* const end = m.bytes + m.size;
    char* const limit = mapAhead(m.bytes, end, m.size);
    EXPECT_EQ(limit, m.bytes + 2 * mib);
    const auto firstStep = m.resident();
    ASSERT_EQ(firstStep.size(), m.size / page);
    EXPECT_TRUE(firstStep[0]);
    EXPECT_TRUE(firstStep[(mib + mib / 2) / page]);
    EXPECT_FALSE(firstStep[(4 * mib) / page]);
    // The last step stops at the end; a small buffer is left to faults.
    EXPECT_EQ(mapAhead(m.bytes + 15 * mib, end, m.size), end);
    const auto toTheEnd = m.resident();
    EXPECT_TRUE(toTheEnd.back());
    EXPECT_FALSE(toTheEnd[(8 * mib) / page]);
    EXPECT_EQ(mapAhead(m.bytes, m.bytes + page, page), m.bytes + page);
}

}  // namespace
}  // namespace vesk
