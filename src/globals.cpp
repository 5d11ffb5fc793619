#include "globals.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "bytes.h"

namespace vesk {

namespace {

// FNV-1a: names are short, and this is quicker on them than the library's.
std::size_t hashOf(std::string_view name) {
    std::uint64_t hash = 14695981039346656037u;
    for (const char c : name) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
    }
    return static_cast<std::size_t>(hash ^ (hash >> 29));
}

}  // namespace

std::size_t Globals::slot(std::string_view name) {
    const auto hash = static_cast<std::uint32_t>(hashOf(name));
    if (table.empty()) {
        table.assign(64, {});
    }
    std::size_t mask = table.size() - 1;
    std::size_t i = hash & mask;
    for (; table[i].slot != 0; i = (i + 1) & mask) {
        if (table[i].hash == hash && views[table[i].slot - 1] == name) {
            return table[i].slot - 1;
        }
    }
    if (views.size() >= std::uint32_t{0xFFFFFFFE}) {
        throw std::bad_alloc();  // the slots a table can number
    }
    // A table that cannot grow is left as it was.
    if (2 * (views.size() + 1) > table.size()) {
        grow();
        mask = table.size() - 1;
        for (i = hash & mask; table[i].slot != 0; i = (i + 1) & mask) {
        }
    }
    views.emplace_back();
    try {
        views.back() = keep(name);
    } catch (...) {
        views.pop_back();
        throw;
    }
    table[i] = {hash, static_cast<std::uint32_t>(views.size())};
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
