// The line reader fed and interrupted by another thread, which WebAssembly
// has not.
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "host.h"
#include "io.h"
#include "io_test.h"

namespace vesk {
namespace {

TEST(LineReader, LinesArrivingOneByteAtATime) {
    // A packet socket hands each write to exactly one read.
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair), 0);
    const std::string c(1000, 'c');
    const std::string input = std::string("print 1;\r\n\nab").append(c).append("\nlast");
    std::thread writer([&] {
        for (const char c : input) {
            EXPECT_EQ(writeAll(pair[1], std::string_view(&c, 1)), 0);
        }
        close(pair[1]);
    });
    EXPECT_EQ(readAll(pair[0]), std::string("[print 1;][][ab").append(c).append("][last]end"));
    writer.join();
    close(pair[0]);
}

// Whether thread `tid` of this process sleeps, as one blocked in a read does.
bool sleeping(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string pid, name, state;
    stat >> pid >> name >> state;
    return state == "S";
}

TEST(LineReader, AnInterruptedReadDropsTheLineBegun) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const host::InterruptibleReads interrupts;
    const pthread_t readerThread = pthread_self();
    const pid_t readerTid = gettid();
    std::atomic<bool> interrupted = false;
    // Types half a line, interrupts the read that waits for the rest once
    // it waits, then types a whole line.
    std::thread typist([&] {
        EXPECT_EQ(writeAll(fds[1], "pri"), 0);
        int unread = 1;
        while (unread > 0 || !sleeping(readerTid)) {
            ASSERT_EQ(ioctl(fds[1], FIONREAD, &unread), 0);
            std::this_thread::yield();
        }
        pthread_kill(readerThread, SIGINT);
        while (!interrupted) {
            std::this_thread::yield();
        }
        EXPECT_EQ(writeAll(fds[1], "print 2;\n"), 0);
        close(fds[1]);
    });
    LineReader reader(fds[0]);
    EXPECT_EQ(reader.next(true).status, LineRead::Status::Interrupted);
    interrupted = true;
    const LineRead after = reader.next(true);
    EXPECT_EQ(after.status, LineRead::Status::Line);
    EXPECT_EQ(after.line, "print 2;");
    EXPECT_EQ(reader.next(true).status, LineRead::Status::EndOfInput);
    typist.join();
    close(fds[0]);
}

}  // namespace
}  // namespace vesk
