/*
 * Puts the local time before a message and hands the whole entry to standard error in one call.
 */
#include "log.h"

#include <time.h>
#include <cstdio>
#include <ctime>

#include "io.h"

namespace vesk {

void logEntry(std::string_view head, std::string_view body, LogNewline rule) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // Stands in when the local time cannot be worked out, so the entry keeps its layout.
    char stamp[80] = "0000/00/00 00:00:00 ";
    if (localtime_r(&now, &local) != nullptr) {
        std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d ", local.tm_year + 1900,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    }
    // With an empty body, the head's last character decides about the newline.
    const std::string_view last = body.empty() ? head : body;
    const bool newline = rule == LogNewline::Always || !last.ends_with('\n');
    // Nothing to do when standard error is gone.
    (void)writeAll(standardError, {stamp, head, body, newline ? "\n" : ""});
}

void logEntry(std::string_view message, LogNewline rule) { logEntry(message, {}, rule); }

// localtime_r need not load the time zone itself, so this belongs before the first entry.
void prepareLog() { tzset(); }

void logOutOfMemory() { logEntry("out of memory", LogNewline::Always); }

}  // namespace vesk
