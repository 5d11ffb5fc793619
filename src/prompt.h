// The prompt: where the lines typed at it come from, and what it shows.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "globals.h"
#include "host.h"
#include "io.h"

namespace vesk {

// Written to standard error before each line is read.
inline constexpr std::string_view promptText = "> ";

// What Tab completes at the end of `beforeCursor`: the word there, to the
// reserved words and the names of `globals` that begin with it. None (a tab
// as typed) inside a string literal, or where no word that could be a name
// ends there.
std::optional<host::Completions> completionsOf(std::string_view beforeCursor,
                                               const Globals& globals);

// Lines of standard input, each read after the prompt: through the line
// editor at a terminal that can redraw a line, else as they come.
class Prompt {
public:
    // The editor, if one serves, completes the names of `globals`.
    explicit Prompt(const Globals& globals);

    // Shows the prompt and reads one line. At a terminal, Ctrl-C discards
    // the line being typed (Status::Interrupted) and the end of input moves
    // to a fresh line; where the terminal's own line editing serves, it
    // does so too.
    LineRead next();

private:
    LineRead nextEdited();

    bool atTerminal;
    std::unique_ptr<host::EditedLines> editor;  // or none
    LineReader reader{standardInput};
};

}  // namespace vesk
