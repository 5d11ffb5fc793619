// Line editing for the prompt at a terminal: cursor movement, the usual
// Emacs keys, completion of names and a history of the session's lines,
// kept in memory only.
#pragma once

#include <memory>

#include "globals.h"
#include "io.h"

namespace vesk {

class LineEditor {
public:
    // Whether standard input and standard error are both terminals.
    static bool atTerminal();
    // Whether the terminal's type, as TERM names it, can move the cursor up
    // and right, which redrawing an edited line needs.
    static bool cursorMoves();

    // Tab completes the reserved words and the names of `globals`.
    explicit LineEditor(const Globals& globals);
    LineEditor(const LineEditor&) = delete;
    LineEditor& operator=(const LineEditor&) = delete;
    ~LineEditor();

    // Writes the prompt "> " to standard error and reads one edited line,
    // under the line reader's rules and bound. Ctrl-C discards the line:
    // Status::Interrupted. At the end of input it first moves the terminal
    // to a fresh line.
    LineRead next();

private:
    struct State;
    std::unique_ptr<State> state;
};

// While one lives, SIGINT interrupts a read of standard input instead of
// ending vesk: at a terminal without the editor, Ctrl-C discards the line
// being typed. At other times SIGINT keeps its default action. A host that
// turns Ctrl-C into an interrupted read itself, as node's launcher does,
// needs nothing here.
class InterruptibleReads {
public:
    InterruptibleReads();
    InterruptibleReads(const InterruptibleReads&) = delete;
    InterruptibleReads& operator=(const InterruptibleReads&) = delete;
    ~InterruptibleReads();
};

}  // namespace vesk
