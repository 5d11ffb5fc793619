// Memory for bytes: blocks that grow in place where they can, and room for
// bytes that are about to be written, not cleared first.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

namespace vesk {

// What std::make_unique_for_overwrite gives, which not every C++ library
// has yet. Throws std::bad_alloc when memory runs out.
template <typename Byte>
std::unique_ptr<Byte[]> uninitializedBytes(std::size_t size) {
    static_assert(sizeof(Byte) == 1);
    return std::unique_ptr<Byte[]>(new Byte[size]);
}

// Bytes in one block that grows by realloc, which moves a large block's
// pages instead of copying them: growing never holds two copies.
template <typename Byte>
class Block {
public:
    static_assert(sizeof(Byte) == 1);

    Block() = default;
    Block(Block&& other) noexcept
        : bytes(std::exchange(other.bytes, nullptr)), room(std::exchange(other.room, 0)) {}
    Block& operator=(Block&& other) noexcept {
        std::swap(bytes, other.bytes);
        std::swap(room, other.room);
        return *this;
    }
    ~Block() { std::free(bytes); }

    Byte* data() const { return bytes; }
    std::size_t capacity() const { return room; }

    // Room for `capacity` bytes, with those that fit kept. Throws
    // std::bad_alloc when memory runs out, and then changes nothing.
    void resize(std::size_t capacity) {
        void* const resized = std::realloc(bytes, capacity);
        if (resized == nullptr) {
            throw std::bad_alloc();
        }
        bytes = static_cast<Byte*>(resized);
        room = capacity;
    }
    // Room for `more` bytes after the first `used`: half as much again, or
    // what they need.
    void reserve(std::size_t used, std::size_t more) {
        if (room - used < more) {
            const std::size_t grown = room < 64 ? 64 : room + room / 2;
            resize(grown - used < more ? used + more : grown);
        }
    }
    // Releases the bytes.
    void clear() { *this = Block(); }

private:
    Byte* bytes = nullptr;
    std::size_t room = 0;
};

}  // namespace vesk
