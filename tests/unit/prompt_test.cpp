#include "prompt.h"

#include <string>
#include <string_view>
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

// What Tab does, in order, pressed again and again in a line that the
// actions change as an editor would: a unique candidate whole with a space,
// several as far as they agree, a beep where nothing is to insert, and a
// list at the same place next; a tab as typed where nothing completes.
TEST(Prompt, TabCompletesThenListsAtTheSamePlace) {
    using Kind = host::TabKey::Action::Kind;
    Globals globals;
    globals.define(globals.slot("alpha"), Value(1.0));
    globals.define(globals.slot("alps"), Value(2.0));
    host::TabKey tab(
        [&globals](std::string_view before) { return completionsOf(before, globals); });
    struct Press {
        const char* line;
        std::size_t cursor;
        Kind kind;
        const char* text;
    };
    const Press presses[] = {
        {"print al", 8, Kind::Insert, "p"},
        {"print alp", 9, Kind::List, "\nalpha  alps\n"},
        {"print alp", 9, Kind::List, "\nalpha  alps\n"},
        {"print alp;", 9, Kind::Beep, ""},  // another line: a beep first
        {"print alp;", 9, Kind::List, "\nalpha  alps\n"},
        {"print alph", 10, Kind::Insert, "a "},
        {"print zz", 8, Kind::Beep, ""},
        {"print \"al", 9, Kind::InsertTab, ""},
        {"pri + al", 3, Kind::Insert, "nt "},
    };
    for (const Press& p : presses) {
        const host::TabKey::Action action = tab.press(p.line, p.cursor);
        EXPECT_EQ(action.kind, p.kind) << p.line;
        EXPECT_EQ(action.text, p.text) << p.line;
    }
}

}  // namespace
}  // namespace vesk
