#include "scanner.h"

#include <algorithm>
#include <array>
#include <utility>

#include "log.h"
#include "unicode.h"

namespace vesk {
namespace {

bool isDigit(char32_t ch) { return ch < 0x80 ? (ch >= U'0' && ch <= U'9') : isUnicodeDigit(ch); }

constexpr bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

constexpr bool isLetter(char32_t ch) {
    return (ch >= U'a' && ch <= U'z') || (ch >= U'A' && ch <= U'Z') || ch == U'_';
}

bool isAsciiWordChar(char c) { return isLetter(static_cast<unsigned char>(c)) || isAsciiDigit(c); }

bool isAscii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// The kind of the token that an ASCII byte makes alone, whatever follows
// it, or -1.
constexpr auto singleByteKinds = [] {
    using enum TokenType;
    std::array<std::int8_t, 128> kinds{};
    kinds.fill(-1);
    const std::pair<char, TokenType> singles[] = {
        {'(', LEFT_PAREN}, {')', RIGHT_PAREN}, {'{', LEFT_BRACE}, {'}', RIGHT_BRACE}, {',', COMMA},
        {'.', DOT},        {'-', MINUS},       {'+', PLUS},       {';', SEMICOLON},   {'*', STAR},
    };
    for (const auto& [c, kind] : singles) {
        kinds[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(kind);
    }
    return kinds;
}();

// What an ASCII byte begins, so that the scanner's main loop tells the
// common cases apart with one look-up. Bytes beyond ASCII are Other.
enum class Begins : std::uint8_t { Other, Blank, Newline, Slash, Single, Word, Digit };
constexpr auto beginsTable = [] {
    std::array<Begins, 256> table{};
    for (std::size_t c = 0; c < 128; ++c) {
        if (singleByteKinds[c] >= 0) {
            table[c] = Begins::Single;
        } else if (isAsciiDigit(static_cast<char>(c))) {
            table[c] = Begins::Digit;
        } else if (isLetter(static_cast<char32_t>(c))) {
            table[c] = Begins::Word;
        }
    }
    table[' '] = table['\t'] = table['\r'] = Begins::Blank;
    table['\n'] = Begins::Newline;
    table['/'] = Begins::Slash;
    return table;
}();

Begins begins(char c) { return beginsTable[static_cast<unsigned char>(c)]; }

}  // namespace

bool isAlpha(char32_t ch) { return isLetter(ch); }

std::string ScanError::head() const { return "ScanError [" + std::to_string(line) + "] Error: "; }

std::string ScanError::Error() const { return head() + message; }

Scanner::Scanner(std::string_view source) : source(source) {}

Scanner newScanner(std::string_view source) { return Scanner(source); }

std::optional<ScanError> Scanner::scan() {
    while (next().typ() != TokenType::EOF_) {
    }
    return err;
}

Token Scanner::next() {
    for (;;) {
        // Blanks, newlines and comments make no token.
        Begins what = Begins::Other;
        while (current < source.size()) {
            what = begins(source[current]);
            if (what == Begins::Blank) {
                ++current;
            } else if (what == Begins::Newline) {
                ++line;
                ++current;
            } else if (what == Begins::Slash && current + 1 < source.size() &&
                       source[current + 1] == '/') {
                // A comment runs to the newline, which the loop then counts.
                const std::size_t newline = source.find('\n', current);
                current = newline == std::string_view::npos ? source.size() : newline;
            } else {
                break;
            }
        }
        start = current;
        if (isAtEnd()) {
            return {TokenType::EOF_, "EOF", line};
        }
        // The common tokens, which start with an ASCII byte, without
        // decoding a character first.
        switch (what) {
        case Begins::Single:
            ++current;
            return makeToken(
                static_cast<TokenType>(singleByteKinds[static_cast<unsigned char>(source[start])]));
        case Begins::Word: ++current; return identifier();
        case Begins::Digit: ++current; return number();
        default: break;
        }
        if (const std::optional<Token> token = scanToken()) {
            return *token;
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
    return {typ, std::string_view(source.data() + start, current - start), line};
}

void Scanner::error(std::string message) {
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
    const std::optional<TokenType> keyword = keywordOf(source.substr(start, current - start));
    return makeToken(keyword.value_or(TokenType::IDENTIFIER));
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
    if (!onlyAscii || wholeDigits > maxWholeDigits) {
        if (std::optional<std::string> failure =
                convertNumber(source.substr(start, current - start)).error) {
            error(std::move(*failure));
        }
    }
    return makeToken(TokenType::NUMBER);
}

}  // namespace vesk
