#include "line_editor.h"

#include <histedit.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termcap.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace vesk::host {
namespace {

// Keys beyond libedit's Emacs defaults, as other interactive programs bind
// them: Ctrl-U kills to the start of the line and Ctrl-W the word before
// the cursor; Home, End and Delete in the forms terminals send; Ctrl or Alt
// with Left and Right move by word. Keys that edit nothing here (PageUp,
// PageDown, Insert, Delete with a modifier, function keys) are bound to do
// nothing, where libedit would insert the tail of their sequence.
constexpr const char* bindings[][2] = {
    {"^U", "vi-kill-line-prev"},
    {"^W", "ed-delete-prev-word"},
    {"\\e[H", "ed-move-to-beg"},
    {"\\e[F", "ed-move-to-end"},
    {"\\eOH", "ed-move-to-beg"},
    {"\\eOF", "ed-move-to-end"},
    {"\\e[1~", "ed-move-to-beg"},
    {"\\e[4~", "ed-move-to-end"},
    {"\\e[7~", "ed-move-to-beg"},
    {"\\e[8~", "ed-move-to-end"},
    {"\\e[3~", "ed-delete-next-char"},
    {"\\e[1;5D", "ed-prev-word"},
    {"\\e[1;5C", "em-next-word"},
    {"\\e[1;3D", "ed-prev-word"},
    {"\\e[1;3C", "em-next-word"},
    {"\\eOd", "ed-prev-word"},
    {"\\eOc", "em-next-word"},
    {"\\e\\e[D", "ed-prev-word"},
    {"\\e\\e[C", "em-next-word"},
    {"\\e[5~", "ed-ignore"},
    {"\\e[6~", "ed-ignore"},
    {"\\e[2~", "ed-ignore"},
    {"\\e[3;2~", "ed-ignore"},
    {"\\e[3;3~", "ed-ignore"},
    {"\\e[3;5~", "ed-ignore"},
    {"\\eOP", "ed-ignore"},
    {"\\eOQ", "ed-ignore"},
    {"\\eOR", "ed-ignore"},
    {"\\eOS", "ed-ignore"},
    {"\\e[11~", "ed-ignore"},
    {"\\e[12~", "ed-ignore"},
    {"\\e[13~", "ed-ignore"},
    {"\\e[14~", "ed-ignore"},
    {"\\e[15~", "ed-ignore"},
    {"\\e[17~", "ed-ignore"},
    {"\\e[18~", "ed-ignore"},
    {"\\e[19~", "ed-ignore"},
    {"\\e[20~", "ed-ignore"},
    {"\\e[21~", "ed-ignore"},
    {"\\e[23~", "ed-ignore"},
    {"\\e[24~", "ed-ignore"},
};

constexpr int historySize = 1000;

// What the keys bound to the functions below asked for, and what they need.
struct Asked {
    Asked(std::string_view prompt, Completer complete) : prompt(prompt), tab(std::move(complete)) {}

    bool endOfInput = false;  // Ctrl-D on an empty line
    bool cancel = false;      // Ctrl-C
    std::string prompt;
    TabKey tab;
};

// Draws `text` on the terminal of standard error, waiting while it would
// block; a terminal that fails is left as it is.
void show(std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
        if (written >= 0) {
            text.remove_prefix(static_cast<std::size_t>(written));
        } else if (errno != EINTR && ((errno != EAGAIN && errno != EWOULDBLOCK) ||
                                      !awaitReady(STDERR_FILENO, Ready::ToWrite))) {
            return;
        }
    }
}

}  // namespace

struct LineEditor::State {
    State(std::string_view prompt, Completer complete) : asked(prompt, std::move(complete)) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        if (history != nullptr) {
            history_end(history);
        }
        if (editor != nullptr) {
            el_end(editor);
        }
    }

    EditLine* editor = nullptr;
    History* history = nullptr;
    HistEvent event{};
    Asked asked;
};

namespace {

Asked& askedOf(EditLine* editor) {
    void* asked = nullptr;
    el_get(editor, EL_CLIENTDATA, &asked);
    return *static_cast<Asked*>(asked);
}

const char* prompt(EditLine* editor) { return askedOf(editor).prompt.c_str(); }

// Set when the terminal's window changes size, and when vesk goes on after
// a suspension; the line is then drawn again.
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t continued = 0;

void noteResize(int) { resized = 1; }

// The signals that end or suspend a process at a terminal. Their default
// actions are taken on vesk alone, never on its process group, with the
// terminal put back as vesk found it first, so that a shell that started
// vesk goes on and sees the signal in its status.
constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

// The terminal as vesk found it, set again before a signal's default
// action; and its dispositions of the signals above before the editor's.
termios foundTerminal{};
bool terminalFound = false;
struct sigaction previousActions[std::size(endingSignals)]{};

void takeDefaultAction(int signo) {
    const int savedErrno = errno;
    termios editing{};
    const bool restore = terminalFound && ::tcgetattr(STDIN_FILENO, &editing) == 0;
    if (restore) {
        (void)::tcsetattr(STDIN_FILENO, TCSADRAIN, &foundTerminal);
    }
    actByDefault(signo);
    if (restore) {
        (void)::tcsetattr(STDIN_FILENO, TCSADRAIN, &editing);
    }
    continued = 1;
    errno = savedErrno;
}

// Takes over the signals that are not ignored; while they are ignored, as
// a shell may start a program, they stay so.
void catchEndingSignals() {
    terminalFound = ::tcgetattr(STDIN_FILENO, &foundTerminal) == 0;
    struct sigaction ours {};
    ours.sa_handler = takeDefaultAction;
    sigemptyset(&ours.sa_mask);
    for (std::size_t i = 0; i < std::size(endingSignals); ++i) {
        ::sigaction(endingSignals[i], nullptr, &previousActions[i]);
        if (previousActions[i].sa_handler != SIG_IGN) {
            ::sigaction(endingSignals[i], &ours, nullptr);
        }
    }
}

void releaseEndingSignals() {
    for (std::size_t i = 0; i < std::size(endingSignals); ++i) {
        ::sigaction(endingSignals[i], &previousActions[i], nullptr);
    }
}

// The columns that libedit shows a character of the line in, after
// `column` columns: a control character as ^X, a tab up to the next stop.
std::size_t columnsAfter(std::size_t column, wchar_t c) {
    if (c == L'\t') {
        return (column / 8 + 1) * 8;
    }
    if (c < 0x20 || c == 0x7f) {
        return column + 2;
    }
    return column + static_cast<std::size_t>(std::max(::wcwidth(c), 1));
}

// How long the window's size must hold before the line is drawn again. A
// window whose edge is dragged changes size many times a second, and the
// terminal rewraps what it shows at each change: a drawing made for one
// size and shown at the next would be wrapped wrongly there. The line is
// drawn once, at the size the window comes to.
constexpr int settleMilliseconds = 40;

// Waits until the window has kept its size for a moment, or a key comes,
// which is then read at the size that holds.
void awaitSettledSize() {
    while (resized != 0) {
        resized = 0;
        pollfd ready{STDIN_FILENO, POLLIN, 0};
        if (::poll(&ready, 1, settleMilliseconds) > 0) {
            return;
        }
    }
}

// Draws the prompt and the line again after the window changed size.
// Terminals rewrap a line that wrapped at the new width, keeping the
// cursor at its character: the cursor goes back to the prompt's place,
// whatever below it is cleared, and libedit, told the new size, draws the
// prompt and the line from there. Where the cursor's column is a multiple
// of the width, a terminal may show it at the end of the row above or at
// the start of its own; a space written first takes it onto its own row
// either way.
void redrawResized(EditLine* editor) {
    awaitSettledSize();
    el_resize(editor);
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
        return;
    }
    const LineInfoW* line = el_wline(editor);
    std::size_t column = std::string_view(prompt(editor)).size();
    for (const wchar_t* c = line->buffer; c < line->cursor; ++c) {
        column = columnsAfter(column, *c);
    }
    const std::size_t rows = column / size.ws_col;
    const std::string up = rows > 0 ? "\x1b[" + std::to_string(rows) + "A" : "";
    show(" \r" + up + "\x1b[J");
    el_set(editor, EL_REFRESH);
}

// Draws the prompt and the line again when vesk goes on after a
// suspension, from the start of the row that the cursor is on: a shell's
// "fg" leaves it on a fresh one.
void redrawContinued(EditLine* editor) {
    continued = 0;
    show("\r\x1b[J");
    el_set(editor, EL_REFRESH);
}

// Waits until standard input has a byte, or has ended or failed, redrawing
// the line whenever the window changes size or vesk is continued in the
// meantime. Returns false when the wait failed.
bool awaitKey(EditLine* editor) {
    for (;;) {
        if (resized != 0) {
            redrawResized(editor);
        }
        if (continued != 0) {
            redrawContinued(editor);
        }
        pollfd ready{STDIN_FILENO, POLLIN, 0};
        if (::poll(&ready, 1, -1) >= 0) {
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

// Reads one byte of standard input once it has one, so that a terminal in
// non-blocking mode is waited for, not taken for one that failed. Returns
// 1, 0 at the end of input, or -1 with errno set.
ssize_t readByte(EditLine* editor, char* byte) {
    for (;;) {
        if (!awaitKey(editor)) {
            return -1;
        }
        const ssize_t got = ::read(STDIN_FILENO, byte, 1);
        if (got >= 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
            return got;
        }
    }
}

// Reads one character for libedit. Returns 1, 0 at the end of input, or -1
// with errno set.
int readCharacter(EditLine* editor, wchar_t* character) {
    std::mbstate_t shift{};
    for (;;) {
        char byte = 0;
        const ssize_t got = readByte(editor, &byte);
        if (got <= 0) {
            *character = L'\0';
            return static_cast<int>(got);
        }
        const std::size_t used = std::mbrtowc(character, &byte, 1, &shift);
        if (used == static_cast<std::size_t>(-2)) {
            continue;  // a character of several bytes goes on
        }
        if (used == static_cast<std::size_t>(-1)) {
            // A byte that no character of the locale begins or continues;
            // a terminal in UTF-8 sends none.
            shift = {};
            *character = L'\uFFFD';
        }
        return 1;
    }
}

// Ctrl-D ends the input on an empty line, without the "^D" that libedit's
// own end of file echoes; elsewhere it deletes the character under the
// cursor.
unsigned char endOrDelete(EditLine* editor, int) {
    const LineInfo* line = el_line(editor);
    if (line->buffer == line->lastchar) {
        askedOf(editor).endOfInput = true;
        return CC_NEWLINE;
    }
    if (line->cursor == line->lastchar) {
        return CC_NORM;
    }
    el_cursor(editor, 1);
    el_deletestr(editor, 1);
    return CC_REFRESH;
}

// Ctrl-C while a line is edited discards it, as shells do: the terminal
// sends it as a key, not as a signal, while the editor reads (see the
// constructor).
unsigned char cancel(EditLine* editor, int) {
    askedOf(editor).cancel = true;
    return CC_NEWLINE;
}

// Tab completes the word before the cursor, as TabKey says.
unsigned char complete(EditLine* editor, int) {
    const LineInfo* line = el_line(editor);
    const TabKey::Action action = askedOf(editor).tab.press(
        std::string_view(line->buffer, static_cast<std::size_t>(line->lastchar - line->buffer)),
        static_cast<std::size_t>(line->cursor - line->buffer));
    switch (action.kind) {
    case TabKey::Action::Kind::InsertTab: el_insertstr(editor, "\t"); return CC_REFRESH;
    case TabKey::Action::Kind::Insert: el_insertstr(editor, action.text.c_str()); return CC_REFRESH;
    case TabKey::Action::Kind::Beep: return CC_REFRESH_BEEP;
    case TabKey::Action::Kind::List: show(action.text); return CC_REDISPLAY;
    }
    return CC_NORM;
}

// Ctrl-Z and Ctrl-\ keep their signals while a line is edited; the terminal
// is put back around a suspension, and the line drawn again after it.
unsigned char signalOfKey(EditLine* editor, int key) {
    std::raise(key == '\x1a' ? SIGTSTP : SIGQUIT);
    if (continued != 0) {
        redrawContinued(editor);
    }
    return CC_NORM;
}

}  // namespace

// On a terminal that cannot (dumb, unknown, TERM unset) the terminal's own
// line editing serves: a long line then wraps as typed, and no warning of an
// unknown type is shown.
bool LineEditor::cursorMoves() {
    const char* type = std::getenv("TERM");
    char entry[4096];
    if (type == nullptr || *type == '\0' || ::tgetent(entry, type) != 1) {
        return false;
    }
    char capabilities[256];
    char* area = capabilities;
    // tgetstr takes the capability's name as char*, though it only reads it.
    return ::tgetstr(const_cast<char*>("up"), &area) != nullptr &&
           ::tgetstr(const_cast<char*>("nd"), &area) != nullptr;
}

LineEditor::LineEditor(std::string_view promptText, Completer completer)
    : state(std::make_unique<State>(promptText, std::move(completer))) {
    // UTF-8 input edits as characters. Only the character type follows the
    // environment, and numbers and messages do not depend on it. In a
    // locale of another character set, the C locale of a fresh login among
    // them, libedit would drop every byte beyond ASCII: it runs in C.UTF-8
    // instead, as python3 does.
    std::setlocale(LC_CTYPE, "");
    if (std::string_view(nl_langinfo(CODESET)) != "UTF-8") {
        std::setlocale(LC_CTYPE, "C.UTF-8");
    }
    state->editor = el_init("vesk", stdin, stderr, stderr);
    state->history = history_init();
    if (state->editor == nullptr || state->history == nullptr) {
        throw std::bad_alloc();
    }
    history(state->history, &state->event, H_SETSIZE, historySize);
    history(state->history, &state->event, H_SETUNIQUE, 1);
    el_set(state->editor, EL_EDITOR, "emacs");
    el_set(state->editor, EL_CLIENTDATA, &state->asked);
    el_set(state->editor, EL_PROMPT, prompt);
    el_set(state->editor, EL_HIST, history, state->history);
    // While a line is edited, Ctrl-C is a key that discards it. libedit's
    // own handling of signals would pass each on to the whole process
    // group, the shell that started vesk included: vesk handles them.
    el_set(state->editor, EL_SIGNAL, 0);
    el_set(state->editor, EL_SETTY, "-d", "-isig", nullptr);
    catchEndingSignals();
    el_set(state->editor, EL_GETCFN, readCharacter);
    // A resize is noted here and the line redrawn once the read is woken.
    struct sigaction onResize {};
    onResize.sa_handler = noteResize;
    sigemptyset(&onResize.sa_mask);
    ::sigaction(SIGWINCH, &onResize, nullptr);
    for (const auto& [key, command] : bindings) {
        el_set(state->editor, EL_BIND, key, command, nullptr);
    }
    // Functions are added through the wide interface, which keeps the
    // names as given: the narrow one copies them and never frees the copies.
    el_wset(state->editor, EL_ADDFN, L"vesk-end-or-delete", L"End on an empty line, else delete",
            endOrDelete);
    el_set(state->editor, EL_BIND, "^D", "vesk-end-or-delete", nullptr);
    el_wset(state->editor, EL_ADDFN, L"vesk-cancel", L"Discard the line", cancel);
    el_set(state->editor, EL_BIND, "^C", "vesk-cancel", nullptr);
    el_wset(state->editor, EL_ADDFN, L"vesk-complete", L"Complete a name", complete);
    el_set(state->editor, EL_BIND, "^I", "vesk-complete", nullptr);
    el_wset(state->editor, EL_ADDFN, L"vesk-signal", L"Suspend or quit", signalOfKey);
    el_set(state->editor, EL_BIND, "^Z", "vesk-signal", nullptr);
    el_set(state->editor, EL_BIND, "^\\", "vesk-signal", nullptr);
}

LineEditor::~LineEditor() { releaseEndingSignals(); }

EditedLine LineEditor::next() {
    int count = 0;
    errno = 0;
    const char* typed = el_gets(state->editor, &count);
    if (state->asked.cancel) {
        state->asked.cancel = false;
        return {EditedLine::Status::Interrupted, {}, 0};
    }
    if (state->asked.endOfInput || typed == nullptr || count <= 0) {
        if (!state->asked.endOfInput && count < 0) {
            return {EditedLine::Status::Failed, {}, errno != 0 ? errno : EIO};
        }
        return {EditedLine::Status::EndOfInput, {}, 0};
    }
    std::string_view text(typed, static_cast<std::size_t>(count));
    if (text.ends_with('\n')) {
        text.remove_suffix(1);
    }
    if (!text.empty()) {
        history(state->history, &state->event, H_ENTER, std::string(text).c_str());
    }
    return {EditedLine::Status::Line, text, 0};
}

}  // namespace vesk::host
