#include "analysis.h"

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
    const std::vector<std::int32_t> found = analyze(source, 1000);
    const std::size_t tree =
        3 + 3 * static_cast<std::size_t>(found[0]) + 2 * static_cast<std::size_t>(found[1]);
    std::string out;
    std::vector<int> left;  // children still to come, per open node
    for (std::int32_t n = 0; n < found[2]; ++n) {
        const std::int32_t* node = &found[tree + 6 * static_cast<std::size_t>(n)];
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
        out += std::string(2 * left.size(), ' ') + kinds[node[0]] + " " + text(node[1], node[2]) +
               " [" + text(node[3], node[4]) + "]\n";
        if (node[5] > 0) {
            left.push_back(node[5]);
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

TEST(Analysis, TokensCommentsAndErrors) {
    const std::string_view source = "var x = \"s\" + 1; // note\nprint x";
    const std::vector<std::int32_t> found = analyze(source, 1000);
    ASSERT_EQ(found[0], 10);  // nine tokens and a comment
    ASSERT_EQ(found[1], 1);
    std::string classes;
    for (std::size_t t = 0; t < 10; ++t) {
        classes += std::to_string(found[3 + 3 * t]);
    }
    const auto code = [](Highlight h) { return std::to_string(static_cast<int>(h)); };
    EXPECT_EQ(classes, code(Highlight::Keyword) + code(Highlight::Name) +
                           code(Highlight::Operator) + code(Highlight::String) +
                           code(Highlight::Operator) + code(Highlight::Number) +
                           code(Highlight::Punctuation) + code(Highlight::Comment) +
                           code(Highlight::Keyword) + "2");
    EXPECT_EQ(found[3 + 3 * 7 + 1], 17);  // the comment, to its line's end
    EXPECT_EQ(found[3 + 3 * 7 + 2], 24);
    // "Expect ';'" names the end of the source.
    EXPECT_EQ(found[3 + 30], static_cast<std::int32_t>(source.size()));
    EXPECT_EQ(found[3 + 31], static_cast<std::int32_t>(source.size()));
}

TEST(Analysis, AScanErrorLeavesTheSourceUnparsed) {
    const std::vector<std::int32_t> found = analyze("print 1; @ print 2;", 1000);
    EXPECT_EQ(found[0], 6);
    EXPECT_EQ(found[1], 0);
    EXPECT_EQ(found[2], 0);
}

}  // namespace
}  // namespace vesk
