// The table of global variables: every name met in the process, with its
// slot, and the value of each declared one, for as long as the process
// lives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "value.h"

namespace vesk {

class Globals {
public:
    // The slot of the name, the same for every use of it in the process: a
    // name met for the first time gets the next one, undeclared. Throws
    // std::bad_alloc when memory runs out.
    std::size_t slot(std::string_view name);

    // The name of a slot; the text lives as long as the table.
    std::string_view name(std::size_t slot) const { return views[slot]; }
    // The length of the longest name met.
    std::size_t longestName() const { return longest; }

    // The variable's value, or null when it is not declared. Valid until
    // the next define.
    const Value* find(std::size_t slot) const {
        return slot < declared.size() && declared[slot] ? &values[slot] : nullptr;
    }

    // Declares the variable with its value, or gives an existing one the
    // new value.
    void define(std::size_t slot, Value value);

    // Gives the declared variable its new value.
    void assign(std::size_t slot, Value value) { values[slot] = std::move(value); }

    // Calls `f` with the name of each declared variable, in no order.
    template <typename F>
    void forEachName(F&& f) const {
        for (std::size_t slot = 0; slot < declared.size(); ++slot) {
            if (declared[slot]) {
                f(name(slot));
            }
        }
    }

    // Calls `f` with the name and value of each declared variable, in the
    // order their names were first met.
    template <typename F>
    void forEachVariable(F&& f) const {
        for (std::size_t slot = 0; slot < declared.size(); ++slot) {
            if (declared[slot]) {
                f(name(slot), values[slot]);
            }
        }
    }

private:
    std::size_t add(std::string_view name, std::uint32_t hash);
    void grow();
    std::string_view keep(std::string_view name);

    // The names' bytes, one after another in blocks that never move.
    std::vector<std::unique_ptr<char[]>> blocks;
    char* blockNext = nullptr;
    std::size_t blockLeft = 0;
    std::vector<std::string_view> views;  // of the names, by slot
    std::size_t longest = 0;
    // Open addressing on a power of two, at most half of it used: each
    // entry the low half of a name's hash and its slot plus one, or zeros
    // when free.
    struct Entry {
        std::uint32_t hash;
        std::uint32_t slot;
    };
    std::vector<Entry> table;
    std::vector<Value> values;
    std::vector<bool> declared;
};

}  // namespace vesk
