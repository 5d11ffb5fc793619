#include "format.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "analysis.h"

namespace vesk {
namespace {

TEST(Format, LaysOutEachStatementAlike) {
    struct Case {
        const char* source;
        const char* formatted;
    };
    const Case cases[] = {
        {"", ""},
        {" \n\n\t\r\n", ""},
        {"var  a=1;print a+ -2 ;", "var a = 1;\nprint a + -2;\n"},
        {"print(a)*-(b- -c);", "print (a) * -(b - -c);\n"},
        {"print !!x==!y;a=b=c;", "print !!x == !y;\na = b = c;\n"},
        {"var a;var b\n=\n3;", "var a;\nvar b = 3;\n"},
        {"print - -1;", "print --1;\n"},
        {"print 1/2/3;", "print 1 / 2 / 3;\n"},
        {"print \"a  \n  b\"  ;", "print \"a  \n  b\";\n"},  // a string is kept whole
        {"a;\r\nb;\r\n", "a;\nb;\n"},
        // Blank lines: a run is one, and none at either end.
        {"\n\na;\n\n\n\nb;\n\n\n", "a;\n\nb;\n"},
        {"a;\n\n// c\n\n\n// d\nb;", "a;\n\n// c\n\n// d\nb;\n"},
        // Comments stay at the end of a line or on their own, without
        // trailing blanks.
        {"a;   // one  \t\r\n  // two\nb; c;//three", "a; // one\n// two\nb;\nc; //three\n"},
        {"// only", "// only\n"},
        {"a; b; // after both", "a;\nb; // after both\n"},
        // A comment inside a statement ends its line; the statement goes on,
        // indented.
        {"print 1 + // one\n2;", "print 1 + // one\n    2;\n"},
        {"a =\n// own\n\n 3 // end\n;", "a =\n    // own\n    3 // end\n    ;\n"},
        {"print\n\n// c\n\n(1);", "print\n\n    // c\n    (1);\n"},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> formatted = format(c.source);
        ASSERT_TRUE(formatted.has_value()) << c.source;
        EXPECT_EQ(*formatted, c.formatted) << c.source;
        EXPECT_EQ(format(*formatted), formatted) << c.source;
    }
}

TEST(Format, LeavesASourceWithErrors) {
    for (const char* source : {"print 1", "print @;", "var 1;", "print \"open", "a + b = c;"}) {
        EXPECT_FALSE(format(source).has_value()) << source;
    }
}

TEST(SourceErrors, AreTheRunsAtTheirPlaces) {
    struct Case {
        const char* source;
        std::vector<std::string> errors;  // text, then the bytes named
    };
    const Case cases[] = {
        {"print 1;", {}},
        // Every scan error, and no parse error after them.
        {"print @;\nprint \xe2\x82\xac; print (",
         {"ScanError [1] Error: Unexpected character @ @",
          "ScanError [2] Error: Unexpected character \xe2\x82\xac \xe2\x82\xac"}},
        {"var a = \"x\ny", {"ScanError [2] Error: Unterminated string \"x\ny"}},
        {"print \xd9\xa3;",
         {"ScanError [1] Error: parseNumber: parsing \"\xd9\xa3\": invalid "
          "syntax \xd9\xa3"}},
        // Else every parse error, at its token; at the end, at the end.
        {"print (;\nvar 1 = 2;\na + b = c;\nprint 1",
         {"ParseError [1][SEMICOLON]: Expect expression ;",
          "ParseError [2][NUMBER]: expect identifier for variable 1",
          "ParseError [3][EQUAL]: Invalid assignment target. =",
          "ParseError [4][EOF]: Expect ';' after expression. "}},
    };
    for (const Case& c : cases) {
        const std::string_view source = c.source;
        std::vector<std::string> shown;
        for (const SourceError& error : sourceErrors(source, 100)) {
            shown.push_back(error.text + " " +
                            std::string(source.substr(error.from, error.to - error.from)));
        }
        EXPECT_EQ(shown, c.errors) << c.source;
    }
    EXPECT_EQ(sourceErrors("a b; c d; e f;", 2).size(), 2u);
    EXPECT_EQ(sourceErrors("@ @ @", 2).size(), 2u);
}

}  // namespace
}  // namespace vesk
