// The prompt in the WebAssembly build, which has no line-editing library:
// the terminal's own line editing serves.
#include <emscripten/emscripten.h>

#include "line_editor.h"

// Whether a descriptor is a terminal, asked of the host: the emscripten
// runtime calls every standard stream one. Only node has terminals.
// clang-format off
EM_JS(int, hostTerminal, (int fd), {
    return typeof process === "object" && require("tty").isatty(fd) ? 1 : 0;
});
// clang-format on

namespace vesk {

struct LineEditor::State {
    LineReader reader{standardInput};
};

bool LineEditor::atTerminal() {
    return hostTerminal(standardInput) == 1 && hostTerminal(standardError) == 1;
}

// Nothing here redraws a line, so the prompt never asks for an editor.
bool LineEditor::cursorMoves() { return false; }

LineEditor::LineEditor(const Globals&) : state(std::make_unique<State>()) {}

LineEditor::~LineEditor() = default;

// node's launcher turns Ctrl-C into an interrupted read of standard input.
InterruptibleReads::InterruptibleReads() = default;
InterruptibleReads::~InterruptibleReads() = default;

LineRead LineEditor::next() {
    (void)writeAll(standardError, "> ");
    return state->reader.next();
}

}  // namespace vesk
