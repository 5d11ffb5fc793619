/*
 * Converts between UTF-8 bytes and code points, six bits to a continuation byte. Decoding steps
 * over bad input one byte at a time, so a caller that advances by the returned width moves on
 * until width 0 marks the end. Encoding checks nothing and relies on its caller for a valid scalar
 * value.
 */
#include "unicode.h"

#include <string>

namespace vesk {

Decoded decodeUtf8(std::string_view text, std::size_t at) {
    if (at >= text.size()) {
        return {replacementChar, 0};
    }
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        return {lead, 1};
    }

    // The lead byte fixes the length and the smallest and largest value that
    // length may encode; anything outside those bounds is over-long, a
    // surrogate or above U+10FFFF, and so invalid.
    std::size_t length = 0;
    char32_t value = 0;
    char32_t min = 0;
    char32_t max = 0x10FFFF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, min = 0x10000;
    } else {
        return {replacementChar, 1};
    }
    // A sequence cut off by the end of the text; at is below the size here, so the subtraction
    // cannot wrap.
    if (text.size() - at < length) {
        return {replacementChar, 1};
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(at + i);
        if ((next & 0xC0) != 0x80) {
            return {replacementChar, 1};
        }
        // For E2 82 AC the value goes 0x2, 0x82, 0x20AC.
        value = (value << 6) | (next & 0x3F);
    }
    // E0 80 80 gives 0, below 0x800; ED A0 80 gives the surrogate 0xD800; F4 90 80 80 gives
    // 0x110000, above max.
    if (value < min || value > max || (value >= 0xD800 && value <= 0xDFFF)) {
        return {replacementChar, 1};
    }
    return {value, length};
}

void appendUtf8(std::string& out, char32_t ch) {
    if (ch < 0x80) {
        out += static_cast<char>(ch);
    } else if (ch < 0x800) {
        out += static_cast<char>(0xC0 | (ch >> 6));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        out += static_cast<char>(0xE0 | (ch >> 12));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (ch >> 18));
        out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    }
}

}  // namespace vesk
