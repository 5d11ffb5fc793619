#include "io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "bytes.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>

// The WebAssembly runtime cannot poll the host's streams: a stream that
// would block is tried again after a millisecond's sleep, where the host
// can sleep.
// clang-format off
EM_JS(void, sleepBriefly, (), {
    if (typeof SharedArrayBuffer === "function") {
        Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 1);
    }
});
// clang-format on
#endif

namespace vesk {
namespace {

// A descriptor inherited in non-blocking mode answers EAGAIN instead of
// waiting: wait here until it is ready, as a blocking one would have.
// Returns false when the call should not be retried: it failed, or it was
// `interruptible` and a signal interrupted it, or the wait for it (errno
// EINTR).
bool retryable(int fd, short events, bool interruptible = false) {
    if (errno == EINTR) {
        return !interruptible;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
        return false;
    }
#ifdef __EMSCRIPTEN__
    (void)fd;
    (void)events;
    sleepBriefly();
#else
    pollfd ready{fd, events, 0};
    while (::poll(&ready, 1, -1) < 0) {
        if (errno != EINTR || interruptible) {
            return false;
        }
    }
#endif
    return true;
}

}  // namespace

ssize_t readSome(int fd, char* buffer, std::size_t size, bool interruptible) {
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0 || !retryable(fd, POLLIN, interruptible)) {
            return got;
        }
    }
}

int writeAll(int fd, std::string_view bytes) { return writeAll(fd, {bytes}); }

int writeAll(int fd, std::span<const std::string_view> pieces) {
    // A short text, such as a printed line or a log entry, is joined first:
    // a plain write costs the kernel less than a gathering one.
    constexpr std::size_t shortText = 512;
    char joined[shortText];
    std::size_t size = 0;
    for (const std::string_view piece : pieces) {
        if (piece.size() > shortText - size) {
            size = shortText + 1;
            break;
        }
        std::copy(piece.begin(), piece.end(), joined + size);
        size += piece.size();
    }
    if (size <= shortText) {
        for (std::size_t at = 0; at < size;) {
            const ssize_t written = ::write(fd, joined + at, size - at);
            if (written < 0) {
                if (retryable(fd, POLLOUT)) {
                    continue;
                }
                return errno;
            }
            at += static_cast<std::size_t>(written);
        }
        return 0;
    }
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
            if (retryable(fd, POLLOUT)) {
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

std::string errorText(int errnum) {
    std::string text = std::strerror(errnum);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') {
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    }
    return text;
}

namespace {

// Room for a file's bytes. A large file's are pages of their own, mapped
// all at once, in place of a fault for each page as the read fills them.
std::unique_ptr<char[], ReleaseBytes> fileBytes(std::size_t capacity) {
    constexpr std::size_t large = std::size_t{8} << 20;
    if (capacity >= large) {
        void* const pages = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (pages == MAP_FAILED) {
            throw std::bad_alloc();
        }
        return {static_cast<char*>(pages), ReleaseBytes{capacity}};
    }
    return {uninitializedBytes<char>(capacity).release(), ReleaseBytes{}};
}

}  // namespace

void ReleaseBytes::operator()(char* bytes) const noexcept {
    if (mapped != 0) {
        ::munmap(bytes, mapped);
    } else {
        delete[] bytes;
    }
}

FileContents readFile(const char* path) {
    const auto fail = [&](const char* step, int errnum) {
        return FileContents{nullptr, 0, std::string(step) + " " + path + ": " + errorText(errnum)};
    };
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return fail("open", errno);
    }
    // The size is only a first guess: the file may grow or shrink meanwhile,
    // and some files report none. One byte more shows the end without a
    // second pass through the buffer.
    struct stat info {};
    std::size_t capacity = 65536;
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
        capacity = static_cast<std::size_t>(info.st_size) + 1;
    }
    int failure = 0;
    FileContents file;
    try {
        file.bytes = fileBytes(capacity);
        for (;;) {
            if (file.size == capacity) {
                capacity *= 2;
                auto larger = fileBytes(capacity);
                std::memcpy(larger.get(), file.bytes.get(), file.size);
                file.bytes = std::move(larger);
            }
            const ssize_t got = readSome(fd, file.bytes.get() + file.size, capacity - file.size);
            if (got < 0) {
                failure = errno;
                break;
            }
            if (got == 0) {
                break;
            }
            file.size += static_cast<std::size_t>(got);
        }
    } catch (const std::bad_alloc&) {
        failure = ENOMEM;
    }
    ::close(fd);
    if (failure != 0) {
        file.bytes.reset();  // makes room for the message
        return fail("read", failure);
    }
    return file;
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
