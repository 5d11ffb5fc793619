#include "tokentype_string.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace vesk {
namespace {

using enum TokenType;

TEST(TokenType, Names) {
    EXPECT_EQ(String(LEFT_PAREN), "LEFT_PAREN");
    EXPECT_EQ(String(FUN), "FUN");
    EXPECT_EQ(String(FOR), "FOR");
    EXPECT_EQ(String(EOF_), "EOF");
    // Past the last kind, and before the first, a value prints as a number.
    const std::int64_t past = static_cast<std::int64_t>(EOF_) + 1;
    EXPECT_EQ(String(static_cast<TokenType>(past)), "TokenType(" + std::to_string(past) + ")");
    EXPECT_EQ(String(static_cast<TokenType>(-1)), "TokenType(-1)");
}

}  // namespace
}  // namespace vesk
