// Line editing for the prompt at a terminal, by libedit, for the POSIX
// host: cursor movement, the usual Emacs keys, completion of names and a
// history of the session's lines, kept in memory only.
#pragma once

#include <memory>

#include "globals.h"
#include "host.h"

namespace vesk {

class LineEditor : public host::EditedLines {
public:
    // Whether the terminal's type, as TERM names it, can move the cursor up
    // and right, which redrawing an edited line needs.
    static bool cursorMoves();

    // Tab completes the reserved words and the names of `globals`.
    explicit LineEditor(const Globals& globals);
    LineEditor(const LineEditor&) = delete;
    LineEditor& operator=(const LineEditor&) = delete;
    ~LineEditor() override;

    // Writes the prompt to standard error and reads one edited line, under
    // the line reader's rules and bound. Ctrl-C discards the line:
    // Status::Interrupted.
    LineRead next() override;

private:
    struct State;
    std::unique_ptr<State> state;
};

}  // namespace vesk
