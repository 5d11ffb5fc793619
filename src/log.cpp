#include "log.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "io.h"

namespace vesk {

void logEntry(std::string_view message, LogNewline rule) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char stamp[80] = "0000/00/00 00:00:00 ";
    if (localtime_r(&now, &local) != nullptr) {
        std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d ", local.tm_year + 1900,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    }
    std::string entry = stamp;
    entry += message;
    if (rule == LogNewline::Always || !message.ends_with('\n')) {
        entry += '\n';
    }
    writeAll(standardError, entry);
}

}  // namespace vesk
