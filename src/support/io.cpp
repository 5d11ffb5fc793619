#include "io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <new>

#include "bytes.h"
#include "host.h"

namespace vesk {
namespace {

// A descriptor inherited in non-blocking mode answers EAGAIN instead of
// waiting: wait here until it is ready, as a blocking one would have.
// Returns false when the call should not be retried: it failed, or the
// wait for it did.
bool retryable(int fd, host::Ready ready) {
    if (errno == EINTR) {
        return true;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
        return false;
    }
    return host::awaitReady(fd, ready);
}

}  // namespace

ssize_t readSome(int fd, char* buffer, std::size_t size, bool interruptible) {
    if (interruptible) {
        return host::readInterruptibly(fd, buffer, size);
    }
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0 || !retryable(fd, host::Ready::ToRead)) {
            return got;
        }
    }
}

namespace {

// Writes all `size` bytes at `bytes` with plain writes.
int writeJoined(int fd, const char* bytes, std::size_t size) {
    for (std::size_t at = 0; at < size;) {
        const ssize_t written = ::write(fd, bytes + at, size - at);
        if (written < 0) {
            if (retryable(fd, host::Ready::ToWrite)) {
                continue;
            }
            return errno;
        }
        at += static_cast<std::size_t>(written);
    }
    return 0;
}

// Writes all the pieces with gathering writes, as many at a time as the
// batch holds.
int writeGathered(int fd, std::span<const std::string_view> pieces) {
    // What is left to write: pieces[piece] from `offset` on, and the rest.
    std::size_t piece = 0;
    std::size_t offset = 0;
    constexpr int batch = 64;
    iovec vector[batch];
    for (;;) {
        int count = 0;
        std::size_t batched = 0;
        for (std::size_t i = piece, from = offset; i < pieces.size() && count < batch;
             ++i, from = 0) {
            if (pieces[i].size() > from) {
                // iovec's buffer is not const, though writev only reads it.
                vector[count++] = {const_cast<char*>(pieces[i].data() + from),
                                   pieces[i].size() - from};
                batched += pieces[i].size() - from;
            }
        }
        if (count == 0) {
            return 0;
        }
        const ssize_t written = ::writev(fd, vector, count);
        if (written < 0) {
            if (retryable(fd, host::Ready::ToWrite)) {
                continue;
            }
            return errno;
        }
        if (static_cast<std::size_t>(written) == batched && count < batch) {
            return 0;
        }
        // Skip what went out: whole pieces, then part of the next one.
        auto left = static_cast<std::size_t>(written);
        while (piece < pieces.size() && left >= pieces[piece].size() - offset) {
            left -= pieces[piece].size() - offset;
            ++piece;
            offset = 0;
        }
        offset += left;
    }
}

}  // namespace

int writeAll(int fd, std::string_view bytes) { return writeJoined(fd, bytes.data(), bytes.size()); }

int writeAll(int fd, std::span<const std::string_view> pieces) {
    // A short text, such as a printed line or a log entry, is joined first:
    // a plain write costs the kernel less than a gathering one.
    constexpr std::size_t shortText = 512;
    char joined[shortText];
    std::size_t size = 0;
    for (const std::string_view piece : pieces) {
        if (piece.size() > shortText - size) {
            return writeGathered(fd, pieces);
        }
        std::copy(piece.begin(), piece.end(), joined + size);
        size += piece.size();
    }
    return writeJoined(fd, joined, size);
}

std::string errorText(int errnum) {
    std::string text = std::strerror(errnum);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') {
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    }
    return text;
}

FileWindows::FileWindows(const char* path, std::size_t windowSize)
    : path(path), windowSize(windowSize), fd(::open(path, O_RDONLY | O_CLOEXEC)) {
    if (fd < 0) {
        fail("open", errorText(errno));
        return;
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        size = static_cast<std::size_t>(info.st_size);
    }
}

FileWindows::~FileWindows() {
    if (fd >= 0) {
        ::close(fd);
    }
}

namespace {

bool holds(const Block<char>& block, const char* at) {
    return at != nullptr && std::less_equal<>()(block.data(), at) &&
           std::less<>()(at, block.data() + block.capacity());
}

}  // namespace

void FileWindows::fail(const char* step, std::string_view reason) {
    failed = std::string(step) + " " + path + ": ";
    *failed += reason;
}

// Whether a regular file now holds fewer bytes than it did when it was
// opened. A file whose size says more than it holds, as some of the
// system's own do, keeps its size and ends where it ends.
bool FileWindows::shrank() const {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
           static_cast<std::size_t>(info.st_size) < size;
}

// A line that fills a buffer doubles it, but no further than the rest of
// a file of known size needs, so that one long line takes room for itself
// alone.
std::size_t FileWindows::grownRoom(std::size_t capacity) const {
    if (size != 0 && offset <= size && size - offset <= capacity) {
        return capacity + (size - offset) + 1;
    }
    return 2 * capacity;
}

std::optional<std::string_view> FileWindows::next(const char* from, std::string_view hold) {
    if (failed) {
        return std::nullopt;
    }
    const std::size_t keepFrom =
        from == nullptr ? filled : static_cast<std::size_t>(from - buffers[last].data());
    // The window goes into the buffer that `hold` is not in.
    const int target = holds(buffers[last], hold.data()) ? 1 - last : last;
    try {
        keep(keepFrom, target);
        if (!readToNewline()) {
            return std::nullopt;
        }
    } catch (const std::bad_alloc&) {
        buffers[target].clear();  // makes room for the message
        fail("read", errorText(ENOMEM));
        return std::nullopt;
    }
    return std::string_view(buffers[last].data(), windowEnd);
}

// Moves the bytes of the last buffer from `keepFrom` on to the start of
// buffer `target`, which then holds the window being made.
void FileWindows::keep(std::size_t keepFrom, int target) {
    const Block<char>& lastBuffer = buffers[last];
    Block<char>& into = buffers[target];
    const std::size_t kept = filled - keepFrom;
    // At least as many bytes are read as are kept, so that a long string
    // carried along from window to window costs linear time.
    const std::size_t wanted = kept + std::max(windowSize, kept);
    if (target != last) {
        if (into.capacity() < wanted) {
            into.clear();  // no copy of its old bytes
            into.resize(wanted);
        }
        if (kept != 0) {
            std::memcpy(into.data(), lastBuffer.data() + keepFrom, kept);
        }
    } else {
        if (kept != 0) {
            std::memmove(into.data(), into.data() + keepFrom, kept);
        }
        if (into.capacity() < wanted) {
            into.resize(wanted);
        }
    }
    last = target;
    filled = kept;
}

// Reads into the window's buffer until a newline comes or the file ends,
// and ends the window after the last newline read; false when a read
// failed.
bool FileWindows::readToNewline() {
    Block<char>& into = buffers[last];
    // The window ends beyond what was kept: only the bytes read now are
    // searched.
    std::size_t searched = filled;
    for (;;) {
        // Whether there is one at all is asked of the C library, which
        // answers fast for a long line.
        const std::string_view fresh(into.data() + searched, filled - searched);
        if (std::memchr(fresh.data(), '\n', fresh.size()) != nullptr) {
            windowEnd = searched + fresh.rfind('\n') + 1;
            return true;
        }
        searched = filled;
        if (atEnd) {
            windowEnd = filled;
            return true;
        }
        if (filled == into.capacity()) {
            into.resize(grownRoom(into.capacity()));
        }
        const ssize_t got = readSome(fd, into.data() + filled, into.capacity() - filled);
        if (got < 0 || (got == 0 && offset < size && shrank())) {
            const int errnum = errno;
            into.clear();
            fail("read", got < 0 ? errorText(errnum) : "the file shrank while it was read");
            return false;
        }
        atEnd = got == 0;
        filled += static_cast<std::size_t>(got);
        offset += static_cast<std::size_t>(got);
    }
}

std::string_view trimLineEnd(std::string_view line) {
    if (line.ends_with('\n')) {
        line.remove_suffix(1);
    }
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    return line;
}

LineReader::LineReader(int fd) : fd(fd), buffer(uninitializedBytes<char>(capacity)) {}

LineRead LineReader::next(bool interruptible) {
    for (;;) {
        const std::size_t pending = end - begin;
        // Only bytes not searched before: a line may arrive in many reads.
        if (const void* newline =
                std::memchr(buffer.get() + begin + searched, '\n', pending - searched)) {
            const auto length = static_cast<std::size_t>(static_cast<const char*>(newline) -
                                                         (buffer.get() + begin));
            return take(length, length + 1);
        }
        searched = pending;
        if (atEnd) {
            if (pending == 0) {
                return {LineRead::Status::EndOfInput, {}, 0};
            }
            return take(pending, pending);
        }
        if (pending == capacity) {
            return {LineRead::Status::TooLong, {}, 0};
        }
        if (begin > 0) {
            std::memmove(buffer.get(), buffer.get() + begin, pending);
            begin = 0;
            end = pending;
        }
        const ssize_t got = readSome(fd, buffer.get() + end, capacity - end, interruptible);
        if (got < 0 && errno == EINTR) {
            // What is pending is the line begun: any before it was delivered.
            begin = end = searched = 0;
            return {LineRead::Status::Interrupted, {}, 0};
        }
        if (got < 0) {
            return {LineRead::Status::Failed, {}, errno};
        }
        if (got == 0) {
            atEnd = true;
        }
        end += static_cast<std::size_t>(got);
    }
}

LineRead LineReader::take(std::size_t length, std::size_t consumed) {
    const std::string_view line(buffer.get() + begin, length);
    begin += consumed;
    searched = 0;
    return {LineRead::Status::Line, trimLineEnd(line), 0};
}

}  // namespace vesk
