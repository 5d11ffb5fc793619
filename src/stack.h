// Room on the stack for the recursive walkers.
#pragma once

namespace vesk {

// Raises the soft limit of the main thread's stack so that the deepest
// nesting allowed fits, where the hard limit allows. Call first thing in main.
void reserveStack();

// How deeply parentheses, unary operators and right-hand sides of
// assignments may nest: 10,000 levels when the stack limit gives each level
// its room, proportionally fewer under a smaller limit.
int nestingLimit();

}  // namespace vesk
