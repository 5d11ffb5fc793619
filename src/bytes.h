// Memory for bytes that are about to be written, not cleared first.
#pragma once

#include <cstddef>
#include <memory>

namespace vesk {

// What std::make_unique_for_overwrite gives, which not every C++ library
// has yet. Throws std::bad_alloc when memory runs out.
template <typename Byte>
std::unique_ptr<Byte[]> uninitializedBytes(std::size_t size) {
    static_assert(sizeof(Byte) == 1);
    return std::unique_ptr<Byte[]>(new Byte[size]);
}

}  // namespace vesk
