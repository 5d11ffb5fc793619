#include "globals.h"

#include <utility>

namespace vesk {

std::size_t Globals::slot(std::string_view name) {
    if (const auto found = slots.find(name); found != slots.end()) {
        return found->second;
    }
    names.emplace_back(name);
    try {
        slots.emplace(names.back(), names.size() - 1);
    } catch (...) {
        names.pop_back();
        throw;
    }
    return names.size() - 1;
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
