// What differs between a POSIX process and a WebAssembly one, behind one
// interface: host_posix.cpp and host_wasm.cpp implement it, and the build
// takes one of them.
#pragma once

#include <memory>

#include "globals.h"
#include "io.h"

namespace vesk::host {

// Whether descriptor `fd` is a terminal.
bool isTerminal(int fd);

enum class Ready { ToRead, ToWrite };

// After a call on `fd` failed with EAGAIN: waits until it is ready as
// asked. Returns false when the wait failed, or when a signal interrupted
// it and it is `interruptible` (errno then says which).
bool awaitReady(int fd, Ready ready, bool interruptible);

// A line editor for the prompt: each call reads one edited line under the
// line reader's rules and bound, and Ctrl-C discards the line begun
// (Status::Interrupted).
class EditedLines {
public:
    virtual ~EditedLines() = default;
    virtual LineRead next() = 0;
};

// The line editor at the terminal of standard input and standard error,
// with Tab completing the reserved words and the names of `globals`; none
// where the host has no editor or the terminal cannot redraw a line.
std::unique_ptr<EditedLines> lineEditor(const Globals& globals);

// While one lives, SIGINT interrupts a read of standard input instead of
// ending vesk: at a terminal without the editor, Ctrl-C discards the line
// being typed. At other times SIGINT keeps its default action.
class InterruptibleReads {
public:
    InterruptibleReads();
    InterruptibleReads(const InterruptibleReads&) = delete;
    InterruptibleReads& operator=(const InterruptibleReads&) = delete;
    ~InterruptibleReads();
};

}  // namespace vesk::host
