// The host as a POSIX process: terminals, poll, signals and libedit.
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <utility>

#include "host.h"
#include "line_editor.h"

namespace vesk::host {

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

bool awaitReady(int fd, Ready ready) {
    pollfd wanted{fd, static_cast<short>(ready == Ready::ToRead ? POLLIN : POLLOUT), 0};
    while (::poll(&wanted, 1, -1) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

void actByDefault(int signo) {
    struct sigaction ours {};
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(signo, &byDefault, &ours);
    sigset_t just{};
    sigemptyset(&just);
    sigaddset(&just, signo);
    // Raised while unblocked, the signal acts at once: it ends vesk here, or
    // suspends it until the shell continues it.
    ::raise(signo);
    ::sigprocmask(SIG_UNBLOCK, &just, nullptr);
    ::sigaction(signo, &ours, nullptr);
}

namespace {

// While reads are interruptible, SIGINT is blocked but inside the wait for
// input, whose mask lets it in: a SIGINT at any other moment waits there,
// so that none is spent before the wait begins.
volatile std::sig_atomic_t interrupted = 0;
bool interruptsHeld = false;
struct sigaction previousInterrupt {};
sigset_t previousMask{};
sigset_t waitMask{};

void noteInterrupt(int signo, siginfo_t* info, void*) {
    // The terminal's driver sends Ctrl-C's SIGINT as the kernel.
    if (info == nullptr || info->si_code != SI_KERNEL) {
        const int savedErrno = errno;
        actByDefault(signo);
        errno = savedErrno;
        return;
    }
    interrupted = 1;
}

}  // namespace

InterruptibleReads::InterruptibleReads() {
    ::sigaction(SIGINT, nullptr, &previousInterrupt);
    if (previousInterrupt.sa_handler == SIG_IGN) {
        return;  // as a shell may start a program: SIGINT stays ignored
    }
    sigset_t just{};
    sigemptyset(&just);
    sigaddset(&just, SIGINT);
    ::sigprocmask(SIG_BLOCK, &just, &previousMask);
    waitMask = previousMask;
    sigdelset(&waitMask, SIGINT);
    struct sigaction interrupt {};
    interrupt.sa_sigaction = noteInterrupt;
    interrupt.sa_flags = SA_SIGINFO;
    sigemptyset(&interrupt.sa_mask);
    interrupted = 0;
    ::sigaction(SIGINT, &interrupt, nullptr);
    interruptsHeld = true;
}

InterruptibleReads::~InterruptibleReads() {
    if (!interruptsHeld) {
        return;
    }
    interruptsHeld = false;
    // The disposition goes back first: a SIGINT held back then acts as one
    // at any other time.
    ::sigaction(SIGINT, &previousInterrupt, nullptr);
    ::sigprocmask(SIG_SETMASK, &previousMask, nullptr);
}

ssize_t readInterruptibly(int fd, char* buffer, std::size_t size) {
    for (;;) {
        if (interrupted != 0) {
            interrupted = 0;
            errno = EINTR;
            return -1;
        }
        pollfd wanted{fd, POLLIN, 0};
        if (::ppoll(&wanted, 1, nullptr, interruptsHeld ? &waitMask : nullptr) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        // SIGINT is held back again: the read that follows a readiness
        // cannot spend it.
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
            return got;
        }
    }
}

void discardTypedInput(int fd) { (void)::tcflush(fd, TCIFLUSH); }

std::size_t terminalLineLimit(int fd) {
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0 || (settings.c_lflag & ICANON) == 0) {
        return 0;
    }
#ifdef __linux__
    // Linux's line discipline holds 4,096 bytes, the newline among them;
    // what it reports as MAX_CANON (255) it does not hold to.
    return 4095;
#else
    const long limit = ::fpathconf(fd, _PC_MAX_CANON);
    return limit > 0 ? static_cast<std::size_t>(limit) : 0;
#endif
}

std::unique_ptr<EditedLines> lineEditor(std::string_view prompt, Completer complete) {
    if (!LineEditor::cursorMoves()) {
        return nullptr;
    }
    return std::make_unique<LineEditor>(prompt, std::move(complete));
}

}  // namespace vesk::host
