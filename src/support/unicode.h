// UTF-8 decoding and the character classes the scanner needs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vesk {

inline constexpr char32_t replacementChar = 0xFFFD;

struct Decoded {
    char32_t ch;
    std::size_t width;  // bytes consumed: 1 to 4, or 0 at the end of the text
};

// Decodes the character at byte offset `at` of `text`. A byte that does not
// begin a valid, complete, shortest-form sequence decodes as U+FFFD of width 1;
// the end of the text decodes as U+FFFD of width 0.
Decoded decodeUtf8(std::string_view text, std::size_t at);

// Appends the UTF-8 encoding of `ch` (a valid scalar value) to `out`.
void appendUtf8(std::string& out, char32_t ch);

// Unicode general category Nd (decimal digit number).
bool isUnicodeDigit(char32_t ch);

}  // namespace vesk
