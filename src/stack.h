// A stack of the pipeline's own for the recursive walkers, so that the
// deepest nesting the parser allows fits whatever the process's stack limit.
#pragma once

#include <type_traits>

namespace vesk {

// How deeply parentheses, unary operators and right-hand sides of
// assignments may nest.
inline constexpr int maxNesting = 10000;

namespace detail {
void runOnStack(int levels, void (*entry)(void*), void* work);
}  // namespace detail

// Calls `work` on the pipeline's stack, made ready first for `levels` levels
// of nesting (at most maxNesting), and returns once `work` has returned,
// passing on whatever it throws. The largest stack mapped so far is kept.
// When memory is short a smaller one serves, and nestingRoom() says how
// deep it reaches; when not even a small one can be had, throws
// std::bad_alloc. A call made from the pipeline's stack runs in place.
template <typename Work>
void onPipelineStack(int levels, Work&& work) {
    detail::runOnStack(
        levels, [](void* w) { (*static_cast<std::remove_reference_t<Work>*>(w))(); }, &work);
}

// How many levels of nesting the pipeline's stack has room for: at least
// those asked for, or fewer when memory was short. Nesting beyond the room
// is running out of memory.
int nestingRoom();

}  // namespace vesk
