/*
 * Appends number and string literals to a program as instructions, with converted numbers and
 * string bytes kept in side buffers that rollBack cuts back together with the code.
 */
#include "program.h"

#include <cstring>
#include <new>
#include <optional>

#include "token.h"
#include "value.h"

namespace vesk {

void Program::addNumber(std::string_view lexeme) { addNumber(lexeme, decimalDigits(lexeme)); }

void Program::addConverted(std::string_view lexeme) {
    // The operand is the index that the push below fills, so the size is read first.
    add(Op::LiteralNumber, numbers.size());
    numbers.push_back(convertNumber(lexeme).value);
}

void Program::addFraction(Decimal decimal) {
    // 1.50 is 15 over 10, and 2.0 is whole: the same quotients.
    while (decimal.afterPoint > 0 && decimal.digits % 10 == 0) {
        // For 0.00 the digits stay 0, and afterPoint running out ends the loop.
        decimal.digits /= 10;
        --decimal.afterPoint;
    }
    if (decimal.afterPoint == 0) {
        add(Op::LiteralInt, decimal.digits);
    } else {
        add(Op::LiteralDecimal, decimalOperand(decimal));
    }
}

void Program::addString(std::string_view string) {
    stringBytes.reserve(stringsSize, string.size());
    // The operand holds the length alone: strings lie back to back, in the order of their
    // instructions.
    add(Op::LiteralString, string.size());
    // An empty view may hold a null pointer, which memcpy must not get even for zero bytes.
    if (!string.empty()) {
        std::memcpy(stringBytes.data() + stringsSize, string.data(), string.size());
    }
    stringsSize += string.size();
}

void Program::rollBack(const Mark& mark) {
    size = mark.size;
    numbers.resize(mark.numbers);
    // The dropped bytes stay in the buffer until the next string is copied over them.
    stringsSize = mark.strings;
    lastLine = mark.line;
    if (ops.data() != nullptr) {
        // A 0 follows the code that stays, in place of the first dropped instruction.
        ops.data()[size] = 0;
    }
}

}  // namespace vesk
