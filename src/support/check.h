// Invariants that the rest of the program guarantees. Breaking one is a bug
// in vesk, not in the script: it is reported and the process aborts, in
// every build.
#pragma once

namespace vesk {

// Writes "vesk: internal error: WHAT: DETAIL" to standard error and aborts.
[[noreturn]] void internalError(const char* what, const char* detail) noexcept;

}  // namespace vesk
