#include "globals.h"

#include <utility>

namespace vesk {

const Value* Globals::find(const Name& name) const {
    const auto found = table.find(name);
    return found == table.end() ? nullptr : &found->second;
}

void Globals::define(const Name& name, Value value) {
    if (const auto found = table.find(name); found != table.end()) {
        found->second = std::move(value);
        return;
    }
    table.emplace(Key(name), std::move(value));
}

bool Globals::assign(const Name& name, Value value) {
    const auto found = table.find(name);
    if (found == table.end()) {
        return false;
    }
    found->second = std::move(value);
    return true;
}

}  // namespace vesk
