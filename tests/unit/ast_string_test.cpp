#include "ast_string.h"

#include <string>

#include <gtest/gtest.h>

#include "parse_test.h"

namespace vesk {
namespace {

// Statements of every length of code, and so with their ends at every
// place within eight bytes, render one by one; the numbers' bytes include
// every value a byte of a number takes.
TEST(AstStringer, StatementsOfEveryLengthRenderApart) {
    std::string source;
    std::string rendering;
    for (int n = 0; n < 40; ++n) {
        const bool print = n % 3 == 0;
        const int terms = n % 12;
        source.append(print ? "print " : "").append(std::to_string(n * 4099));
        rendering.append(print ? "(print " : "").append(static_cast<std::size_t>(terms) * 3, ' ');
        std::size_t opener = rendering.size() - static_cast<std::size_t>(terms) * 3;
        for (int i = 0; i < terms; ++i, opener += 3) {
            rendering.replace(opener, 3, "(+ ");
        }
        rendering.append(std::to_string(n * 4099));
        for (int i = 0; i < terms; ++i) {
            const std::string term = std::to_string(i * 64 + n);
            source.append(" + ").append(term);
            rendering.append(" ").append(term).append(")");
        }
        source.append(";");
        rendering.append(print ? ")" : "");
    }
    EXPECT_EQ(rendered(source), rendering);
}

// A statement's text is made in room reserved for it from its code and
// the longest name: statements whose code renders to the most text a byte
// (long names, nil, assignments, numbers of many digits in few bytes)
// render whole, and so do short ones once a name is too long for any
// room.
TEST(AstStringer, TheDensestStatementsRenderWhole) {
    for (const std::size_t size : {1u, 7u, 64u, 300u, (1u << 20) + 1}) {
        const std::string n(size, 'n');
        const std::string source = "var " + n + " = " + n + " = " + n + " = -(" + n + ") == !nil;" +
                                   "print 1" + std::string(300, '0') +
                                   " + 0.000000000000000000001 * 123456789012345678;" +
                                   "false != true;" + n + ";";
        const std::string rendering =
            "(var " + n + " (= " + n + " (= " + n + " (== (- (group " + n + ")) (! <nil>)))))" +
            "(print (+ 1e+300 (* 1e-21 1.2345678901234568e+17)))" + "(!= false true)" + n;
        EXPECT_EQ(rendered(source), rendering) << size;
    }
}

// Literals of every length render whole: lengths across the byte
// boundaries, and a number of more digits than a double holds.
TEST(AstStringer, LiteralsKeepTextsOfEveryLength) {
    for (const std::size_t size : {0u, 1u, 255u, 256u, 65536u, (1u << 24) + 3}) {
        const std::string text(size, 'x');
        std::string source = "\"";
        source.append(text).append("\";");
        EXPECT_EQ(rendered(source), text) << size;
    }
    std::string digits(301, '0');
    digits[0] = '1';
    EXPECT_EQ(rendered(digits + ";"), "1e+300");
}

TEST(AstStringer, LongLeftChainsParseAndRenderWithoutRecursion) {
    std::string source = "1";
    for (int i = 0; i < 200000; ++i) {
        source += " * 1 + 1";
    }
    source += ";";
    const Parse p(source);
    EXPECT_TRUE(p.errors.empty());
    const std::string text = p.rendering();
    EXPECT_EQ(text.substr(0, 12), "(+ (+ (+ (+ ");
    EXPECT_EQ(text.substr(text.size() - 14), ")) (* 1 1)) 1)");
}

}  // namespace
}  // namespace vesk
