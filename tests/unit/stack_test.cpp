#include "stack.h"

#include <new>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace vesk {
namespace {

// Recursion to the nesting limit in frames of half a KiB, most of what a
// level takes: it fits the pipeline's stack whatever the process's limit.
int descend(int levels) {
    volatile char frame[512] = {};
    return levels == 0 ? frame[0] : descend(levels - 1) + frame[levels % 512];
}

TEST(Stack, HasRoomForTheDeepestNesting) {
    int result = -1;
    onPipelineStack(maxNesting, [&] {
        EXPECT_EQ(nestingRoom(), maxNesting);
        result = descend(maxNesting);
    });
    EXPECT_EQ(result, 0);
}

TEST(Stack, PassesOnWhatWorkThrowsAndRunsAgain) {
    EXPECT_THROW(onPipelineStack(10, [] { throw std::bad_alloc(); }), std::bad_alloc);
    try {
        onPipelineStack(10, [] { throw std::runtime_error("from the other stack"); });
        FAIL() << "nothing thrown";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "from the other stack");
    }
    int calls = 0;
    onPipelineStack(10, [&] {
        // A call from the pipeline's stack runs in place.
        onPipelineStack(10, [&] { ++calls; });
        ++calls;
    });
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace vesk
