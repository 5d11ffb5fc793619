#include "stack.h"

#include <sys/resource.h>
#include <algorithm>
#include <cstddef>

namespace vesk {
namespace {

constexpr int maxNesting = 10000;

// Stack for one level of nesting in the costliest walk (the parser's, in
// the sanitizer build, takes about 3.4 KiB a level), with room to spare.
constexpr std::size_t bytesPerLevel = 6 << 10;
constexpr std::size_t stackWanted = std::size_t{maxNesting} * bytesPerLevel + (4 << 20);

}  // namespace

void reserveStack() {
    rlimit limit{};
    if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur >= stackWanted) {
        return;
    }
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY
                         ? stackWanted
                         : std::min<rlim_t>(limit.rlim_max, stackWanted);
    setrlimit(RLIMIT_STACK, &limit);
}

int nestingLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_STACK, &limit) != 0) {
        return maxNesting;
    }
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= stackWanted) {
        return maxNesting;
    }
    return static_cast<int>(limit.rlim_cur / (stackWanted / maxNesting));
}

}  // namespace vesk
