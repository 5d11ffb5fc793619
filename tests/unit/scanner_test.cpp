#include "scanner.h"
#include "value.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vesk {
namespace {

using enum TokenType;

// The tokens that the parser would read, to the EOF_ token. They view
// `source`, which must outlive them.
std::vector<Token> tokensOf(std::string_view source) {
    Scanner scanner = newScanner(source);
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
    const std::vector<Token> tokens = tokensOf(words);
    ASSERT_EQ(tokens.size(), 17u);
    for (std::size_t i = 0; i < 16; ++i) {
        std::string kind(kindName(tokens[i].typ()));
        for (char& c : kind) {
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
        ASSERT_EQ(tokens.size(), 2u) << c.source;
        EXPECT_EQ(tokens[0].literal()->asNumber(), c.value) << c.source;
        EXPECT_EQ(tokens[0].lexeme, c.source);
    }
}

}  // namespace
}  // namespace vesk
