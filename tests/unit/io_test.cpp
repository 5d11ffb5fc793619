#include "io.h"

#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace vesk {
namespace {

// A file of no name, read and written through the descriptor returned.
int anonymousFile() {
    char path[] = "/tmp/vesk-io-test-XXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0) {
        unlink(path);
    }
    return fd;
}

// A descriptor that reads back `bytes` in one go.
int fileHolding(const std::string& bytes) {
    const int fd = anonymousFile();
    EXPECT_GE(fd, 0);
    EXPECT_EQ(writeAll(fd, bytes), 0);
    EXPECT_EQ(lseek(fd, 0, SEEK_SET), 0);
    return fd;
}

// What a reader delivers: each line in brackets, then how it stopped.
std::string readAll(int fd) {
    LineReader reader(fd);
    std::string out;
    for (;;) {
        const LineRead read = reader.next();
        switch (read.status) {
        case LineRead::Status::Line: out.append("[").append(read.line).append("]"); continue;
        case LineRead::Status::EndOfInput: return out + "end";
        case LineRead::Status::Failed: return out + "failed";
        case LineRead::Status::TooLong: return out + "too long";
        }
    }
}

std::string bracketed(const std::string& line) {
    return std::string("[").append(line).append("]end");
}

TEST(LineReader, LineRules) {
    struct Case {
        std::string input;
        std::string delivered;
    };
    const std::string x(maxLineLength, 'x');
    const Case cases[] = {
        {"", "end"},
        {"\n\n", "[][]end"},
        {"a\r\nb\n", "[a][b]end"},
        {"a\r\r\n", "[a\r]end"},
        {"a\rb\n", "[a\rb]end"},
        {"last", "[last]end"},
        {"last\r", "[last]end"},
        {x + "\n", bracketed(x)},
        {x, bracketed(x)},
        {x.substr(1) + "\r\n", bracketed(x.substr(1))},
        {std::string("a\n").append(x).append("y\nb\n"), "[a]too long"},
        {std::string("a\n").append(x).append("\r\nb\n"), "[a]too long"},
        {x + "y", "too long"},
    };
    for (const Case& c : cases) {
        const int fd = fileHolding(c.input);
        EXPECT_EQ(readAll(fd), c.delivered) << c.input.size() << " bytes";
        close(fd);
    }
}

TEST(LineReader, LinesArrivingOneByteAtATime) {
    // A packet socket hands each write to exactly one read.
    int pair[2];
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "WebAssembly has neither sockets nor threads";
#endif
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

TEST(LineReader, AFailedReadIsNotTheEnd) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    EXPECT_EQ(readAll(fds[1]), "failed");  // a write end cannot be read
    close(fds[1]);
}

TEST(WriteAll, PiecesArriveInOrderWithoutTheEmptyOnes) {
    const int fd = anonymousFile();
    ASSERT_GE(fd, 0);
    const std::string large(1 << 20, 'z');
    EXPECT_EQ(writeAll(fd, {"a", "", large, "\n"}), 0);
    std::vector<char> back(large.size() + 2);
    EXPECT_EQ(pread(fd, back.data(), back.size(), 0), static_cast<ssize_t>(back.size()));
    EXPECT_EQ(std::string(back.begin(), back.end()), std::string("a").append(large).append("\n"));
    close(fd);
}

}  // namespace
}  // namespace vesk
