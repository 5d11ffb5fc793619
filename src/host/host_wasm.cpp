// The host in WebAssembly: node's launcher or the page's worker. Under node
// at a terminal the launcher edits the prompt's lines with node's own
// readline; elsewhere the terminal's own line editing serves.
#include <emscripten/emscripten.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <utility>

#include "host.h"

// clang-format off

// Whether a descriptor is a terminal, asked of the host: the emscripten
// runtime calls every standard stream one. Only node has terminals.
EM_JS(int, hostTerminal, (int fd), {
    return typeof process === "object" && require("tty").isatty(fd) ? 1 : 0;
});

// What a terminal that node reads holds of a line: node leaves it editing
// lines itself, and Linux's line discipline holds 4,095 bytes of one.
EM_JS(int, hostTerminalLineLimit, (int fd), {
    return typeof process === "object" && process.platform === "linux" &&
        require("tty").isatty(fd) ? 4095 : 0;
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

// Whether node's launcher edits the prompt's lines, and one edited line:
// its count of bytes at `buffer` (at most `size`), -1 at the end of input,
// -2 when Ctrl-C discarded it.
EM_JS(int, hostEdits, (), {
    return Module["editLine"] ? 1 : 0;
});
// While the line is edited, a Tab in it comes back here: the line's bytes
// go into `buffer` and vesk_tab says what the key does.
EM_JS(int, hostEditLine, (const char* prompt, char* buffer, int size, void* editor), {
    const tab = (line, cursor) => {
        const length = Math.min(line.length, size);
        HEAPU8.set(line.subarray(0, length), buffer);
        return UTF8ToString(_vesk_tab(editor, buffer, length, Math.min(cursor, length)));
    };
    return Module["editLine"](UTF8ToString(prompt), buffer, size, tab);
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

std::size_t terminalLineLimit(int fd) {
    return static_cast<std::size_t>(hostTerminalLineLimit(fd));
}

namespace {

// The kinds of what Tab does, as node's launcher reads them.
std::string letterOf(TabKey::Action::Kind kind) {
    switch (kind) {
    case TabKey::Action::Kind::InsertTab: return "t";
    case TabKey::Action::Kind::Insert: return "i";
    case TabKey::Action::Kind::Beep: return "b";
    case TabKey::Action::Kind::List: return "l";
    }
    return "b";
}

// The line editor of node's launcher: node's own, whose Tab key is this
// one's.
class LauncherEditor : public EditedLines {
public:
    LauncherEditor(std::string_view prompt, Completer complete)
        : prompt(prompt), tab(std::move(complete)) {}

    // What Tab does in `line`, as a letter for its kind and the text.
    const char* pressTab(std::string_view line, std::size_t cursor) {
        TabKey::Action action = tab.press(line, cursor);
        pressed = letterOf(action.kind) + std::move(action.text);
        return pressed.c_str();
    }

    EditedLine next() override {
        // One byte more than the longest line the prompt runs, so that a
        // longer one shows as such.
        line.resize(std::size_t{1} << 16);
        const int got =
            hostEditLine(prompt.c_str(), line.data(), static_cast<int>(line.size()), this);
        if (got == -1) {
            return {EditedLine::Status::EndOfInput, {}, 0};
        }
        if (got < 0) {
            return {EditedLine::Status::Interrupted, {}, 0};
        }
        line.resize(static_cast<std::size_t>(got));
        return {EditedLine::Status::Line, line, 0};
    }

private:
    std::string prompt;
    TabKey tab;
    std::string line;
    std::string pressed;
};

}  // namespace

std::unique_ptr<EditedLines> lineEditor(std::string_view prompt, Completer complete) {
    if (hostEdits() == 0) {
        return nullptr;
    }
    return std::make_unique<LauncherEditor>(prompt, std::move(complete));
}

}  // namespace vesk::host

// Tab pressed in the line that node's launcher edits: `length` bytes at
// `line`, the cursor `cursor` bytes in.
extern "C" EMSCRIPTEN_KEEPALIVE const char* vesk_tab(void* editor, const char* line, int length,
                                                     int cursor) {
    return static_cast<vesk::host::LauncherEditor*>(editor)->pressTab(
        std::string_view(line, static_cast<std::size_t>(length)), static_cast<std::size_t>(cursor));
}
