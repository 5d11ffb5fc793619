/*
 * Checks how a document maps line and character positions to byte offsets and back, counting
 * UTF-16 units or bytes, and how edits use that mapping. Both tests start from one text mixing
 * one-, three- and four-byte characters, so the two encodings disagree. The edits build on each
 * other: each position refers to the text the previous edit left.
 */
#include "document.h"

#include <gtest/gtest.h>

namespace vesk::lsp {
namespace {

// "a€😀b\n" then "x": € is 3 bytes and 1 unit, 😀 4 bytes and 2 units.
const char* const text =
    "a\xe2\x82\xac\xf0\x9f\x98\x80"
    "b\nx";

TEST(Document, PlacesCountUnitsOrBytes) {
    const Document document(text, 1);
    struct Case {
        Position position;
        Encoding encoding;
        std::size_t offset;
    };
    const Case cases[] = {
        {{0, 0}, Encoding::Utf16, 0}, {{0, 1}, Encoding::Utf16, 1}, {{0, 2}, Encoding::Utf16, 4},
        {{0, 4}, Encoding::Utf16, 8}, {{0, 5}, Encoding::Utf16, 9}, {{1, 1}, Encoding::Utf16, 11},
        {{0, 8}, Encoding::Utf8, 8},  {{1, 0}, Encoding::Utf8, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(document.offsetOf(c.position, c.encoding), c.offset)
            << c.position.line << ":" << c.position.character;
        const Position back = document.positionOf(c.offset, c.encoding);
        EXPECT_EQ(back.line, c.position.line);
        EXPECT_EQ(back.character, c.position.character);
    }
    // Inside a character: at its start. Past a line's end: at its end;
    // past the last line: at the end of the text.
    EXPECT_EQ(document.offsetOf({0, 3}, Encoding::Utf16), 4u);
    // Byte 9 is the newline, so the clamp stops before it.
    EXPECT_EQ(document.offsetOf({0, 99}, Encoding::Utf16), 9u);
    EXPECT_EQ(document.offsetOf({0, 99}, Encoding::Utf8), 9u);
    EXPECT_EQ(document.offsetOf({7, 0}, Encoding::Utf16), 11u);
    // A line before the first gives the start of the text.
    EXPECT_EQ(document.offsetOf({-1, 0}, Encoding::Utf16), 0u);

    Document::Places places(document, Encoding::Utf16);
    // The last step goes back from 11 to 1, so the walk must also answer for an earlier offset.
    for (const std::size_t offset : {0u, 4u, 8u, 11u, 1u}) {
        const Position walked = places.at(offset);
        const Position direct = document.positionOf(offset, Encoding::Utf16);
        EXPECT_EQ(walked.line, direct.line);
        EXPECT_EQ(walked.character, direct.character);
    }
}

TEST(Document, EditsReplaceTheBytesBetweenPlaces) {
    Document document(text, 1);
    document.edit({0, 1}, {0, 4}, "-", Encoding::Utf16, 2);
    EXPECT_EQ(document.text(), "a-b\nx");
    document.edit({0, 3}, {1, 0}, "", Encoding::Utf16, 3);
    EXPECT_EQ(document.text(), "a-bx");
    // Nothing is removed here: the newline goes in at the start, byte 2.
    document.edit({0, 2}, {0, 1}, "\n", Encoding::Utf8, 4);  // an end before its start
    EXPECT_EQ(document.text(), "a-\nbx");
    EXPECT_EQ(document.offsetOf({1, 1}, Encoding::Utf16), 4u);
    EXPECT_EQ(document.version(), 4);
}

}  // namespace
}  // namespace vesk::lsp
