/*
 * Checks UTF-8 decoding at its limits and the test for decimal digits. A decoded character comes
 * with the number of bytes it took, which lets a caller step through a text and tell a faulty byte
 * from a real U+FFFD.
 */
#include "unicode.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(Utf8, InvalidBytesAreOneReplacementEach) {
    struct Case {
        const char* bytes;
        char32_t ch;
        std::size_t width;
    };
    // The bytes e2 82 ac carry the bits 2, 2 and 2c, and 2 * 4096 + 2 * 64 + 44 is 0x20AC. A
    // faulty sequence takes one byte, so decoding resumes at the very next one.
    const Case cases[] = {
        {"a", U'a', 1},
        {"\xc3\xa9", 0xE9, 2},
        {"\xe2\x82\xac", 0x20AC, 3},
        {"\xf0\x9f\x98\x80", 0x1F600, 4},
        {"\xf4\x8f\xbf\xbf", 0x10FFFF, 4},
        {"\x80", replacementChar, 1},              // stray continuation
        {"\xc3", replacementChar, 1},              // cut off
        {"\xe2\x82", replacementChar, 1},          // cut off after two bytes
        {"\xc0\xaf", replacementChar, 1},          // over-long
        {"\xe0\x80\xaf", replacementChar, 1},      // over-long
        {"\xed\xa0\x80", replacementChar, 1},      // surrogate
        {"\xf4\x90\x80\x80", replacementChar, 1},  // above U+10FFFF
        {"\xf5\x80\x80\x80", replacementChar, 1},
        {"\xff", replacementChar, 1},
        {"\xef\xbf\xbd", replacementChar, 3},  // a real U+FFFD
    };
    for (const Case& c : cases) {
        const Decoded d = decodeUtf8(c.bytes, 0);
        EXPECT_EQ(d.ch, c.ch) << c.bytes;
        EXPECT_EQ(d.width, c.width) << c.bytes;
    }
    // Width 0 marks the end of the text.
    EXPECT_EQ(decodeUtf8("", 0).width, 0u);
}

TEST(Unicode, DecimalDigitsOfEveryScript) {
    for (char32_t ch :
         {U'0', U'9', char32_t{0x0660}, char32_t{0x0969}, char32_t{0xFF10}, char32_t{0x1D7CE}}) {
        EXPECT_TRUE(isUnicodeDigit(ch)) << static_cast<unsigned>(ch);
    }
    // The slash and colon are the neighbours of 0 and 9. Superscript two and the Roman numeral one
    // are numeric but not decimal digits.
    for (char32_t ch : {U'a', U'/', U':', char32_t{0xB2}, char32_t{0x2160}, char32_t{0xFFFD}}) {
        EXPECT_FALSE(isUnicodeDigit(ch)) << static_cast<unsigned>(ch);
    }
}

}  // namespace
}  // namespace vesk
