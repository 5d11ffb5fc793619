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

class TokenStream;
struct ScanResult;

class Scanner {
public:
    // A scanner that reports errors logs each one as it finds it.
    explicit Scanner(std::string_view source, bool reportErrors = true);

    // Scans the whole source, checking every token; call once. The source
    // must stay readable while the tokens are read.
    ScanResult scan();

    // The next token of the source, and the EOF_ token at the end and ever
    // after. What starts no token is reported (when the scanner reports
    // errors) and skipped.
    Token next();

private:
    bool isAtEnd() const;
    char32_t advance();
    char32_t peek() const;
    char32_t peekNext() const;
    bool match(char32_t expected);
    Token makeToken(TokenType typ) const;
    void skipBlanks();
    Token identifier();
    std::optional<Token> string();
    Token number();
    void error(std::string message);
    std::optional<Token> scanToken();

    std::string_view source;
    bool reportErrors;
    std::size_t start = 0;
    std::size_t current = 0;
    std::int64_t line = 1;
    std::optional<ScanError> err;
};

// The tokens of a scanned source, made again one at a time as the parser
// reads them: a run keeps no list of its tokens. The source must outlive
// the stream and its tokens.
class TokenStream {
public:
    explicit TokenStream(std::string_view source) : scanner(source, false) {}

    Token next() { return scanner.next(); }

private:
    Scanner scanner;
};

struct ScanResult {
    TokenStream tokens;            // ends with one EOF_ token
    std::optional<ScanError> err;  // the last error found; each one is logged when found
};

Scanner newScanner(std::string_view source);

// The letter test: ASCII letters and the underscore.
bool isAlpha(char32_t ch);

}  // namespace vesk
