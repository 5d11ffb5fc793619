// Storage for syntax-tree nodes: a run makes and frees millions of small
// nodes, which a pool of fixed-size blocks serves faster and more compactly
// than the general-purpose heap.
#pragma once

#include <cstddef>

namespace vesk {

// Memory for one node of `size` bytes; throws std::bad_alloc when none is left.
void* allocateNode(std::size_t size);

// Returns memory from allocateNode with the same size, for reuse.
void freeNode(void* node, std::size_t size) noexcept;

}  // namespace vesk
