// The prompt: where the lines typed at it come from, and what it shows.
#pragma once

#include <memory>

#include "globals.h"
#include "host.h"
#include "io.h"

namespace vesk {

// Written to standard error before each line is read.
inline constexpr const char* promptText = "> ";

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
    bool atTerminal;
    std::unique_ptr<host::EditedLines> editor;  // or none
    LineReader reader{standardInput};
};

}  // namespace vesk
