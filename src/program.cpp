#include "program.h"

#include <cstring>
#include <new>

#include "token.h"
#include "value.h"

namespace vesk {

void Program::addNumber(std::string_view lexeme) {
    const auto converted = [&] {
        add(Op::LiteralNumber, numbers.size());
        numbers.push_back(convertNumber(lexeme).value);
    };
    const auto digitAt = [&](std::size_t i) { return static_cast<unsigned>(lexeme[i] - '0'); };
    // Most numbers are a few digits and nothing else.
    std::uint64_t digits = 0;
    std::size_t at = 0;
    for (; at < lexeme.size() && digitAt(at) <= 9; ++at) {
        digits = digits * 10 + digitAt(at);
    }
    if (at == lexeme.size() && at <= 15) {
        return add(Op::LiteralInt, digits);
    }
    // Otherwise, a decimal of up to 15 significant digits is kept as its
    // digits and the count after the point; any other number is converted
    // in full.
    std::size_t significant = at;
    for (std::size_t i = 0; i < at && lexeme[i] == '0'; ++i) {
        --significant;
    }
    if (significant > 15 || at == lexeme.size() || lexeme[at] != '.') {
        return converted();
    }
    int afterPoint = 0;
    for (++at; at < lexeme.size(); ++at) {
        if (digitAt(at) > 9 || ((digits != 0 || lexeme[at] != '0') && ++significant > 15)) {
            return converted();
        }
        digits = digits * 10 + digitAt(at);
        ++afterPoint;
    }
    // 1.50 is 15 over 10, and 2.0 is whole: the same quotients.
    while (afterPoint > 0 && digits % 10 == 0) {
        digits /= 10;
        --afterPoint;
    }
    if (afterPoint == 0) {
        add(Op::LiteralInt, digits);  // exact below 10^15
    } else if (afterPoint < static_cast<int>(std::size(exactPowersOfTen))) {
        add(Op::LiteralDecimal, decimalOperand({digits, afterPoint}));
    } else {
        converted();
    }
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
    lastLine = mark.line;
    if (ops.data() != nullptr) {
        ops.data()[size] = 0;
    }
}

}  // namespace vesk
