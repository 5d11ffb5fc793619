// The memory of one statement's tree: nodes are carved one after another
// from blocks and released all at once, never one by one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace vesk {

class Arena {
public:
    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // A new T in the arena. T must need no destructor: nothing runs when the
    // arena goes. Throws std::bad_alloc when memory runs out.
    template <typename T, typename... Args>
    T* make(Args&&... args) {
        static_assert(std::is_trivially_destructible_v<T>, "arena objects are never destroyed");
        static_assert(alignof(T) <= alignof(std::max_align_t));
        return new (allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
    }

    // Releases every object at once, for the next statement's: the first
    // block is kept, and larger ones that a long statement needed go.
    void reset();

    // The bytes of the blocks held.
    std::size_t size() const { return held; }

private:
    void* allocate(std::size_t size, std::size_t align) {
        const std::size_t skip = (align - reinterpret_cast<std::uintptr_t>(next) % align) % align;
        if (skip + size > static_cast<std::size_t>(limit - next)) {
            makeRoom(skip + size);
            return allocate(size, align);
        }
        std::byte* const at = next + skip;
        next = at + size;
        return at;
    }
    void makeRoom(std::size_t size);
    void start();

    struct Block {
        std::unique_ptr<std::byte[]> bytes;
        std::size_t size;
    };
    std::vector<Block> blocks;
    std::byte* next = nullptr;
    std::byte* limit = nullptr;  // of what may be written now (see pages.h)
    std::byte* end = nullptr;    // of the current block
    std::size_t held = 0;
};

}  // namespace vesk
