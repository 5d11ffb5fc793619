#include "globals.h"

#include <string>

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(Globals, DefineFindAssign) {
    Globals globals;
    const Globals::Name a("a");
    EXPECT_EQ(globals.find(a), nullptr);
    EXPECT_FALSE(globals.assign(a, Value(1.0)));
    EXPECT_EQ(globals.find(a), nullptr);
    globals.define(a, Value());
    ASSERT_NE(globals.find(a), nullptr);
    EXPECT_TRUE(globals.find(a)->isNil());
    EXPECT_TRUE(globals.assign(a, Value(2.0)));
    EXPECT_EQ(globals.find(a)->asNumber(), 2.0);
    globals.define(a, Value(true));  // declared again
    EXPECT_TRUE(globals.find(a)->asBool());
}

std::string nameOf(int i) {
    std::string name = "v";
    name += std::to_string(i);
    name += "_a_longer_name";
    return name;
}

// A name is its own copy: the table outlives the text it was declared from,
// and growing it keeps every entry.
TEST(Globals, KeepNamesOfTheirOwnThroughGrowth) {
    Globals globals;
    for (int i = 0; i < 10000; ++i) {
        globals.define(Globals::Name(nameOf(i)), Value(static_cast<double>(i)));
    }
    for (int i = 0; i < 10000; ++i) {
        const std::string name = nameOf(i);
        const Value* value = globals.find(Globals::Name(name));
        ASSERT_NE(value, nullptr) << name;
        EXPECT_EQ(value->asNumber(), i);
    }
}

}  // namespace
}  // namespace vesk
