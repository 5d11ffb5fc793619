// Unsigned numbers in fewer bytes than a word, with alignment one, so that
// a node can keep one beside its kind in its first word.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vesk {

template <std::size_t Bytes>
class Packed {
    static_assert(Bytes > 0 && Bytes < sizeof(std::uint64_t));

public:
    static constexpr std::uint64_t limit = std::uint64_t{1} << (8 * Bytes);

    // `value` must be below `limit`.
    explicit Packed(std::uint64_t value) {
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(bytes_, &value, Bytes);
        } else {
            for (std::size_t i = 0; i < Bytes; ++i) {
                bytes_[i] = static_cast<std::uint8_t>(value >> (8 * i));
            }
        }
    }

    std::uint64_t get() const {
        std::uint64_t value = 0;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&value, bytes_, Bytes);
        } else {
            for (std::size_t i = 0; i < Bytes; ++i) {
                value |= std::uint64_t{bytes_[i]} << (8 * i);
            }
        }
        return value;
    }

private:
    std::uint8_t bytes_[Bytes];
};

}  // namespace vesk
