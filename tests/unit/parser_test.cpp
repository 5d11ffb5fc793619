#include "parser.h"

#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ast_string.h"
#include "stack.h"

namespace vesk {

namespace {

// One parse, with what its statements and errors refer to: the source and
// the arena.
struct Parse {
    explicit Parse(std::string_view text, int maxDepth = maxNesting)
        : source(text),
          scanner(source),
          result(newParser(scanner, arena, maxDepth, maxDepth).parse()) {}

    std::string source;
    Scanner scanner;
    Arena arena;
    ParseResult result;
};

std::string rendered(std::string_view source) {
    return AstStringer().String(Parse(source).result.stmts);
}

std::vector<std::string> errors(std::string_view source, int maxDepth = maxNesting) {
    std::vector<std::string> out;
    for (const ParseError& e : Parse(source, maxDepth).result.errors) {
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

// Literals of every length render whole: lengths across the byte
// boundaries, and a number of more digits than a double holds.
TEST(Parser, LiteralsKeepTextsOfEveryLength) {
    for (const std::size_t size : {0u, 1u, 255u, 256u, 65536u, (1u << 24) + 3}) {
        const std::string text(size, 'x');
        std::string source = "\"";
        source.append(text).append("\";");
        EXPECT_EQ(rendered(source), text) << size;
    }
    const std::string digits = "1" + std::string(300, '0');
    EXPECT_EQ(rendered(digits + ";"), "1e+300");
}

TEST(Parser, AnAbsentInitializerIsNotNil) {
    const Parse p("var a; var b = nil;");
    const ParseResult& r = p.result;
    ASSERT_EQ(r.stmts.size(), 2u);
    ASSERT_EQ(r.stmts[0]->kind, StmtKind::VarStmt);
    EXPECT_EQ(static_cast<const VarStmt&>(*r.stmts[0]).initializer, nullptr);
    const Expr* init = static_cast<const VarStmt&>(*r.stmts[1]).initializer;
    ASSERT_NE(init, nullptr);
    ASSERT_EQ(init->kind, ExprKind::Literal);
    EXPECT_TRUE(static_cast<const Literal&>(*init).value().isNil());
}

TEST(Parser, AssignmentCopiesTheTargetsToken) {
    const Parse p("\n a = 1;");
    ASSERT_EQ(p.result.stmts.at(0)->kind, StmtKind::ExprStmt);
    const Expr* expr = static_cast<const ExprStmt&>(*p.result.stmts[0]).expr;
    ASSERT_EQ(expr->kind, ExprKind::Assign);
    const auto& assign = static_cast<const Assign&>(*expr);
    EXPECT_EQ(assign.variable.typ(), TokenType::IDENTIFIER);
    EXPECT_EQ(assign.variable.lexeme, "a");
    EXPECT_EQ(assign.variable.line, 2);
}

TEST(Parser, ErrorsNameTheirTokenAfterALongRightHandSide) {
    // The parser keeps no token behind the one before its cursor; the "="
    // is kept by the rule that reports it.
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
        const Parse p(c.source);
        const ParseResult& r = p.result;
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

// Errors wait in a compact form until they are logged: each comes back
// with its token's kind, text and line and its own message.
TEST(Parser, KeptErrorsComeBackWhole) {
    const Parse p("var 1 = 2;\n(a) = 1;\n(1 + 2;\nprint 1\n\"s\"\n; var x; a.b; var");
    Texts texts;
    Texts lexemes;
    for (const ParseError& e : p.result.errors) {
        texts.push_back(e.Error());
        lexemes.emplace_back(e.token.lexeme);
    }
    EXPECT_EQ(texts, (Texts{"ParseError [1][NUMBER]: expect identifier for variable",
                            "ParseError [2][EQUAL]: Invalid assignment target.",
                            "ParseError [3][SEMICOLON]: Expect ')' after expression",
                            "ParseError [5][STRING]: Expect ';' after expression.",
                            "ParseError [6][DOT]: Expect ';' after expression.",
                            "ParseError [6][EOF]: expect identifier for variable"}));
    EXPECT_EQ(lexemes, (Texts{"1", "=", ";", "\"s\"", ".", "EOF"}));
    EXPECT_EQ(errors(nested(3), 2),
              Texts{"ParseError [1][LEFT_PAREN]: Expression nested too deeply"});
}

// Nesting beyond the room of the stack is running out of memory, not a
// parse error.
TEST(Parser, NestingBeyondTheStacksRoomIsOutOfMemory) {
    const std::string source = nested(5);
    Scanner scanner(source);
    Arena arena;
    Parser parser = newParser(scanner, arena, maxNesting, 4);
    EXPECT_THROW(parser.parse(), std::bad_alloc);
}

TEST(Parser, NestingBeyondTheLimitIsAParseError) {
    constexpr int limit = 50;
    EXPECT_EQ(errors(nested(limit), limit), Texts{});
    EXPECT_EQ(errors(nested(limit + 1) + " print 2;", limit),
              (Texts{"ParseError [1][LEFT_PAREN]: Expression nested too deeply"}));
    EXPECT_EQ(AstStringer().String(Parse(nested(limit + 1) + " print 2;", limit).result.stmts),
              "(print 2)");
    EXPECT_EQ(errors("print " + std::string(limit, '-') + "1;", limit), Texts{});
    EXPECT_EQ(errors("print " + std::string(limit + 1, '-') + "1;", limit),
              (Texts{"ParseError [1][MINUS]: Expression nested too deeply"}));
    EXPECT_EQ(errors("a = b = (" + std::string(limit - 2, '!') + "1);", limit),
              (Texts{"ParseError [1][BANG]: Expression nested too deeply"}));
}

TEST(Parser, LongLeftChainsParseAndRenderWithoutRecursion) {
    std::string source = "1";
    for (int i = 0; i < 200000; ++i) {
        source += " * 1 + 1";
    }
    source += ";";
    const Parse p(source);
    EXPECT_TRUE(p.result.errors.empty());
    const std::string text = AstStringer().String(p.result.stmts);
    EXPECT_EQ(text.substr(0, 12), "(+ (+ (+ (+ ");
    EXPECT_EQ(text.substr(text.size() - 14), ")) (* 1 1)) 1)");
}

}  // namespace
}  // namespace vesk
