// A run's program: the statements that parsed, one after another, in one
// string of bytes. Each statement is its expression in post-order (the
// operands of an operation before it) and then the statement's own
// operation, so the interpreter executes the bytes front to back with a
// stack of values, and the printer walks them in pre-order by stepping back
// from each operation to its operands.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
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
// Of a binary operation: its operator.
constexpr const BinaryOperator& binaryOf(Op op) {
    return binaryOperators[(static_cast<int>(op) - static_cast<int>(Op::BinaryFirst)) >> 1];
}
// The operation of a binary operator, with its right operand a leaf or not.
constexpr Op binaryOp(Binary binary, bool leafRight) {
    return static_cast<Op>(static_cast<int>(Op::BinaryFirst) + 2 * static_cast<int>(binary) +
                           (leafRight ? 1 : 0));
}
static_assert(binaryOp(Binary::Add, true) == Op::AddLeaf &&
              binaryOf(Op::DivideLeaf).kind == TokenType::SLASH);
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

// Walks the statements of a program in the order of their rendering,
// calling the visitor's
//   statement(op, at) and endStatement(op, at) around each statement,
//   leaf(op, at) for each literal and variable,
//   open(op, at) and close(op, at) around each other expression,
//   middle(op, at) between the operands of a binary one,
// where `at` is where the operation is in the code; its numbers follow it.
// Leaves come in the order of the source. Nothing recurses, and only a
// binary operation whose right operand is more than a leaf is remembered
// while its left operand is walked, in a byte or two.
template <typename Visitor>
void walk(const Program& program, Visitor& visitor);
// The same for the one statement whose operation is at `statement`.
template <typename Visitor>
void walkStatement(const Program& program, std::size_t statement, Visitor& visitor);

namespace detail {

// Where the operation before the one at `at` is.
inline std::size_t before(const std::uint8_t* code, std::size_t at) {
    std::size_t i = at - 1;
    while (isOperand(code[i])) {
        --i;
    }
    return i;
}
// Where the operation after the one at `at` is.
inline std::size_t after(const std::uint8_t* code, std::size_t at) {
    std::size_t i = at + 1;
    while (isOperand(code[i])) {
        ++i;
    }
    return i;
}
// Where the statement that starts at `at`, in code of `size` bytes, has
// its operation. Eight bytes are looked at a time, where their order
// allows: a statement's is the only byte whose top six bits are those of
// statementBits, so it is the first byte that the word masked and compared
// with that pattern leaves zero.
inline std::size_t statementAt(const std::uint8_t* code, std::size_t at, std::size_t size) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    for (; std::endian::native == std::endian::little && at + 8 <= size; at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, code + at, 8);
        const std::uint64_t x = (word & (statementMask * ones)) ^ (statementBits * ones);
        const std::uint64_t zero = (x - ones) & ~x & (0x80 * ones);
        if (zero != 0) {
            return at + static_cast<std::size_t>(std::countr_zero(zero) / 8);
        }
    }
    while (!isStatement(code[at])) {
        ++at;
    }
    return at;
}
inline bool isLine(const std::uint8_t* code, std::size_t at) {
    return code[at] == static_cast<std::uint8_t>(Op::Line);
}
// The root of the operand that ends just before the operation at `at`
// (and its Line).
inline std::size_t operandOf(const std::uint8_t* code, std::size_t at) {
    const std::size_t i = before(code, at);
    return isLine(code, i) ? before(code, i) : i;
}
// Where the leaf at `at` starts: at its Line, if it has one.
inline std::size_t startOfLeaf(const std::uint8_t* code, std::size_t at) {
    if (at > 0) {
        const std::size_t i = before(code, at);
        if (isLine(code, i)) {
            return i;
        }
    }
    return at;
}
inline std::size_t skipLine(const std::uint8_t* code, std::size_t at) {
    return isLine(code, at) ? after(code, at) : at;
}

// The binary operations whose left operand is being walked and whose right
// operand is more than a leaf: each is where its right operand starts the
// walk again. They are kept as the differences between their places, which
// only fall as the walk goes down, seven bits a byte, in one block that
// grows in place: a chain of two million such operations takes a few MB.
class PendingRights {
public:
    // Before the operations of the expression of the statement at `at`.
    void startBelow(std::size_t at) {
        used = 0;
        top = at;
    }
    void push(std::size_t at) {
        std::size_t difference = top - at;
        bytes.reserve(used, 10);
        std::uint8_t* const out = bytes.data();
        while (difference > 0x7F) {
            out[used++] = static_cast<std::uint8_t>(0x80 | (difference & 0x7F));
            difference >>= 7;
        }
        out[used++] = static_cast<std::uint8_t>(difference);
        top = at;
    }
    // The place of the last operation pushed, which is forgotten.
    std::size_t pop() {
        const std::uint8_t* const in = bytes.data();
        std::size_t start = used - 1;
        while (start > 0 && (in[start - 1] & 0x80) != 0) {
            --start;
        }
        std::size_t difference = 0;
        for (std::size_t i = used; i-- > start;) {
            difference = (difference << 7) | (in[i] & 0x7Fu);
        }
        used = start;
        const std::size_t at = top;
        top += difference;
        return at;
    }

private:
    Block<std::uint8_t> bytes;
    std::size_t used = 0;
    std::size_t top = 0;  // the place of the last operation pushed
};

// Walks down to the leftmost leaf of the expression whose root is at `at`,
// opening every expression on the way, and returns where the code after
// that leaf starts. Each binary operation whose right operand is more than
// a leaf is left in `rights`.
template <typename Visitor>
std::size_t descend(const std::uint8_t* code, std::size_t at, PendingRights& rights,
                    Visitor& visitor) {
    for (;;) {
        const auto op = static_cast<Op>(code[at]);
        if (isLeaf(op)) {
            visitor.leaf(op, at);
            return after(code, at);
        }
        visitor.open(op, at);
        if (!isBinary(op)) {
            at = operandOf(code, at);
            continue;
        }
        std::size_t rightStart = 0;
        if (hasLeafRight(op)) {
            rightStart = startOfLeaf(code, operandOf(code, at));
        } else {
            const std::uint8_t* operand = code + at + 1;
            rightStart = at - static_cast<std::size_t>(readOperand(operand));
            rights.push(at);
        }
        at = before(code, rightStart);
    }
}

// In post-order, what follows an expression that has been walked tells
// where it stands: its parent's operation, when it is the parent's only or
// right operand; otherwise the start of its parent's right operand, where a
// leaf followed by a binary operation is that operation's right operand.
template <typename Visitor>
void walkExpression(const std::uint8_t* code, std::size_t root, std::size_t statement,
                    PendingRights& rights, Visitor& visitor) {
    rights.startBelow(statement);
    std::size_t next = descend(code, root, rights, visitor);
    for (;;) {
        const std::size_t at = skipLine(code, next);
        if (at == statement) {
            return;
        }
        const auto op = static_cast<Op>(code[at]);
        if (isLeaf(op)) {
            const std::size_t binary = skipLine(code, after(code, at));
            const auto parent = static_cast<Op>(code[binary]);
            if (isBinary(parent)) {
                if (!hasLeafRight(parent)) {
                    rights.pop();
                }
                visitor.middle(parent, binary);
                visitor.leaf(op, at);
                visitor.close(parent, binary);
                next = after(code, binary);
                continue;
            }
        }
        if (isLeaf(op) || op == Op::AssignTarget) {
            const std::size_t binary = rights.pop();
            visitor.middle(static_cast<Op>(code[binary]), binary);
            next = descend(code, operandOf(code, binary), rights, visitor);
            continue;
        }
        visitor.close(op, at);
        next = after(code, at);
    }
}

template <typename Visitor>
void walkStatement(const std::uint8_t* code, std::size_t statement, PendingRights& rights,
                   Visitor& visitor) {
    const auto op = static_cast<Op>(code[statement]);
    visitor.statement(op, statement);
    if (op != Op::VarStmtBare) {
        walkExpression(code, operandOf(code, statement), statement, rights, visitor);
    }
    visitor.endStatement(op, statement);
}

}  // namespace detail

template <typename Visitor>
void walk(const Program& program, Visitor& visitor) {
    const std::uint8_t* const code = program.code().data();
    const std::size_t size = program.code().size();
    detail::PendingRights rights;
    for (std::size_t at = 0; at < size;) {
        const std::size_t statement = detail::statementAt(code, at, size);
        detail::walkStatement(code, statement, rights, visitor);
        at = detail::after(code, statement);
    }
}

template <typename Visitor>
void walkStatement(const Program& program, std::size_t statement, Visitor& visitor) {
    detail::PendingRights rights;
    detail::walkStatement(program.code().data(), statement, rights, visitor);
}

}  // namespace vesk
