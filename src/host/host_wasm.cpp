// The host in WebAssembly: node's launcher or the page's worker. There is
// no line-editing library: the terminal's own line editing serves.
#include <emscripten/emscripten.h>
#include <unistd.h>

#include <cerrno>

#include "host.h"

// clang-format off

// Whether a descriptor is a terminal, asked of the host: the emscripten
// runtime calls every standard stream one. Only node has terminals.
EM_JS(int, hostTerminal, (int fd), {
    return typeof process === "object" && require("tty").isatty(fd) ? 1 : 0;
});

// Tells node's launcher, if the program runs under it, whether Ctrl-C
// interrupts a read of the prompt from now on: from before the prompt is
// written, as the native handler is installed. node's launcher turns
// Ctrl-C into an interrupted read of standard input.
EM_JS(void, hostInterruptible, (int on), {
    if (Module["interruptible"]) {
        Module["interruptible"](on);
    }
});

// The runtime cannot poll the host's streams: a stream that would block is
// tried again after a millisecond's sleep, where the host can sleep.
EM_JS(void, sleepBriefly, (), {
    if (typeof SharedArrayBuffer === "function") {
        Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 1);
    }
});

// clang-format on

namespace vesk::host {

bool isTerminal(int fd) { return hostTerminal(fd) == 1; }

bool awaitReady(int, Ready) {
    sleepBriefly();
    return true;
}

InterruptibleReads::InterruptibleReads() { hostInterruptible(1); }
InterruptibleReads::~InterruptibleReads() { hostInterruptible(0); }

ssize_t readInterruptibly(int fd, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            return got;
        }
        sleepBriefly();
    }
}

// The runtime has no way to the terminal's queue.
void discardTypedInput(int) {}

std::unique_ptr<EditedLines> lineEditor(std::string_view, Completer) { return nullptr; }

}  // namespace vesk::host
