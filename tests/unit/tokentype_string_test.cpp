/*
 * Checks that String names token kinds, writes EOF_ without its underscore, and shows values
 * outside the enumeration by number.
 */
#include "tokentype_string.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

using enum TokenType;

TEST(TokenType, Names) {
    EXPECT_EQ(String(LEFT_PAREN), "LEFT_PAREN");
    EXPECT_EQ(String(FUN), "FUN");
    EXPECT_EQ(String(FOR), "FOR");
    EXPECT_EQ(String(EOF_), "EOF");
    EXPECT_EQ(String(static_cast<TokenType>(39)), "TokenType(39)");
    EXPECT_EQ(String(static_cast<TokenType>(-1)), "TokenType(-1)");
}

}  // namespace
}  // namespace vesk
