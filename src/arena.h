// The memory of one run's tree: nodes are carved one after another from
// large blocks and released all at once with the arena, never one by one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "pages.h"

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

private:
    void* allocate(std::size_t size, std::size_t align) {
        const std::size_t skip = (align - reinterpret_cast<std::uintptr_t>(next) % align) % align;
        if (skip + size > left) {
            grow(size);
            return allocate(size, align);
        }
        std::byte* at = next + skip;
        next = at + size;
        left -= skip + size;
        ahead.reached(reinterpret_cast<const char*>(next));
        return at;
    }
    void grow(std::size_t atLeast);

    std::vector<std::unique_ptr<std::byte[]>> blocks;
    std::byte* next = nullptr;
    std::size_t left = 0;
    std::size_t blockSize = std::size_t{64} << 10;
    PagesAhead ahead;  // in the current block, when it is a large one
};

}  // namespace vesk
