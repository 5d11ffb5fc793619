// The diagnostic log: standard error, one entry per write.
#pragma once

#include <string_view>

namespace vesk {

enum class LogNewline {
    Always,         // parser and interpreter entries
    UnlessPresent,  // scanner and file runner entries
};

// Writes one entry: the local date as YYYY/MM/DD, a space, the local time as
// HH:MM:SS, a space, the message and, by `rule`, a newline. A failure to
// write standard error has nowhere to be reported and is ignored.
void logEntry(std::string_view message, LogNewline rule);

}  // namespace vesk
