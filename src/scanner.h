// Tokens, the keyword table and the scanner that turns source bytes into tokens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tokentype_string.h"
#include "value.h"

namespace vesk {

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
    // The text before the message: "ScanError [%d] Error: "
    std::string head() const;
};

// The tokens of one scan, kept compact: each is its kind, its line and its
// place in the source, and `at` makes the whole Token, with its own copy of
// the text, when a reader needs it. The source must outlive the list. A
// reader going front to back may drop the tokens behind it to release their
// memory.
class TokenList {
public:
    explicit TokenList(std::string_view source) : source(source) {}

    std::size_t size() const { return count; }
    TokenType type(std::size_t i) const { return static_cast<TokenType>(entry(i).kind); }
    Token at(std::size_t i) const;
    TokenLiteral literal(std::size_t i) const;  // at(i).literal, made alone

    // Releases the tokens before index i, a whole chunk at a time; they may
    // not be read again.
    void dropBefore(std::size_t i) {
        while (dropped < (i >> chunkBits)) {
            chunks[dropped++].reset();
        }
    }

private:
    friend class Scanner;
    struct Entry {
        std::uint64_t start;
        std::uint64_t length : 56;
        std::uint64_t kind : 8;
        std::int64_t line;
    };
    static constexpr std::size_t chunkBits = 12;
    static constexpr std::size_t chunkSize = std::size_t{1} << chunkBits;

    const Entry& entry(std::size_t i) const { return chunks[i >> chunkBits][i & (chunkSize - 1)]; }
    void push(const Entry& e);

    std::string_view source;
    std::vector<std::unique_ptr<Entry[]>> chunks;
    std::size_t count = 0;
    std::size_t dropped = 0;  // chunks released from the front
    Entry* next = nullptr;    // where the next entry goes in the last chunk
    std::size_t room = 0;     // entries left in the last chunk
};

struct ScanResult {
    TokenList tokens;              // always ends with exactly one EOF_ token
    std::optional<ScanError> err;  // the last error found; each one is logged when found
};

class Scanner {
public:
    explicit Scanner(std::string_view source);

    // Scans the whole source; call once. The source must stay readable
    // while the tokens are read.
    ScanResult scan();

private:
    bool isAtEnd() const;
    char32_t advance();
    char32_t peek() const;
    char32_t peekNext() const;
    bool match(char32_t expected);
    void addToken(TokenType typ);
    void skipComment();
    void identifier();
    void string();
    void number();
    void error(std::string message);
    void scanToken();

    std::string_view source;
    TokenList tokens;
    std::size_t start = 0;
    std::size_t current = 0;
    std::int64_t line = 1;
    std::optional<ScanError> err;
};

Scanner newScanner(std::string_view source);

// The letter test: ASCII letters and the underscore.
bool isAlpha(char32_t ch);

}  // namespace vesk
