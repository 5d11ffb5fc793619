#include "analysis.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace vesk {
namespace {

const char* const kinds[] = {"Assign",   "Binary",    "Grouping", "Literal", "Unary",
                             "Variable", "",          "",         "",        "",
                             "ExprStmt", "PrintStmt", "VarStmt"};

// The tree of an analysis, a node a line: its depth, kind, the text it
// spans and, in brackets, its head's.
std::string treeOf(std::string_view source) {
    const Findings found = analyze(source, 1000);
    std::string out;
    std::vector<int> left;  // children still to come, per open node
    for (std::size_t n = 0; n < found.nodeCount(); ++n) {
        const Findings::Node node = found.node(n);
        while (!left.empty() && left.back() == 0) {
            left.pop_back();
        }
        if (!left.empty()) {
            --left.back();
        }
        const auto text = [&](std::int32_t from, std::int32_t to) {
            return std::string(
                source.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
        };
        out += std::string(2 * left.size(), ' ') + kinds[node.kind] + " " +
               text(node.from, node.to) + " [" + text(node.headFrom, node.headTo) + "]\n";
        if (node.children > 0) {
            left.push_back(node.children);
        }
    }
    return out;
}

TEST(Analysis, EachNodeSpansItsTokens) {
    struct Case {
        const char* source;
        const char* tree;
    };
    const Case cases[] = {
        {"print \"a)(b\";", "PrintStmt print \"a)(b\"; [print]\n  Literal \"a)(b\" [\"a)(b\"]\n"},
        {"var a;", "VarStmt var a; [a]\n"},
        {"var n = -(x);",
         "VarStmt var n = -(x); [n]\n  Unary -(x) [-]\n    Grouping (x) [(]\n      Variable x "
         "[x]\n"},
        {"1 - 2 * 3 - 4;",
         "ExprStmt 1 - 2 * 3 - 4; [1]\n  Binary 1 - 2 * 3 - 4 [-]\n    Binary 1 - 2 * 3 [-]\n"
         "      Literal 1 [1]\n      Binary 2 * 3 [*]\n        Literal 2 [2]\n        Literal 3 "
         "[3]\n"
         "    Literal 4 [4]\n"},
        {"a = b = nil; // done",
         "ExprStmt a = b = nil; [a]\n  Assign a = b = nil [a]\n"
         "    Assign b = nil [b]\n      Literal nil [nil]\n"},
        // Of statements around a parse error, those that parsed.
        {"print 1; print ; print 2;",
         "PrintStmt print 1; [print]\n  Literal 1 [1]\nPrintStmt print 2; [print]\n  Literal 2 "
         "[2]\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(treeOf(c.source), c.tree) << c.source;
    }
}

// A token as tokensOf shows it: highlight, from, to.
std::string tokenLine(Highlight highlight, std::int32_t from, std::int32_t to) {
    return std::to_string(static_cast<int>(highlight)) + " " + std::to_string(from) + " " +
           std::to_string(to) + "\n";
}

// The tokens of an analysis, a line each.
std::string tokensOf(const Findings& found) {
    std::string out;
    found.forEachToken([&](Highlight highlight, std::int32_t from, std::int32_t to) {
        out += tokenLine(highlight, from, to);
    });
    return out;
}

TEST(Analysis, TokensCommentsAndErrors) {
    const std::string_view source = "var x = \"s\" + 1; // note\nprint x";
    const Findings found = analyze(source, 1000);
    EXPECT_EQ(tokensOf(found),
              tokenLine(Highlight::Keyword, 0, 3) + tokenLine(Highlight::Name, 4, 5) +
                  tokenLine(Highlight::Operator, 6, 7) + tokenLine(Highlight::String, 8, 11) +
                  tokenLine(Highlight::Operator, 12, 13) + tokenLine(Highlight::Number, 14, 15) +
                  tokenLine(Highlight::Punctuation, 15, 16) +
                  tokenLine(Highlight::Comment, 17, 24) + tokenLine(Highlight::Keyword, 25, 30) +
                  tokenLine(Highlight::Name, 31, 32));
    // "Expect ';'" names the end of the source.
    const auto size = static_cast<std::int32_t>(source.size());
    EXPECT_EQ(found.errors, (std::vector<std::int32_t>{size, size}));
}

// Places count UTF-16 units: a character of two to three bytes is one, of
// four bytes two; a long gap or token goes in the overflow, and each block
// of tokens says where its first one's count starts.
TEST(Analysis, PlacesInUnitsAndBlocks) {
    const Findings accented = analyze("print \"\u00e9\U0001F600\" + y;\n\"\u2603\"; x;", 1000);
    EXPECT_EQ(tokensOf(accented),
              "5 0 5\n3 6 11\n1 12 13\n2 14 15\n0 15 16\n"
              "3 17 20\n0 20 21\n2 22 23\n0 23 24\n");
    EXPECT_EQ(accented.node(0).to, 16);  // the first statement ends at its ";"
    EXPECT_EQ(accented.errors.size(), 0U);

    // Bytes of 0xc3 each start a character of their own: the places are
    // the bytes' here, so that the expected ones are easily known.
    std::string source;
    std::vector<std::int32_t> expected;  // from and to, per token
    for (int i = 0; i < 100; ++i) {
        source += std::string(static_cast<std::size_t>(i % 7) * 10, ' ');
        expected.push_back(static_cast<std::int32_t>(source.size()));
        source += '"';
        source.append(static_cast<std::size_t>(i) * 5, '\xc3');
        source += '"';
        expected.push_back(static_cast<std::int32_t>(source.size()));
        expected.push_back(static_cast<std::int32_t>(source.size()));
        source += ";";
        expected.push_back(static_cast<std::int32_t>(source.size()));
    }
    const Findings found = analyze(source, 1000);
    std::vector<std::int32_t> places;
    found.forEachToken([&](Highlight, std::int32_t from, std::int32_t to) {
        places.push_back(from);
        places.push_back(to);
    });
    EXPECT_EQ(places, expected);
    // Each statement's node spans its string and ";", its literal the string.
    ASSERT_EQ(found.nodeCount(), 100 * 2U);
    for (std::size_t i = 0; i < 100; ++i) {
        const Findings::Node statement = found.node(2 * i);
        const Findings::Node literal = found.node(2 * i + 1);
        EXPECT_EQ(statement.from, expected[4 * i]) << i;
        EXPECT_EQ(statement.to, expected[4 * i + 3]) << i;
        EXPECT_EQ(literal.from, expected[4 * i]) << i;
        EXPECT_EQ(literal.to, expected[4 * i + 1]) << i;
    }
    ASSERT_EQ(found.blocks.size(), 2 * 4U);
    for (std::size_t b = 1; b < 4; ++b) {
        const std::size_t first = b * Findings::block;
        EXPECT_EQ(found.blocks[2 * b], expected[2 * first - 1]) << b;
        // The block's first token reads its spilled counts from there on.
        Findings rest;
        rest.tokens.assign(found.tokens.begin() + static_cast<std::ptrdiff_t>(first),
                           found.tokens.end());
        rest.overflow.assign(found.overflow.begin() + found.blocks[2 * b + 1],
                             found.overflow.end());
        std::vector<std::int32_t> restPlaces;
        rest.forEachToken([&](Highlight, std::int32_t from, std::int32_t to) {
            restPlaces.push_back(from + found.blocks[2 * b]);
            restPlaces.push_back(to + found.blocks[2 * b]);
        });
        EXPECT_EQ(restPlaces,
                  std::vector<std::int32_t>(
                      expected.begin() + static_cast<std::ptrdiff_t>(2 * first), expected.end()))
            << b;
    }
}

// The names are each given once, in the order first used, and no more
// than maxNames of them; words that are reserved, strings and comments
// name nothing.
TEST(Analysis, NamesEachOnceAndBounded) {
    EXPECT_EQ(analyze("var b = a; print a + \"c\" + nil; // d\nb = a_1;", 1000).names,
              "b\na\na_1\n");
    std::string source;
    for (std::size_t i = 0; i < Findings::maxNames + 5; ++i) {
        source.append("n").append(std::to_string(i)).append(";");
    }
    const std::string names = analyze(source, 1000).names;
    EXPECT_EQ(static_cast<std::size_t>(std::count(names.begin(), names.end(), '\n')),
              Findings::maxNames);
    const std::string last = std::to_string(Findings::maxNames - 1);
    EXPECT_TRUE(names.ends_with(std::string("\nn").append(last).append("\n")));
}

// The scan errors name their characters, and nothing is parsed.
TEST(Analysis, AScanErrorLeavesTheSourceUnparsed) {
    const Findings found = analyze("print 1; @ print 2; \xf0\x9f\x98\x80", 1000);
    EXPECT_EQ(found.tokens.size(), 6U);
    EXPECT_EQ(found.errors, (std::vector<std::int32_t>{9, 10, 20, 22}));
    EXPECT_EQ(found.nodes.size(), 0U);
}

// Each statement's rendering ends where its break is, though a string in
// it holds parentheses, and in units: "é" is one, "😀" two.
TEST(Analysis, RenderingBreaksEndEachStatement) {
    EXPECT_EQ(renderingBreaks("print \"a)(b\"; var x = 1;\nx = \"\u00e9\U0001F600\";", 100),
              (std::vector<std::size_t>{12, 21, 30}));
    EXPECT_EQ(renderingBreaks("print 1; print 2; print 3;", 12), (std::vector<std::size_t>{9, 18}));
    EXPECT_EQ(renderingBreaks("", 10), std::vector<std::size_t>{});
}

}  // namespace
}  // namespace vesk
