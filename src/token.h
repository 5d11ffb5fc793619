// Tokens: what the scanner makes of the source and the parser reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "tokentype_string.h"

namespace vesk {

class Value;

// A token refers to its text in the source of its run: the view is the
// token's own text.
class Token {
public:
    Token() = default;
    Token(TokenType typ, std::string_view lexeme, std::int64_t line)
        : lexeme(lexeme), line(line), kind(typ) {}

    TokenType typ() const { return kind; }

    // What the token carries, made from its text: a NUMBER its number, a
    // STRING the bytes between its quotes, an IDENTIFIER or a reserved word
    // its own text; every other kind the empty literal, which is no value
    // of the language, not even nil, and prints as "{}".
    std::optional<Value> literal() const;

    // Of a STRING: the bytes between its quotes.
    std::string_view stringBytes() const { return lexeme.substr(1, lexeme.size() - 2); }

    std::string_view lexeme;  // the source bytes; "EOF" for the end token
    std::int64_t line = 0;    // the line on which the token ends

private:
    TokenType kind = TokenType::EOF_;
};

struct NumberConversion {
    double value = 0;
    std::optional<std::string> error;  // the text of a failed conversion
};

// A double holds every whole number of this many decimal digits exactly.
inline constexpr std::size_t exactDigits = 15;

// A number's digits, as one whole number, and how many of them follow its
// point: so a decimal of at most 15 significant digits is kept exactly.
struct Decimal {
    std::uint64_t digits = 0;
    int afterPoint = 0;
};

// Of a lexeme of ASCII digits with at most one point, not at either end:
// its digits, when there are at most 15 significant ones and at most 22
// after the point (whose powers of ten a double holds exactly); nothing for
// any other text.
std::optional<Decimal> decimalDigits(std::string_view lexeme);

// Only digits beyond ASCII, or more whole digits than the largest double
// has, can make the conversion of a number fail; the rest is converted when
// the literal is evaluated or rendered.
inline constexpr std::size_t maxWholeDigits = 308;

// Converts a number lexeme (digits with at most one inner ".") to the
// nearest double. Digits other than ASCII ones are invalid syntax and give
// 0; a value too large for a double is out of range and gives +Inf.
NumberConversion convertNumber(std::string_view lexeme);

// The kind of the operator that "!", "=", "<" or ">" makes with an "="
// after it, which follows the kind of the first byte alone in the list.
constexpr TokenType withEqual(TokenType typ) {
    return static_cast<TokenType>(static_cast<int>(typ) + 1);
}
static_assert(withEqual(TokenType::BANG) == TokenType::BANG_EQUAL &&
              withEqual(TokenType::EQUAL) == TokenType::EQUAL_EQUAL &&
              withEqual(TokenType::LESS) == TokenType::LESS_EQUAL &&
              withEqual(TokenType::GREATER) == TokenType::GREATER_EQUAL);

// String of Token, its text form "%s - %s - %v": the kind's name, the lexeme
// and the literal.
std::string String(const Token& token);

// The reserved words and their kinds; built before main runs, read only after.
extern const std::unordered_map<std::string_view, TokenType> keywords;

// The kind of the reserved word `word`, if it is one; quicker than a look-up
// in `keywords`.
std::optional<TokenType> keywordOf(std::string_view word);

// Whether a word of ASCII letters, digits and underscores may be a
// reserved word, which is 2 to 6 bytes long and begins with two lowercase
// letters: the words that keywordOf need be asked of.
inline constexpr std::size_t shortestKeyword = 2;
inline constexpr std::size_t longestKeyword = 6;
constexpr bool mayBeKeyword(std::string_view word) {
    const auto isLower = [](char c) { return c >= 'a' && c <= 'z'; };
    return word.size() >= shortestKeyword && word.size() <= longestKeyword && isLower(word[0]) &&
           isLower(word[1]);
}

// Whether the kind is one of the reserved words.
bool isKeyword(TokenType typ);

}  // namespace vesk
