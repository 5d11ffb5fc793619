/*
 * Checks the line reader and writeAll on real descriptors: unlinked temporary files and a pipe.
 * The reader's results are flattened by readAll into one string, each line in brackets followed by
 * how reading stopped, so a case needs a single comparison.
 */
#include "io.h"

#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "io_test.h"

namespace vesk {
namespace {

// A file of no name, read and written through the descriptor returned.
int anonymousFile() {
    char path[] = "/tmp/vesk-io-test-XXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0) {
        // The file lives on until its descriptor is closed, so nothing is left behind even when a
        // test fails.
        unlink(path);
    }
    return fd;
}

// A descriptor that reads back `bytes` in one go.
int fileHolding(const std::string& bytes) {
    const int fd = anonymousFile();
    EXPECT_GE(fd, 0);
    EXPECT_EQ(writeAll(fd, bytes), 0);
    // Writing left the offset at the end, where a reader would find no input.
    EXPECT_EQ(lseek(fd, 0, SEEK_SET), 0);
    return fd;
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
    // A line may hold exactly maxLineLength bytes, with or without a newline. One carriage return
    // before the newline or the end of input is dropped, but it still counts: a full line followed
    // by "\r\n" is too long, one byte less fits.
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
    // The two extra bytes are the "a" and the newline; the empty piece adds none.
    std::vector<char> back(large.size() + 2);
    EXPECT_EQ(pread(fd, back.data(), back.size(), 0), static_cast<ssize_t>(back.size()));
    EXPECT_EQ(std::string(back.begin(), back.end()), std::string("a").append(large).append("\n"));
    close(fd);
}

}  // namespace
}  // namespace vesk
