#include "prompt.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vesk {
namespace {

// What Tab completes: the word's length and its candidates, or none where
// Tab is a tab as typed.
TEST(Prompt, CompletesReservedWordsAndDeclaredNames) {
    Globals globals;
    globals.define(globals.slot("printed"), Value(1.0));
    globals.define(globals.slot("alpha"), Value(2.0));
    (void)globals.slot("almost");  // met, never declared
    struct Case {
        const char* beforeCursor;
        std::size_t wordLength;
        std::vector<std::string> candidates;
    };
    const Case cases[] = {
        {"pri", 3, {"print", "printed"}},          {"var x = al", 2, {"alpha"}},
        {"print 1 +t", 1, {"this", "true"}},       {"a1", 2, {}},
        {"\"a\" + f", 1, {"false", "for", "fun"}}, {"zz", 2, {}},
    };
    for (const Case& c : cases) {
        const std::optional<host::Completions> found = completionsOf(c.beforeCursor, globals);
        ASSERT_TRUE(found.has_value()) << c.beforeCursor;
        EXPECT_EQ(found->wordLength, c.wordLength) << c.beforeCursor;
        EXPECT_EQ(found->candidates, c.candidates) << c.beforeCursor;
    }
    for (const char* tab : {"", "print ", "print \"pri", "print 12", "x + 3a"}) {
        EXPECT_FALSE(completionsOf(tab, globals).has_value()) << tab;
    }
}

}  // namespace
}  // namespace vesk
