// The pipeline's stack in WebAssembly, which cannot switch stacks: a run
// uses the two stacks it is called on. The engine's own holds the frames;
// the program's, in linear memory, holds what their addresses are taken
// of. Either can be the smaller, and neither grows.
#include <emscripten/emscripten.h>
#include <emscripten/stack.h>

#include <algorithm>
#include <cstddef>

#include "stack.h"

// How many levels of nesting the engine's stack holds, as the host made or
// measured it: node's launcher of vesk.js sets `Module.engineStackLevels`
// from the size it gave its thread, the playground's worker from what it
// measured. The engine's frames differ too much between engines, and
// between a function's first calls and later ones, to be counted here.
// Without a host's word, a few hundred.
// clang-format off
EM_JS(int, engineStackLevels, (), {
    return Module["engineStackLevels"] || 256;
});
// clang-format on

namespace vesk {
namespace {

// What one level of nesting takes of the program's stack in the costliest
// walk, the parser's of parentheses, with room to spare: measured 0.32 KiB.
constexpr std::size_t programBytesPerLevel = 512;
// Frames below the walkers: the run itself, writes, log entries.
constexpr std::size_t spare = std::size_t{64} << 10;

int levelsIn(std::size_t bytes, std::size_t perLevel) {
    return static_cast<int>(
        std::min<std::size_t>(bytes > spare ? (bytes - spare) / perLevel : 0, maxNesting));
}

int room = 0;

}  // namespace

void detail::runOnStack(int, void (*entry)(void*), void* work) {
    room = std::min({engineStackLevels(),
                     levelsIn(emscripten_stack_get_free(), programBytesPerLevel), maxNesting});
    entry(work);
}

int nestingRoom() { return room; }

}  // namespace vesk
