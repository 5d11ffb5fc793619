// The line reader fed by another thread, which WebAssembly has not.
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vesk
