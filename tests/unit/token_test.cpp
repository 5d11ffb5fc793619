/*
 * Checks how a token prints, which kinds count as keywords, and that the keyword table and the
 * lookup by spelling agree.
 */
#include "token.h"

#include <string>

#include <gtest/gtest.h>

#include "value.h"

namespace vesk {
namespace {

TEST(Token, LiteralsAndTextForms) {
    struct Case {
        Token token;
        const char* text;
    };
    // The last part of each text is the token's value, not its spelling: 1.50 gives 1.5, a string
    // loses its quotes, and + and EOF, having none, give {}.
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
    // Near misses must find nothing: the empty word, prefixes, extensions, changed case and
    // non-ASCII bytes. The literal before "f" is split because a hex escape takes every hex digit
    // after it, so \xa9f would be one escape.
    for (const char* word : {"", "f", "fo", "fore", "funs", "an", "andd", "Print", "prinT", "retur",
                             "returns", "whilE", "i\xc3",
                             "\xc3\xa9"
                             "f",
                             "v_r"}) {
        EXPECT_EQ(keywordOf(word), std::nullopt) << word;
    }
}

}  // namespace
}  // namespace vesk
