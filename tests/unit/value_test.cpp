/*
 * Pins down how a Value is printed, judged true or false, compared and tested for kind, and how a
 * Str stores and shares its bytes. The cases sit at the edges where behaviour changes: the switch
 * to exponent form, signed zeros, NaN, empty strings and the inline length limit. Each test builds
 * its own values, so none depends on another or on their order.
 */
#include "value.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(FormatValue, NumbersTakeThePlainOrTheExponentForm) {
    struct Case {
        double number;
        const char* text;
    };
    // Plain form covers zero and magnitudes from 0.0001 to below 1000000: 999999 stays plain,
    // while 1000000 becomes 1e+06 and 0.00001 becomes 1e-05. Digits are as few as still identify
    // the double, so 0.1 + 0.2 shows its last 4. NaN loses its sign; zero keeps it.
    const Case cases[] = {
        {3, "3"},
        {-2.5, "-2.5"},
        {100000, "100000"},
        {999999, "999999"},
        {123456.7, "123456.7"},
        {1000000, "1e+06"},
        {1234567, "1.234567e+06"},
        {1000000.5, "1.0000005e+06"},
        {0.0001, "0.0001"},
        {0.000123, "0.000123"},
        {0.00001, "1e-05"},
        {-0.00001, "-1e-05"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 3, "0.3333333333333333"},
        {1e21, "1e+21"},
        {1e100, "1e+100"},
        {1.5e-100, "1.5e-100"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {0.0, "0"},
        {-0.0, "-0"},
        {std::numeric_limits<double>::infinity(), "+Inf"},
        {-std::numeric_limits<double>::infinity(), "-Inf"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {-std::numeric_limits<double>::quiet_NaN(), "NaN"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatValue(Value(c.number)), c.text) << c.text;
    }
}

TEST(FormatValue, OtherKinds) {
    EXPECT_EQ(formatValue(Value()), "<nil>");
    EXPECT_EQ(formatValue(Value(true)), "true");
    EXPECT_EQ(formatValue(Value(false)), "false");
    EXPECT_EQ(formatValue(Value(Str(""))), "");
    EXPECT_EQ(formatValue(Value(Str("a \"b\"\n"))), "a \"b\"\n");
    // The explicit length keeps the leading zero byte, at which a C string would end.
    EXPECT_EQ(formatValue(Value(Str(std::string_view("\0x", 2)))), std::string("\0x", 2));
}

TEST(Value, TruthinessIsFalseOnlyForNilAndFalse) {
    EXPECT_FALSE(isTruthy(Value()));
    EXPECT_FALSE(isTruthy(Value(false)));
    EXPECT_TRUE(isTruthy(Value(true)));
    EXPECT_TRUE(isTruthy(Value(0.0)));
    EXPECT_TRUE(isTruthy(Value(-0.0)));
    EXPECT_TRUE(isTruthy(Value(std::nan(""))));
    EXPECT_TRUE(isTruthy(Value(Str(""))));
}

TEST(Value, EqualityNeedsTheSameKind) {
    const Value nan(std::nan(""));
    EXPECT_TRUE(isEqual(Value(), Value()));
    EXPECT_FALSE(isEqual(Value(), Value(false)));
    EXPECT_FALSE(isEqual(Value(0.0), Value(false)));
    EXPECT_FALSE(isEqual(Value(1.0), Value(Str("1"))));
    // Comparing one object with itself shows that identity must not short-cut the NaN rule.
    EXPECT_FALSE(isEqual(nan, nan));
    // The two zeros differ in their sign bit, so comparing raw bits would fail here.
    EXPECT_TRUE(isEqual(Value(0.0), Value(-0.0)));
    EXPECT_TRUE(isEqual(Value(Str("ab")), Value(Str("a", "b"))));
    EXPECT_FALSE(isEqual(Value(Str("ab")), Value(Str("abc"))));
    EXPECT_TRUE(isEqual(Value(true), Value(true)));
}

TEST(Value, KindTestsNeedBothOperands) {
    EXPECT_TRUE(isFloats(Value(1.0), Value(2.0)));
    EXPECT_FALSE(isFloats(Value(1.0), Value()));
    // Matching kinds are not enough: both must be numbers.
    EXPECT_FALSE(isFloats(Value(), Value()));
    EXPECT_FALSE(isFloats(Value(1.0), Value(Str("1"))));
    EXPECT_TRUE(isStrings(Value(Str("a")), Value(Str(""))));
    EXPECT_FALSE(isStrings(Value(), Value(Str("a"))));
    EXPECT_FALSE(isStrings(Value(Str("1")), Value(1.0)));
}

TEST(Str, CopiesShareTheirBytes) {
    const Str original("shared bytes");
    Str copy = original;
    // Equal addresses are possible because these 12 bytes exceed the inline limit; a shorter
    // string would live inside each object.
    EXPECT_EQ(copy.view().data(), original.view().data());
    Str moved = std::move(copy);
    copy = moved;
    Str& alias = copy;
    // Self-assignment through the reference must leave the contents intact.
    copy = alias;
    EXPECT_EQ(copy.view(), "shared bytes");
    EXPECT_EQ(Str("ab", "cd").view(), "abcd");
    EXPECT_EQ(Str().size(), 0u);
}

TEST(Str, EveryLengthAroundTheInlineLimit) {
    // Seven bytes fit inside the object; eight take a buffer.
    struct Case {
        const char* first;
        const char* second;
        const char* joined;
    };
    // The total length decides the storage: 3 + 4 bytes fit inside, 4 + 4 do not, though each half
    // would.
    const Case cases[] = {
        {"", "", ""},
        {"abcdefg", "", "abcdefg"},
        {"abcdefgh", "", "abcdefgh"},
        {"abc", "defg", "abcdefg"},
        {"abcd", "efgh", "abcdefgh"},
        {"", "abcdefgh", "abcdefgh"},
    };
    for (const Case& c : cases) {
        const Str joined(c.first, c.second);
        EXPECT_EQ(joined.view(), c.joined);
        const Str copy = joined;
        EXPECT_EQ(copy.view(), c.joined);
        EXPECT_EQ(Str(c.joined).view(), c.joined);
        // The two sides are built separately, so equality must rest on content in both storage
        // forms.
        EXPECT_EQ(joined, Str(c.joined));
    }
}

}  // namespace
}  // namespace vesk
