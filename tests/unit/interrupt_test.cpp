// Interruptible reads at a real terminal: each test runs the reader in a
// child that leads a session of its own, with a new pseudo-terminal as its
// controlling terminal and standard input, and types at it as a person
// would. Processes and terminals, which WebAssembly has not.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "host.h"
#include "io.h"

namespace vesk {
namespace {

// A child reading at a terminal, with a pipe on which it tells its steps.
class AtTerminal {
public:
    // Runs `body` in the child; its result is the child's exit status.
    explicit AtTerminal(const std::function<int(int steps)>& body) {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master, 0);
        EXPECT_EQ(grantpt(master), 0);
        EXPECT_EQ(unlockpt(master), 0);
        const std::string name = ptsname(master);
        int pipeFds[2];
        EXPECT_EQ(pipe(pipeFds), 0);
        child = fork();
        if (child == 0) {
            close(pipeFds[0]);
            // Opened by a session leader, the terminal becomes its
            // controlling one, with the child's group in the foreground.
            setsid();
            const int terminal = open(name.c_str(), O_RDWR);
            if (terminal < 0 || dup2(terminal, standardInput) < 0) {
                _exit(100);
            }
            // Only a hang takes this long; it fails the test, not the run.
            alarm(120);
            _exit(body(pipeFds[1]));
        }
        close(pipeFds[1]);
        steps = pipeFds[0];
    }
    AtTerminal(const AtTerminal&) = delete;
    AtTerminal& operator=(const AtTerminal&) = delete;
    ~AtTerminal() {
        close(master);
        close(steps);
    }

    void type(std::string_view keys) const { EXPECT_EQ(writeAll(master, keys), 0); }

    // Waits until the child tells of its next step.
    void awaitStep() const {
        char step = 0;
        EXPECT_EQ(read(steps, &step, 1), 1);
    }

    // Waits until the child sleeps, as it does waiting for input.
    void awaitWaiting() const {
        for (;;) {
            std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
            std::string pid, name, state;
            stat >> pid >> name >> state;
            if (state == "S") {
                return;
            }
            sched_yield();
        }
    }

    // The child's wait status once it ended.
    int status() const {
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        return status;
    }

    pid_t child = -1;

private:
    int master = -1;
    int steps = -1;
};

void tell(int steps) { (void)writeAll(steps, "."); }

bool interruptPending() {
    sigset_t pending{};
    sigpending(&pending);
    return sigismember(&pending, SIGINT) == 1;
}

TEST(InterruptibleReads, CtrlCDiscardsTheLineBegun) {
    const AtTerminal terminal([](int steps) {
        const host::InterruptibleReads interrupts;
        LineReader reader(standardInput);
        if (reader.next(true).status != LineRead::Status::Interrupted) {
            return 1;
        }
        tell(steps);
        const LineRead after = reader.next(true);
        if (after.status != LineRead::Status::Line || after.line != "print 2;") {
            return 2;
        }
        return reader.next(true).status == LineRead::Status::EndOfInput ? 0 : 3;
    });
    terminal.type("pri");
    terminal.awaitWaiting();
    terminal.type("\x03");
    terminal.awaitStep();
    terminal.type("print 2;\n\x04");
    const int status = terminal.status();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A Ctrl-C that comes before the read, once the prompt's reads are
// interruptible, interrupts the read when it comes.
TEST(InterruptibleReads, ACtrlCBeforeTheReadIsNotLost) {
    const AtTerminal terminal([](int steps) {
        const host::InterruptibleReads interrupts;
        tell(steps);
        while (!interruptPending()) {
            sched_yield();
        }
        LineReader reader(standardInput);
        return reader.next(true).status == LineRead::Status::Interrupted ? 0 : 1;
    });
    terminal.awaitStep();
    terminal.type("\x03");
    const int status = terminal.status();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// SIGINT sent by another program ends the reader, as it would at any other
// time; so does one held back when the reads stop being interruptible.
TEST(InterruptibleReads, ASigintFromElsewhereEndsTheProcess) {
    const AtTerminal waiting([](int) {
        const host::InterruptibleReads interrupts;
        LineReader reader(standardInput);
        reader.next(true);
        return 1;
    });
    waiting.type("pri");
    waiting.awaitWaiting();
    kill(waiting.child, SIGINT);
    const int status = waiting.status();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;

    const AtTerminal reading([](int steps) {
        {
            const host::InterruptibleReads interrupts;
            tell(steps);
            while (!interruptPending()) {
                sched_yield();
            }
        }
        return 1;
    });
    reading.awaitStep();
    reading.type("\x03");
    const int held = reading.status();
    EXPECT_TRUE(WIFSIGNALED(held) && WTERMSIG(held) == SIGINT) << held;
}

}  // namespace
}  // namespace vesk
