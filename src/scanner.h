// The scanner that turns source bytes into tokens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "token.h"

namespace vesk {

struct ScanError {
    std::int64_t line = 0;
    std::string message;

    // "ScanError [%d] Error: %s"
    std::string Error() const;
    // The text before the message: "ScanError [%d] Error: "
    std::string head() const;
};

class Scanner {
public:
    explicit Scanner(std::string_view source);

    // The next token of the source, and the EOF_ token at the end and ever
    // after. A character that starts no token, or a string left open, is
    // logged as an error when it is met, and skipped. The source must
    // outlive the tokens: they view it.
    Token next();

    // Scans the rest of the source and returns the last error of the whole
    // scan.
    std::optional<ScanError> scan();

    // The last error found so far.
    const std::optional<ScanError>& lastError() const { return err; }

private:
    bool isAtEnd() const;
    char32_t advance();
    char32_t peek() const;
    char32_t peekNext() const;
    bool match(char32_t expected);
    Token makeToken(TokenType typ) const;
    Token identifier();
    std::optional<Token> string();
    Token number();
    void error(std::string message);
    std::optional<Token> scanToken();

    std::string_view source;
    std::size_t start = 0;
    std::size_t current = 0;
    std::int64_t line = 1;
    std::optional<ScanError> err;
};

Scanner newScanner(std::string_view source);

// The letter test: ASCII letters and the underscore.
bool isAlpha(char32_t ch);

}  // namespace vesk
