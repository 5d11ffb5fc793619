#include "program.h"

#include <cstdlib>
#include <new>
#include <optional>

#include "token.h"

namespace vesk {

Program::Program(std::string_view source) : text(source) {}

Program::~Program() { std::free(bytes); }

// Grown by realloc, which moves a large block's pages instead of copying
// them: at no time are two copies held.
void Program::grow(std::size_t more) {
    std::size_t wanted = capacity < 64 ? 64 : capacity + capacity / 2;
    if (wanted - size < more) {
        wanted = size + more;
    }
    void* const grown = std::realloc(bytes, wanted);
    if (grown == nullptr) {
        throw std::bad_alloc();
    }
    bytes = static_cast<std::uint8_t*>(grown);
    capacity = wanted;
}

void Program::addNumber(std::string_view lexeme) {
    if (const std::optional<double> whole = wholeNumber(lexeme)) {
        add(Op::LiteralInt, static_cast<std::uint64_t>(*whole));  // exact below 10^15
        return;
    }
    add(Op::LiteralNumber, numbers.size());
    numbers.push_back(convertNumber(lexeme).value);
}

void Program::addString(std::string_view string) {
    const auto start = static_cast<std::size_t>(string.data() - text.data());
    add(Op::LiteralString, start - stringsEnd);
    reserve(11);
    put(string.size());
    stringsEnd = start + string.size();
}

void Program::rollBack(const Mark& mark) {
    size = mark.size;
    numbers.resize(mark.numbers);
    stringsEnd = mark.strings;
    lastLine = mark.line;
    if (bytes != nullptr) {
        bytes[size] = 0;
    }
}

}  // namespace vesk
