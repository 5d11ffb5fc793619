/*
 * Appends literals to the code and their side stores, and cuts all of these back to one mark.
 */
#include "program.h"

#include <cstring>
#include <new>
#include <optional>

#include "token.h"

namespace vesk {

void Program::addNumber(std::string_view lexeme) {
    if (const std::optional<double> whole = wholeNumber(lexeme)) {
        add(Op::LiteralInt, static_cast<std::uint64_t>(*whole));  // exact below 10^15
        return;
    }
    add(Op::LiteralNumber, numbers.size());
    numbers.push_back(convertNumber(lexeme).value);
}

void Program::addString(std::string_view string) {
    stringBytes.reserve(stringsSize, string.size());
    add(Op::LiteralString, string.size());
    if (!string.empty()) {
        std::memcpy(stringBytes.data() + stringsSize, string.data(), string.size());
    }
    stringsSize += string.size();
}

void Program::rollBack(const Mark& mark) {
    size = mark.size;
    numbers.resize(mark.numbers);
    stringsSize = mark.strings;
    // The next Line is coded as a difference from this, so a line whose operation was cut off must
    // not stay the base.
    lastLine = mark.line;
    if (ops.data() != nullptr) {
        // Ends the code with a byte that is no operand, where detail::after stops.
        ops.data()[size] = 0;
    }
}

}  // namespace vesk
