// The table of global variables: every name declared in the process, with
// its value, for as long as the process lives.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "value.h"

namespace vesk {

class Globals {
public:
    // A name to look up, hashed once for all the calls that take it.
    struct Name {
        explicit Name(std::string_view text)
            : text(text), hash(std::hash<std::string_view>{}(text)) {}
        std::string_view text;
        std::size_t hash;
    };

    // The variable's value, or null when the name is not declared. Valid
    // until the next define.
    const Value* find(const Name& name) const;

    // Declares the variable with its value, or gives an existing one the new
    // value.
    void define(const Name& name, Value value);

    // Gives the declared variable its new value; false when it is not
    // declared.
    bool assign(const Name& name, Value value);

    // Calls `f` with the name of each declared variable, in no order.
    template <typename F>
    void forEachName(F&& f) const {
        for (const auto& entry : table) {
            f(entry.first.text.view());
        }
    }

private:
    // A name kept in the table has its own copy of the text and keeps its
    // hash: growing the table hashes no name again.
    struct Key {
        explicit Key(const Name& name) : text(name.text), hash(name.hash) {}
        Str text;
        std::size_t hash;
    };
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(const Name& name) const noexcept { return name.hash; }
        std::size_t operator()(const Key& key) const noexcept { return key.hash; }
    };
    struct NameEqual {
        using is_transparent = void;
        static std::string_view view(const Name& name) { return name.text; }
        static std::string_view view(const Key& key) { return key.text.view(); }
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const noexcept {
            return a.hash == b.hash && view(a) == view(b);
        }
    };

    std::unordered_map<Key, Value, NameHash, NameEqual> table;
};

}  // namespace vesk
