#include "scanner.h"

#include <algorithm>
#include <array>

#include "log.h"
#include "unicode.h"

namespace vesk {
namespace {

bool isDigit(char32_t ch) { return ch < 0x80 ? (ch >= U'0' && ch <= U'9') : isUnicodeDigit(ch); }

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

bool isAsciiWordChar(char c) { return isAlpha(static_cast<unsigned char>(c)) || isAsciiDigit(c); }

bool isAscii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// Whether a word may be a keyword, by its length and first letter: most
// words are rejected without a look-up in the table.
class KeywordFilter {
public:
    KeywordFilter() {
        for (const auto& [word, kind] : keywords) {
            possible[word.size()] |= bit(word[0]);
        }
    }
    bool mayBeKeyword(std::string_view word) const {
        return word.size() < possible.size() && (possible[word.size()] & bit(word[0])) != 0;
    }

private:
    static std::uint32_t bit(char c) {
        return c >= 'a' && c <= 'z' ? std::uint32_t{1} << (c - 'a') : 0;
    }
    std::array<std::uint32_t, 8> possible{};
};

// The bytes that start or continue a token, or separate tokens, outside
// strings and comments.
constexpr auto plainBytes = [] {
    std::array<bool, 256> plain{};
    for (const unsigned char c : std::string_view("(){},.-+;*!=<>/ \t\r\n_")) {
        plain[c] = true;
    }
    for (int c = 'a'; c <= 'z'; ++c) {
        plain[static_cast<std::size_t>(c)] = true;
        plain[static_cast<std::size_t>(c - 'a' + 'A')] = true;
    }
    return plain;
}();

// Whether the source surely scans without an error: outside strings and
// comments only ASCII bytes that belong in tokens, every string closed, and
// no run of digits too long for a double. A source that may hold an error
// is scanned in full, which finds and reports each error exactly.
bool surelyClean(std::string_view source) {
    constexpr std::size_t maxDigits = 308;
    std::size_t digits = 0;
    for (std::size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        if (isAsciiDigit(c)) {
            if (++digits > maxDigits) {
                return false;
            }
            continue;
        }
        digits = 0;
        if (c == '"' || (c == '/' && i + 1 < source.size() && source[i + 1] == '/')) {
            const std::size_t end = source.find(c == '"' ? '"' : '\n', i + 1);
            if (end == std::string_view::npos) {
                return c == '/';  // a comment may end the source, a string not
            }
            i = end;
            continue;
        }
        if (!plainBytes[static_cast<unsigned char>(c)]) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool isAlpha(char32_t ch) {
    return (ch >= U'a' && ch <= U'z') || (ch >= U'A' && ch <= U'Z') || ch == U'_';
}

std::string ScanError::head() const { return "ScanError [" + std::to_string(line) + "] Error: "; }

std::string ScanError::Error() const { return head() + message; }

Scanner::Scanner(std::string_view source, bool reportErrors)
    : source(source), reportErrors(reportErrors) {}

Scanner newScanner(std::string_view source) { return Scanner(source); }

// The tokens are made when the parser reads them: that costs less than
// keeping them all. A source that may hold errors is scanned once here to
// find them.
ScanResult Scanner::scan() {
    if (!surelyClean(source)) {
        while (next().typ != TokenType::EOF_) {
        }
    }
    return {TokenStream(source), std::move(err)};
}

Token Scanner::next() {
    for (;;) {
        skipBlanks();
        start = current;
        if (isAtEnd()) {
            return {TokenType::EOF_, "EOF", line};
        }
        if (const std::optional<Token> token = scanToken()) {
            return *token;
        }
    }
}

// Blanks, newlines and comments, which make no token.
void Scanner::skipBlanks() {
    while (current < source.size()) {
        const char c = source[current];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++current;
        } else if (c == '\n') {
            ++line;
            ++current;
        } else if (c == '/' && current + 1 < source.size() && source[current + 1] == '/') {
            // A comment runs to the newline, which the loop then counts.
            const std::size_t newline = source.find('\n', current);
            current = newline == std::string_view::npos ? source.size() : newline;
        } else {
            return;
        }
    }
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

bool Scanner::match(char32_t expected) {
    if (isAtEnd() || peek() != expected) {
        return false;
    }
    advance();
    return true;
}

Token Scanner::makeToken(TokenType typ) const {
    return {typ, source.substr(start, current - start), line};
}

void Scanner::error(std::string message) {
    if (!reportErrors) {
        return;
    }
    ScanError e{line, std::move(message)};
    logEntry(e.head(), e.message, LogNewline::UnlessPresent);
    err = std::move(e);
}

// One token from `start`, or none for a character that starts no token.
std::optional<Token> Scanner::scanToken() {
    using enum TokenType;
    const char32_t c = advance();
    const auto either = [&](TokenType two, TokenType one) {
        return makeToken(match(U'=') ? two : one);
    };
    switch (c) {
    case U'(': return makeToken(LEFT_PAREN);
    case U')': return makeToken(RIGHT_PAREN);
    case U'{': return makeToken(LEFT_BRACE);
    case U'}': return makeToken(RIGHT_BRACE);
    case U',': return makeToken(COMMA);
    case U'.': return makeToken(DOT);
    case U'-': return makeToken(MINUS);
    case U'+': return makeToken(PLUS);
    case U';': return makeToken(SEMICOLON);
    case U'*': return makeToken(STAR);
    case U'!': return either(BANG_EQUAL, BANG);
    case U'=': return either(EQUAL_EQUAL, EQUAL);
    case U'<': return either(LESS_EQUAL, LESS);
    case U'>': return either(GREATER_EQUAL, GREATER);
    case U'/': return makeToken(SLASH);  // a comment was skipped before
    case U'"': return string();
    default: break;
    }
    if (isDigit(c)) {
        return number();
    }
    if (isAlpha(c)) {
        return identifier();
    }
    std::string message = "Unexpected character ";
    appendUtf8(message, c);
    error(std::move(message));
    return std::nullopt;
}

Token Scanner::identifier() {
    for (;;) {
        while (current < source.size() && isAsciiWordChar(source[current])) {
            ++current;
        }
        // Beyond ASCII only decimal digits continue a word.
        if (isAtEnd() || isAscii(source[current]) || !isDigit(peek())) {
            break;
        }
        advance();
    }
    static const KeywordFilter filter;
    const std::string_view text = source.substr(start, current - start);
    if (filter.mayBeKeyword(text)) {
        if (const auto found = keywords.find(text); found != keywords.end()) {
            return makeToken(found->second);
        }
    }
    return makeToken(TokenType::IDENTIFIER);
}

std::optional<Token> Scanner::string() {
    const std::size_t quote = source.find('"', current);
    const std::size_t end = quote == std::string_view::npos ? source.size() : quote;
    line += std::count(source.begin() + static_cast<std::ptrdiff_t>(current),
                       source.begin() + static_cast<std::ptrdiff_t>(end), '\n');
    current = end;
    if (isAtEnd()) {
        error("Unterminated string");
        return std::nullopt;
    }
    advance();
    return makeToken(TokenType::STRING);
}

Token Scanner::number() {
    // The first digit, already consumed, may itself be beyond ASCII.
    bool onlyAscii = isAscii(source[start]);
    const auto digits = [&] {
        for (;;) {
            while (current < source.size() && isAsciiDigit(source[current])) {
                ++current;
            }
            if (isAtEnd() || isAscii(source[current]) || !isDigit(peek())) {
                return;
            }
            onlyAscii = false;
            advance();
        }
    };
    digits();
    const std::size_t wholeDigits = current - start;
    const bool pointThenDigit = current + 1 < source.size() && source[current] == '.' &&
                                (isAsciiDigit(source[current + 1]) ||
                                 (!isAscii(source[current + 1]) && isDigit(peekNext())));
    if (pointThenDigit) {
        advance();
        digits();
    }
    // Only digits beyond ASCII, or more whole digits than the largest double
    // has, can make the conversion fail; the parser converts the rest.
    constexpr std::size_t maxWholeDigits = 308;
    if (reportErrors && (!onlyAscii || wholeDigits > maxWholeDigits)) {
        if (std::optional<std::string> failure =
                convertNumber(source.substr(start, current - start)).error) {
            error(std::move(*failure));
        }
    }
    return makeToken(TokenType::NUMBER);
}

}  // namespace vesk
