#include "scanner.h"

#include <algorithm>
#include <array>

#include "unicode.h"

namespace vesk {
namespace {

using enum TokenType;

bool isDigit(char32_t ch) { return ch < 0x80 ? (ch >= U'0' && ch <= U'9') : isUnicodeDigit(ch); }

// What an ASCII byte begins, so that the scanner tells every token apart
// with one look-up. A Single byte is a token alone; a Pair byte is one too,
// or two with an "=" after it. Other is every byte beyond ASCII, and the
// ASCII ones that begin nothing. The last two are the bytes of words.
enum class Begins : std::uint8_t { Other, Blank, Newline, Slash, Single, Pair, Quote, Word, Digit };

struct ByteClass {
    constexpr ByteClass() = default;
    constexpr ByteClass(Begins begins, TokenType kind)
        : begins(begins), kindIndex(static_cast<std::uint8_t>(kind)) {}

    TokenType kind() const { return static_cast<TokenType>(kindIndex); }

    Begins begins = Begins::Other;
    std::uint8_t kindIndex = 0;  // of a Single or Pair byte alone, or of "/"
};

constexpr auto byteClasses = [] {
    std::array<ByteClass, 256> table{};
    const std::pair<char, TokenType> singles[] = {
        {'(', LEFT_PAREN}, {')', RIGHT_PAREN}, {'{', LEFT_BRACE}, {'}', RIGHT_BRACE}, {',', COMMA},
        {'.', DOT},        {'-', MINUS},       {'+', PLUS},       {';', SEMICOLON},   {'*', STAR},
    };
    for (const auto& [c, kind] : singles) {
        table[static_cast<unsigned char>(c)] = {Begins::Single, kind};
    }
    const std::pair<char, TokenType> pairs[] = {
        {'!', BANG}, {'=', EQUAL}, {'<', LESS}, {'>', GREATER}};
    for (const auto& [c, kind] : pairs) {
        table[static_cast<unsigned char>(c)] = {Begins::Pair, kind};
    }
    for (char32_t c = 0; c < 128; ++c) {
        if (c >= U'0' && c <= U'9') {
            table[c].begins = Begins::Digit;
        } else if (isAlpha(c)) {
            table[c].begins = Begins::Word;
        }
    }
    table[' '].begins = table['\t'].begins = table['\r'].begins = Begins::Blank;
    table['\n'].begins = Begins::Newline;
    table['/'] = {Begins::Slash, SLASH};
    table['"'].begins = Begins::Quote;
    return table;
}();

const ByteClass& classOf(char c) { return byteClasses[static_cast<unsigned char>(c)]; }

bool isAsciiWordChar(char c) { return classOf(c).begins >= Begins::Word; }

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

// A whole number of ASCII digits that cannot fail is made here, whose
// digits are gathered on the way; false, with nothing made, for any other
// number that starts at `at`.
[[gnu::always_inline]] inline bool Scanner::wholeNumber(std::size_t at) {
    const char* const text = source.data();
    const std::size_t size = source.size();
    std::uint64_t digits = static_cast<unsigned char>(text[at]) - '0';
    std::size_t end = at + 1;
    for (unsigned digit = 0;
         end < size && (digit = static_cast<unsigned char>(text[end]) - '0') <= 9; ++end) {
        digits = digits * 10 + digit;
    }
    if ((end < size && (text[end] == '.' || !isAscii(text[end]))) || end - at > maxWholeDigits) {
        return false;
    }
    current = end;
    numberDigits.reset();
    if (end - at <= exactDigits) {
        numberDigits = Decimal{digits, 0};
    }
    makeToken(NUMBER);
    return true;
}

// Most tokens are an operator, a word or a number after spaces and
// newlines: they are made here, and the cases that call out do so last,
// so that the compiler keeps the scan's values in registers that no call
// needs saved. Other blanks, comments, characters that begin no token and
// the end of the window are left to scanFrom.
const Token& Scanner::next() {
    const char* const text = source.data();
    const std::size_t size = source.size();
    std::size_t at = current;
    for (; at < size; ++at) {
        if (text[at] == '\n') {
            ++line;
        } else if (text[at] != ' ') {
            break;
        }
    }
    if (at < size) {
        const ByteClass& c = classOf(text[at]);
        start = at;
        current = at + 1;
        switch (c.begins) {
        case Begins::Single: return makeToken(c.kind());
        case Begins::Pair:
            if (at + 1 < size && text[at + 1] == '=') {
                current = at + 2;
                return makeToken(withEqual(c.kind()));
            }
            return makeToken(c.kind());
        case Begins::Slash:
            if (at + 1 == size || text[at + 1] != '/') {
                return makeToken(SLASH);
            }
            break;
        case Begins::Word: return word();
        case Begins::Quote: return quoted();
        case Begins::Digit: return wholeNumber(at) ? token : number();
        default: break;
        }
    }
    return scanFrom(at);
}

// Blanks, newlines and comments make no token; a character that begins
// none is reported and skipped. At the byte of any other token, next takes
// over.
const Token& Scanner::scanFrom(std::size_t at) {
    for (;;) {
        const char* const text = source.data();
        const std::size_t size = source.size();
        while (at < size) {
            const ByteClass& c = classOf(text[at]);
            start = at;
            current = at + 1;
            switch (c.begins) {
            case Begins::Blank: ++at; continue;
            case Begins::Newline:
                ++line;
                ++at;
                continue;
            case Begins::Slash:
                if (at + 1 == size || text[at + 1] != '/') {
                    return makeToken(SLASH);
                }
                at = skipComments(at);
                continue;
            case Begins::Other:
                current = at;
                if (const Token* const made = scanToken()) {
                    return *made;
                }
                at = current;
                continue;
            default: current = at; return next();
            }
        }
        if (!refillFrom(at)) {
            break;
        }
        at = 0;
    }
    // A source read in windows has ended with an empty one.
    current = std::min(at, source.size());
    return endOfSource();
}

[[gnu::noinline]] const Token& Scanner::quoted() {
    if (const Token* const made = string()) {
        return *made;
    }
    return endOfSource();  // the string left open ran to it
}

// A word of ASCII bytes alone is done here; one that goes on beyond ASCII
// is the general case.
const Token& Scanner::word() {
    const char* const text = source.data();
    const std::size_t end = asciiRun<isAsciiWordChar>(source, current);
    if (end < source.size() && !isAscii(text[end])) {
        return identifier();
    }
    current = end;
    const std::string_view word(text + start, end - start);
    return makeToken(mayBeKeyword(word) ? keywordOf(word).value_or(IDENTIFIER) : IDENTIFIER);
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
    logEntry(e.head(), e.body(), LogNewline::UnlessPresent);
    err = std::move(e);
}

// A character that the byte table does not place: beyond ASCII, or an
// ASCII byte that begins no token. Only a decimal digit begins one.
const Token* Scanner::scanToken() {
    const char32_t c = advance();
    if (isDigit(c)) {
        return &number();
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
        if (isAtEnd() || isAscii(source[current]) || !isDigit(peek())) {
            return beyondAscii;
        }
        beyondAscii = true;
        advance();
    }
}

const Token& Scanner::identifier() {
    skipRun<isAsciiWordChar>();
    const std::optional<TokenType> keyword = keywordOf(source.substr(start, current - start));
    return makeToken(keyword.value_or(IDENTIFIER));
}

// A string may span lines, and so windows: the window that holds its end
// begins with its quote.
const Token* Scanner::string() {
    for (;;) {
        current = closingQuote(source.data(), current, source.size(), line);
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

const Token& Scanner::number() {
    // The first digit, already consumed, may itself be beyond ASCII.
    bool onlyAscii = isAscii(source[start]);
    onlyAscii = !skipRun<isAsciiDigit>() && onlyAscii;
    const std::size_t wholeDigits = current - start;
    const bool pointThenDigit = current + 1 < source.size() && source[current] == '.' &&
                                (isAsciiDigit(source[current + 1]) ||
                                 (!isAscii(source[current + 1]) && isDigit(peekNext())));
    if (pointThenDigit) {
        advance();
        onlyAscii = !skipRun<isAsciiDigit>() && onlyAscii;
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
