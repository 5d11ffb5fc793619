// The number conversions against the standard library's own, where it has
// them for doubles: the same text for every double, and the same double and
// the same error for every number lexeme.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "ast_string.h"
#include "interpreter.h"
#include "program.h"
#include "token.h"
#include "value.h"

#if defined(__GLIBCXX__)

namespace vesk {
namespace {

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// The shortest digits by the standard library's conversion, from its
// scientific form, such as "1.234567e+06" or "5e-324".
ShortestDigits referenceDigits(double n) {
    char sci[32];
    const char* const sciEnd =
        std::to_chars(sci, sci + sizeof sci, n, std::chars_format::scientific).ptr;
    const char* const e = std::find(static_cast<const char*>(sci), sciEnd, 'e');
    ShortestDigits shortest;
    for (const char* p = sci; p < e; ++p) {
        if (*p != '.') {
            shortest.digits[shortest.count++] = *p;
        }
    }
    std::from_chars(e + 2, sciEnd, shortest.exponent);
    if (e[1] == '-') {
        shortest.exponent = -shortest.exponent;
    }
    return shortest;
}

// The text form of a finite, nonzero number with the standard library's
// shortest digits, in the number's layout.
void referenceText(std::string& out, double n) {
    if (std::signbit(n)) {
        out += '-';
    }
    const ShortestDigits digits = referenceDigits(std::fabs(n));
    appendLayout(out, digits.view(), digits.exponent);
}

// The named numbers and zeros have no digits: value_test.cpp's table holds
// their texts.
bool hasDigits(double n) { return std::isfinite(n) && n != 0; }

// A number lexeme read with the standard library's conversion.
NumberConversion referenceConversion(std::string_view lexeme) {
    const auto failure = [&](double value, std::string_view reason) {
        return NumberConversion{
            value, "parseNumber: parsing \"" + std::string(lexeme) + "\": " + std::string(reason)};
    };
    for (const char c : lexeme) {
        if (!isAsciiDigit(c) && c != '.') {
            return failure(0, "invalid syntax");
        }
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // A value too small rounds to zero, as correct rounding demands, and
        // is no error.
        const bool tooLarge = lexeme.find_first_not_of("0.") < lexeme.find('.');
        if (tooLarge) {
            return failure(std::numeric_limits<double>::infinity(), "value out of range");
        }
        return {0, std::nullopt};
    }
    if (ec != std::errc() || end != lexeme.data() + lexeme.size()) {
        return failure(0, "invalid syntax");
    }
    return {value, std::nullopt};
}

std::string randomDigits(std::mt19937_64& random, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += static_cast<char>('0' + random() % 10);
    }
    return text;
}

std::string textOf(double n) {
    std::string out;
    appendNumber(out, n);
    return out;
}

std::string referenceTextOf(double n) {
    std::string out;
    referenceText(out, n);
    return out;
}

// Compares the text of many numbers with the reference's, reporting the
// first few that differ, and counts them.
class TextComparison {
public:
    void check(double n) {
        if (!hasDigits(n)) {
            return;
        }
        text.clear();
        reference.clear();
        appendNumber(text, n);
        referenceText(reference, n);
        if (text != reference && ++differ <= 5) {
            ADD_FAILURE() << std::bit_cast<std::uint64_t>(n) << ": " << text << " vs " << reference;
        }
    }
    int differences() const { return differ; }

private:
    std::string text;
    std::string reference;
    int differ = 0;
};

TEST(Conversion, TextOfEveryDoubleAsTheStandardLibraryGivesIt) {
    const double edges[] = {
        5e-324,
        -5e-324,
        2.2250738585072009e-308,
        2.2250738585072014e-308,
        std::numeric_limits<double>::max(),
        -std::numeric_limits<double>::max(),
        0.1,
        0.2,
        0.30000000000000004,
        1e-5,
        1e-4,
        0.00012345,
        999999.0,
        999999.5,
        1e6,
        1e6 + 0.5,
        123456.7,
        1e15,
        1e16,
        1e21,
        1e22,
        1e23,
        9007199254740992.0,
        9007199254740994.0,
        1.2345678901234568e+29,
        4.35,
        2.5e-7,
    };
    for (const double d : edges) {
        EXPECT_EQ(textOf(d), referenceTextOf(d)) << d;
    }
    // Bit patterns: every exponent and sign, subnormals and all.
    std::mt19937_64 random(2026);
    TextComparison comparison;
    for (int i = 0; i < 10'000'000; ++i) {
        comparison.check(std::bit_cast<double>(random()));
    }
    EXPECT_EQ(comparison.differences(), 0);
}

// Short decimals, which have a path of their own, and their neighbours,
// which must not take it wrongly.
TEST(Conversion, TextOfShortDecimalsAsTheStandardLibraryGivesIt) {
    std::mt19937_64 random(2028);
    TextComparison comparison;
    for (int i = 0; i < 3'000'000; ++i) {
        const auto digits =
            static_cast<double>(random() % 10'000'000'000'000'000u >> (random() % 50));
        const double d = digits / std::pow(10.0, static_cast<double>(random() % 14));
        for (const double n : {d, std::nextafter(d, 0.0), std::nextafter(d, 1e300), -d}) {
            comparison.check(n);
        }
    }
    EXPECT_EQ(comparison.differences(), 0);
}

TEST(Conversion, LexemesReadAsTheStandardLibraryReadsThem) {
    std::vector<std::string> lexemes = {
        "0",
        "0.0",
        "00012",
        "1.5",
        "9007199254740993",
        "9007199254740995",
        "0.1000000000000000055511151231257827",
        "179769313486231570814527423731704356798070",
        "2.4703282292062327",
        "123456789012345678901234567890.123456789",
    };
    // Around the smallest subnormal, whose half rounds to even (zero), and
    // around the largest double, past which a value is out of range.
    for (const char* digits :
         {"24703282292062327", "24703282292062328", "49406564584124654", "1"}) {
        lexemes.push_back("0." + std::string(323, '0') + digits);
        lexemes.push_back("0." + std::string(400, '0') + digits);
    }
    for (const char* digits :
         {"17976931348623157", "17976931348623158", "17976931348623159", "2"}) {
        std::string whole(digits);
        lexemes.push_back(whole + std::string(309 - whole.size(), '0'));
        lexemes.push_back(whole + std::string(310 - whole.size(), '0') + ".5");
    }
    std::mt19937_64 random(2027);
    for (int i = 0; i < 1'000'000; ++i) {
        std::string lexeme = randomDigits(random, 1 + random() % 25);
        if (random() % 2 == 0) {
            lexeme += '.';
            lexeme += randomDigits(random, 1 + random() % 25);
        }
        lexemes.push_back(std::move(lexeme));
    }
    // Short decimals, which have a path of their own: up to 16 significant
    // digits, with leading and trailing zeros, up to 23 after the point.
    for (int i = 0; i < 1'000'000; ++i) {
        const std::size_t before = random() % 8;
        const std::size_t after = 1 + random() % 23;
        std::string lexeme = std::string(random() % 3, '0') + randomDigits(random, before + 1);
        lexeme += '.';
        lexeme += std::string(random() % 2 == 0 ? random() % 6 : 0, '0');
        lexeme += randomDigits(random, after);
        lexemes.push_back(std::move(lexeme));
    }
    int differ = 0;
    for (const std::string& lexeme : lexemes) {
        const NumberConversion got = convertNumber(lexeme);
        const NumberConversion want = referenceConversion(lexeme);
        if ((std::bit_cast<std::uint64_t>(got.value) != std::bit_cast<std::uint64_t>(want.value) ||
             got.error != want.error) &&
            ++differ <= 5) {
            ADD_FAILURE() << lexeme.substr(0, 60) << ": " << got.value << " vs " << want.value;
        }
    }
    EXPECT_EQ(differ, 0);
}

// A decimal literal keeps its digits, which are already its text: for every
// decimal of up to seven digits, and random ones of up to fifteen at every
// place of the point, the digits laid out are the formatter's text of the
// value they stand for.
TEST(Conversion, DigitsOfDecimalsAreTheirText) {
    int differ = 0;
    std::string text;
    char digits[32];
    const auto check = [&](std::uint64_t whole, int afterPoint) {
        const std::string_view got(
            digits, static_cast<std::size_t>(writeDecimal(digits, whole, afterPoint) - digits));
        text.clear();
        appendNumber(text, static_cast<double>(whole) / exactPowersOfTen[afterPoint]);
        if (got != text && ++differ <= 5) {
            ADD_FAILURE() << whole << " after " << afterPoint << ": " << got << " vs " << text;
        }
    };
    for (std::uint64_t whole = 1; whole < 10'000'000; ++whole) {
        if (whole % 10 != 0) {
            for (int afterPoint = 1; afterPoint <= 7; ++afterPoint) {
                check(whole, afterPoint);
            }
        }
    }
    std::mt19937_64 random(2029);
    for (int i = 0; i < 1'000'000; ++i) {
        const std::uint64_t whole = random() % 1'000'000'000'000'000u >> (random() % 50) | 1;
        check(whole, 1 + static_cast<int>(random() % 22));
    }
    EXPECT_EQ(differ, 0);
}

// A number literal in a program executes to the value of its lexeme and
// renders as the text of that value, whichever form the program keeps it in:
// whole, decimal digits, or a double.
TEST(Conversion, LiteralsExecuteToTheirValueAndRenderAsItsText) {
    std::vector<std::string> lexemes = {"0",
                                        "0.0",
                                        "000",
                                        "1.50",
                                        "2.0",
                                        "0.0001",
                                        "0.00001",
                                        "999999.5",
                                        "1000000.0",
                                        "123456789012345",
                                        "1234567890123456",
                                        "0.0000000000000000000001",
                                        "0.00000000000000000000001",
                                        "12345678901234.5",
                                        "1234567890123.45600"};
    std::mt19937_64 random(2030);
    for (int i = 0; i < 200'000; ++i) {
        std::string lexeme = std::string(random() % 4 == 0 ? random() % 3 : 0, '0') +
                             randomDigits(random, 1 + random() % 16);
        if (random() % 4 != 0) {
            lexeme += '.';
            lexeme += randomDigits(random, 1 + random() % 16);
            lexeme += std::string(random() % 4 == 0 ? random() % 3 : 0, '0');
        }
        lexemes.push_back(std::move(lexeme));
    }
    Interpreter interpreter = newInterpreter();
    const std::size_t slot = interpreter.globals().slot("x");
    Program program;
    int differ = 0;
    for (const std::string& lexeme : lexemes) {
        program.clear();
        program.addNumber(lexeme);
        program.add(Op::VarStmt, slot);
        ASSERT_TRUE(interpreter.interpret(program).empty());
        const double value = interpreter.globals().find(slot)->asNumber();
        const double want = convertNumber(lexeme).value;
        std::string text = "(var x ";
        appendNumber(text, want);
        text += ')';
        const std::string rendering = AstStringer(interpreter.globals()).String(program);
        if ((std::bit_cast<std::uint64_t>(value) != std::bit_cast<std::uint64_t>(want) ||
             rendering != text) &&
            ++differ <= 5) {
            ADD_FAILURE() << lexeme << ": " << value << " vs " << want << ", " << rendering;
        }
    }
    EXPECT_EQ(differ, 0);
}

}  // namespace
}  // namespace vesk

#endif
