// The tree printer: a parenthesised prefix rendering of statements.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "globals.h"
#include "program.h"

namespace vesk {

class AstStringer {
public:
    // Renders the statements of a program whose names are in `globals`.
    explicit AstStringer(const Globals& globals) : globals(globals) {}

    // Renders every statement of the program, one after another with no
    // separator, and returns the text.
    std::string String(const Program& program);

    // Renders every statement of the program, handing the text to `out` in
    // pieces of about `chunk` bytes as they fill, the last piece followed
    // by `end`.
    void write(const Program& program, std::string_view end, std::size_t chunk,
               const std::function<void(std::string_view)>& out);

private:
    const Globals& globals;
};

}  // namespace vesk
