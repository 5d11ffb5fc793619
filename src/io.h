// Unbuffered writes to the standard streams, and the texts of system errors.
#pragma once

#include <string>
#include <string_view>

namespace vesk {

inline constexpr int standardInput = 0;
inline constexpr int standardOutput = 1;
inline constexpr int standardError = 2;

// Writes all of `bytes` to `fd`, resuming after partial writes and
// interrupted calls. Returns 0, or the errno of the write that failed.
int writeAll(int fd, std::string_view bytes);

// The system's text for an errno value, starting in lower case as it does
// inside a longer message: "no such file or directory".
std::string errorText(int errnum);

}  // namespace vesk
