#include "text.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace vesk {
namespace {

// Appends of every size, across the boundaries of blocks that double, come
// back whole and in order, as one string and as the pieces of one write.
TEST(Text, KeepsEveryAppendAcrossBlocks) {
    Text text;
    std::string expected;
    for (std::size_t i = 0; expected.size() < (std::size_t{3} << 20); ++i) {
        const std::string piece(i % 5000, static_cast<char>('a' + i % 26));
        text.append(piece);
        text.append('|');
        expected += piece;
        expected += '|';
    }
    const std::string huge(std::size_t{5} << 20, 'z');  // larger than any block so far
    text.append(huge);
    text.append(std::string_view());
    expected += huge;
    EXPECT_EQ(text.str(), expected);
    std::string joined;
    for (const std::string_view piece : text.pieces()) {
        EXPECT_FALSE(piece.empty());
        joined += piece;
    }
    EXPECT_EQ(joined, expected);
}

TEST(Text, EmptyHasNoPieces) {
    Text text;
    text.append(std::string_view());
    EXPECT_TRUE(text.pieces().empty());
    EXPECT_EQ(text.str(), "");
}

}  // namespace
}  // namespace vesk
