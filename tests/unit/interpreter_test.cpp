#include "interpreter.h"

#include <string>

#include <gtest/gtest.h>

#include "parser.h"
#include "stack.h"

namespace vesk {
namespace {

// Runs `source`, which must outlive the errors: their tokens view it.
std::vector<RuntimeError> runOn(Interpreter& interpreter, std::string_view source) {
    Scanner scanner = newScanner(source);
    Arena arena;
    const ParseResult r = newParser(scanner, arena, maxNesting, maxNesting).parse();
    EXPECT_TRUE(r.errors.empty()) << source;
    return interpreter.interpret(r.stmts);
}

Value valueOf(Interpreter& interpreter, std::string_view expression) {
    Scanner scanner = newScanner(expression);
    Arena arena;
    const ParseResult r = newParser(scanner, arena, maxNesting, maxNesting).parse();
    EXPECT_EQ(r.stmts.at(0)->kind, StmtKind::ExprStmt);
    return interpreter.evaluate(*static_cast<const ExprStmt&>(*r.stmts[0]).expr);
}

TEST(Interpreter, VariablesOutliveRunsAndErrors) {
    Interpreter interpreter = newInterpreter();
    EXPECT_TRUE(runOn(interpreter, "var a = 1; var b;").empty());
    const std::vector<RuntimeError> errs = runOn(interpreter, "a = 2; b = -nil; a = 3;");
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0].Error(), "RuntimeError [1][MINUS] Error: value must be a number.");
    EXPECT_EQ(valueOf(interpreter, "a;").asNumber(), 2);
    EXPECT_TRUE(valueOf(interpreter, "b;").isNil());
    EXPECT_TRUE(runOn(interpreter, "").empty());
}

TEST(Interpreter, OperandsAreEvaluatedLeftThenRightBeforeTheCheck) {
    Interpreter interpreter = newInterpreter();
    runOn(interpreter, "var a = 0; var b = 0;");
    const std::vector<RuntimeError> errs = runOn(interpreter, "(a = 1) - (b = \"x\") * c;");
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0].msg.view(), "Undefined variable 'c'.");
    EXPECT_EQ(valueOf(interpreter, "a;").asNumber(), 1);
    EXPECT_EQ(valueOf(interpreter, "b;").asString().view(), "x");
}

TEST(Interpreter, ConcatenationMakesANewString) {
    Interpreter interpreter = newInterpreter();
    runOn(interpreter, "var s = \"ab\"; var t = s + \"\" + s;");
    EXPECT_EQ(valueOf(interpreter, "t;").asString().view(), "abab");
    EXPECT_EQ(valueOf(interpreter, "s;").asString().view(), "ab");
}

TEST(Interpreter, ChainsOfStringAdditionsAreJoinedInOrder) {
    struct Case {
        const char* source;
        const char* joined;  // null: the run fails with `error`
        const char* error;
    };
    const Case cases[] = {
        {"var t = a + b + a + b;", "xyxy", nullptr},
        {"var t = a + b + a + b == \"xyxy\";", nullptr, nullptr},
        {"var t = (a + b) + (a + b + a);", "xyxyx", nullptr},
        {"var t = a + b + a + 1;", nullptr, "Operands must be numbers or strings: xyx + 1"},
        {"var t = a + b + 1 + a;", nullptr, "Operands must be numbers or strings: xy + 1"},
        {"var t = 1 + 2 + a + b;", nullptr, "Operands must be numbers or strings: 3 + x"},
        {"var t = a + b - a + b;", nullptr, "Operands must be numbers: xy - x"},
        {"var t = a + b + a + c;", nullptr, "Undefined variable 'c'."},
    };
    for (const Case& c : cases) {
        Interpreter interpreter = newInterpreter();
        runOn(interpreter, "var a = \"x\"; var b = \"y\"; var t;");
        const std::vector<RuntimeError> errs = runOn(interpreter, c.source);
        if (c.error != nullptr) {
            ASSERT_EQ(errs.size(), 1u) << c.source;
            EXPECT_EQ(errs[0].msg.view(), c.error) << c.source;
            EXPECT_TRUE(valueOf(interpreter, "t;").isNil()) << c.source;
        } else if (c.joined != nullptr) {
            EXPECT_EQ(valueOf(interpreter, "t;").asString().view(), c.joined) << c.source;
        } else {
            EXPECT_TRUE(valueOf(interpreter, "t;").asBool()) << c.source;
        }
    }
}

TEST(Interpreter, LongLeftChainsEvaluateWithoutRecursion) {
    Interpreter interpreter = newInterpreter();
    std::string source = "1";
    for (int i = 0; i < 300000; ++i) {
        source += " + 1";
    }
    EXPECT_EQ(valueOf(interpreter, source + ";").asNumber(), 300001);
}

}  // namespace
}  // namespace vesk
