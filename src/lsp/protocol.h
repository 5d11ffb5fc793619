// The language server protocol's framing: each message is a header of
// "Name: value" lines, one of them Content-Length, a blank line, and that
// many bytes of JSON.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vesk::lsp {

// The largest message body that is read: a document of 16 MB, escaped,
// fits many times over.
inline constexpr std::size_t maxBody = std::size_t{1} << 28;

// One message read, or why there is none.
struct Incoming {
    enum class Kind {
        Message,    // `body` holds it
        Malformed,  // `problem` says what was wrong; reading goes on after it
        End,        // the input ended, or its read failed
    };
    Kind kind = Kind::End;
    std::string body;
    std::string problem;
};

class MessageReader {
public:
    explicit MessageReader(int fd) : fd(fd) {}

    // The next message. After a malformed header the reader skips to the
    // next Content-Length header.
    Incoming next();

    // Whether a whole message is waiting, read or readable at once, so
    // that the next call of next() need not wait for one.
    bool ready();

private:
    bool fill();
    std::size_t headerEnd() const;
    void resynchronize();

    int fd;
    std::string buffer;  // read and not yet taken
    bool atEnd = false;
    bool skipping = false;  // after a malformed header, up to the next one
};

// Writes one message with its header in one write where the system takes
// it. Returns 0, or the errno of the write that failed.
[[nodiscard]] int writeMessage(int fd, std::string_view body);

}  // namespace vesk::lsp
