// The pipeline's stack in WebAssembly, which cannot switch stacks: a run
// uses the two stacks it is called on. The engine's own holds the frames;
// the program's, in linear memory, holds what their addresses are taken
// of. Either can be the smaller, and neither grows.
#include <emscripten/emscripten.h>
#include <emscripten/stack.h>

#include <algorithm>
#include <cstddef>

#include "stack.h"

// The engine's stack as the host made it: node's launcher of vesk.js sets
// `Module.engineStackBytes` to the size it gave its thread; elsewhere it is
// V8's default of 984 KiB, which browsers keep for their workers.
// clang-format off
EM_JS(double, engineStackBytes, (), {
    return Module["engineStackBytes"] || 984 * 1024;
});
// clang-format on

namespace vesk {
namespace {

// What one level of nesting takes of each stack in the costliest walk, the
// parser's of parentheses, with room to spare. Measured under node 20:
// 0.47 KiB of the engine's and 0.32 KiB of the program's.
constexpr std::size_t engineBytesPerLevel = 640;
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
    room = std::min(levelsIn(static_cast<std::size_t>(engineStackBytes()), engineBytesPerLevel),
                    levelsIn(emscripten_stack_get_free(), programBytesPerLevel));
    entry(work);
}

int nestingRoom() { return room; }

}  // namespace vesk
