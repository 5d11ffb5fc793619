#include "parser.h"

#include <cstddef>
#include <string>

#include <gtest/gtest.h>

#include "ast_string.h"
#include "parse_test.h"
#include "program.h"

namespace vesk {
namespace {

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
        // Chains whose right operands are leaves and others, mixed.
        {"a + b * c + d + e * f;", "(+ (+ (+ a (* b c)) d) (* e f))"},
        {"print \"a\" + (\"b\" + \"c\") + \"d\" + -\"e\";",
         "(print (+ (+ (+ a (group (+ b c))) d) (- e)))"},
        {"-(a) * !b == c;", "(== (* (- (group a)) (! b)) c)"},
        {"x = (y = \"1\") + 2 * 3000000;", "(= x (+ (group (= y 1)) (* 2 3e+06)))"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rendered(c.source), c.rendering) << c.source;
    }
}

TEST(Parser, ErrorsNameTheirTokenAfterALongRightHandSide) {
    // The parser keeps no token behind the one before its cursor; the "="
    // is kept by the rule that reports it.
    std::string rhs;
    // Each round adds two tokens, so with the final 1 the right-hand side has 40001 of them
    // between the "=" and the semicolon.
    for (int i = 0; i < 20000; ++i) {
        rhs += "1 + ";
    }
    EXPECT_EQ(errors("(a) = " + rhs + "1;"),
              (Texts{"ParseError [1][EQUAL]: Invalid assignment target."}));
    // A missing parenthesis is reported at the token found in its place, here the semicolon at the
    // end.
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
        EXPECT_EQ(texts(p.errors), c.errors) << c.source;
        EXPECT_EQ(p.rendering(), c.rendering) << c.source;
    }
}

// Gives a print statement with that many pairs of parentheses around 1: nested(2) is "print
// ((1));". The count must not be negative, since the cast would make it huge.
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
    for (const ParseError& e : p.errors) {
        texts.push_back(e.Error());
        lexemes.emplace_back(e.token.lexeme);
    }
    EXPECT_EQ(texts, (Texts{"ParseError [1][NUMBER]: expect identifier for variable",
                            "ParseError [2][EQUAL]: Invalid assignment target.",
                            "ParseError [3][SEMICOLON]: Expect ')' after expression",
                            "ParseError [5][STRING]: Expect ';' after expression.",
                            "ParseError [6][DOT]: Expect ';' after expression.",
                            "ParseError [6][EOF]: expect identifier for variable"}));
    // A string's lexeme keeps its quotes, and the end of input has the lexeme EOF, which is not in
    // the source.
    EXPECT_EQ(lexemes, (Texts{"1", "=", ";", "\"s\"", ".", "EOF"}));
    EXPECT_EQ(errors(nested(3), 2),
              Texts{"ParseError [1][LEFT_PAREN]: Expression nested too deeply"});
}

TEST(Parser, NestingBeyondTheLimitIsAParseError) {
    constexpr int limit = 50;
    EXPECT_EQ(errors(nested(limit), limit), Texts{});
    // One level too many gives one error, not one for each parenthesis still open, and the
    // statement after it is parsed as usual.
    EXPECT_EQ(errors(nested(limit + 1) + " print 2;", limit),
              (Texts{"ParseError [1][LEFT_PAREN]: Expression nested too deeply"}));
    EXPECT_EQ(Parse(nested(limit + 1) + " print 2;", limit).rendering(), "(print 2)");
    EXPECT_EQ(errors("print " + std::string(limit, '-') + "1;", limit), Texts{});
    EXPECT_EQ(errors("print " + std::string(limit + 1, '-') + "1;", limit),
              (Texts{"ParseError [1][MINUS]: Expression nested too deeply"}));
    // Different kinds of nesting count together: two assignments, one parenthesis and 48 bangs
    // make 51 levels, one over the limit of 50, so the error falls on a bang.
    EXPECT_EQ(errors("a = b = (" + std::string(limit - 2, '!') + "1);", limit),
              (Texts{"ParseError [1][BANG]: Expression nested too deeply"}));
}

// The source read a line at a time, as a script is: each window is a view
// of the source itself, from where the scanner asks to where the next line
// ends.
// Within an expression the parser reads whole numbers, names and operators
// from the bytes itself, and has the scanner make every other token: each
// case here leaves those tokens in another way, or meets the end of a
// window there, and parses as the tokens say, whole or a line a window.
TEST(Parser, ExpressionsReadFromTheBytesParseAsTheirTokens) {
    struct Case {
        const char* source;
        const char* rendering;
        Texts errors;
    };
    const Case cases[] = {
        {"1 + // c\n 2 // d\n * 3;", "(+ 1 (* 2 3))", {}},
        {"print 1 /\n/ 2;", "", {"ParseError [2][SLASH]: Expect expression"}},
        {"a != b == !c;", "(== (!= a b) (! c))", {}},
        {"!= 1;", "", {"ParseError [1][BANG_EQUAL]: Expect expression"}},
        {"1 < = 2;", "", {"ParseError [1][EQUAL]: Expect expression"}},
        {"1 <= 2 >= 3;", "(>= (<= 1 2) 3)", {}},
        {"true + nil * false;", "(+ true (* <nil> false))", {}},
        {"1 + this;", "", {"ParseError [1][THIS]: Expect expression"}},
        {"x\xd9\xa1 + _1 + x;", "(+ (+ x\xd9\xa1 _1) x)", {}},
        {"1.5 + 2 * 3.25 + 1234567890123456 + 123456789012345;",
         "(+ (+ (+ 1.5 (* 2 3.25)) 1.234567890123456e+15) 1.23456789012345e+14)",
         {}},
        {"print 1.;", "", {"ParseError [1][DOT]: Expect ';' after expression."}},
        {"print 1 +\n\r\t 2\n;", "(print (+ 1 2))", {}},
        {"a\n=\nb\n=\n1;", "(= a (= b 1))", {}},
        {"print -(-(1)) - !x;", "(print (- (- (group (- (group 1)))) (! x)))", {}},
        {"\"a\" + \"b\" + c;", "(+ (+ a b) c)", {}},
        // The lines a string spans count for the operations after it.
        {"print \"a\nb\" + x\n+ \"\n\" - y;", "(print (- (+ (+ a\nb x) \n) y))", {}},
        {"print (1 + 2\n;", "", {"ParseError [2][SEMICOLON]: Expect ')' after expression"}},
        {"a = 1 = 2; print 3\n",
         "",
         {"ParseError [1][EQUAL]: Invalid assignment target.",
          "ParseError [2][EOF]: Expect ';' after expression."}},
        {"print 1 +", "", {"ParseError [1][EOF]: Expect expression"}},
        {"print x\n+\ny\n*\n2;", "(print (+ x (* y 2)))", {}},
        // An assignment's "=" is read from the bytes too, and whatever
        // follows it.
        {"a = b == c = d;", "", {"ParseError [1][EQUAL]: Invalid assignment target."}},
        {"a = b = c + 1;", "(= a (= b (+ c 1)))", {}},
        {"a = // c\n b;", "(= a b)", {}},
        {"a = = b;", "", {"ParseError [1][EQUAL]: Expect expression"}},
        {"a =", "", {"ParseError [1][EOF]: Expect expression"}},
        {"a = (b = 1) == 1;", "(= a (== (group (= b 1)) 1))", {}},
    };
    for (const Case& c : cases) {
        const Parse whole(c.source);
        EXPECT_EQ(texts(whole.errors), c.errors) << c.source;
        EXPECT_EQ(whole.rendering(), c.rendering) << c.source;

        const std::string source = c.source;
        for (const Reading reading : {Reading::FromBytes, Reading::TokensOnly}) {
            Scanner scanner(linesOf(source));
            Globals globals;
            Program program;
            EXPECT_EQ(texts(newParser(scanner, program, globals, maxNesting, reading).parse()),
                      c.errors)
                << c.source;
            EXPECT_EQ(AstStringer(globals).String(program), c.rendering) << c.source;
            EXPECT_TRUE(sameBytes(whole.program.code(), program.code())) << c.source;
        }
    }
    // Too deep, the error is the opener's, read from the bytes or made by
    // the scanner, and parsing resumes after the statement.
    EXPECT_EQ(errors("print ((1));", 1),
              Texts{"ParseError [1][LEFT_PAREN]: Expression nested too deeply"});
    EXPECT_EQ(errors("print 1 + - -1; print 2;", 1),
              Texts{"ParseError [1][MINUS]: Expression nested too deeply"});
    EXPECT_EQ(errors("a = b = 1;", 1),
              Texts{"ParseError [1][EQUAL]: Expression nested too deeply"});
    EXPECT_EQ(Parse("print 1 + (!(1)); print 2;", 1).rendering(), "(print 2)");
}

}  // namespace
}  // namespace vesk
