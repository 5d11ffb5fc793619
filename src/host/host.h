// What differs between a POSIX process and a WebAssembly one, behind one
// interface: host_posix.cpp and host_wasm.cpp implement it, and the build
// takes one of them. The host knows terminals, waits and signals;
// what a prompt shows and completes is handed to it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::host {

// Whether descriptor `fd` is a terminal.
bool isTerminal(int fd);

enum class Ready { ToRead, ToWrite };

// After a call on `fd` failed with EAGAIN: waits until it is ready as
// asked, resuming after signals. Returns false when the wait failed.
bool awaitReady(int fd, Ready ready);

// While one lives, SIGINT is held back, except inside readInterruptibly,
// which it then interrupts instead of ending vesk. Natively only the
// terminal's SIGINT (Ctrl-C) does so: one that another program sent ends
// vesk there, as the default action would. At other times SIGINT keeps
// its default action, and one held back is taken when the last ends.
class InterruptibleReads {
public:
    InterruptibleReads();
    InterruptibleReads(const InterruptibleReads&) = delete;
    InterruptibleReads& operator=(const InterruptibleReads&) = delete;
    ~InterruptibleReads();
};

// Reads up to `size` bytes of `fd`, waiting while a descriptor in
// non-blocking mode has none. Returns the count, 0 at the end of input, or
// -1 with errno set: EINTR when a SIGINT that an InterruptibleReads holds
// back came, before the read or during it.
ssize_t readInterruptibly(int fd, char* buffer, std::size_t size);

// Drops what has been typed at terminal `fd` and not yet read.
void discardTypedInput(int fd);

// The bytes of a line that terminal `fd`, editing lines itself, holds at
// most: it drops those typed beyond them, so a line read from it that has
// as many may have been cut. 0 where it passes on any number, as it does
// when it edits no lines.
std::size_t terminalLineLimit(int fd);

// One line from the line editor, or why there is none.
struct EditedLine {
    enum class Status {
        Line,         // `text` holds it, without its newline
        EndOfInput,   // Ctrl-D on an empty line, or no input left
        Failed,       // reading the terminal failed with `errnum`
        Interrupted,  // Ctrl-C discarded the line
    };
    Status status = Status::EndOfInput;
    std::string_view text;  // valid until the next read
    int errnum = 0;
};

// What Tab completes in the text before the cursor: its last
// `wordLength` bytes, to any of `candidates` (sorted, each once). None
// where Tab is a tab as typed.
struct Completions {
    std::size_t wordLength = 0;
    std::vector<std::string> candidates;
};
using Completer = std::function<std::optional<Completions>(std::string_view beforeCursor)>;

// What the Tab key does in a line editor, with a completer: it completes
// the word before the cursor to a unique candidate whole, with a space
// after it, and to several as far as they agree; a second Tab at the same
// place lists them. Where the completer gives none, Tab is a tab as typed.
class TabKey {
public:
    struct Action {
        enum class Kind {
            InsertTab,  // a tab, as typed
            Insert,     // `text` at the cursor
            Beep,       // nothing to insert, nor yet to list
            List,       // `text` shows the candidates, from a new row
        };
        Kind kind = Kind::Beep;
        std::string text;
    };

    explicit TabKey(Completer complete) : complete(std::move(complete)) {}

    // Tab pressed in `line` with the cursor `cursor` bytes into it.
    Action press(std::string_view line, std::size_t cursor);

private:
    Completer complete;
    std::string lastPlace;  // the line and cursor where the next Tab lists
};

// A line editor: each call shows the prompt and reads one edited line.
class EditedLines {
public:
    virtual ~EditedLines() = default;
    virtual EditedLine next() = 0;
};

// The line editor at the terminal of standard input and standard error,
// showing `prompt` and completing with `complete`; none where the host has
// no editor or the terminal cannot redraw a line.
std::unique_ptr<EditedLines> lineEditor(std::string_view prompt, Completer complete);

}  // namespace vesk::host
