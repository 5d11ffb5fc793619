#include "lexer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "scanner.h"

namespace vesk {
namespace {

// The spelling that errors and the rendering give a kind of punctuation is
// the text the scanner reads for it.
TEST(Lexer, EveryPunctuationIsSpelledAsScanned) {
    Scanner scanner("( ) { } , . - + ; / * ! != = == > >= < <=");
    int count = 0;
    for (const Token* token = &scanner.next(); token->typ() != TokenType::EOF_;
         token = &scanner.next(), ++count) {
        EXPECT_EQ(lexer::spelling(token->typ()), token->lexeme);
    }
    EXPECT_EQ(count, 19);
    EXPECT_EQ(lexer::spelling(TokenType::IDENTIFIER), "");
    EXPECT_EQ(lexer::spelling(TokenType::EOF_), "");
}

// A number's end and digits, read where it begins; the bytes after the
// source's end are not its own.
TEST(Lexer, NumbersAndTheirDigits) {
    struct Case {
        std::string_view text;
        std::size_t end;  // 0: left to the scanner's general reader
        bool exact;
        std::uint64_t digits;
        int afterPoint;
    };
    const Case cases[] = {
        {"1;", 1, true, 1, 0},
        {"12.5)", 4, true, 125, 1},
        {"1.", 1, true, 1, 0},  // the point is no part of it
        {"1.x", 1, true, 1, 0},
        {"007", 3, true, 7, 0},
        {"0.000", 5, true, 0, 3},
        {"123456789012345", 15, true, 123456789012345, 0},
        {"1234567890123456", 16, false, 0, 0},    // more significant digits than exact
        {"0000000000000001.5", 18, true, 15, 1},  // leading zeros are not significant
        {"1\xd9\xa1", 0, false, 0, 0},            // goes on beyond ASCII
        {"1.\xd9\xa1", 0, false, 0, 0},           // perhaps a digit beyond ASCII after the point
        {"12\xe2\x80\x8b", 0, false, 0, 0},       // any byte beyond ASCII after it
    };
    for (const Case& c : cases) {
        const lexer::Number n = lexer::numberAt(c.text.data(), 0, c.text.size());
        EXPECT_EQ(n.end, c.end) << c.text;
        EXPECT_EQ(n.exact, c.exact) << c.text;
        if (c.exact) {
            EXPECT_EQ(n.digits.digits, c.digits) << c.text;
            EXPECT_EQ(n.digits.afterPoint, c.afterPoint) << c.text;
        }
    }
    const std::string tooLong(maxWholeDigits + 1, '1');
    EXPECT_FALSE(lexer::numberAt(tooLong.data(), 0, tooLong.size()).plain());
    const std::string longest(maxWholeDigits, '1');
    EXPECT_EQ(lexer::numberAt(longest.data(), 0, longest.size()).end, maxWholeDigits);
}

TEST(Lexer, OperatorsWordsAndBlanks) {
    struct Operator {
        std::string_view text;
        TokenType kind;
        std::size_t width;  // 0: no operator
    };
    const Operator operators[] = {
        {"!=", TokenType::BANG_EQUAL, 2}, {"!", TokenType::BANG, 1},  {"= =", TokenType::EQUAL, 1},
        {"<=", TokenType::LESS_EQUAL, 2}, {"/", TokenType::SLASH, 1}, {"//", TokenType::EOF_, 0},
        {";", TokenType::SEMICOLON, 1},   {"a", TokenType::EOF_, 0},  {"\"", TokenType::EOF_, 0},
    };
    for (const Operator& c : operators) {
        const lexer::Operator op = lexer::operatorAt(c.text.data(), 0, c.text.size());
        EXPECT_EQ(op.kind, c.kind) << c.text;
        EXPECT_EQ(op.width, c.width) << c.text;
    }

    const std::string_view word = "abc_1 x";
    EXPECT_EQ(lexer::wordAt(word.data(), 0, word.size()).end, 5u);
    EXPECT_TRUE(lexer::wordAt(word.data(), 0, word.size()).plain);
    const std::string_view beyond = "ab\xc3\xa9";
    EXPECT_FALSE(lexer::wordAt(beyond.data(), 0, beyond.size()).plain);
    EXPECT_EQ(lexer::wordKind("print"), TokenType::PRINT);
    EXPECT_EQ(lexer::wordKind("prints"), TokenType::IDENTIFIER);

    std::int64_t line = 1;
    const std::string_view blanks = " \t\r\n\n x";
    EXPECT_EQ(lexer::skipBlanks(blanks.data(), 0, blanks.size(), line), 6u);
    EXPECT_EQ(line, 3);
    const std::string_view other = " \v";  // begins no token, and is no blank
    EXPECT_EQ(lexer::skipBlanks(other.data(), 0, other.size(), line), 1u);
}

}  // namespace
}  // namespace vesk
