/*
 * Serves small blocks from a free list per size class and passes larger requests to operator new.
 * A released block goes to the head of its list and is the first to be reused; when a list is
 * empty, the block is cut from the current slab.
 */
#include "node_pool.h"

#include <array>
#include <memory>
#include <new>
#include <vector>

namespace vesk {
namespace {

// Nodes hold pointers, doubles and 64-bit integers, nothing more aligned.
constexpr std::size_t grain = 8;
constexpr std::size_t largestPooled = 128;
static_assert(grain >= alignof(void*) && grain >= alignof(double) && grain >= alignof(long long));
constexpr std::size_t slabSize = std::size_t{1} << 16;

// One free list per size class; blocks are carved from large slabs that are
// kept for reuse until the process ends.
class Pool {
public:
    void* allocate(std::size_t size) {
        if (size > largestPooled) {
            return ::operator new(size);
        }
        const std::size_t k = sizeClass(size);
        if (Free* block = free[k]) {
            free[k] = block->next;
            return block;
        }
        const std::size_t bytes = (k + 1) * grain;
        if (slabLeft < bytes) {
            // The unused tail of the previous slab is given up. If this allocation throws,
            // slabNext and slabLeft still describe that slab.
            slabs.push_back(std::make_unique_for_overwrite<std::byte[]>(slabSize));
            slabNext = slabs.back().get();
            slabLeft = slabSize;
        }
        void* block = slabNext;
        slabNext += bytes;
        slabLeft -= bytes;
        return block;
    }

    // size must be the one given to allocate, since it alone selects the free list or operator
    // delete.
    void release(void* node, std::size_t size) noexcept {
        if (size > largestPooled) {
            ::operator delete(node);
            return;
        }
        const std::size_t k = sizeClass(size);
        // The link is stored in the released block itself, overwriting the start of the old node.
        free[k] = new (node) Free{free[k]};
    }

private:
    struct Free {
        Free* next;
    };

    // Rounds up to whole grains: 20 bytes give class 2, a 24-byte block, and 128 bytes give 15,
    // the last class. size must be at least 1.
    static std::size_t sizeClass(std::size_t size) { return (size + grain - 1) / grain - 1; }

    std::array<Free*, largestPooled / grain> free{};
    std::vector<std::unique_ptr<std::byte[]>> slabs;
    std::byte* slabNext = nullptr;
    std::size_t slabLeft = 0;
};

Pool& pool() {
    static Pool instance;
    return instance;
}

}  // namespace

void* allocateNode(std::size_t size) { return pool().allocate(size); }

void freeNode(void* node, std::size_t size) noexcept { pool().release(node, size); }

}  // namespace vesk
