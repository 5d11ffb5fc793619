#include "scanner.h"

#include <array>
#include <charconv>
#include <cmath>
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

bool isDigit(char32_t ch) { return isUnicodeDigit(ch); }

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
    for (const char c : text) {
        if (c != '.' && (c < '0' || c > '9')) {
            return failure(0, "invalid syntax");
        }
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

std::string ScanError::Error() const {
    return "ScanError [" + std::to_string(line) + "] Error: " + message;
}

Scanner::Scanner(std::string_view source) : source(source) {}

Scanner newScanner(std::string_view source) { return Scanner(source); }

ScanResult Scanner::scan() {
    while (!isAtEnd()) {
        start = current;
        scanToken();
    }
    tokens.push_back(Token{TokenType::EOF_, Str("EOF"), std::nullopt, line});
    return {std::move(tokens), std::move(err)};
}

bool Scanner::isAtEnd() const { return current >= source.size(); }

char32_t Scanner::advance() {
    const Decoded d = decodeUtf8(source, current);
    current += d.width;
    return d.ch;
}

char32_t Scanner::peek() const { return decodeUtf8(source, current).ch; }

char32_t Scanner::peekNext() const {
    const std::size_t next = current + decodeUtf8(source, current).width;
    if (next >= source.size()) {
        return 0;
    }
    return decodeUtf8(source, next).ch;
}

bool Scanner::match(char32_t expected) {
    if (isAtEnd()) {
        return false;
    }
    const Decoded d = decodeUtf8(source, current);
    if (d.ch != expected) {
        return false;
    }
    current += d.width;
    return true;
}

void Scanner::addToken(TokenType typ, TokenLiteral literal) {
    const std::string_view text = source.substr(start, current - start);
    // An identifier or keyword carries its own text: both share one buffer.
    if (literal && literal->isString() && literal->asString().view() == text) {
        Str lexeme = literal->asString();
        tokens.push_back(Token{typ, std::move(lexeme), std::move(literal), line});
        return;
    }
    tokens.push_back(Token{typ, Str(text), std::move(literal), line});
}

void Scanner::error(std::string message) {
    ScanError e{line, std::move(message)};
    logEntry(e.Error(), LogNewline::UnlessPresent);
    err = std::move(e);
}

void Scanner::scanToken() {
    const char32_t c = advance();
    const auto either = [&](TokenType two, TokenType one) {
        addToken(match(U'=') ? two : one, std::nullopt);
    };
    switch (c) {
    case U' ':
    case U'\t':
    case U'\r': return;
    case U'\n': ++line; return;
    case U'(': return addToken(TokenType::LEFT_PAREN, std::nullopt);
    case U')': return addToken(TokenType::RIGHT_PAREN, std::nullopt);
    case U'{': return addToken(TokenType::LEFT_BRACE, std::nullopt);
    case U'}': return addToken(TokenType::RIGHT_BRACE, std::nullopt);
    case U',': return addToken(TokenType::COMMA, std::nullopt);
    case U'.': return addToken(TokenType::DOT, std::nullopt);
    case U'-': return addToken(TokenType::MINUS, std::nullopt);
    case U'+': return addToken(TokenType::PLUS, std::nullopt);
    case U';': return addToken(TokenType::SEMICOLON, std::nullopt);
    case U'*': return addToken(TokenType::STAR, std::nullopt);
    case U'!': return either(TokenType::BANG_EQUAL, TokenType::BANG);
    case U'=': return either(TokenType::EQUAL_EQUAL, TokenType::EQUAL);
    case U'<': return either(TokenType::LESS_EQUAL, TokenType::LESS);
    case U'>': return either(TokenType::GREATER_EQUAL, TokenType::GREATER);
    case U'/':
        if (match(U'/')) {
            while (peek() != U'\n' && !isAtEnd()) {
                advance();
            }
            return;
        }
        return addToken(TokenType::SLASH, std::nullopt);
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

void Scanner::identifier() {
    while (isDigit(peek()) || isAlpha(peek())) {
        advance();
    }
    const std::string_view text = source.substr(start, current - start);
    const auto found = keywords.find(text);
    const TokenType typ = found == keywords.end() ? TokenType::IDENTIFIER : found->second;
    addToken(typ, Value(Str(text)));
}

void Scanner::string() {
    while (peek() != U'"' && !isAtEnd()) {
        if (peek() == U'\n') {
            ++line;
        }
        advance();
    }
    if (isAtEnd()) {
        error("Unterminated string");
        return;
    }
    advance();
    addToken(TokenType::STRING, Value(Str(source.substr(start + 1, current - start - 2))));
}

void Scanner::number() {
    while (isDigit(peek())) {
        advance();
    }
    if (peek() == U'.' && isDigit(peekNext())) {
        advance();
        while (isDigit(peek())) {
            advance();
        }
    }
    Conversion converted = parseNumber(source.substr(start, current - start));
    if (converted.error) {
        error(std::move(*converted.error));
    }
    addToken(TokenType::NUMBER, Value(converted.value));
}

}  // namespace vesk
