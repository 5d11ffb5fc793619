#include "stack.h"

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VESK_ASAN 1
#endif
#ifdef VESK_ASAN
#include <dlfcn.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace vesk {
namespace {

// The stack one level of nesting takes in the costliest walk, the parser's
// of parentheses, with room to spare. Measured: 0.5 KiB optimised and 1.2
// KiB without optimisation (g++ 12), 3.7 KiB with the address sanitizer's
// red zones (clang++ 14).
#if defined(VESK_ASAN)
constexpr std::size_t bytesPerLevel = 6 << 10;
#elif defined(__OPTIMIZE__)
constexpr std::size_t bytesPerLevel = 1 << 10;
#else
constexpr std::size_t bytesPerLevel = 3 << 9;
#endif
// Frames below the walkers: the run itself, writes, log entries.
constexpr std::size_t spare = std::size_t{256} << 10;
// The smallest stack worth having when memory is short.
constexpr std::size_t smallestSize = spare + 64 * bytesPerLevel;
constexpr std::size_t largestSize = spare + maxNesting * bytesPerLevel;

// The address sanitizer must be told of each switch between stacks, or it
// takes the other stack for a corrupted one.
void startSwitch([[maybe_unused]] void** fakeStack, [[maybe_unused]] const void* bottom,
                 [[maybe_unused]] std::size_t size) {
#ifdef VESK_ASAN
    __sanitizer_start_switch_fiber(fakeStack, bottom, size);
#endif
}

void finishSwitch([[maybe_unused]] void* fakeStack, [[maybe_unused]] const void** bottom,
                  [[maybe_unused]] std::size_t* size) {
#ifdef VESK_ASAN
    __sanitizer_finish_switch_fiber(fakeStack, bottom, size);
#endif
}

// Switches from `from` to `to`. The address sanitizer's own swapcontext
// warns at its first use even when every switch is announced, as here, and
// clears the shadow of the whole stack at each: the system's is called
// instead. Every frame on the pipeline's stack returns or is unwound by a
// throw, which clears its shadow, so none is left behind.
int switchContext(ucontext_t* from, ucontext_t* to) {
#ifdef VESK_ASAN
    using Swap = int (*)(ucontext_t*, const ucontext_t*);
    static const auto swap = reinterpret_cast<Swap>(::dlsym(RTLD_NEXT, "swapcontext"));
    return swap(from, to);
#else
    return ::swapcontext(from, to);
#endif
}

// One call on the pipeline's stack. Single-threaded: at most one at a time.
struct Call {
    void (*entry)(void*) = nullptr;
    void* work = nullptr;
    std::exception_ptr thrown;
    ucontext_t caller{};
    ucontext_t callee{};
    const void* callerBottom = nullptr;
    std::size_t callerSize = 0;
};

Call* current = nullptr;  // the call in progress, if any

// The stack: `size` bytes above an inaccessible page, so that a walk that
// went deeper than budgeted stops there instead of writing past it.
struct Stack {
    char* bottom = nullptr;
    std::size_t size = 0;
};
Stack stack;

std::size_t pageSize() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

Stack mapStack(std::size_t size) {
    void* const at = ::mmap(nullptr, size + pageSize(), PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (at == MAP_FAILED) {
        return {};
    }
    ::mprotect(at, pageSize(), PROT_NONE);
    return {static_cast<char*>(at) + pageSize(), size};
}

void replaceStack(const Stack& larger) {
    if (stack.bottom != nullptr) {
        ::munmap(stack.bottom - pageSize(), stack.size + pageSize());
    }
    stack = larger;
}

// A stack of `size` bytes or more where it can be had, else the one held if
// any, else the largest of the smaller sizes that can be. A stack grows at
// least twofold, so that a prompt whose lines lengthen maps few.
bool haveStack(std::size_t size) {
    if (stack.size >= size) {
        return true;
    }
    const std::size_t grown = std::max(size, std::min(stack.size * 2, largestSize));
    if (const Stack wanted = mapStack(grown); wanted.bottom != nullptr) {
        replaceStack(wanted);
        return true;
    }
    for (std::size_t smaller = size / 2; stack.bottom == nullptr && smaller >= smallestSize;
         smaller /= 2) {
        stack = mapStack(smaller);
    }
    return stack.bottom != nullptr;
}

void trampoline() {
    Call& call = *current;
    finishSwitch(nullptr, &call.callerBottom, &call.callerSize);
    try {
        call.entry(call.work);
    } catch (...) {
        call.thrown = std::current_exception();
    }
    // The call ends here: its fake frames, if any, go with it.
    startSwitch(nullptr, call.callerBottom, call.callerSize);
    // Returning resumes the caller through uc_link.
}

}  // namespace

void detail::runOnStack(int levels, void (*entry)(void*), void* work) {
    if (current != nullptr) {
        entry(work);
        return;
    }
    const std::size_t page = pageSize();
    const std::size_t wanted =
        spare + static_cast<std::size_t>(std::clamp(levels, 0, maxNesting)) * bytesPerLevel;
    if (!haveStack(std::max(wanted, smallestSize) / page * page + page)) {
        throw std::bad_alloc();
    }
    Call call;
    call.entry = entry;
    call.work = work;
    if (::getcontext(&call.callee) != 0) {
        throw std::bad_alloc();
    }
    call.callee.uc_stack.ss_sp = stack.bottom;
    call.callee.uc_stack.ss_size = stack.size;
    call.callee.uc_link = &call.caller;
    ::makecontext(&call.callee, trampoline, 0);
    current = &call;
    void* fakeStack = nullptr;
    startSwitch(&fakeStack, stack.bottom, stack.size);
    const int switched = switchContext(&call.caller, &call.callee);
    finishSwitch(fakeStack, nullptr, nullptr);
    current = nullptr;
    if (switched != 0) {
        throw std::bad_alloc();
    }
    if (call.thrown) {
        std::rethrow_exception(call.thrown);
    }
}

int nestingRoom() {
    return static_cast<int>(
        std::min<std::size_t>((stack.size - spare) / bytesPerLevel, maxNesting));
}

}  // namespace vesk
