#include "parser.h"

#include <algorithm>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ast_string.h"
#include "program.h"

namespace vesk {

namespace {

using Texts = std::vector<std::string>;

Texts texts(const ParseErrors& errors) {
    Texts out;
    for (const ParseError& e : errors) {
        out.push_back(e.Error());
    }
    return out;
}

bool sameBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// One parse, with what its statements and errors refer to: the source and
// the names. Every parse is made twice, reading the expressions' bytes in
// place and reading tokens only, which must give the same program and
// errors; every rendering twice, backward and by the walk alone, which must
// give the same text.
struct Parse {
    explicit Parse(std::string_view text, int maxDepth = maxNesting,
                   Reading reading = Reading::FromBytes)
        : source(text),
          scanner(source),
          errors(newParser(scanner, program, globals, maxDepth, reading).parse()) {
        if (reading == Reading::FromBytes) {
            const Parse tokens(text, maxDepth, Reading::TokensOnly);
            EXPECT_TRUE(sameBytes(program.code(), tokens.program.code())) << source;
            EXPECT_EQ(program.strings(), tokens.program.strings()) << source;
            EXPECT_EQ(texts(errors), texts(tokens.errors)) << source;
        }
    }

    std::string rendering() const {
        const std::string text = AstStringer(globals).String(program);
        EXPECT_EQ(AstStringer(globals, Renderer::WalkOnly).String(program), text) << source;
        return text;
    }

    std::string source;
    Scanner scanner;
    Globals globals;
    Program program;
    ParseErrors errors;
};

std::string rendered(std::string_view source) { return Parse(source).rendering(); }

Texts errors(std::string_view source, int maxDepth = maxNesting) {
    return texts(Parse(source, maxDepth).errors);
}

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

// Statements of every length of code, and so with their ends at every
// place within eight bytes, render one by one; the numbers' bytes include
// every value a byte of a number takes.
TEST(Parser, StatementsOfEveryLengthRenderApart) {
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
TEST(Parser, TheDensestStatementsRenderWhole) {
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
TEST(Parser, LiteralsKeepTextsOfEveryLength) {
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

// The operations of a program, one letter each for the ones that matter
// here: the literals (l), variables (v), targets (t), assignments (=),
// binary operators (b, or B with a leaf on the right) and declarations
// (d, or D without initializer); lines as L.
std::string shape(const Program& program) {
    std::string out;
    const std::span<const std::uint8_t> code = program.code();
    for (const std::uint8_t byte : code) {
        if (isOperand(byte)) {
            continue;
        }
        const auto op = static_cast<Op>(byte);
        if (isBinary(op)) {
            out += hasLeafRight(op) ? 'B' : 'b';
            continue;
        }
        switch (op) {
        case Op::Variable: out += 'v'; break;
        case Op::AssignTarget: out += 't'; break;
        case Op::Assign: out += '='; break;
        case Op::Line: out += 'L'; break;
        case Op::VarStmt: out += 'd'; break;
        case Op::VarStmtBare: out += 'D'; break;
        case Op::Grouping: out += 'g'; break;
        case Op::UnaryMinus:
        case Op::UnaryBang: out += 'u'; break;
        case Op::ExprStmt:
        case Op::PrintStmt: out += ';'; break;
        default: out += 'l'; break;
        }
    }
    return out;
}

// Operands come before their operation; an assignment's target is checked
// before its value; a line is noted only before what can fail on it.
TEST(Parser, ProgramsInPostOrder) {
    struct Case {
        const char* source;
        const char* shape;
    };
    const Case cases[] = {
        {"var a; var b = nil;", "Dld"},
        {"1 + 2 * 3;", "lllBb;"},
        {"1 * 2 + 3;", "llBlB;"},
        {"a = b = 1;", "ttl==;"},
        {"x == y;", "vvB;"},
        {"x\n-\ny;", "vLvLB;"},
        {"(1) + -2;", "lglub;"},
        {"print \"s\" + \"t\";", "llB;"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shape(Parse(c.source).program), c.shape) << c.source;
    }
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
        EXPECT_EQ(texts(p.errors), c.errors) << c.source;
        EXPECT_EQ(p.rendering(), c.rendering) << c.source;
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
    EXPECT_EQ(lexemes, (Texts{"1", "=", ";", "\"s\"", ".", "EOF"}));
    EXPECT_EQ(errors(nested(3), 2),
              Texts{"ParseError [1][LEFT_PAREN]: Expression nested too deeply"});
}

TEST(Parser, NestingBeyondTheLimitIsAParseError) {
    constexpr int limit = 50;
    EXPECT_EQ(errors(nested(limit), limit), Texts{});
    EXPECT_EQ(errors(nested(limit + 1) + " print 2;", limit),
              (Texts{"ParseError [1][LEFT_PAREN]: Expression nested too deeply"}));
    EXPECT_EQ(Parse(nested(limit + 1) + " print 2;", limit).rendering(), "(print 2)");
    EXPECT_EQ(errors("print " + std::string(limit, '-') + "1;", limit), Texts{});
    EXPECT_EQ(errors("print " + std::string(limit + 1, '-') + "1;", limit),
              (Texts{"ParseError [1][MINUS]: Expression nested too deeply"}));
    EXPECT_EQ(errors("a = b = (" + std::string(limit - 2, '!') + "1);", limit),
              (Texts{"ParseError [1][BANG]: Expression nested too deeply"}));
}

// The source read a line at a time, as a script is: each window is a view
// of the source itself, from where the scanner asks to where the next line
// ends.
Scanner::Refill linesOf(const std::string& source) {
    return [&source, end = std::size_t{0}](
               const char* from, std::string_view) mutable -> std::optional<std::string_view> {
        const std::size_t begin =
            from == nullptr ? 0 : static_cast<std::size_t>(from - source.data());
        const std::size_t newline = source.find('\n', end);
        end = newline == std::string::npos ? source.size() : newline + 1;
        return std::string_view(source).substr(begin, end - begin);
    };
}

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

TEST(Parser, LongLeftChainsParseAndRenderWithoutRecursion) {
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
