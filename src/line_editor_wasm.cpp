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

// Tells node's launcher, if the program runs under it, whether Ctrl-C
// interrupts a read of the prompt from now on: from before the prompt is
// written, as the native handler is installed.
EM_JS(void, hostInterruptible, (int on), {
    if (Module["interruptible"]) {
        Module["interruptible"](on);
    }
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
InterruptibleReads::InterruptibleReads() { hostInterruptible(1); }
InterruptibleReads::~InterruptibleReads() { hostInterruptible(0); }

LineRead LineEditor::next() {
    (void)writeAll(standardError, "> ");
    return state->reader.next();
}

}  // namespace vesk
