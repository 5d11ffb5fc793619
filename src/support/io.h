// Reading and writing the standard streams and files, and the texts of
// system errors. Every read and write here resumes after interrupted calls
// and waits while a descriptor that would block is not ready.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bytes.h"

namespace vesk {

inline constexpr int standardInput = 0;
inline constexpr int standardOutput = 1;
inline constexpr int standardError = 2;

// Reads up to `size` bytes. Returns the count, 0 at the end of input, or -1
// with errno set when the read failed. An interrupted read is resumed,
// unless `interruptible`: then a SIGINT that host::InterruptibleReads holds
// back fails it with EINTR.
ssize_t readSome(int fd, char* buffer, std::size_t size, bool interruptible = false);

// Writes all of `bytes` to `fd`, resuming after partial writes. Returns 0,
// or the errno of the write that failed.
[[nodiscard]] int writeAll(int fd, std::string_view bytes);

// Writes the pieces one after another with a single write where the system
// takes them all at once, as it does for a log entry or a printed line.
// Returns 0, or the errno of the write that failed. Allocates nothing.
[[nodiscard]] int writeAll(int fd, std::span<const std::string_view> pieces);
[[nodiscard]] inline int writeAll(int fd, std::initializer_list<std::string_view> pieces) {
    return writeAll(fd, std::span(pieces.begin(), pieces.size()));
}

// The system's text for an errno value, starting in lower case as it does
// inside a longer message: "no such file or directory".
std::string errorText(int errnum);

// A file read a window at a time into two buffers of its own, so that a
// script of any size takes memory for two windows. A window ends just after
// a newline, or at the end of the file: a line always lies in one window,
// however long it is.
class FileWindows {
public:
    // How much a window reads at least.
    static constexpr std::size_t defaultWindow = std::size_t{1} << 18;

    // Opens the file; failure() then says whether that failed.
    explicit FileWindows(const char* path, std::size_t windowSize = defaultWindow);
    ~FileWindows();
    FileWindows(const FileWindows&) = delete;
    FileWindows& operator=(const FileWindows&) = delete;

    // The next window: the bytes of the last one from `from` on (nullptr:
    // none), then the bytes that follow in the file. The bytes of `hold`,
    // within the last window or the one before it, stay where they are;
    // the rest of those windows is gone. A window with no bytes after those
    // kept is the end of the file; none, a failed read.
    std::optional<std::string_view> next(const char* from, std::string_view hold);

    // "open PATH: ..." or "read PATH: ..."; a file too large for a window
    // in memory fails with the system's text for ENOMEM, and a regular file
    // that ends before the size it had when opened, as when it is
    // truncated while read, fails too.
    const std::optional<std::string>& failure() const { return failed; }

private:
    void keep(std::size_t keepFrom, int target);
    bool readToNewline();
    bool shrank() const;
    void fail(const char* step, std::string_view reason);
    std::size_t grownRoom(std::size_t capacity) const;

    const char* path;
    std::size_t windowSize;
    int fd = -1;
    std::size_t size = 0;    // as the file reported it when opened; 0 if it did not
    std::size_t offset = 0;  // of the bytes read so far
    Block<char> buffers[2];
    int last = 0;               // the buffer of the last window
    std::size_t windowEnd = 0;  // of the last window, in its buffer
    std::size_t filled = 0;     // bytes read into that buffer
    bool atEnd = false;
    std::optional<std::string> failed;
};

// One read of a line from standard input, or why there is none.
struct LineRead {
    enum class Status {
        Line,         // `line` holds it
        EndOfInput,   // no bytes remain
        Failed,       // the read failed with `errnum`
        TooLong,      // the line does not fit in the reader's bound
        Interrupted,  // a signal interrupted the read; the line begun is dropped
    };
    Status status = Status::EndOfInput;
    std::string_view line;  // valid until the next read
    int errnum = 0;
};

// The longest line, without its newline and counting a carriage return
// before it, that a line reader delivers.
inline constexpr std::size_t maxLineLength = 65535;

// The line rules of the prompt: a line ends at a newline, which is not part
// of it, and one carriage return right before the newline is dropped too;
// bytes after the last newline are one more line.
std::string_view trimLineEnd(std::string_view line);

// Reads a descriptor a line at a time within one fixed buffer: a line and
// its newline must fit in 65,536 bytes. A longer line is never delivered,
// not even in part.
class LineReader {
public:
    explicit LineReader(int fd);

    // An `interruptible` read that a signal interrupts drops the bytes of
    // the line begun and says so: Ctrl-C at a terminal discards the line
    // being typed.
    LineRead next(bool interruptible = false);

private:
    static constexpr std::size_t capacity = maxLineLength + 1;

    LineRead take(std::size_t length, std::size_t consumed);

    int fd;
    std::unique_ptr<char[]> buffer;
    std::size_t begin = 0;     // first byte not yet delivered
    std::size_t end = 0;       // one past the last byte read
    std::size_t searched = 0;  // bytes after begin known to hold no newline
    bool atEnd = false;
};

}  // namespace vesk
