// The walk of a program's statements in the order of their rendering: the
// printer's and the editor's analysis's way through the post-order code.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bytes.h"
#include "program.h"

namespace vesk {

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
