#include "scanner.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <system_error>

#include "log.h"
#include "unicode.h"

namespace vesk {

const std::unordered_map<std::string_view, TokenType> keywords = {
    {"and", TokenType::AND},     {"class", TokenType::CLASS},   {"else", TokenType::ELSE},
    {"false", TokenType::FALSE}, {"fun", TokenType::FUN},       {"for", TokenType::FOR},
    {"if", TokenType::IF},       {"nil", TokenType::NIL},       {"or", TokenType::OR},
    {"print", TokenType::PRINT}, {"return", TokenType::RETURN}, {"super", TokenType::SUPER},
    {"this", TokenType::THIS},   {"true", TokenType::TRUE},     {"var", TokenType::VAR},
    {"while", TokenType::WHILE},
};

namespace {

bool isDigit(char32_t ch) { return ch < 0x80 ? (ch >= U'0' && ch <= U'9') : isUnicodeDigit(ch); }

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

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

bool isAsciiWordChar(char c) { return isAlpha(static_cast<unsigned char>(c)) || isAsciiDigit(c); }

struct Conversion {
    double value = 0;
    std::optional<std::string> error;
};

// Converts a number lexeme (digits with at most one inner ".") to the nearest
// double. Digits other than ASCII ones are invalid syntax and give 0; a value
// too large for a double is out of range and gives +Inf. A value too small
// rounds to zero, as correct rounding demands, and is no error.
Conversion parseNumber(std::string_view text) {
    const auto failure = [&](double value, std::string_view reason) {
        return Conversion{
            value, "parseNumber: parsing \"" + std::string(text) + "\": " + std::string(reason)};
    };
    // Up to 15 digits without a point make a whole number that a double
    // holds exactly; it is read on the way.
    std::uint64_t whole = 0;  // wraps harmlessly for longer texts, then unused
    bool plain = text.size() <= 15;
    for (const char c : text) {
        if (isAsciiDigit(c)) {
            whole = whole * 10 + static_cast<std::uint64_t>(c - '0');
        } else if (c == '.') {
            plain = false;
        } else {
            return failure(0, "invalid syntax");
        }
    }
    if (plain) {
        return {static_cast<double>(whole), std::nullopt};
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) {
        const bool tooLarge = text.find_first_not_of("0.") < text.find('.');
        if (tooLarge) {
            return failure(std::numeric_limits<double>::infinity(), "value out of range");
        }
        return {0, std::nullopt};
    }
    if (ec != std::errc() || end != text.data() + text.size()) {
        return failure(0, "invalid syntax");
    }
    return {value, std::nullopt};
}

}  // namespace

bool isAlpha(char32_t ch) {
    return (ch >= U'a' && ch <= U'z') || (ch >= U'A' && ch <= U'Z') || ch == U'_';
}

std::string String(const Token& token) {
    std::string text = String(token.typ);
    text += " - ";
    text += token.lexeme.view();
    text += " - ";
    if (token.literal) {
        appendValue(text, *token.literal);
    } else {
        text += "{}";
    }
    return text;
}

std::string ScanError::head() const { return "ScanError [" + std::to_string(line) + "] Error: "; }

std::string ScanError::Error() const { return head() + message; }

Token TokenList::at(std::size_t i) const {
    const Entry& e = entry(i);
    const auto typ = static_cast<TokenType>(e.kind);
    if (typ == TokenType::EOF_) {
        return Token{typ, Str("EOF"), TokenLiteral(), e.line};
    }
    Str lexeme(source.substr(e.start, e.length));
    if (typ == TokenType::NUMBER || typ == TokenType::STRING) {
        return Token{typ, std::move(lexeme), literal(i), e.line};
    }
    // The keyword kinds run from AND to WHILE.
    if (typ == TokenType::IDENTIFIER || (typ >= TokenType::AND && typ <= TokenType::WHILE)) {
        Value word(lexeme);  // a word carries its own text
        return Token{typ, std::move(lexeme), std::move(word), e.line};
    }
    return Token{typ, std::move(lexeme), TokenLiteral(), e.line};
}

TokenLiteral TokenList::literal(std::size_t i) const {
    const Entry& e = entry(i);
    const std::string_view text = source.substr(e.start, e.length);
    switch (static_cast<TokenType>(e.kind)) {
    case TokenType::NUMBER: return Value(parseNumber(text).value);
    case TokenType::STRING: return Value(Str(text.substr(1, text.size() - 2)));
    default: return at(i).literal;
    }
}

void TokenList::push(const Entry& e) {
    if (room == 0) {
        chunks.push_back(std::make_unique_for_overwrite<Entry[]>(chunkSize));
        next = chunks.back().get();
        room = chunkSize;
    }
    *next++ = e;
    --room;
    ++count;
}

Scanner::Scanner(std::string_view source) : source(source), tokens(source) {}

Scanner newScanner(std::string_view source) { return Scanner(source); }

ScanResult Scanner::scan() {
    while (!isAtEnd()) {
        // Blanks, newlines and comments are common enough to skip here,
        // before scanToken, which would treat them the same way.
        const char c = source[current];
        if (c == ' ' || c == '\t') {
            ++current;
            continue;
        }
        if (c == '\n') {
            ++line;
            ++current;
            continue;
        }
        if (c == '/' && current + 1 < source.size() && source[current + 1] == '/') {
            skipComment();
            continue;
        }
        start = current;
        scanToken();
    }
    start = current;
    addToken(TokenType::EOF_);
    return {std::move(tokens), std::move(err)};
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

void Scanner::addToken(TokenType typ) {
    tokens.push({start, current - start, static_cast<std::uint64_t>(typ), line});
}

void Scanner::error(std::string message) {
    ScanError e{line, std::move(message)};
    logEntry(e.head(), e.message, LogNewline::UnlessPresent);
    err = std::move(e);
}

void Scanner::scanToken() {
    const char32_t c = advance();
    const auto either = [&](TokenType two, TokenType one) { addToken(match(U'=') ? two : one); };
    switch (c) {
    case U' ':
    case U'\t':
    case U'\r': return;
    case U'\n': ++line; return;
    case U'(': return addToken(TokenType::LEFT_PAREN);
    case U')': return addToken(TokenType::RIGHT_PAREN);
    case U'{': return addToken(TokenType::LEFT_BRACE);
    case U'}': return addToken(TokenType::RIGHT_BRACE);
    case U',': return addToken(TokenType::COMMA);
    case U'.': return addToken(TokenType::DOT);
    case U'-': return addToken(TokenType::MINUS);
    case U'+': return addToken(TokenType::PLUS);
    case U';': return addToken(TokenType::SEMICOLON);
    case U'*': return addToken(TokenType::STAR);
    case U'!': return either(TokenType::BANG_EQUAL, TokenType::BANG);
    case U'=': return either(TokenType::EQUAL_EQUAL, TokenType::EQUAL);
    case U'<': return either(TokenType::LESS_EQUAL, TokenType::LESS);
    case U'>': return either(TokenType::GREATER_EQUAL, TokenType::GREATER);
    case U'/':
        if (match(U'/')) {
            return skipComment();
        }
        return addToken(TokenType::SLASH);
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
}

// A comment runs to the newline, which the next token counts.
void Scanner::skipComment() {
    const std::size_t newline = source.find('\n', current);
    current = newline == std::string_view::npos ? source.size() : newline;
}

void Scanner::identifier() {
    for (;;) {
        while (current < source.size() && isAsciiWordChar(source[current])) {
            ++current;
        }
        // Beyond ASCII only decimal digits continue a word.
        if (isAtEnd() || static_cast<unsigned char>(source[current]) < 0x80 || !isDigit(peek())) {
            break;
        }
        advance();
    }
    static const KeywordFilter filter;
    const std::string_view text = source.substr(start, current - start);
    if (filter.mayBeKeyword(text)) {
        if (const auto found = keywords.find(text); found != keywords.end()) {
            return addToken(found->second);
        }
    }
    addToken(TokenType::IDENTIFIER);
}

void Scanner::string() {
    const std::size_t quote = source.find('"', current);
    const std::size_t end = quote == std::string_view::npos ? source.size() : quote;
    line += std::count(source.begin() + static_cast<std::ptrdiff_t>(current),
                       source.begin() + static_cast<std::ptrdiff_t>(end), '\n');
    current = end;
    if (isAtEnd()) {
        error("Unterminated string");
        return;
    }
    advance();
    addToken(TokenType::STRING);
}

void Scanner::number() {
    // The first digit, already consumed, may itself be beyond ASCII.
    bool onlyAscii = static_cast<unsigned char>(source[start]) < 0x80;
    const auto digits = [&] {
        for (;;) {
            while (current < source.size() && isAsciiDigit(source[current])) {
                ++current;
            }
            if (isAtEnd() || static_cast<unsigned char>(source[current]) < 0x80 ||
                !isDigit(peek())) {
                return;
            }
            onlyAscii = false;
            advance();
        }
    };
    digits();
    const std::size_t wholeDigits = current - start;
    const bool pointThenDigit =
        current + 1 < source.size() && source[current] == '.' &&
        (isAsciiDigit(source[current + 1]) ||
         (static_cast<unsigned char>(source[current + 1]) >= 0x80 && isDigit(peekNext())));
    if (pointThenDigit) {
        advance();
        digits();
    }
    // Only digits beyond ASCII, or more whole digits than the largest double
    // has, can make the conversion fail; the parser converts the rest.
    constexpr std::size_t maxWholeDigits = 308;
    if (!onlyAscii || wholeDigits > maxWholeDigits) {
        if (std::optional<std::string> failure =
                parseNumber(source.substr(start, current - start)).error) {
            error(std::move(*failure));
        }
    }
    addToken(TokenType::NUMBER);
}

}  // namespace vesk
