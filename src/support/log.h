// The diagnostic log: standard error, one write per entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vesk {

// What ends an entry: a newline after the message in any case, or only
// when the message does not end with one.
enum class LogNewline {
    Always,
    UnlessPresent,
};

// Writes one entry: the local date as YYYY/MM/DD, a space, the local time as
// HH:MM:SS, a space, the message and, by `rule`, a newline. The message is
// `head` followed by `body`, so that a long text need not be copied to be
// logged. Allocates nothing, so it can report running out of memory. A
// failure to write standard error has nowhere to be reported and is ignored.
void logEntry(std::string_view head, std::string_view body, LogNewline rule);
void logEntry(std::string_view message, LogNewline rule);

// The text before an error's message, such as "ParseError [3][SEMICOLON]: ",
// held in place: making one allocates nothing, so that errors can be logged
// when memory has run out.
class EntryHead {
public:
    EntryHead& operator<<(std::string_view text);
    EntryHead& operator<<(std::int64_t number);

    std::string_view view() const { return {text, size}; }
    operator std::string_view() const { return view(); }

private:
    char text[96];
    std::size_t size = 0;
};

// An error record's Error text: its head, then its body, the message.
template <typename Record>
std::string headAndBody(const Record& record) {
    std::string text(record.head().view());
    text += record.body();
    return text;
}

// Loads what an entry needs, such as the local time zone, so that later
// entries allocate nothing. Call first thing in main.
void prepareLog();

// Sends the entries to `fd` instead of standard error, for a host that
// shows the log apart from the rendering, such as the playground page.
void logToDescriptor(int fd);

// Reports a failed allocation: the entry "out of memory".
void logOutOfMemory();

}  // namespace vesk
