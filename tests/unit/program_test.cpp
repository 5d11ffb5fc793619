#include "program.h"

#include <cstdint>
#include <span>
#include <string>

#include <gtest/gtest.h>

#include "parse_test.h"

namespace vesk {
namespace {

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
TEST(Program, ProgramsInPostOrder) {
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

// A number an operation takes reads back whole, at every byte boundary of
// its six bits a byte, and the byte after it is no number's.
TEST(Program, OperandsReadBackWhole) {
    for (const std::uint64_t n :
         {std::uint64_t{0}, std::uint64_t{63}, std::uint64_t{64}, std::uint64_t{4095},
          std::uint64_t{4096}, std::uint64_t{1} << 62, ~std::uint64_t{0}}) {
        Program program;
        program.add(Op::LiteralInt, n);
        const std::uint8_t* at = program.code().data() + 1;
        EXPECT_EQ(readOperand(at), n);
        EXPECT_EQ(at, program.code().data() + program.code().size());
        EXPECT_FALSE(isOperand(*at));
    }
    for (const std::int64_t d : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{1},
                                 std::int64_t{-1} << 40, (std::int64_t{1} << 40) + 3}) {
        EXPECT_EQ(unzigzag(zigzag(d)), d);
    }
}

// A statement that fails to parse is taken back whole: its code, numbers,
// strings and line.
TEST(Program, RollingBackForgetsAStatementWhole) {
    Program program;
    program.addString("kept");
    program.add(Op::ExprStmt);
    const Program::Mark mark = program.mark();
    program.addLine(7);
    program.addNumber(std::string(320, '9'));
    program.addString("dropped");
    program.rollBack(mark);
    EXPECT_EQ(program.mark().size, mark.size);
    EXPECT_EQ(program.strings(), "kept");
    program.addLine(2);
    program.add(Op::UnaryMinus);
    const std::uint8_t* at = program.code().data() + mark.size;
    EXPECT_EQ(static_cast<Op>(*at++), Op::Line);
    EXPECT_EQ(unzigzag(readOperand(at)), 1);  // from line 1, not 7
}

}  // namespace
}  // namespace vesk
