/*
 * Checks the table of global variables, where a name is first turned into a slot and a value is
 * then defined, assigned and found through that slot. A slot can exist before its variable does,
 * and find returns null until define has run.
 */
#include "globals.h"

#include <string>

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

}  // namespace
}  // namespace vesk
