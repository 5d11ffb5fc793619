#include "interpreter.h"

#include <string>

#include <gtest/gtest.h>

#include "parser.h"

namespace vesk {
namespace {

std::vector<RuntimeError> runOn(Interpreter& interpreter, std::string_view source) {
    const ParseResult r = newParser(newScanner(source).scan().tokens).parse();
    EXPECT_TRUE(r.errors.empty()) << source;
    return interpreter.interpret(r.stmts);
}

Value valueOf(Interpreter& interpreter, std::string_view expression) {
    const ParseResult r = newParser(newScanner(expression).scan().tokens).parse();
    const auto& stmt = dynamic_cast<const ExprStmt&>(*r.stmts.at(0));
    return interpreter.evaluate(*stmt.expr);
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
