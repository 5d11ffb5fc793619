#include "log.h"

#include <time.h>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <ctime>

#include "io.h"

namespace vesk {

namespace {

// "YYYY/MM/DD HH:MM:SS " for the current second, made again only when the
// second changes: a script may log millions of entries.
class Stamp {
public:
    std::string_view now() {
        const std::time_t second = std::time(nullptr);
        if (second != made) {
            made = second;
            std::tm local{};
            if (localtime_r(&second, &local) == nullptr) {
                local = std::tm{};
                local.tm_year = -1900;
            }
            put(0, local.tm_year + 1900, 4);
            put(5, local.tm_mon + 1, 2);
            put(8, local.tm_mday, 2);
            put(11, local.tm_hour, 2);
            put(14, local.tm_min, 2);
            put(17, local.tm_sec, 2);
        }
        return {text, sizeof text - 1};
    }

private:
    void put(int at, int value, int width) {
        for (int i = at + width - 1; i >= at; --i) {
            text[i] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
    }

    std::time_t made = -1;
    char text[21] = "0000/00/00 00:00:00 ";
};

Stamp stamp;
int logDescriptor = standardError;

}  // namespace

EntryHead& EntryHead::operator<<(std::string_view more) {
    // Heads are short: a kind's name and a line number at most. A longer
    // one is cut rather than overrun.
    const std::size_t n = std::min(more.size(), sizeof text - size);
    std::memcpy(text + size, more.data(), n);
    size += n;
    return *this;
}

EntryHead& EntryHead::operator<<(std::int64_t number) {
    char digits[24];
    const char* const end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    return *this << std::string_view(digits, static_cast<std::size_t>(end - digits));
}

void logEntry(std::string_view head, std::string_view body, LogNewline rule) {
    const std::string_view last = body.empty() ? head : body;
    const bool newline = rule == LogNewline::Always || !last.ends_with('\n');
    // Nothing to do when standard error is gone.
    (void)writeAll(logDescriptor, {stamp.now(), head, body, newline ? "\n" : ""});
}

void logEntry(std::string_view message, LogNewline rule) { logEntry(message, {}, rule); }

void prepareLog() { tzset(); }

void logToDescriptor(int fd) { logDescriptor = fd; }

void logOutOfMemory() { logEntry("out of memory", LogNewline::Always); }

}  // namespace vesk
