#include "globals.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "bytes.h"

namespace vesk {

namespace {

template <typename Word>
Word load(const char* at) {
    Word word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// Most names are short: one of 4 to 16 bytes is read as two words, which
// overlap when it is shorter than both, and one of 1 to 3 as its first,
// middle and last bytes. A longer one is hashed a byte at a time (FNV-1a).
std::size_t hashOf(std::string_view name) {
    const char* const at = name.data();
    const std::size_t size = name.size();
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    if (size >= 8 && size <= 16) {
        first = load<std::uint64_t>(at);
        last = load<std::uint64_t>(at + size - 8);
    } else if (size >= 4 && size < 8) {
        first = load<std::uint32_t>(at);
        last = load<std::uint32_t>(at + size - 4);
    } else if (size > 0 && size < 4) {
        first = static_cast<unsigned char>(at[0]) | static_cast<unsigned char>(at[size / 2]) << 8 |
                static_cast<unsigned char>(at[size - 1]) << 16;
    } else if (size > 16) {
        first = 14695981039346656037u;
        for (const char c : name) {
            first = (first ^ static_cast<unsigned char>(c)) * 1099511628211u;
        }
    }
    // Each bit of the words moves every bit of the hash (SplitMix64's
    // finisher), the low ones that pick an entry included.
    std::uint64_t hash = first ^ ((last + size) * 0x9E3779B97F4A7C15u);
    hash = (hash ^ (hash >> 30)) * 0xBF58476D1CE4E5B9u;
    hash = (hash ^ (hash >> 27)) * 0x94D049BB133111EBu;
    return static_cast<std::size_t>(hash ^ (hash >> 31));
}

// Whether two names are the same, a short one compared as the words that
// hashOf reads.
bool same(std::string_view a, std::string_view b) {
    const std::size_t size = a.size();
    if (size != b.size()) {
        return false;
    }
    if (size >= 8 && size <= 16) {
        return load<std::uint64_t>(a.data()) == load<std::uint64_t>(b.data()) &&
               load<std::uint64_t>(a.data() + size - 8) == load<std::uint64_t>(b.data() + size - 8);
    }
    if (size >= 4 && size < 8) {
        return load<std::uint32_t>(a.data()) == load<std::uint32_t>(b.data()) &&
               load<std::uint32_t>(a.data() + size - 4) == load<std::uint32_t>(b.data() + size - 4);
    }
    return a == b;
}

}  // namespace

// A name met before is found with no call made, so the look-up keeps its
// values in registers that no call needs saved; a new one is added apart.
std::size_t Globals::slot(std::string_view name) {
    const auto hash = static_cast<std::uint32_t>(hashOf(name));
    if (table.empty()) {
        return add(name, hash);
    }
    const std::size_t mask = table.size() - 1;
    for (std::size_t i = hash & mask; table[i].slot != 0; i = (i + 1) & mask) {
        if (table[i].hash == hash && same(views[table[i].slot - 1], name)) {
            return table[i].slot - 1;
        }
    }
    return add(name, hash);
}

// The slot of a name that is not in the table.
std::size_t Globals::add(std::string_view name, std::uint32_t hash) {
    if (table.empty()) {
        table.assign(64, {});
    }
    if (views.size() >= std::uint32_t{0xFFFFFFFE}) {
        throw std::bad_alloc();  // the slots a table can number
    }
    // A table that cannot grow is left as it was.
    if (2 * (views.size() + 1) > table.size()) {
        grow();
    }
    const std::size_t mask = table.size() - 1;
    std::size_t i = hash & mask;
    while (table[i].slot != 0) {
        i = (i + 1) & mask;
    }
    views.emplace_back();
    try {
        views.back() = keep(name);
    } catch (...) {
        views.pop_back();
        throw;
    }
    table[i] = {hash, static_cast<std::uint32_t>(views.size())};
    longest = std::max(longest, name.size());
    return views.size() - 1;
}

// A copy of the name's bytes that lives as long as the table.
std::string_view Globals::keep(std::string_view name) {
    constexpr std::size_t blockSize = 16384;
    if (name.empty()) {
        return {};
    }
    char* at = nullptr;
    if (name.size() > blockSize / 4) {
        // A long name has a block of its own; the one being filled goes on.
        blocks.reserve(blocks.size() + 1);
        blocks.push_back(uninitializedBytes<char>(name.size()));
        at = blocks.back().get();
    } else {
        if (name.size() > blockLeft) {
            blocks.reserve(blocks.size() + 1);
            blocks.push_back(uninitializedBytes<char>(blockSize));
            blockNext = blocks.back().get();
            blockLeft = blockSize;
        }
        at = blockNext;
        blockNext += name.size();
        blockLeft -= name.size();
    }
    std::memcpy(at, name.data(), name.size());
    return {at, name.size()};
}

// Twice the entries, each placed again by its kept hash.
void Globals::grow() {
    std::vector<Entry> larger(2 * table.size(), Entry{});
    const std::size_t mask = larger.size() - 1;
    for (const Entry& entry : table) {
        if (entry.slot != 0) {
            std::size_t i = entry.hash & mask;
            while (larger[i].slot != 0) {
                i = (i + 1) & mask;
            }
            larger[i] = entry;
        }
    }
    table = std::move(larger);
}

void Globals::define(std::size_t slot, Value value) {
    if (slot >= values.size()) {
        values.resize(slot + 1);
        declared.resize(slot + 1);
    }
    values[slot] = std::move(value);
    declared[slot] = true;
}

}  // namespace vesk
