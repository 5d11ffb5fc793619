// The readers of the source's bytes: what each byte begins, blanks,
// operators, numbers, words and strings. The scanner makes its tokens with
// them, and the parser reads an expression's common tokens in place with
// the same ones, so the two cannot read a byte differently.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "token.h"
#include "tokentype_string.h"

namespace vesk::lexer {

// What an ASCII byte begins, so that a token is told apart with one
// look-up. A Single byte is a token alone; a Pair byte is one too, or two
// with an "=" after it. Other is every byte beyond ASCII, and the ASCII
// ones that begin nothing. The last two are the bytes of words.
enum class Begins : std::uint8_t { Other, Blank, Newline, Slash, Single, Pair, Quote, Word, Digit };

// Two bytes an entry, so that the table takes few cache lines.
struct ByteClass {
    constexpr ByteClass() = default;
    constexpr ByteClass(Begins begins, TokenType kind)
        : begins(begins), kindIndex(static_cast<std::uint8_t>(kind)) {}

    // Of a Single or Pair byte alone, or of "/".
    constexpr TokenType kind() const { return static_cast<TokenType>(kindIndex); }

    Begins begins = Begins::Other;
    std::uint8_t kindIndex = static_cast<std::uint8_t>(TokenType::EOF_);
};

inline constexpr auto byteClasses = [] {
    using enum TokenType;
    std::array<ByteClass, 256> table{};
    const std::pair<char, TokenType> singles[] = {
        {'(', LEFT_PAREN}, {')', RIGHT_PAREN}, {'{', LEFT_BRACE}, {'}', RIGHT_BRACE}, {',', COMMA},
        {'.', DOT},        {'-', MINUS},       {'+', PLUS},       {';', SEMICOLON},   {'*', STAR},
    };
    for (const auto& [c, kind] : singles) {
        table[static_cast<unsigned char>(c)] = {Begins::Single, kind};
    }
    const std::pair<char, TokenType> pairs[] = {
        {'!', BANG}, {'=', EQUAL}, {'<', LESS}, {'>', GREATER}};
    for (const auto& [c, kind] : pairs) {
        table[static_cast<unsigned char>(c)] = {Begins::Pair, kind};
    }
    for (int c = 0; c < 128; ++c) {
        if (c >= '0' && c <= '9') {
            table[c].begins = Begins::Digit;
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') {
            table[c].begins = Begins::Word;
        }
    }
    table[' '].begins = table['\t'].begins = table['\r'].begins = Begins::Blank;
    table['\n'].begins = Begins::Newline;
    table['/'] = {Begins::Slash, SLASH};
    table['"'].begins = Begins::Quote;
    return table;
}();

inline const ByteClass& classOf(char c) { return byteClasses[static_cast<unsigned char>(c)]; }

// The spelling of each kind of punctuation and operator, from the classes
// of bytes: the byte of its kind, with an "=" after it for the kinds that
// withEqual gives; nothing for the other kinds.
inline constexpr auto spellings = [] {
    std::array<std::array<char, 2>, static_cast<std::size_t>(TokenType::EOF_) + 1> table{};
    for (std::size_t byte = 1; byte < 128; ++byte) {
        const ByteClass& c = byteClasses[byte];
        if (c.begins == Begins::Single || c.begins == Begins::Pair || c.begins == Begins::Slash) {
            table[static_cast<std::size_t>(c.kind())] = {static_cast<char>(byte), 0};
        }
        if (c.begins == Begins::Pair) {
            table[static_cast<std::size_t>(withEqual(c.kind()))] = {static_cast<char>(byte), '='};
        }
    }
    return table;
}();
constexpr std::string_view spelling(TokenType kind) {
    const std::array<char, 2>& text = spellings[static_cast<std::size_t>(kind)];
    return {text.data(), text[0] == 0 ? 0u : text[1] == 0 ? 1u : 2u};
}

constexpr bool isAscii(char c) { return static_cast<unsigned char>(c) < 0x80; }
constexpr bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
// An ASCII letter, digit or underscore: a byte that goes on a word.
inline bool isWordByte(char c) { return classOf(c).begins >= Begins::Word; }

// Where the blanks and newlines from `at` on, in `text` of `size` bytes,
// end; the newlines are counted into `line`. Every blank is a byte below
// "!", and most are one space.
[[gnu::always_inline]] inline std::size_t skipBlanks(const char* text, std::size_t at,
                                                     std::size_t size, std::int64_t& line) {
    if (at < size && text[at] == ' ') {
        ++at;
    }
    for (; at < size; ++at) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c > ' ') {
            break;
        }
        if (c == '\n') {
            ++line;
        } else if (c != ' ' && c != '\t' && c != '\r') {
            break;
        }
    }
    return at;
}

// The operator or punctuation that begins at `at`: its kind and width; a
// width of 0 where the byte begins none, or a comment.
struct Operator {
    TokenType kind = TokenType::EOF_;
    std::size_t width = 0;
};
[[gnu::always_inline]] inline Operator operatorAt(const char* text, std::size_t at,
                                                  std::size_t size) {
    const ByteClass& c = classOf(text[at]);
    if (c.begins == Begins::Single) {
        return {c.kind(), 1};
    }
    const bool equalAfter = at + 1 < size && text[at + 1] == '=';
    if (c.begins == Begins::Pair) {
        return equalAfter ? Operator{withEqual(c.kind()), 2} : Operator{c.kind(), 1};
    }
    if (c.begins == Begins::Slash && (at + 1 == size || text[at + 1] != '/')) {
        return {c.kind(), 1};
    }
    return {};
}

// The number of ASCII digits that begins at `at`, with a point and more
// digits perhaps: where it ends, and its digits, gathered as they are
// passed, when there are at most exactDigits significant ones (see
// decimalDigits). Not plain, with an end of 0, when its digits go on beyond
// ASCII, where the scanner reads it as a whole, or when it has more whole
// digits than a double holds.
struct Number {
    std::size_t end = 0;
    Decimal digits;
    bool exact = false;  // whether `digits` holds them
    bool whole = false;  // and whether they are of a whole number

    bool plain() const { return end != 0; }
};
[[gnu::always_inline]] inline Number numberAt(const char* text, std::size_t at, std::size_t size) {
    std::uint64_t digits = static_cast<std::uint64_t>(text[at] - '0');
    std::size_t end = at + 1;
    for (; end < size && isAsciiDigit(text[end]); ++end) {
        digits = digits * 10 + static_cast<std::uint64_t>(text[end] - '0');
    }
    // Most numbers are short whole ones.
    if (end - at <= exactDigits && (end == size || (text[end] != '.' && isAscii(text[end])))) {
        return {end, {digits, 0}, true, true};
    }
    const std::size_t point = end;
    if (end + 1 < size && text[end] == '.') {
        if (!isAscii(text[end + 1])) {
            return {};  // perhaps a digit beyond ASCII after the point
        }
        if (isAsciiDigit(text[end + 1])) {
            for (++end; end < size && isAsciiDigit(text[end]); ++end) {
                digits = digits * 10 + static_cast<std::uint64_t>(text[end] - '0');
            }
        }
    }
    if ((end < size && !isAscii(text[end])) || point - at > maxWholeDigits) {
        return {};
    }
    if (end - at <= exactDigits) {
        return {end, {digits, point == end ? 0 : static_cast<int>(end - point - 1)}, true, false};
    }
    // Leading zeros are no significant digits.
    const std::optional<Decimal> decimal = decimalDigits(std::string_view(text + at, end - at));
    return {end, decimal.value_or(Decimal{}), decimal.has_value(), false};
}

// A word of ASCII letters, digits and underscores from `at` on: where it
// ends. Not plain when it goes on beyond ASCII, where the scanner reads it
// as a whole.
struct Word {
    std::size_t end = 0;
    bool plain = false;
};
[[gnu::always_inline]] inline Word wordAt(const char* text, std::size_t at, std::size_t size) {
    std::size_t end = at + 1;
    while (end < size && isWordByte(text[end])) {
        ++end;
    }
    return {end, end == size || isAscii(text[end])};
}

// The kind of the plain word `word`: a reserved word's, or IDENTIFIER.
inline TokenType wordKind(std::string_view word) {
    return mayBeKeyword(word) ? keywordOf(word).value_or(TokenType::IDENTIFIER)
                              : TokenType::IDENTIFIER;
}

// Where the quote that closes a string is, in `text` of `size` bytes from
// `from` on, with the newlines before it counted into `line`; `size` when
// there is none. Most strings are short: one pass over their first bytes
// looks for the quote and counts newlines, and a longer one's rest is
// searched.
inline std::size_t closingQuote(const char* text, std::size_t from, std::size_t size,
                                std::int64_t& line) {
    const std::size_t shortEnd = std::min(size, from + 64);
    std::size_t at = from;
    for (; at < shortEnd && text[at] != '"'; ++at) {
        line += text[at] == '\n';
    }
    if (at < shortEnd) {
        return at;
    }
    const void* const found = std::memchr(text + at, '"', size - at);
    const std::size_t quote =
        found == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(found) - text);
    line += std::count(text + at, text + quote, '\n');
    return quote;
}

}  // namespace vesk::lexer
