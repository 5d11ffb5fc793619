/*
 * Reports a broken invariant without allocating, then aborts even if the write fails.
 */
#include "check.h"

#include <cstdlib>

#include "io.h"

namespace vesk {

void internalError(const char* what, const char* detail) noexcept {
    (void)writeAll(standardError, {"vesk: internal error: ", what, ": ", detail, "\n"});
    std::abort();
}

}  // namespace vesk
