#include "protocol.h"

#include <poll.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

#include "io.h"

namespace vesk::lsp {
namespace {

constexpr std::string_view lengthHeader = "content-length:";
// A header longer than this is no header of the protocol's.
constexpr std::size_t maxHeader = 8192;

bool startsWithCaseless(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char lower, char c) {
               return std::tolower(static_cast<unsigned char>(c)) == lower;
           });
}

// The length that a header's lines give, or why there is none. Lines end
// in "\r\n", or "\n" alone.
std::optional<std::size_t> lengthOf(std::string_view header, std::string& problem) {
    std::optional<std::size_t> length;
    while (!header.empty()) {
        const std::size_t end = header.find('\n');
        std::string_view line = header.substr(0, end);
        header.remove_prefix(end == std::string_view::npos ? header.size() : end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            continue;  // the blank line that ends the header
        }
        if (line.find(':') == std::string_view::npos) {
            problem = "a header line without a colon";
            return std::nullopt;
        }
        if (!startsWithCaseless(line, lengthHeader)) {
            continue;  // Content-Type, or a field of no meaning here
        }
        std::string_view value = line.substr(lengthHeader.size());
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
            value.remove_prefix(1);
        }
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
            value.remove_suffix(1);
        }
        std::size_t n = 0;
        const auto [end_, failure] = std::from_chars(value.data(), value.data() + value.size(), n);
        if (failure != std::errc() || end_ != value.data() + value.size() || value.empty()) {
            problem = "a Content-Length that is no number";
            return std::nullopt;
        }
        if (n > maxBody) {
            problem = "a Content-Length over the largest message";
            return std::nullopt;
        }
        length = n;
    }
    if (!length) {
        problem = "a header without Content-Length";
    }
    return length;
}

}  // namespace

bool MessageReader::fill() {
    if (atEnd) {
        return false;
    }
    char chunk[1 << 16];
    const ssize_t n = readSome(fd, chunk, sizeof chunk);
    if (n <= 0) {
        atEnd = true;
        return false;
    }
    buffer.append(chunk, static_cast<std::size_t>(n));
    return true;
}

// Where the header's blank line ends, or npos.
std::size_t MessageReader::headerEnd() const {
    for (std::size_t at = 0; (at = buffer.find('\n', at)) != std::string::npos; ++at) {
        const std::size_t next = at + 1;
        if (next < buffer.size() && buffer[next] == '\n') {
            return next + 1;
        }
        if (next + 1 < buffer.size() && buffer[next] == '\r' && buffer[next + 1] == '\n') {
            return next + 2;
        }
    }
    return std::string::npos;
}

// Drops bytes up to the next Content-Length: a malformed message's body,
// whose end is not known, may run into the next header.
void MessageReader::resynchronize() {
    for (;;) {
        for (std::size_t at = 0; at < buffer.size(); ++at) {
            if (startsWithCaseless(std::string_view(buffer).substr(at), lengthHeader)) {
                buffer.erase(0, at);
                skipping = false;
                return;
            }
        }
        // The last bytes may begin the name.
        const std::size_t kept = std::min(buffer.size(), lengthHeader.size() - 1);
        buffer.erase(0, buffer.size() - kept);
        if (!fill()) {
            buffer.clear();
            return;
        }
    }
}

Incoming MessageReader::next() {
    if (skipping) {
        resynchronize();
    }
    std::size_t end;
    while ((end = headerEnd()) == std::string::npos) {
        if (buffer.size() > maxHeader) {
            skipping = true;
            buffer.clear();
            return {Incoming::Kind::Malformed, {}, "a header too long"};
        }
        if (!fill()) {
            return {};
        }
    }
    std::string problem;
    const std::optional<std::size_t> length =
        end > maxHeader ? std::nullopt : lengthOf(std::string_view(buffer).substr(0, end), problem);
    if (end > maxHeader) {
        problem = "a header too long";
    }
    if (!length) {
        buffer.erase(0, end);
        skipping = true;
        return {Incoming::Kind::Malformed, {}, problem};
    }
    if (buffer.size() - end < *length) {
        buffer.reserve(end + *length);
    }
    while (buffer.size() - end < *length) {
        if (!fill()) {
            return {};  // cut short
        }
    }
    Incoming message{Incoming::Kind::Message, buffer.substr(end, *length), {}};
    buffer.erase(0, end + *length);
    // The room that a large message took is given back.
    if (buffer.capacity() > (std::size_t{1} << 20) && buffer.size() < buffer.capacity() / 4) {
        buffer.shrink_to_fit();
    }
    return message;
}

bool MessageReader::ready() {
    if (skipping) {
        return false;  // what follows is not yet known to hold a header
    }
    for (;;) {
        const std::size_t end = headerEnd();
        if (end != std::string::npos) {
            std::string problem;
            const std::optional<std::size_t> length =
                lengthOf(std::string_view(buffer).substr(0, end), problem);
            if (!length || buffer.size() - end >= *length) {
                return true;
            }
        }
        if (atEnd) {
            return false;
        }
        pollfd readable{fd, POLLIN, 0};
        if (poll(&readable, 1, 0) != 1 || !fill()) {
            return atEnd;  // the end is ready to be told
        }
    }
}

int writeMessage(int fd, std::string_view body) {
    char digits[24];
    const char* const end = std::to_chars(digits, digits + sizeof digits, body.size()).ptr;
    return writeAll(fd,
                    {"Content-Length: ", std::string_view(digits, end - digits), "\r\n\r\n", body});
}

}  // namespace vesk::lsp
