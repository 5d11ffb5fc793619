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

namespace vesk {

inline constexpr int standardInput = 0;
inline constexpr int standardOutput = 1;
inline constexpr int standardError = 2;

// Reads up to `size` bytes. Returns the count, 0 at the end of input, or -1
// with errno set when the read failed. An interrupted read is resumed,
// unless `interruptible`: then it fails with EINTR.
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

// Releases a file's bytes: those of a large file are pages mapped for
// them alone (`mapped` bytes of them), which go back to the system at once.
struct ReleaseBytes {
    std::size_t mapped = 0;
    void operator()(char* bytes) const noexcept;
};

struct FileContents {
    std::unique_ptr<char[], ReleaseBytes> bytes;
    std::size_t size = 0;
    std::optional<std::string> failure;  // "open PATH: ..." or "read PATH: ..."
};

// The whole file, of any size. A file too large to hold in memory is a
// failed read with the system's text for ENOMEM.
FileContents readFile(const char* path);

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
