// The formatter: the one layout of Vesk scripts.
//
// One statement a line; one space around a binary operator and "=", none
// after a unary operator or inside parentheses; ";" attached to what it
// ends. Comments stay where they stand, on a line of their own or at the
// end of a line; a comment inside a statement ends its line, and the
// statement goes on, indented, on the next. A run of blank lines between
// statements or comments is kept as one; no line ends in blanks, and the
// text ends in one newline. Only the blanks between tokens change, so the
// program is the same, and a formatted text formats to itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// The width of the indent of a statement's continued lines.
inline constexpr std::size_t continuedIndent = 4;

// The formatted text of `source`; nothing when it has a scan or parse
// error (see sourceErrors), which it does not log. A source of blanks
// alone formats to nothing.
std::optional<std::string> format(std::string_view source);

}  // namespace vesk
