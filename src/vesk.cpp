#include "vesk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "ast_string.h"
#include "io.h"
#include "log.h"

namespace vesk {
namespace {

// Reads standard input a line at a time within a fixed buffer: a line and
// its newline must fit in 65,536 bytes. A longer line is never delivered,
// not even in part.
class LineReader {
public:
    explicit LineReader(int fd) : fd(fd), buffer(capacity) {}

    // The next line without its newline and without one carriage return
    // before it; valid until the next call. None at the end of input, after
    // a failed read, and for a line too long to hold.
    std::optional<std::string_view> next() {
        for (;;) {
            const std::size_t pending = end - begin;
            // Only bytes not searched before: a line may arrive in many reads.
            if (const void* newline =
                    std::memchr(buffer.data() + begin + searched, '\n', pending - searched)) {
                const auto length = static_cast<std::size_t>(static_cast<const char*>(newline) -
                                                             (buffer.data() + begin));
                return take(length, length + 1);
            }
            searched = pending;
            if (atEnd) {
                if (pending == 0) {
                    return std::nullopt;
                }
                return take(pending, pending);
            }
            if (pending == capacity) {
                return std::nullopt;
            }
            if (begin > 0) {
                std::memmove(buffer.data(), buffer.data() + begin, pending);
                begin = 0;
                end = pending;
            }
            const ssize_t got = ::read(fd, buffer.data() + end, capacity - end);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                return std::nullopt;
            }
            if (got == 0) {
                atEnd = true;
            }
            end += static_cast<std::size_t>(got);
        }
    }

private:
    static constexpr std::size_t capacity = 65536;

    std::string_view take(std::size_t length, std::size_t consumed) {
        std::string_view line(buffer.data() + begin, length);
        begin += consumed;
        searched = 0;
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        return line;
    }

    int fd;
    std::vector<char> buffer;
    std::size_t begin = 0;     // first byte not yet delivered
    std::size_t end = 0;       // one past the last byte read
    std::size_t searched = 0;  // bytes after begin known to hold no newline
    bool atEnd = false;
};

struct FileContents {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    std::optional<std::string> failure;  // "open PATH: ..." or "read PATH: ..."
};

FileContents readFile(const char* path) {
    const auto fail = [&](const char* step) {
        return FileContents{nullptr, 0, std::string(step) + " " + path + ": " + errorText(errno)};
    };
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return fail("open");
    }
    // The size is only a first guess: the file may grow or shrink meanwhile,
    // and some files report none. One byte more shows the end without a
    // second pass through the buffer.
    struct stat info {};
    std::size_t capacity = 65536;
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
        capacity = static_cast<std::size_t>(info.st_size) + 1;
    }
    FileContents file{std::make_unique_for_overwrite<char[]>(capacity), 0, std::nullopt};
    for (;;) {
        if (file.size == capacity) {
            capacity *= 2;
            auto larger = std::make_unique_for_overwrite<char[]>(capacity);
            std::memcpy(larger.get(), file.bytes.get(), file.size);
            file.bytes = std::move(larger);
        }
        const ssize_t got = ::read(fd, file.bytes.get() + file.size, capacity - file.size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            file = fail("read");
            break;
        }
        if (got == 0) {
            break;
        }
        file.size += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return file;
}

template <typename List>
void appendErrors(std::vector<RunError>& out, List&& errors) {
    for (auto& err : errors) {
        out.emplace_back(std::move(err));
    }
}

}  // namespace

std::string Error(const RunError& err) {
    return std::visit([](const auto& e) { return e.Error(); }, err);
}

void Vesk::runPrompt() {
    LineReader reader(standardInput);
    for (;;) {
        writeAll(standardError, "> ");
        const std::optional<std::string_view> line = reader.next();
        if (!line) {
            return;
        }
        run(*line, true);
    }
}

int Vesk::runFile(const char* path) {
    const FileContents file = readFile(path);
    if (file.failure) {
        logEntry(*file.failure, LogNewline::UnlessPresent);
        return 1;
    }
    const std::vector<RunError> runErrors = run({file.bytes.get(), file.size}, false);
    for (const RunError& err : runErrors) {
        logEntry(Error(err), LogNewline::UnlessPresent);
    }
    return runErrors.empty() ? 0 : 1;
}

std::vector<RunError> Vesk::run(std::string_view source, bool interactive) {
    std::vector<RunError> result;
    ScanResult scanned = newScanner(source).scan();
    if (scanned.err) {
        result.emplace_back(std::move(*scanned.err));
        return result;
    }
    ParseResult parsed = newParser(std::move(scanned.tokens)).parse();
    if (!parsed.errors.empty() && !interactive) {
        appendErrors(result, std::move(parsed.errors));
        return result;
    }
    std::string rendering = AstStringer().String(parsed.stmts);
    rendering += '\n';
    writeAll(standardError, rendering);
    appendErrors(result, interpreter.interpret(parsed.stmts));
    return result;
}

}  // namespace vesk
