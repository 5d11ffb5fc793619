// The tree printer: a parenthesised prefix rendering of statements.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "globals.h"
#include "program.h"

namespace vesk {

// How statements are rendered: each of modest size from its end back into
// room reserved for it (the fast way), the rest by the walk; or every one
// by the walk. Both give the same text, which the tests and the fuzz target
// check on every input.
enum class Renderer : std::uint8_t { Backward, WalkOnly };

class AstStringer {
public:
    // Renders the statements of a program whose names are in `globals`.
    explicit AstStringer(const Globals& globals, Renderer renderer = Renderer::Backward)
        : globals(globals), renderer(renderer) {}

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
    Renderer renderer;
};

}  // namespace vesk
