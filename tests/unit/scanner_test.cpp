/*
 * Checks the tokens, line numbers, literal values and errors that the scanner gives, first for
 * sources held in memory and then for files read a window at a time. Tests pull tokens with next()
 * up to EOF_, or call scan() for the last error; one that needs both makes a fresh scanner for
 * each. Expected tokens are compared as text, so kind, lexeme and line show up together in a
 * failure. The window tests take the scan of the whole source as the right answer, and the last
 * ones make a read fail partway, which must not pass for the source's end.
 */
#include "scanner.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "io.h"
#include "value.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

using enum TokenType;

// The tokens that the parser would read, to the EOF_ token. They view
// `source`, which must outlive them.
std::vector<Token> tokensOf(std::string_view source) {
    Scanner scanner = newScanner(source);
    // The vector starts with one token, so back() is valid at once. An empty source leaves it
    // holding EOF_ alone, and EOF_ is in the list for other sources too, which the token counts
    // below include.
    std::vector<Token> tokens{scanner.next()};
    while (tokens.back().typ() != EOF_) {
        tokens.push_back(scanner.next());
    }
    return tokens;
}

// Each token as "KIND lexeme line", which is compact and shows all three.
std::vector<std::string> scanned(std::string_view source) {
    std::vector<std::string> out;
    for (const Token& t : tokensOf(source)) {
        out.push_back(String(t.typ()) + " " + std::string(t.lexeme) + " " + std::to_string(t.line));
    }
    return out;
}

using Tokens = std::vector<std::string>;

TEST(Scanner, TokenLists) {
    struct Case {
        const char* source;
        Tokens tokens;
    };
    const Case cases[] = {
        {"", {"EOF EOF 1"}},
        {"\n\n", {"EOF EOF 3"}},
        {"\r\n\r\n", {"EOF EOF 3"}},
        {"!==", {"BANG_EQUAL != 1", "EQUAL = 1", "EOF EOF 1"}},
        {"===", {"EQUAL_EQUAL == 1", "EQUAL = 1", "EOF EOF 1"}},
        {"<==>", {"LESS_EQUAL <= 1", "EQUAL = 1", "GREATER > 1", "EOF EOF 1"}},
        {"/ /", {"SLASH / 1", "SLASH / 1", "EOF EOF 1"}},
        {"a // c\nc", {"IDENTIFIER a 1", "IDENTIFIER c 2", "EOF EOF 2"}},
        {"// only", {"EOF EOF 1"}},
        {"12.5", {"NUMBER 12.5 1", "EOF EOF 1"}},
        {"12.", {"NUMBER 12 1", "DOT . 1", "EOF EOF 1"}},
        {".5", {"DOT . 1", "NUMBER 5 1", "EOF EOF 1"}},
        {"1.2.3", {"NUMBER 1.2 1", "DOT . 1", "NUMBER 3 1", "EOF EOF 1"}},
        {"123abc", {"NUMBER 123 1", "IDENTIFIER abc 1", "EOF EOF 1"}},
        {"-1", {"MINUS - 1", "NUMBER 1 1", "EOF EOF 1"}},
        {"_x1 Print class",
         {"IDENTIFIER _x1 1", "IDENTIFIER Print 1", "CLASS class 1", "EOF EOF 1"}},
        {"(){},.-+;*",
         {"LEFT_PAREN ( 1", "RIGHT_PAREN ) 1", "LEFT_BRACE { 1", "RIGHT_BRACE } 1", "COMMA , 1",
          "DOT . 1", "MINUS - 1", "PLUS + 1", "SEMICOLON ; 1", "STAR * 1", "EOF EOF 1"}},
        {"\"\"", {"STRING \"\" 1", "EOF EOF 1"}},
        {"\"a\nb\" c", {"STRING \"a\nb\" 2", "IDENTIFIER c 2", "EOF EOF 2"}},
        {"\"// x\" // \"y", {"STRING \"// x\" 1", "EOF EOF 1"}},
        {"x\xd9\xa3", {"IDENTIFIER x\xd9\xa3 1", "EOF EOF 1"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scanned(c.source), c.tokens) << c.source;
    }
}

TEST(Scanner, EveryKeywordHasItsKindAndCarriesItsWord) {
    const std::string words =
        "and class else false fun for if nil or print return super this true var while";
    // Sixteen words and EOF_ make 17 tokens. The words are in a named string because the lexemes
    // compared below still view it.
    const std::vector<Token> tokens = tokensOf(words);
    ASSERT_EQ(tokens.size(), 17u);
    for (std::size_t i = 0; i < 16; ++i) {
        std::string kind(kindName(tokens[i].typ()));
        for (char& c : kind) {
            // Shifts an ASCII capital to its small letter, as 'A' (65) to 'a' (97). This works
            // because the keywords' kind names are letters alone; an underscore, as in LEFT_PAREN,
            // would come out wrong.
            c = static_cast<char>(c - 'A' + 'a');
        }
        EXPECT_EQ(kind, tokens[i].lexeme);
        EXPECT_TRUE(isKeyword(tokens[i].typ()));
        const std::optional<Value> literal = tokens[i].literal();
        ASSERT_TRUE(literal && literal->isString());
        EXPECT_EQ(literal->asString().view(), tokens[i].lexeme);
    }
}

TEST(Scanner, LiteralsByKind) {
    const std::vector<Token> tokens = tokensOf("007 \"s\" x +");
    ASSERT_EQ(tokens.size(), 5u);
    // The lexeme keeps the spelling and the literal holds the value: 007 is 7, and the string's
    // literal has lost its quotes. An operator has no literal, which the rendering shows as {}.
    EXPECT_EQ(tokens[0].literal()->asNumber(), 7);
    EXPECT_EQ(tokens[1].literal()->asString().view(), "s");
    EXPECT_EQ(tokens[2].literal()->asString().view(), "x");
    EXPECT_FALSE(tokens[3].literal().has_value());
    EXPECT_EQ(String(tokens[0]), "NUMBER - 007 - 7");
    EXPECT_EQ(String(tokens[3]), "PLUS - + - {}");
    EXPECT_EQ(String(tokens[4]), "EOF - EOF - {}");
    EXPECT_EQ(String(tokensOf("1.50")[0]), "NUMBER - 1.50 - 1.5");
}

TEST(Scanner, ErrorsAreSkippedAndTheLastOneReturned) {
    struct Case {
        const char* source;
        const char* lastError;  // null: none
        Tokens tokens;
    };
    // In "#?" both characters are errors, and the later one is what scan() returns. A byte that is
    // not UTF-8 is reported as U+FFFD outside a string but kept as it is inside one. "\xff" and
    // "a" are separate literals because a hex escape would take the a as another digit.
    const Case cases[] = {
        {"#?", "ScanError [1] Error: Unexpected character ?", {"EOF EOF 1"}},
        {"a\n\"open\nstring",
         "ScanError [3] Error: Unterminated string",
         {"IDENTIFIER a 1", "EOF EOF 3"}},
        {"\xff"
         "a",
         "ScanError [1] Error: Unexpected character \xef\xbf\xbd",
         {"IDENTIFIER a 1", "EOF EOF 1"}},
        {"\"\xff\"", nullptr, {"STRING \"\xff\" 1", "EOF EOF 1"}},
        {"// \"\n\"//\"", nullptr, {"STRING \"//\" 2", "EOF EOF 2"}},
        {"\f\xc2\xa0;",
         "ScanError [1] Error: Unexpected character \xc2\xa0",
         {"SEMICOLON ; 1", "EOF EOF 1"}},
    };
    for (const Case& c : cases) {
        const std::optional<ScanError> err = newScanner(c.source).scan();
        if (c.lastError == nullptr) {
            EXPECT_FALSE(err.has_value()) << c.source;
        } else {
            ASSERT_TRUE(err.has_value()) << c.source;
            EXPECT_EQ(err->Error(), c.lastError) << c.source;
        }
        EXPECT_EQ(scanned(c.source), c.tokens) << c.source;
    }
}

TEST(Scanner, NumberConversionFailuresStillMakeTokens) {
    struct Case {
        std::string source;
        const char* reason;
        double value;
    };
    // 400 nines are far above the largest double, about 1.8e308, so the value is infinity; the
    // malformed numbers below give 0.
    const std::string nines(400, '9');
    const Case cases[] = {
        {nines, "value out of range", std::numeric_limits<double>::infinity()},
        {"1.\xd9\xa3", "invalid syntax", 0},  // 1. and ARABIC-INDIC DIGIT THREE
        {"\xd9\xa3", "invalid syntax", 0},
        {"\xd9\xa3"
         "12",
         "invalid syntax", 0},
        {"1\xd9\xa3"
         "2",
         "invalid syntax", 0},
    };
    for (const Case& c : cases) {
        const std::optional<ScanError> err = newScanner(c.source).scan();
        ASSERT_TRUE(err.has_value()) << c.source;
        EXPECT_EQ(err->message, "parseNumber: parsing \"" + c.source + "\": " + c.reason);
        const std::vector<Token> tokens = tokensOf(c.source);
        // Two tokens, the number and EOF_, show that the failed text stayed one token and was not
        // split where the conversion stopped.
        ASSERT_EQ(tokens.size(), 2u) << c.source;
        EXPECT_EQ(tokens[0].literal()->asNumber(), c.value) << c.source;
        EXPECT_EQ(tokens[0].lexeme, c.source);
    }
}

}  // namespace
}  // namespace vesk

namespace vesk {
namespace {

// A file that holds `bytes` while it lives.
class TempFile {
public:
    explicit TempFile(std::string_view bytes) {
        // mkstemp writes the chosen name over the X's, so path has to be a writable array, and
        // name() is right only after this call. The descriptor is closed once the bytes are
        // written, as readers open the file by its name.
        const int fd = mkstemp(path);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(writeAll(fd, bytes), 0);
        close(fd);
    }
    ~TempFile() { unlink(path); }
    const char* name() const { return path; }

private:
    char path[32] = "/tmp/vesk-scanner-test-XXXXXX";
};

// What a scan gives: each token as "KIND lexeme line", then the last error.
// Read in windows, each token is recorded when it is made, and the one
// before it is checked to be intact still, as the parser reads it.
std::vector<std::string> windowedScan(Scanner& scanner) {
    std::vector<std::string> out;
    // Starts with an empty lexeme, equal to the empty previousText, so the first comparison holds
    // before there is a token to keep.
    Token previous;
    std::string previousText;
    for (;;) {
        const Token& t = scanner.next();
        // previous.lexeme still views the scanner's bytes while previousText is a copy of them, so
        // a refill that moved or overwrote those bytes makes the two differ. The check has to come
        // after next() and before previous is replaced.
        EXPECT_EQ(previous.lexeme, previousText) << "the token before was overwritten";
        out.push_back(String(t.typ()) + " " + std::string(t.lexeme) + " " + std::to_string(t.line));
        if (t.typ() == EOF_) {
            break;
        }
        previous = t;
        previousText = t.lexeme;
    }
    // The error goes in as the last entry, so comparing two scans compares their errors as well.
    out.push_back(scanner.lastError() ? scanner.lastError()->Error() : "no error");
    return out;
}

TEST(Scanner, AFileReadInWindowsScansAsTheWholeSource) {
    // The last source has tokens of 700, 302 and 901 bytes, the string left open, so they run
    // across many of the small windows and have to be held together over refills.
    std::vector<std::string> sources = {
        "",
        "\n\n\n",
        "print 1;",
        "var a = \"one\ntwo\nthree\";\nprint a;\n",
        "// only a comment",
        "// a comment\n// and another\nx = 1; // after\n/ 2",
        "\"open\nstring\n",
        "a\r\nb <= c != d\r\n\"\"\n",
        "\xc3\xa9 \xd9\xa3\xd9\xa4.\xd9\xa5 \"\xe2\x98\x83\n\" # 12.5\n",
        std::string(700, 'x') + "\n" + std::string(300, '1') + ".5\n\"" + std::string(900, 'y'),
    };
    // The fixed seed repeats the same sources on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(7);
    // Pieces join into other tokens: two "/" start a comment, "!" and "=" make one operator, and a
    // lone quote opens a string that may never close.
    const char* const pieces[] = {"var", " ", "x", "yy", "1", "2.5", ".",    "\"",       "\n", "//",
                                  "(",   ")", "=", "==", "!", ";",   "\xff", "\xd9\xa1", "\r", "/"};
    for (int i = 0; i < 200; ++i) {
        std::string source;
        const auto count = std::uniform_int_distribution<int>(0, 80)(random);
        for (int j = 0; j < count; ++j) {
            source += pieces[std::uniform_int_distribution<std::size_t>(
                0, std::size(pieces) - 1)(random)];
        }
        sources.push_back(source);
    }
    for (const std::string& source : sources) {
        Scanner whole = newScanner(source);
        const std::vector<std::string> expected = windowedScan(whole);
        const TempFile file(source);
        // A window of 1 parts both "==" and the two bytes of "\xd9\xa1"; 4096 is more than the
        // longest source here, 1905 bytes.
        for (const std::size_t window : {1, 2, 3, 5, 16, 4096}) {
            // Declared before the scanner, whose refill refers to it and calls it during the scan.
            FileWindows windows(file.name(), window);
            Scanner scanner(
                [&](const char* from, std::string_view hold) { return windows.next(from, hold); });
            EXPECT_EQ(windowedScan(scanner), expected) << "window " << window << ": " << source;
            // A failed read also ends the tokens, so this tells a complete scan from one cut
            // short.
            EXPECT_FALSE(windows.failure().has_value());
        }
    }
}

TEST(FileWindows, FailuresNameTheStepAndThePath) {
    EXPECT_EQ(FileWindows("/nonexistent/x.vsk").failure(),
              "open /nonexistent/x.vsk: no such file or directory");
    // Opening a directory for reading succeeds, so the failure appears only at the first read:
    // next() then gives no value, and failure() names that step.
    FileWindows directory("/");
    EXPECT_FALSE(directory.failure().has_value());
    EXPECT_FALSE(directory.next(nullptr, {}).has_value());
    EXPECT_EQ(directory.failure(), "read /: is a directory");
}

TEST(FileWindows, AFileThatShrinksWhileItIsReadIsAFailedRead) {
    std::string lines;
    for (int i = 0; i < 100; ++i) {
        lines += "print " + std::to_string(i) + ";\n";
    }
    const TempFile file(lines);
    FileWindows windows(file.name(), 16);
    std::optional<std::string_view> window = windows.next(nullptr, {});
    ASSERT_TRUE(window.has_value() && !window->empty());
    // 20 bytes are left of 990, cut after the first window so that the file shrinks in the middle
    // of reading.
    ASSERT_EQ(truncate(file.name(), 20), 0);
    while (window && !window->empty()) {
        // Asks for the bytes from the end of the last window, with nothing held back. An empty
        // window would mean the end of the file and no value a failure; either stops the loop, and
        // failure() below tells which it was.
        window = windows.next(window->data() + window->size(), {});
    }
    EXPECT_EQ(windows.failure(),
              std::string("read ") + file.name() + ": the file shrank while it was read");
}

// A read that fails while a string is open cuts the source short there:
// the string was never seen to be left open.
TEST(Scanner, AFailedReadInsideAStringIsNoError) {
    bool first = true;
    Scanner scanner([&](const char*, std::string_view) -> std::optional<std::string_view> {
        if (!first) {
            return std::nullopt;
        }
        first = false;
        // A string literal lasts for the whole program, so the view stays valid after the refill
        // returns. The second call gives no value while the string is still open.
        return "print \"a string\n";
    });
    EXPECT_EQ(scanner.next().typ(), TokenType::PRINT);
    EXPECT_EQ(scanner.next().typ(), TokenType::EOF_);
    // Read after EOF_, when an unterminated string would have been reported, as it is for
    // "a\n\"open\nstring" above, where the source really ends.
    EXPECT_FALSE(scanner.lastError().has_value());
}

}  // namespace
}  // namespace vesk
