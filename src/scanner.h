// Tokens, the keyword table and the scanner that turns source bytes into tokens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tokentype_string.h"
#include "value.h"

namespace vesk {

// What a token carries: a Value, or the empty literal (std::nullopt) for
// punctuation, operators and the end token. The empty literal is no value of
// the language, not even nil, and prints as "{}".
using TokenLiteral = std::optional<Value>;

struct Token {
    TokenType typ = TokenType::EOF_;
    Str lexeme;
    TokenLiteral literal;
    std::int64_t line = 0;
};

// "%s - %s - %v": the kind's name, the lexeme and the literal.
std::string String(const Token& token);

// The reserved words and their kinds; built before main runs, read only after.
extern const std::unordered_map<std::string_view, TokenType> keywords;

struct ScanError {
    std::int64_t line = 0;
    std::string message;

    // "ScanError [%d] Error: %s"
    std::string Error() const;
};

struct ScanResult {
    std::vector<Token> tokens;     // always ends with exactly one EOF_ token
    std::optional<ScanError> err;  // the last error found; each one is logged when found
};

class Scanner {
public:
    explicit Scanner(std::string_view source);

    // Scans the whole source; call once. The source must stay readable
    // until it returns.
    ScanResult scan();

private:
    bool isAtEnd() const;
    char32_t advance();
    char32_t peek() const;
    char32_t peekNext() const;
    bool match(char32_t expected);
    void addToken(TokenType typ, TokenLiteral literal);
    void identifier();
    void string();
    void number();
    void error(std::string message);
    void scanToken();

    std::string_view source;
    std::vector<Token> tokens;
    std::size_t start = 0;
    std::size_t current = 0;
    std::int64_t line = 1;
    std::optional<ScanError> err;
};

Scanner newScanner(std::string_view source);

// The letter test: ASCII letters and the underscore.
bool isAlpha(char32_t ch);

}  // namespace vesk
