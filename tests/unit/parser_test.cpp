#include "parser.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ast_string.h"

namespace vesk {

namespace {

ParseResult parsed(std::string_view source) {
    return newParser(newScanner(source).scan().tokens).parse();
}

std::string rendered(std::string_view source) { return AstStringer().String(parsed(source).stmts); }

std::vector<std::string> errors(std::string_view source) {
    std::vector<std::string> out;
    for (const ParseError& e : parsed(source).errors) {
        out.push_back(e.Error());
    }
    return out;
}

using Texts = std::vector<std::string>;

TEST(Parser, GrammarAndRendering) {
    struct Case {
        const char* source;
        const char* rendering;
    };
    const Case cases[] = {
        {"print 1;", "(print 1)"},
        {"print -1;", "(print (- 1))"},
        {"1 + 2 * 3;", "(+ 1 (* 2 3))"},
        {"1 - 2 - 3;", "(- (- 1 2) 3)"},
        {"a == b == c;", "(== (== a b) c)"},
        {"- -1;", "(- (- 1))"},
        {"!!true;", "(! (! true))"},
        {"a = b = 1;", "(= a (= b 1))"},
        {"var a = b = 1;", "(var a (= b 1))"},
        {"var a;", "(var a)"},
        {"var a = nil;", "(var a <nil>)"},
        {"nil;", "<nil>"},
        {"(1);", "(group 1)"},
        {"1 < 2 == 3 >= 4;", "(== (< 1 2) (>= 3 4))"},
        {"print \"a b\";", "(print a b)"},
        {"print 1; print 2;", "(print 1)(print 2)"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rendered(c.source), c.rendering) << c.source;
    }
}

TEST(Parser, AnAbsentInitializerIsNotNil) {
    const ParseResult r = parsed("var a; var b = nil;");
    ASSERT_EQ(r.stmts.size(), 2u);
    EXPECT_EQ(dynamic_cast<const VarStmt&>(*r.stmts[0]).initializer, nullptr);
    const auto& init = dynamic_cast<const VarStmt&>(*r.stmts[1]).initializer;
    ASSERT_NE(init, nullptr);
    EXPECT_TRUE(dynamic_cast<const Literal&>(*init).value.isNil());
}

TEST(Parser, AssignmentCopiesTheTargetsToken) {
    const ParseResult r = parsed("\n a = 1;");
    const auto& stmt = dynamic_cast<const ExprStmt&>(*r.stmts.at(0));
    const auto& assign = dynamic_cast<const Assign&>(*stmt.expr);
    EXPECT_EQ(assign.variable.typ, TokenType::IDENTIFIER);
    EXPECT_EQ(assign.variable.lexeme.view(), "a");
    EXPECT_EQ(assign.variable.line, 2);
}

TEST(Parser, ErrorsNameTheirTokenAfterALongRightHandSide) {
    // The parser releases the tokens behind it; the "=" must outlive that.
    std::string rhs;
    for (int i = 0; i < 20000; ++i) {
        rhs += "1 + ";
    }
    EXPECT_EQ(errors("(a) = " + rhs + "1;"),
              (Texts{"ParseError [1][EQUAL]: Invalid assignment target."}));
    EXPECT_EQ(errors("print (" + rhs + "1;"),
              (Texts{"ParseError [1][SEMICOLON]: Expect ')' after expression"}));
}

TEST(Parser, OneErrorPerDeclarationAndRecovery) {
    struct Case {
        const char* source;
        Texts errors;
        const char* rendering;  // of the statements that parsed
    };
    const Case cases[] = {
        {"a = ;", {"ParseError [1][SEMICOLON]: Expect expression"}, ""},
        {"1 = 2; print 3;", {"ParseError [1][EQUAL]: Invalid assignment target."}, "(print 3)"},
        {"var a", {"ParseError [1][EOF]: Expect ';' after expression."}, ""},
        {"{ print 1; }",
         {"ParseError [1][LEFT_BRACE]: Expect expression",
          "ParseError [1][RIGHT_BRACE]: Expect expression"},
         "(print 1)"},
        {"if (x) print x;", {"ParseError [1][IF]: Expect expression"}, "(print x)"},
        {"var a = 1 var b = 2; print 3;",
         {"ParseError [1][VAR]: Expect ';' after expression."},
         "(print 3)"},
        {"print 1; print 2", {"ParseError [1][EOF]: Expect ';' after expression."}, "(print 1)"},
        {"print 1;\nprint (\n;", {"ParseError [3][SEMICOLON]: Expect expression"}, "(print 1)"},
        {"var 1 = 2; print 4;",
         {"ParseError [1][NUMBER]: expect identifier for variable"},
         "(print 4)"},
        {"a, b;", {"ParseError [1][COMMA]: Expect ';' after expression."}, ""},
    };
    for (const Case& c : cases) {
        const ParseResult r = parsed(c.source);
        Texts found;
        for (const ParseError& e : r.errors) {
            found.push_back(e.Error());
        }
        EXPECT_EQ(found, c.errors) << c.source;
        EXPECT_EQ(AstStringer().String(r.stmts), c.rendering) << c.source;
    }
}

std::string nested(int levels) {
    return "print " + std::string(static_cast<std::size_t>(levels), '(') + "1" +
           std::string(static_cast<std::size_t>(levels), ')') + ";";
}

TEST(Parser, NestingBeyondTheLimitIsAParseError) {
    constexpr int limit = 50;
    const auto parsedWithin = [](const std::string& source) {
        return newParser(newScanner(source).scan().tokens, limit).parse();
    };
    const auto errorsWithin = [&](const std::string& source) {
        Texts out;
        for (const ParseError& e : parsedWithin(source).errors) {
            out.push_back(e.Error());
        }
        return out;
    };
    EXPECT_TRUE(parsedWithin(nested(limit)).errors.empty());
    EXPECT_EQ(errorsWithin(nested(limit + 1) + " print 2;"),
              (Texts{"ParseError [1][LEFT_PAREN]: Expression nested too deeply"}));
    EXPECT_EQ(AstStringer().String(parsedWithin(nested(limit + 1) + " print 2;").stmts),
              "(print 2)");
    EXPECT_TRUE(parsedWithin("print " + std::string(limit, '-') + "1;").errors.empty());
    EXPECT_EQ(errorsWithin("print " + std::string(limit + 1, '-') + "1;"),
              (Texts{"ParseError [1][MINUS]: Expression nested too deeply"}));
    EXPECT_EQ(errorsWithin("a = b = (" + std::string(limit - 2, '!') + "1);"),
              (Texts{"ParseError [1][BANG]: Expression nested too deeply"}));
}

TEST(Parser, LongLeftChainsParseRenderAndFreeWithoutRecursion) {
    std::string source = "1";
    for (int i = 0; i < 200000; ++i) {
        source += " * 1 + 1";
    }
    source += ";";
    const ParseResult r = parsed(source);
    EXPECT_TRUE(r.errors.empty());
    const std::string text = AstStringer().String(r.stmts);
    EXPECT_EQ(text.substr(0, 12), "(+ (+ (+ (+ ");
    EXPECT_EQ(text.substr(text.size() - 14), ")) (* 1 1)) 1)");
}

}  // namespace
}  // namespace vesk
