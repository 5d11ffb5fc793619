#include "globals.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(Globals, SlotsDefineFindAssign) {
    Globals globals;
    const std::size_t a = globals.slot("a");
    EXPECT_EQ(globals.slot("a"), a);
    EXPECT_NE(globals.slot("b"), a);
    EXPECT_EQ(globals.find(a), nullptr);
    globals.define(a, Value());
    ASSERT_NE(globals.find(a), nullptr);
    EXPECT_TRUE(globals.find(a)->isNil());
    globals.assign(a, Value(2.0));
    EXPECT_EQ(globals.find(a)->asNumber(), 2.0);
    globals.define(a, Value(true));  // declared again
    EXPECT_TRUE(globals.find(a)->asBool());
    EXPECT_EQ(globals.find(globals.slot("b")), nullptr);
    // "b" has had a slot since the first lookups but no value, so the walk over the names passes
    // it by.
    std::vector<std::string> names;
    globals.forEachName([&](std::string_view name) { names.emplace_back(name); });
    EXPECT_EQ(names, std::vector<std::string>{"a"});
}

std::string nameOf(int i) {
    std::string name = "v";
    name += std::to_string(i);
    name += "_a_longer_name";
    return name;
}

// A name is its own copy: the table outlives the text it was met in, and
// growing it keeps every entry.
TEST(Globals, KeepNamesOfTheirOwnThroughGrowth) {
    Globals globals;
    for (int i = 0; i < 10000; ++i) {
        // The string from nameOf dies with this statement, so the second loop can match its
        // freshly built names only against text that the table holds itself.
        globals.define(globals.slot(nameOf(i)), Value(static_cast<double>(i)));
    }
    for (int i = 0; i < 10000; ++i) {
        const std::string name = nameOf(i);
        const std::size_t slot = globals.slot(name);
        EXPECT_EQ(globals.name(slot), name);
        const Value* value = globals.find(slot);
        ASSERT_NE(value, nullptr) << name;
        EXPECT_EQ(value->asNumber(), i);
    }
}

// Short names are hashed and compared a word at a time, the words
// overlapping: names of each length that differ in one byte anywhere, or
// in length alone, each have a slot of their own.
TEST(Globals, NamesThatDifferInOneByteOrTheirLength) {
    Globals globals;
    std::vector<std::string> names;
    for (std::size_t size = 0; size <= 40; ++size) {
        const std::string base(size, 'n');
        names.push_back(base);
        for (std::size_t at = 0; at < size; ++at) {
            std::string other = base;
            other[at] = 'o';
            names.push_back(other);
        }
    }
    std::vector<std::size_t> slots;
    for (const std::string& name : names) {
        slots.push_back(globals.slot(name));
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(slots[i], i) << names[i];
        EXPECT_EQ(globals.slot(names[i]), i) << names[i];
        EXPECT_EQ(globals.name(i), names[i]);
    }
}

}  // namespace
}  // namespace vesk
