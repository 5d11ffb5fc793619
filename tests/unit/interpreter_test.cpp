/*
 * Runs short programs through scanner, parser and interpreter, then checks the runtime errors
 * returned and the values left in the globals. The helper runOn builds a new scanner and program
 * for each call but parses against the interpreter's own globals, so what one run declares is
 * there for the next. A test therefore often declares its variables in a first run, provokes an
 * error in a second and reads the outcome through the helper global.
 */
#include "interpreter.h"

#include <string>

#include <gtest/gtest.h>

#include "parser.h"
#include "program.h"

namespace vesk {
namespace {

// Runs `source`, which must outlive the errors' lines.
std::vector<RuntimeError> runOn(Interpreter& interpreter, std::string_view source) {
    Scanner scanner = newScanner(source);
    Program program;
    // The parser resolves names in the interpreter's table, so a variable from an earlier run
    // keeps its slot. A parse error fails the test but does not stop the program from being run.
    const ParseErrors errors =
        newParser(scanner, program, interpreter.globals(), maxNesting).parse();
    EXPECT_TRUE(errors.empty()) << source;
    return interpreter.interpret(program);
}

// The value of a declared global.
Value global(Interpreter& interpreter, std::string_view name) {
    // Asking for the slot of an undeclared name still works, and find then gives null. That is
    // reported as a failure, and nil is returned so that the calling test can go on.
    const Value* value = interpreter.globals().find(interpreter.globals().slot(name));
    EXPECT_NE(value, nullptr) << name;
    return value == nullptr ? Value() : *value;
}

TEST(Interpreter, VariablesOutliveRunsAndErrors) {
    Interpreter interpreter = newInterpreter();
    EXPECT_TRUE(runOn(interpreter, "var a = 1; var b;").empty());
    // The first assignment takes effect, the negation of nil stops the run, and the last
    // assignment is never reached. So a ends as 2, not 3, and b keeps the nil of its declaration.
    const std::vector<RuntimeError> errs = runOn(interpreter, "a = 2; b = -nil; a = 3;");
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0].Error(), "RuntimeError [1][MINUS] Error: value must be a number.");
    EXPECT_EQ(global(interpreter, "a").asNumber(), 2);
    EXPECT_TRUE(global(interpreter, "b").isNil());
    EXPECT_TRUE(runOn(interpreter, "").empty());
}

TEST(Interpreter, OperandsAreEvaluatedLeftThenRightBeforeTheCheck) {
    Interpreter interpreter = newInterpreter();
    runOn(interpreter, "var a = 0; var b = 0;");
    // The product is the right operand of the subtraction, so a is set first, then b, and then c
    // is looked up. The undefined c must be reported before anyone notices that "x" cannot be
    // multiplied.
    const std::vector<RuntimeError> errs = runOn(interpreter, "(a = 1) - (b = \"x\") * c;");
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0].msg.view(), "Undefined variable 'c'.");
    EXPECT_EQ(global(interpreter, "a").asNumber(), 1);
    EXPECT_EQ(global(interpreter, "b").asString().view(), "x");
}

TEST(Interpreter, ConcatenationMakesANewString) {
    Interpreter interpreter = newInterpreter();
    runOn(interpreter, "var s = \"ab\"; var t = s + \"\" + s;");
    EXPECT_EQ(global(interpreter, "t").asString().view(), "abab");
    EXPECT_EQ(global(interpreter, "s").asString().view(), "ab");
}

TEST(Interpreter, ChainsOfStringAdditionsAreJoinedInOrder) {
    struct Case {
        const char* source;
        const char* joined;  // null: the run fails with `error`
        const char* error;
    };
    // Additions group from the left, and an error shows what was joined up to the failing one: a +
    // b + a + 1 stops at xyx + 1, while a + b + 1 + a stops at xy + 1. Leading numbers are added
    // before a string is met, hence 3 + x.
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
        // A new interpreter for each case makes t start as nil, so the check after an error proves
        // that the failed initializer stored nothing.
        Interpreter interpreter = newInterpreter();
        runOn(interpreter, "var a = \"x\"; var b = \"y\"; var t;");
        const std::vector<RuntimeError> errs = runOn(interpreter, c.source);
        if (c.error != nullptr) {
            ASSERT_EQ(errs.size(), 1u) << c.source;
            EXPECT_EQ(errs[0].msg.view(), c.error) << c.source;
            EXPECT_TRUE(global(interpreter, "t").isNil()) << c.source;
        } else if (c.joined != nullptr) {
            EXPECT_EQ(global(interpreter, "t").asString().view(), c.joined) << c.source;
        } else {
            // With neither text nor error given, the chain is one side of a comparison, and t
            // holds its result, which must be true.
            EXPECT_TRUE(global(interpreter, "t").asBool()) << c.source;
        }
    }
}

TEST(Interpreter, LongLeftChainsEvaluateWithoutRecursion) {
    Interpreter interpreter = newInterpreter();
    std::string source = "1";
    // Each addition becomes the left operand of the next, so the tree is 300000 levels deep on its
    // left side. An evaluator calling itself for each level would need as many stack frames.
    for (int i = 0; i < 300000; ++i) {
        source += " + 1";
    }
    runOn(interpreter, "var r = " + source + ";");
    EXPECT_EQ(global(interpreter, "r").asNumber(), 300001);
}

// A string that an addition made grows in place; one that a variable
// holds is copied first.
TEST(Interpreter, JoiningLeavesTheStringsOfVariablesAlone) {
    Interpreter interpreter = newInterpreter();
    // When u = u + u runs, u and v hold the same 11 characters and u is read on both sides.
    // Growing a string shared with v would change v as well; v must stay at 11 characters while u
    // gets 22.
    EXPECT_TRUE(runOn(interpreter,
                      "var s = \"abcdefgh\"; var t = s + \"i\"; var u = t + \"j\" + \"k\";"
                      "var v = u; u = u + u; var w = \"x\" + \"yyyyyyyyyy\";")
                    .empty());
    EXPECT_EQ(global(interpreter, "s").asString().view(), "abcdefgh");
    EXPECT_EQ(global(interpreter, "t").asString().view(), "abcdefghi");
    EXPECT_EQ(global(interpreter, "v").asString().view(), "abcdefghijk");
    EXPECT_EQ(global(interpreter, "u").asString().view(), "abcdefghijkabcdefghijk");
    EXPECT_EQ(global(interpreter, "w").asString().view(), "xyyyyyyyyyy");
}

// An error names the line of its own token, wherever its operands are.
TEST(Interpreter, ErrorsNameTheLinesOfTheirTokens) {
    const struct {
        const char* source;
        const char* error;
    } cases[] = {
        {"\n a = 1;", "RuntimeError [2][IDENTIFIER] Error: Undefined variable 'a'."},
        {"1 -\n\n\"x\";", "RuntimeError [1][MINUS] Error: Operands must be numbers: 1 - x"},
        {"\"x\"\n\n==\"y\"\n*\n\nnil;",
         "RuntimeError [4][STAR] Error: Operands must be numbers: y * <nil>"},
        {"1;\n-\n-\n\n\"s\";", "RuntimeError [3][MINUS] Error: value must be a number."},
        {"var k = 1; k = k +\n k +\n\n k + z;",
         "RuntimeError [4][IDENTIFIER] Error: Undefined variable 'z'."},
    };
    for (const auto& c : cases) {
        Interpreter interpreter = newInterpreter();
        const std::vector<RuntimeError> errs = runOn(interpreter, c.source);
        ASSERT_EQ(errs.size(), 1u) << c.source;
        EXPECT_EQ(errs[0].Error(), c.error) << c.source;
    }
}

}  // namespace
}  // namespace vesk
