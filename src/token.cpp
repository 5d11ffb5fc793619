#include "token.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <system_error>

#include <fast_float/fast_float.h>

#include "check.h"
#include "lexer.h"
#include "value.h"

namespace vesk {
namespace {

// The reserved words, in the order of their kinds, which follow one another
// in the list of kinds.
#define VESK_NOT_KEYWORD(name)
#define VESK_KEYWORD(name, spelling) spelling,
constexpr std::string_view keywordNames[] = {VESK_TOKEN_TYPES(VESK_NOT_KEYWORD, VESK_KEYWORD)};
#undef VESK_KEYWORD
#define VESK_KEYWORD(name, spelling) TokenType::name,
constexpr TokenType keywordKinds[] = {VESK_TOKEN_TYPES(VESK_NOT_KEYWORD, VESK_KEYWORD)};
#undef VESK_KEYWORD
#undef VESK_NOT_KEYWORD

static_assert(std::size(keywordNames) == std::size(keywordKinds));
static_assert(static_cast<std::size_t>(keywordKinds[std::size(keywordKinds) - 1]) -
                      static_cast<std::size_t>(keywordKinds[0]) + 1 ==
                  std::size(keywordKinds),
              "the reserved words' kinds follow one another");

// The reserved words by their length and first two letters, which tell
// them apart: a slot holds the word's place among them plus one, or 0.
constexpr std::size_t letters = 26;

constexpr std::size_t keywordSlot(std::size_t size, std::size_t first, std::size_t second) {
    return ((size - shortestKeyword) * letters + first) * letters + second;
}

constexpr auto keywordSlots = [] {
    std::array<std::uint8_t, (longestKeyword - shortestKeyword + 1) * letters * letters> slots{};
    for (std::size_t i = 0; i < std::size(keywordNames); ++i) {
        const std::string_view word = keywordNames[i];
        if (word.size() < shortestKeyword || word.size() > longestKeyword) {
            throw "a reserved word outside the lengths of the table";
        }
        const std::size_t slot = keywordSlot(word.size(), static_cast<std::size_t>(word[0] - 'a'),
                                             static_cast<std::size_t>(word[1] - 'a'));
        if (slots[slot] != 0) {
            throw "two reserved words of one length begin with the same two letters";
        }
        slots[slot] = static_cast<std::uint8_t>(i + 1);
    }
    return slots;
}();

}  // namespace

std::optional<TokenType> keywordOf(std::string_view word) {
    if (word.size() < shortestKeyword || word.size() > longestKeyword) {
        return std::nullopt;
    }
    const auto first = static_cast<std::size_t>(static_cast<unsigned char>(word[0]) - 'a');
    const auto second = static_cast<std::size_t>(static_cast<unsigned char>(word[1]) - 'a');
    if (first >= letters || second >= letters) {
        return std::nullopt;
    }
    const std::size_t found = keywordSlots[keywordSlot(word.size(), first, second)];
    if (found == 0) {
        return std::nullopt;
    }
    // The slot fixes the length and the first two letters; the rest, at
    // most four letters, are compared as the last four bytes of each (or
    // the third of three), which overlap the first two.
    const char* const keyword = keywordNames[found - 1].data();
    const std::size_t size = word.size();
    if (size >= 4) {
        std::uint32_t a = 0;
        std::uint32_t b = 0;
        std::memcpy(&a, word.data() + size - 4, 4);
        std::memcpy(&b, keyword + size - 4, 4);
        if (a != b) {
            return std::nullopt;
        }
    } else if (size == 3 && word[2] != keyword[2]) {
        return std::nullopt;
    }
    return keywordKinds[found - 1];
}

const std::unordered_map<std::string_view, TokenType> keywords = [] {
    std::unordered_map<std::string_view, TokenType> table;
    for (std::size_t i = 0; i < std::size(keywordNames); ++i) {
        table.emplace(keywordNames[i], keywordKinds[i]);
    }
    return table;
}();

bool isKeyword(TokenType typ) {
    return typ >= keywordKinds[0] && typ <= std::end(keywordKinds)[-1];
}

namespace {

// A decimal of at most 15 significant digits and 22 after the point, such
// as most written in scripts, as its digits over a power of ten: both are
// exact, so the one division rounds correctly. Nothing for any other
// lexeme of ASCII digits and one point.
std::optional<double> shortDecimal(std::string_view lexeme) {
    const std::optional<Decimal> decimal = decimalDigits(lexeme);
    if (!decimal) {
        return std::nullopt;
    }
    return static_cast<double>(decimal->digits) / exactPowersOfTen[decimal->afterPoint];
}

}  // namespace

std::optional<Decimal> decimalDigits(std::string_view lexeme) {
    Decimal decimal;
    int significant = 0;
    bool point = false;
    for (const char c : lexeme) {
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9' ||
            ((decimal.digits != 0 || c != '0') && ++significant > static_cast<int>(exactDigits))) {
            return std::nullopt;
        }
        decimal.digits = decimal.digits * 10 + static_cast<std::uint64_t>(c - '0');
        decimal.afterPoint += point ? 1 : 0;
    }
    if (decimal.afterPoint >= static_cast<int>(std::size(exactPowersOfTen))) {
        return std::nullopt;
    }
    return decimal;
}

NumberConversion convertNumber(std::string_view lexeme) {
    const auto failure = [&](double value, std::string_view reason) {
        return NumberConversion{
            value, "parseNumber: parsing \"" + std::string(lexeme) + "\": " + std::string(reason)};
    };
    int points = 0;
    for (const char c : lexeme) {
        if (c == '.') {
            ++points;
        } else if (!lexer::isAsciiDigit(c)) {
            return failure(0, "invalid syntax");
        }
    }
    if (points <= 1 && (lexeme.empty() || (lexeme.front() != '.' && lexeme.back() != '.'))) {
        if (const std::optional<double> value = shortDecimal(lexeme)) {
            return {*value, std::nullopt};
        }
    }
    double value = 0;
    const auto [end, ec] = fast_float::from_chars(lexeme.data(), lexeme.data() + lexeme.size(),
                                                  value, fast_float::chars_format::fixed);
    if (ec != std::errc() || end != lexeme.data() + lexeme.size()) {
        return failure(0, "invalid syntax");
    }
    // The parser rounds a value too large to infinity and one too small to
    // zero, both without an error: the first is out of range, the second
    // rounds to zero as correct rounding demands.
    if (std::isinf(value)) {
        return failure(std::numeric_limits<double>::infinity(), "value out of range");
    }
    return {value, std::nullopt};
}

std::optional<Value> Token::literal() const {
    switch (typ()) {
    case TokenType::NUMBER: return Value(convertNumber(lexeme).value);
    case TokenType::STRING: return Value(Str(stringBytes()));
    case TokenType::IDENTIFIER: return Value(Str(lexeme));
    default: break;
    }
    if (isKeyword(typ())) {
        return Value(Str(lexeme));  // a word carries its own text
    }
    return std::nullopt;
}

std::string String(const Token& token) {
    std::string text = String(token.typ());
    text += " - ";
    text += token.lexeme;
    text += " - ";
    if (const std::optional<Value> literal = token.literal()) {
        appendValue(text, *literal);
    } else {
        text += "{}";
    }
    return text;
}

}  // namespace vesk
