/*
 * Checks the number rule, the keyword lookup and the text forms of tokens against slower or
 * independent ways to the same answer. isShortestForm is compared with a real conversion and
 * formatting through textForm, keywordOf with the keywords map, and operatorLexeme with what the
 * scanner reads. Large random runs, with fixed seeds, supplement the chosen cases.
 */
#include "token.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "scanner.h"
#include "value.h"

namespace vesk {
namespace {

// Goes the long way, from lexeme to double and back to text. A lexeme in shortest form must come
// out unchanged.
std::string textForm(std::string_view lexeme) {
    return formatValue(Value(convertNumber(lexeme).value));
}

TEST(ShortestForm, ChosenLexemes) {
    struct Case {
        const char* lexeme;
        bool shortest;
    };
    const Case cases[] = {
        {"0", true},
        {"7", true},
        {"999999", true},
        {"1000000", false},
        {"100000", true},
        {"007", false},
        {"0.5", true},
        {"0.50", false},
        {"0.0", false},
        {"00.5", false},
        {"0.0001", true},
        {"0.00001", false},
        {"123456.7", true},
        {"1.50", false},
        {"0.1", true},
        {"12.000", false},
        {"0.000123", true},
        {"123456789012345", false},      // 1.23456789012345e+14
        {"99999.9999999999", true},      // fifteen digits
        {"0.30000000000000004", false},  // shortest, but seventeen digits
        {"0.10000000000000001", false},  // reads as 0.1
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isShortestForm(c.lexeme), c.shortest) << c.lexeme;
        // Only a yes is checked against the text form. A no may be merely cautious:
        // 0.30000000000000004 is its own text form and is still refused.
        if (c.shortest) {
            EXPECT_EQ(textForm(c.lexeme), c.lexeme);
        }
    }
}

// Whenever the rule says a lexeme is its own text form, the conversion and
// the text form agree; and every plain text form of up to 15 significant
// digits is recognised.
TEST(ShortestForm, HoldsForManyLexemesAndValues) {
    std::mt19937_64 random(20261222);
    std::uniform_int_distribution<int> digit(0, 9);
    std::uniform_int_distribution<int> length(1, 20);
    int recognised = 0;
    for (int i = 0; i < 200000; ++i) {
        std::string lexeme;
        const int n = length(random);
        // Where a point goes, if one does: after one of the first n - 1 digits.
        const int point =
            n > 1 && digit(random) < 6 ? 1 + static_cast<int>(random() % (n - 1)) : -1;
        for (int d = 0; d < n; ++d) {
            if (d == point) {
                lexeme.push_back('.');
            }
            lexeme.push_back(static_cast<char>('0' + digit(random)));
        }
        if (isShortestForm(lexeme)) {
            ++recognised;
            ASSERT_EQ(textForm(lexeme), lexeme);
        }
    }
    // The check above runs only for recognised lexemes, so a rule that refused everything would
    // pass without this count.
    EXPECT_GT(recognised, 10000);

    // Powers from about 0.00003 to 3.2 million reach past both ends of the range that is written
    // without an exponent; forms with an e are skipped below.
    std::uniform_real_distribution<double> magnitude(-4.5, 6.5);
    std::uniform_int_distribution<int> digits(1, 17);
    for (int i = 0; i < 200000; ++i) {
        // A value of a few digits, written as the text form writes it.
        const double raw = std::pow(10.0, magnitude(random));
        char text[64];
        std::snprintf(text, sizeof text, "%.*g", digits(random), raw);
        const std::string form = formatValue(Value(std::strtod(text, nullptr)));
        if (form.find_first_of("e") != std::string::npos) {
            continue;
        }
        // Counts digits from the first nonzero one to the last, leaving out the point: 0.0102 has
        // three and 1200 has two. The value is above zero, so both searches find a digit.
        std::size_t significant = 0;
        const std::size_t first = form.find_first_not_of("0.");
        const std::size_t last = form.find_last_not_of("0.");
        for (std::size_t k = first; k <= last; ++k) {
            significant += form[k] != '.' ? 1 : 0;
        }
        // Beyond 15 digits the rule may refuse a true text form, so nothing is required there.
        if (significant <= 15) {
            ASSERT_TRUE(isShortestForm(form)) << form;
        }
    }
}

TEST(Token, LiteralsAndTextForms) {
    struct Case {
        Token token;
        const char* text;
    };
    const Case cases[] = {
        {{TokenType::NUMBER, "1.50", 1}, "NUMBER - 1.50 - 1.5"},
        {{TokenType::STRING, "\"a b\"", 2}, "STRING - \"a b\" - a b"},
        {{TokenType::IDENTIFIER, "x", 1}, "IDENTIFIER - x - x"},
        {{TokenType::TRUE, "true", 1}, "TRUE - true - true"},
        {{TokenType::PLUS, "+", 1}, "PLUS - + - {}"},
        {{TokenType::EOF_, "EOF", 1}, "EOF - EOF - {}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(String(c.token), c.text);
    }
    EXPECT_TRUE(isKeyword(TokenType::AND));
    EXPECT_TRUE(isKeyword(TokenType::WHILE));
    EXPECT_FALSE(isKeyword(TokenType::NUMBER));
    EXPECT_FALSE(isKeyword(TokenType::EOF_));
    EXPECT_EQ(keywords.at("fun"), TokenType::FUN);
    for (const auto& [word, kind] : keywords) {
        EXPECT_EQ(keywordOf(word), kind) << word;
    }
    // Near misses: beginnings of keywords, keywords with a letter too many or in the wrong case,
    // and bytes outside ASCII. The \xa9 stands in a literal of its own because the f after it
    // would be read as a hex digit.
    for (const char* word : {"", "f", "fo", "fore", "funs", "an", "andd", "Print", "prinT", "retur",
                             "returns", "whilE", "i\xc3",
                             "\xc3\xa9"
                             "f",
                             "v_r"}) {
        EXPECT_EQ(keywordOf(word), std::nullopt) << word;
    }
}

// The spelling that errors and the rendering give an operator is the one
// the scanner reads.
TEST(Token, OperatorsAreSpelledAsScanned) {
    Scanner scanner("! != == > >= < <= - + / *");
    int count = 0;
    // The pointer is renewed by each call of next(), and the loop stops at EOF_ before counting
    // it, which leaves the 11 operators of the source.
    for (const Token* token = &scanner.next(); token->typ() != TokenType::EOF_;
         token = &scanner.next(), ++count) {
        EXPECT_EQ(operatorLexeme(token->typ()), token->lexeme);
    }
    EXPECT_EQ(count, 11);
    // Assignment is not among these operators and has an empty spelling.
    EXPECT_EQ(operatorLexeme(TokenType::EQUAL), "");
}

}  // namespace
}  // namespace vesk
