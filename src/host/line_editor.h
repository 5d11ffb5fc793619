// Line editing for the prompt at a terminal, by libedit, for the POSIX
// host: cursor movement, the usual Emacs keys, completion and a history of
// the session's lines, kept in memory only.
#pragma once

#include <memory>
#include <string_view>

#include "host.h"

namespace vesk::host {

class LineEditor : public EditedLines {
public:
    // Whether the terminal's type, as TERM names it, can move the cursor up
    // and right, which redrawing an edited line needs.
    static bool cursorMoves();

    // Shows `promptText`; Tab completes with `completer`.
    LineEditor(std::string_view promptText, Completer completer);
    LineEditor(const LineEditor&) = delete;
    LineEditor& operator=(const LineEditor&) = delete;
    ~LineEditor() override;

    // Writes the prompt to standard error and reads one edited line.
    // Ctrl-C discards the line: Status::Interrupted.
    EditedLine next() override;

private:
    struct State;
    std::unique_ptr<State> state;
};

// Takes the default action of `signo` on this process alone: ends it, or
// suspends it until it is continued. Safe in a signal handler.
void actByDefault(int signo);

}  // namespace vesk::host
