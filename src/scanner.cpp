#include "scanner.h"

#include <algorithm>

#include "lexer.h"
#include "unicode.h"

namespace vesk {
namespace {

using enum TokenType;
using lexer::Begins;

bool isDigit(char32_t ch) { return ch < 0x80 ? (ch >= U'0' && ch <= U'9') : isUnicodeDigit(ch); }

// The end of the run of bytes that `isPart` accepts from `at` on.
template <bool (*isPart)(char)>
std::size_t asciiRun(std::string_view text, std::size_t at) {
    while (at < text.size() && isPart(text[at])) {
        ++at;
    }
    return at;
}

}  // namespace

EntryHead ScanError::head() const {
    EntryHead head;
    head << "ScanError [" << line << "] Error: ";
    return head;
}

Scanner::Scanner(std::string_view source) : source(source) {}

Scanner::Scanner(std::string_view source, std::size_t from, std::int64_t line)
    : source(source), start(from), current(from), line(line) {}

Scanner::Scanner(Refill refill) : refill(std::move(refill)), inWindows(true) {}

Scanner newScanner(std::string_view source) { return Scanner(source); }

std::optional<ScanError> Scanner::scan() {
    while (next().typ() != EOF_) {
    }
    return err;
}

// Blanks and newlines make no token. Every token is told apart here, by
// its first byte's class; what makes no token but blanks (a comment, a
// character that begins none, the end of the window) is passed by
// skipToToken, which then comes back here. Each case leaves by a tail call,
// so that the common ones keep the scan's values in registers that no call
// needs saved.
const Token& Scanner::next() {
    const char* const text = source.data();
    const std::size_t size = source.size();
    const std::size_t at = lexer::skipBlanks(text, current, size, line);
    if (at == size) {
        return skipToToken(at);
    }
    const lexer::ByteClass& c = lexer::classOf(text[at]);
    start = at;
    current = at + 1;
    switch (c.begins) {
    case Begins::Single: return makeToken(c.kind());
    case Begins::Pair:
    case Begins::Slash: {
        const lexer::Operator op = lexer::operatorAt(text, at, size);
        if (op.width == 0) {
            return skipToToken(at);  // a comment
        }
        current = at + op.width;
        return makeToken(op.kind);
    }
    case Begins::Word: return word();
    case Begins::Digit: return number();
    case Begins::Quote: return quoted();
    case Begins::Blank:
    case Begins::Newline:  // skipBlanks passed every one
    case Begins::Other: return skipToToken(at);
    }
    return skipToToken(at);
}

// From `at`, at a comment, a character that begins no token, or the end of
// the window: passes them, and the blanks between, reporting each such
// character and reading the next window at the end of one. Then the token
// after them is next()'s, or the EOF_ token at the end of the source; a
// digit beyond ASCII begins a number, which is made here.
[[gnu::noinline]] const Token& Scanner::skipToToken(std::size_t at) {
    for (;;) {
        if (at == source.size()) {
            if (!refillFrom(at)) {
                // A source read in windows has ended with an empty one.
                current = std::min(at, source.size());
                return endOfSource();
            }
            at = 0;
        } else if (source[at] == '/' && at + 1 < source.size() && source[at + 1] == '/') {
            at = skipComments(at);
        } else if (lexer::classOf(source[at]).begins == Begins::Other) {
            start = current = at;
            if (const Token* const made = scanToken()) {
                return *made;
            }
            at = current;
        } else {
            current = at;
            return next();
        }
        at = lexer::skipBlanks(source.data(), at, source.size(), line);
    }
}

[[gnu::noinline]] const Token& Scanner::quoted() {
    if (const Token* const made = string()) {
        return *made;
    }
    return endOfSource();  // the string left open ran to it
}

// A word of ASCII bytes alone is read here; one that goes on beyond ASCII
// is the general case.
const Token& Scanner::word() {
    const lexer::Word word = lexer::wordAt(source.data(), start, source.size());
    if (!word.plain) {
        return identifier();
    }
    current = word.end;
    return makeToken(lexer::wordKind(std::string_view(source.data() + start, current - start)));
}

// A number of ASCII digits is read here, its digits gathered on the way;
// one that goes on beyond ASCII, or has more whole digits than a double
// holds, is the general case.
const Token& Scanner::number() {
    const lexer::Number number = lexer::numberAt(source.data(), start, source.size());
    if (!number.plain()) {
        return anyNumber();
    }
    current = number.end;
    // Field by field: a copy of the whole record would read it in one piece
    // just after its parts were written, and wait for them.
    numberDigits.reset();
    if (number.exact) {
        numberDigits.emplace();
        numberDigits->digits = number.digits.digits;
        numberDigits->afterPoint = number.digits.afterPoint;
    }
    return makeToken(NUMBER);
}

const Token& Scanner::endOfSource() {
    start = current;
    token = Token(EOF_, "EOF", line);
    return token;
}

// A comment runs to its newline; the comment lines that follow it from
// their first byte are skipped here too, without a dispatch for each.
// Returns where the bytes after them begin.
std::size_t Scanner::skipComments(std::size_t at) {
    const char* const text = source.data();
    const std::size_t size = source.size();
    for (;;) {
        const std::size_t newline = source.find('\n', at + 2);
        if (newline == std::string_view::npos) {
            return size;
        }
        ++line;
        at = newline + 1;
        if (at + 1 >= size || text[at] != '/' || text[at + 1] != '/') {
            return at;
        }
    }
}

// The next window, from byte `from` of this one on, which then begins it;
// false when it brings no new bytes, and the source has ended, or when the
// read failed (`unread`), and the source ends there.
bool Scanner::refillFrom(std::size_t from) {
    if (!refill) {
        return false;
    }
    const std::size_t kept = source.size() - from;
    // The token made last is the parser's previous one after the next call.
    const std::optional<std::string_view> window = refill(source.data() + from, token.lexeme);
    if (window && window->size() > kept) {
        source = *window;
        return true;
    }
    // What was kept, if the read did not fail, is all that is left.
    unread = !window;
    source = window.value_or(std::string_view());
    refill = nullptr;
    start = 0;
    current = source.size();
    return false;
}

bool Scanner::isAtEnd() const { return current >= source.size(); }

char32_t Scanner::advance() {
    const auto byte = static_cast<unsigned char>(source[current]);
    if (byte < 0x80) {
        ++current;
        return byte;
    }
    const Decoded d = decodeUtf8(source, current);
    current += d.width;
    return d.ch;
}

char32_t Scanner::peek() const {
    if (isAtEnd()) {
        return replacementChar;
    }
    const auto byte = static_cast<unsigned char>(source[current]);
    return byte < 0x80 ? byte : decodeUtf8(source, current).ch;
}

char32_t Scanner::peekNext() const {
    const std::size_t next = current + decodeUtf8(source, current).width;
    if (next >= source.size()) {
        return 0;
    }
    return decodeUtf8(source, next).ch;
}

const Token& Scanner::makeToken(TokenType typ) {
    token = Token(typ, std::string_view(source.data() + start, current - start), line);
    return token;
}

void Scanner::error(std::string message) {
    ScanError e{line, std::move(message)};
    if (sink != nullptr) {
        sink->scanError(e, start, current);
    } else {
        logEntry(e.head(), e.body(), LogNewline::UnlessPresent);
    }
    err = std::move(e);
}

// A character that the byte table does not place: beyond ASCII, or an
// ASCII byte that begins no token. Only a decimal digit begins one.
const Token* Scanner::scanToken() {
    const char32_t c = advance();
    if (isDigit(c)) {
        return &anyNumber();
    }
    std::string message = "Unexpected character ";
    appendUtf8(message, c);
    error(std::move(message));
    return nullptr;
}

// Moves past the ASCII bytes that `isPart` accepts and the decimal digits
// beyond ASCII, which continue words and numbers alike. Returns whether it
// met one of the latter.
template <bool (*isPart)(char)>
bool Scanner::skipRun() {
    bool beyondAscii = false;
    for (;;) {
        current = asciiRun<isPart>(source, current);
        if (isAtEnd() || lexer::isAscii(source[current]) || !isDigit(peek())) {
            return beyondAscii;
        }
        beyondAscii = true;
        advance();
    }
}

const Token& Scanner::identifier() {
    skipRun<lexer::isWordByte>();
    const std::optional<TokenType> keyword = keywordOf(source.substr(start, current - start));
    return makeToken(keyword.value_or(IDENTIFIER));
}

// A string may span lines, and so windows: the window that holds its end
// begins with its quote.
const Token* Scanner::string() {
    for (;;) {
        current = lexer::closingQuote(source.data(), current, source.size(), line);
        if (!isAtEnd()) {
            break;
        }
        // The string goes on in the next window, which begins with its quote.
        const std::size_t scanned = current - start;
        if (!refillFrom(start)) {
            if (!unread) {
                error("Unterminated string");
            }
            return nullptr;
        }
        start = 0;
        current = scanned;
    }
    advance();
    return &makeToken(STRING);
}

// Any number: its digits may go on beyond ASCII, where each decimal digit
// of Unicode is one, and its conversion may fail.
const Token& Scanner::anyNumber() {
    // The first digit, already consumed, may itself be beyond ASCII.
    bool onlyAscii = lexer::isAscii(source[start]);
    onlyAscii = !skipRun<lexer::isAsciiDigit>() && onlyAscii;
    const std::size_t wholeDigits = current - start;
    const bool pointThenDigit = current + 1 < source.size() && source[current] == '.' &&
                                (lexer::isAsciiDigit(source[current + 1]) ||
                                 (!lexer::isAscii(source[current + 1]) && isDigit(peekNext())));
    if (pointThenDigit) {
        advance();
        onlyAscii = !skipRun<lexer::isAsciiDigit>() && onlyAscii;
    }
    const std::string_view lexeme = source.substr(start, current - start);
    if (!onlyAscii || wholeDigits > maxWholeDigits) {
        if (std::optional<std::string> failure = convertNumber(lexeme).error) {
            error(std::move(*failure));
        }
    }
    numberDigits.reset();
    if (onlyAscii) {
        numberDigits = decimalDigits(lexeme);
    }
    return makeToken(NUMBER);
}

}  // namespace vesk
