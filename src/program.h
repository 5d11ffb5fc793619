// A run's program: the statements that parsed, one after another, in one
// string of bytes. Each statement is its expression in post-order (the
// operands of an operation before it) and then the statement's own
// operation, so the interpreter executes the bytes front to back with a
// stack of values, and the printer walks them in pre-order by stepping back
// from each operation to its operands (program_walk.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "bytes.h"
#include "token.h"
#include "tokentype_string.h"

namespace vesk {

// The binary operators, a row each: the name of the operation, its token's
// kind, and its level, from the loosest, 2 for equality, through 3 for
// comparison and 4 for terms to 5 for factors (1 is an assignment's "=").
// Every table of the operators, from the parser's levels to the
// interpreter's cases, is made from this list.
// clang-format off
#define VESK_BINARY_OPERATORS(X)          \
    X(Subtract,     MINUS,         4)     \
    X(Add,          PLUS,          4)     \
    X(Divide,       SLASH,         5)     \
    X(Multiply,     STAR,          5)     \
    X(Greater,      GREATER,       3)     \
    X(GreaterEqual, GREATER_EQUAL, 3)     \
    X(Less,         LESS,          3)     \
    X(LessEqual,    LESS_EQUAL,    3)     \
    X(Equal,        EQUAL_EQUAL,   2)     \
    X(NotEqual,     BANG_EQUAL,    2)
// clang-format on

enum class Binary : std::uint8_t {
#define VESK_BINARY(name, kind, level) name,
    VESK_BINARY_OPERATORS(VESK_BINARY)
#undef VESK_BINARY
};

struct BinaryOperator {
    Binary binary;
    TokenType kind;
    int level;
};
inline constexpr BinaryOperator binaryOperators[] = {
#define VESK_BINARY(name, kind, level) {Binary::name, TokenType::kind, level},
    VESK_BINARY_OPERATORS(VESK_BINARY)
#undef VESK_BINARY
};
inline constexpr int binaryCount = static_cast<int>(std::size(binaryOperators));

// An operation is a byte below 0x80. The numbers it takes follow it, six
// bits a byte, lowest first, in bytes whose high bit is set and whose next
// bit says that the number goes on: so the bytes of operations can be told
// from those of numbers in either direction, and one number from the next.
enum class Op : std::uint8_t {
    // Literal values: nil, false, true; a whole number of at most
    // exactDigits digits (its value); a decimal of at most exactDigits
    // significant digits and 22 after the point (decimalOperand); any other
    // number (its index among the numbers); a string (the count of its
    // bytes, which follow those of the string before among the program's).
    LiteralNil,
    LiteralFalse,
    LiteralTrue,
    LiteralInt,
    LiteralDecimal,
    LiteralNumber,
    LiteralString,
    Variable,      // a name's slot
    AssignTarget,  // a name's slot, checked before the value is evaluated
    Assign,        // the same slot: stores the value, which stays as the result
    Grouping,
    UnaryMinus,
    UnaryBang,
    // The line of the operation after it, as the difference from the line
    // before, zigzag-coded; the program starts on line 1. Only operations
    // that can fail at run time have one, when their line changes.
    Line,
    // Each binary operator twice, from BinaryFirst on: first with the count
    // of bytes from the start of its right operand to itself, then, as
    // NameLeaf, without it when the right operand is a single literal or
    // variable.
    BinaryFirst = 0x20,
#define VESK_BINARY(name, kind, level) name = 0x20 + 2 * static_cast<int>(Binary::name), name##Leaf,
    VESK_BINARY_OPERATORS(VESK_BINARY)
#undef VESK_BINARY
    // The statements: the expression's value printed or dropped; a
    // declaration (its slot) with the value of its initializer, or without
    // one, then nil. Theirs are the only operations whose top six bits are
    // those of statementBits.
    ExprStmt = 0x7C,
    PrintStmt,
    VarStmt,
    VarStmtBare,
};

// A statement's operation, masked with statementMask, is statementBits.
inline constexpr std::uint8_t statementMask = 0xFC;
inline constexpr auto statementBits = static_cast<std::uint8_t>(Op::ExprStmt);
static_assert((statementBits & ~statementMask) == 0 &&
                  static_cast<std::uint8_t>(Op::VarStmtBare) ==
                      (statementBits | static_cast<std::uint8_t>(~statementMask)) &&
                  static_cast<std::uint8_t>(Op::VarStmtBare) < 0x80,
              "the four statements fill the operations whose top six bits are statementBits");
static_assert(static_cast<int>(Op::NotEqualLeaf) < static_cast<int>(Op::ExprStmt));

constexpr bool isOperand(std::uint8_t byte) { return (byte & 0x80) != 0; }
constexpr bool isBinary(Op op) {
    return op >= Op::BinaryFirst &&
           static_cast<int>(op) < static_cast<int>(Op::BinaryFirst) + 2 * binaryCount;
}
// Of a binary operation: whether its right operand is a single leaf.
constexpr bool hasLeafRight(Op op) { return (static_cast<int>(op) & 1) != 0; }
// Of a binary operation: which operator it is, and its row of the list.
constexpr Binary binaryOf(Op op) {
    return static_cast<Binary>((static_cast<int>(op) - static_cast<int>(Op::BinaryFirst)) >> 1);
}
constexpr const BinaryOperator& operatorOf(Op op) {
    return binaryOperators[static_cast<int>(binaryOf(op))];
}
// The operation of a binary operator, with its right operand a leaf or not.
constexpr Op binaryOp(Binary binary, bool leafRight) {
    return static_cast<Op>(static_cast<int>(Op::BinaryFirst) + 2 * static_cast<int>(binary) +
                           (leafRight ? 1 : 0));
}
static_assert(binaryOp(Binary::Add, true) == Op::AddLeaf &&
              operatorOf(Op::DivideLeaf).kind == TokenType::SLASH);
constexpr bool isLeaf(Op op) { return op <= Op::Variable; }
constexpr bool isStatement(std::uint8_t byte) { return (byte & statementMask) == statementBits; }

// A LiteralDecimal's number: its digits, with no trailing zero, and how many
// of them follow the point, from 1 to 22. Its value is the digits over that
// power of ten, an exact division of exact numbers; its text, the digits
// themselves.
constexpr std::uint64_t decimalOperand(Decimal decimal) {
    return decimal.digits << 5 | static_cast<std::uint64_t>(decimal.afterPoint);
}
constexpr Decimal decimalOf(std::uint64_t operand) {
    return {operand >> 5, static_cast<int>(operand & 0x1F)};
}

// Reads the number that starts at `at` and moves past it. Most numbers
// take a byte or two.
inline std::uint64_t readOperand(const std::uint8_t*& at) {
    const std::uint8_t* in = at;
    std::uint64_t value = *in & 0x3Fu;
    if ((*in & 0x40) != 0) {
        ++in;
        value |= static_cast<std::uint64_t>(*in & 0x3Fu) << 6;
        for (unsigned shift = 12; (*in & 0x40) != 0; shift += 6) {
            ++in;
            value |= static_cast<std::uint64_t>(*in & 0x3Fu) << shift;
        }
    }
    at = in + 1;
    return value;
}
// A signed difference as a number, and back: 0, -1, 1, -2 ... as 0, 1, 2, 3.
inline std::uint64_t zigzag(std::int64_t n) {
    return (static_cast<std::uint64_t>(n) << 1) ^ static_cast<std::uint64_t>(n >> 63);
}
inline std::int64_t unzigzag(std::uint64_t n) {
    return static_cast<std::int64_t>(n >> 1) ^ -static_cast<std::int64_t>(n & 1);
}

class Program {
public:
    Program() = default;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The operations, from the first statement's to the last's. A byte
    // that is no number follows the last.
    std::span<const std::uint8_t> code() const { return {ops.data(), size}; }
    double number(std::size_t index) const { return numbers[index]; }
    // The bytes of every string literal, one after another.
    std::string_view strings() const { return {stringBytes.data(), stringsSize}; }

    // Appending; each throws std::bad_alloc when memory runs out.
    // The size is read once, before bytes are stored, which might be any
    // object's.
    void add(Op op) {
        reserve(1);
        const std::size_t used = size;
        std::uint8_t* const at = ops.data() + used;
        size = used + 1;
        at[0] = static_cast<std::uint8_t>(op);
        at[1] = 0;  // no number
    }
    void add(Op op, std::uint64_t operand) {
        reserve(12);
        const std::size_t used = size;
        std::uint8_t* const at = ops.data() + used;
        at[0] = static_cast<std::uint8_t>(op);
        size = used + 1 + put(at + 1, operand);
    }
    // A literal number, as LiteralInt, LiteralDecimal or LiteralNumber.
    void addNumber(std::string_view lexeme);
    // The same for a number whose digits are known, if they are (see
    // decimalDigits).
    void addNumber(std::string_view lexeme, const std::optional<Decimal>& digits) {
        if (digits) {
            addDecimal(*digits);
        } else {
            addConverted(lexeme);
        }
    }
    // The same for a number whose digits are known (see decimalDigits).
    void addDecimal(Decimal decimal) {
        if (decimal.afterPoint == 0) {
            add(Op::LiteralInt, decimal.digits);
        } else {
            addFraction(decimal);
        }
    }
    // A literal string: the bytes between its quotes, which the program
    // keeps.
    void addString(std::string_view bytes);
    // Before an operation that can fail: the line of its token.
    void addLine(std::int64_t line) {
        if (line != lastLine) {
            add(Op::Line, zigzag(line - lastLine));
            lastLine = line;
        }
    }
    std::size_t length() const { return size; }
    // Turns the Variable at `at` into an AssignTarget.
    void retarget(std::size_t at) { ops.data()[at] = static_cast<std::uint8_t>(Op::AssignTarget); }

    // What has been appended, so that a statement that fails to parse can
    // be taken back.
    struct Mark {
        std::size_t size, numbers, strings;
        std::int64_t line;
    };
    Mark mark() const { return {size, numbers.size(), stringsSize, lastLine}; }
    void rollBack(const Mark& mark);
    // Forgets every statement.
    void clear() { rollBack({0, 0, 0, 1}); }

private:
    void addFraction(Decimal decimal);
    void addConverted(std::string_view lexeme);
    // Room for `more` bytes and the one that ends the code.
    void reserve(std::size_t more) { ops.reserve(size, more + 1); }
    // Writes the number at `at`, and a byte that is no number after it;
    // returns the count of the number's bytes.
    static std::size_t put(std::uint8_t* at, std::uint64_t number) {
        std::uint8_t* const first = at;
        while (number > 0x3F) {
            *at++ = static_cast<std::uint8_t>(0xC0 | (number & 0x3F));
            number >>= 6;
        }
        *at++ = static_cast<std::uint8_t>(0x80 | number);
        *at = 0;  // no number
        return static_cast<std::size_t>(at - first);
    }

    Block<std::uint8_t> ops;
    std::size_t size = 0;
    std::vector<double> numbers;
    Block<char> stringBytes;
    std::size_t stringsSize = 0;
    std::int64_t lastLine = 1;
};

// The bytes of a program's string literals, read in the order of the
// source, as the interpreter and the printer both meet them.
class StringLiterals {
public:
    explicit StringLiterals(const Program& program) : strings(program.strings()) {}

    // The bytes of the LiteralString whose number starts at `operands`,
    // which moves past it.
    std::string_view next(const std::uint8_t*& operands) {
        const auto count = static_cast<std::size_t>(readOperand(operands));
        const std::string_view bytes = strings.substr(end, count);
        end += count;
        return bytes;
    }
    // The next `count` bytes of literals, which pass() then moves past.
    std::string_view ahead(std::size_t count) const { return strings.substr(end, count); }
    void pass(std::size_t count) { end += count; }

private:
    std::string_view strings;
    std::size_t end = 0;  // of the literal before
};

}  // namespace vesk
