// The scanner that turns source bytes into tokens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "log.h"
#include "token.h"

namespace vesk {

struct ScanError {
    std::int64_t line = 0;
    std::string message;

    // "ScanError [%d] Error: %s"
    std::string Error() const { return headAndBody(*this); }
    // The text before the message: "ScanError [%d] Error: "
    EntryHead head() const;
    std::string_view body() const { return message; }
};

// Where a scanner reports its errors in place of the log, for a tool that
// shows each error at its place: the error, and the bytes of the source
// that it names (the character, the string left open to the end, or the
// number).
class ScanErrorSink {
public:
    virtual void scanError(const ScanError& error, std::size_t from, std::size_t to) = 0;

protected:
    ~ScanErrorSink() = default;
};

class Scanner {
public:
    explicit Scanner(std::string_view source);
    // Scans on from byte `from` of `source`, which is on line `line`.
    Scanner(std::string_view source, std::size_t from, std::int64_t line);

    // A source read in windows: `refill(from, hold)` returns the next
    // window, which begins with the bytes of the last one from `from` on
    // and ends just after a newline or at the end of the source, and leaves
    // the bytes of `hold` where they are. A window that brings no new bytes
    // ends the source; none at all (a failed read) ends it too, with no
    // error of the scanner's: a string it cuts short is no unterminated one.
    using Refill =
        std::function<std::optional<std::string_view>(const char* from, std::string_view hold)>;
    explicit Scanner(Refill refill);

    // The next token of the source, and the EOF_ token at the end and ever
    // after; the reference is valid until the next call. A character that
    // starts no token, or a string left open, is logged as an error when it
    // is met, and skipped. Tokens view the source, which must outlive them;
    // read in windows, a token's lexeme lasts until the second call after
    // the one that made it.
    const Token& next();

    // Of the NUMBER token that next() made last: its digits (see
    // decimalDigits), which the scanner gathers as it passes them; nothing
    // when it has more than decimalDigits takes or digits beyond ASCII.
    const std::optional<Decimal>& digits() const { return numberDigits; }

    // Whether the source is read in windows.
    bool windowed() const { return inWindows; }

    // For a reader that takes the common tokens from the bytes itself (the
    // parser's expression loop): the window, where the bytes after the
    // token made last begin, and their line. The window lasts until the
    // next call of next().
    struct Cursor {
        const char* text = nullptr;
        std::size_t at = 0;
        std::size_t size = 0;
        std::int64_t line = 1;
    };
    Cursor cursor() const { return {source.data(), current, source.size(), line}; }
    // The reader has read the window's bytes up to `cursor.at` itself, and
    // `last` was the last token among them: scanning goes on from there,
    // with `last` as the token made last.
    void moveTo(const Cursor& cursor, const Token& last) {
        start = current = cursor.at;
        line = cursor.line;
        // Field by field: a copy of the whole token would read it in wide
        // pieces just after its fields were written, and wait for them.
        token =
            Token(last.typ(), std::string_view(last.lexeme.data(), last.lexeme.size()), last.line);
        numberDigits.reset();
    }

    // Scans the rest of the source and returns the last error of the whole
    // scan.
    std::optional<ScanError> scan();

    // The last error found so far.
    const std::optional<ScanError>& lastError() const { return err; }

    // Errors go to `sink` from now on, and not to the log. The places are
    // those of a source held whole in memory.
    void reportTo(ScanErrorSink& errors) { sink = &errors; }

private:
    bool isAtEnd() const;
    char32_t advance();
    char32_t peek() const;
    char32_t peekNext() const;
    const Token& makeToken(TokenType typ);
    template <bool (*isPart)(char)>
    bool skipRun();
    const Token& skipToToken(std::size_t at);
    const Token& quoted();
    const Token& word();
    const Token& identifier();
    const Token* string();
    const Token& number();
    const Token& anyNumber();
    void error(std::string message);
    const Token* scanToken();
    std::size_t skipComments(std::size_t at);
    bool refillFrom(std::size_t from);
    const Token& endOfSource();

    std::string_view source;
    std::size_t start = 0;
    std::size_t current = 0;
    std::int64_t line = 1;
    std::optional<ScanError> err;
    ScanErrorSink* sink = nullptr;  // the log when none
    Refill refill;                  // empty when the whole source is in memory, or all read
    bool inWindows = false;
    bool unread = false;  // a window could not be read: the source ends there
    // The token made last. The parser reads it in place: a copy of a token
    // just written stalls on its stores.
    Token token;
    std::optional<Decimal> numberDigits;  // of the last NUMBER token
};

Scanner newScanner(std::string_view source);

}  // namespace vesk
