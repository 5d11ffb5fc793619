// The host as a POSIX process: terminals, poll, signals and libedit.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "host.h"
#include "line_editor.h"

namespace vesk::host {

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

bool awaitReady(int fd, Ready ready, bool interruptible) {
    pollfd wanted{fd, static_cast<short>(ready == Ready::ToRead ? POLLIN : POLLOUT), 0};
    // The wait has no time limit; EINTR starts it again unless `interruptible`.
    while (::poll(&wanted, 1, -1) < 0) {
        if (errno != EINTR || interruptible) {
            return false;
        }
    }
    // An error or hangup on `fd` also ends the wait with true.
    return true;
}

std::unique_ptr<EditedLines> lineEditor(const Globals& globals) {
    if (!LineEditor::cursorMoves()) {
        return nullptr;
    }
    return std::make_unique<LineEditor>(globals);
}

namespace {

// One slot for the process: were two InterruptibleReads alive at once, the second would save
// interruptRead as the action to restore.
struct sigaction previousInterrupt {};

// Does nothing but interrupt the read under way.
void interruptRead(int) {}

}  // namespace

InterruptibleReads::InterruptibleReads() {
    // Zeroed flags leave out SA_RESTART, so a read that SIGINT interrupts fails with EINTR instead
    // of resuming.
    struct sigaction interrupt {};
    interrupt.sa_handler = interruptRead;
    sigemptyset(&interrupt.sa_mask);
    ::sigaction(SIGINT, nullptr, &previousInterrupt);
    // A SIGINT already ignored stays ignored.
    if (previousInterrupt.sa_handler != SIG_IGN) {
        ::sigaction(SIGINT, &interrupt, nullptr);
    }
}

InterruptibleReads::~InterruptibleReads() { ::sigaction(SIGINT, &previousInterrupt, nullptr); }

}  // namespace vesk::host
