// The language's values: nil, booleans, 64-bit floats and byte strings.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace vesk {

// An immutable byte string. Up to seven bytes live inside the object
// itself; longer strings share one reference-counted buffer among all their
// copies. Either way a copy costs no more than a pointer's.
class Str {
public:
    Str() noexcept { clear(); }
    explicit Str(std::string_view bytes) : Str(concat({bytes})) {}
    Str(std::string_view first, std::string_view second) : Str(concat({first, second})) {}
    // The pieces one after another, copied once.
    static Str concat(std::initializer_list<std::string_view> pieces);
    // Appends to this string's own bytes when no copy shares them, so that
    // a string grown piece by piece takes time in proportion to its length.
    void append(std::string_view more);
    // Whether append() grows these bytes in place, copying none.
    bool growsInPlace() const noexcept { return !isInline() && heap()->refs == 1; }
    Str(const Str& other) noexcept { share(other); }
    Str(Str&& other) noexcept { take(other); }
    Str& operator=(const Str& other) noexcept;
    Str& operator=(Str&& other) noexcept;
    ~Str() { release(); }

    // Valid while this object lives unchanged.
    std::string_view view() const noexcept {
        if (isInline()) {
            return {reinterpret_cast<const char*>(raw_ + inlineFirst),
                    static_cast<std::size_t>(raw_[tagByte] >> 1)};
        }
        const Rep* rep = heap();
        return {rep->bytes(), rep->size};
    }
    std::size_t size() const noexcept { return view().size(); }

    friend bool operator==(const Str& a, const Str& b) noexcept { return a.view() == b.view(); }

private:
    struct Rep {
        std::size_t refs;
        std::size_t size;
        std::size_t capacity;
        const char* bytes() const noexcept { return reinterpret_cast<const char*>(this + 1); }
        char* bytes() noexcept { return reinterpret_cast<char*>(this + 1); }
    };

    static constexpr std::size_t width = sizeof(Rep*);
    static constexpr std::size_t inlineCapacity = width - 1;
    // The tag byte is the pointer's lowest byte, which is even for any
    // allocation; an odd tag marks inline bytes and holds their count.
    static constexpr std::size_t tagByte =
        std::endian::native == std::endian::little ? 0 : width - 1;
    static constexpr std::size_t inlineFirst = tagByte == 0 ? 1 : 0;

    // Copy the other string's bytes or buffer into this, which holds none.
    void share(const Str& other) noexcept {
        std::memcpy(raw_, other.raw_, width);
        if (!isInline()) {
            ++heap()->refs;
        }
    }
    void take(Str& other) noexcept {
        std::memcpy(raw_, other.raw_, width);
        other.clear();
    }

    bool isInline() const noexcept { return (raw_[tagByte] & 1) != 0; }
    Rep* heap() const noexcept {
        Rep* rep = nullptr;
        std::memcpy(&rep, raw_, width);
        return rep;
    }
    void clear() noexcept {
        std::memset(raw_, 0, width);
        raw_[tagByte] = 1;
    }
    void release() noexcept {
        if (!isInline()) {
            destroy();
        }
    }
    void destroy() noexcept;
    // A buffer for `size` bytes, with its count at one.
    static Rep* allocate(std::size_t size);

    alignas(Rep*) unsigned char raw_[width];
};

class Value {
public:
    enum class Kind { Nil, Bool, Number, String };

    Value() noexcept = default;  // nil
    explicit Value(bool b) noexcept : data_(b) {}
    explicit Value(double n) noexcept : data_(n) {}
    explicit Value(Str s) noexcept : data_(std::move(s)) {}
    Value(const char*) = delete;  // would silently become a boolean

    Kind kind() const noexcept { return static_cast<Kind>(data_.index()); }
    bool isNil() const noexcept { return kind() == Kind::Nil; }
    bool isBool() const noexcept { return kind() == Kind::Bool; }
    bool isNumber() const noexcept { return kind() == Kind::Number; }
    bool isString() const noexcept { return kind() == Kind::String; }

    // Payloads; each may only be asked of a value of its kind.
    bool asBool() const noexcept { return payload<bool>("asBool"); }
    double asNumber() const noexcept { return payload<double>("asNumber"); }
    const Str& asString() const noexcept { return payload<Str>("asString"); }

    // Of a number: gives it another number, in place.
    void setNumber(double n) noexcept { const_cast<double&>(payload<double>("setNumber")) = n; }
    // Of a string: appends the bytes, which are no string's that this one
    // shares; in place when no other copy shares this one's.
    void appendString(std::string_view more) {
        const_cast<Str&>(payload<Str>("appendString")).append(more);
    }

private:
    template <typename T>
    const T& payload(const char* accessor) const noexcept {
        const T* p = std::get_if<T>(&data_);
        if (p == nullptr) [[unlikely]] {
            wrongKind(accessor);
        }
        return *p;
    }
    [[noreturn]] static void wrongKind(const char* accessor) noexcept;

    std::variant<std::monostate, bool, double, Str> data_;
};

bool isFloats(const Value& a, const Value& b) noexcept;
bool isStrings(const Value& a, const Value& b) noexcept;
bool isTruthy(const Value& v) noexcept;
bool isEqual(const Value& a, const Value& b) noexcept;

// The powers of ten that a double holds exactly, for the conversions of
// short decimals both ways.
inline constexpr double exactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Numbers of a magnitude from 10^smallestPlainExponent to below plainBelow
// are written without an exponent.
inline constexpr int smallestPlainExponent = -4;
inline constexpr int largestPlainExponent = 5;
inline constexpr std::uint32_t plainBelow = 1000000;
static_assert(plainBelow == exactPowersOfTen[largestPlainExponent + 1]);

// The digits of 00 to 99.
inline constexpr auto digitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// The digits of a whole number below plainBelow, the most common in
// scripts: written backward, ending at `end`, returning where they begin;
// or forward at `out`, returning their end. The one writer of such digits,
// for print and the rendering alike.
inline char* wholeDigitsBefore(char* end, std::uint32_t n) {
    for (; n >= 100; n /= 100) {
        end -= 2;
        std::memcpy(end, &digitPairs[2 * (n % 100)], 2);
    }
    if (n >= 10) {
        end -= 2;
        std::memcpy(end, &digitPairs[2 * n], 2);
    } else {
        *--end = static_cast<char>('0' + n);
    }
    return end;
}
inline char* writeWhole(char* out, std::uint32_t n) {
    if (n < 10) {
        *out = static_cast<char>('0' + n);
        return out + 1;
    }
    const int count = 2 + (n >= 100) + (n >= 1000) + (n >= 10000) + (n >= 100000);
    wholeDigitsBefore(out + count, n);
    return out + count;
}

// The text form: what print writes and what messages show for "%v".
std::string formatValue(const Value& v);
void appendValue(std::string& out, const Value& v);
// A number's: NaN, +Inf and -Inf by name; other numbers as their shortest
// digits that read back, laid out as appendLayout does.
void appendNumber(std::string& out, double n);
// The same, written at `out`, which has room for maxNumberText bytes;
// returns the end.
inline constexpr std::size_t maxNumberText = 40;
char* writeNumber(char* out, double n);

// The shortest digits that read back as a finite, positive magnitude, and
// the decimal exponent of the first.
struct ShortestDigits {
    char digits[24];
    int count = 0;
    int exponent = 0;
    std::string_view view() const { return {digits, static_cast<std::size_t>(count)}; }
};
ShortestDigits shortestDigits(double n);

// Digits, the first at decimal exponent `exponent`, in the number's layout:
// plain for exponents -4 to 5 ("123.45", "0.0001"), else with one digit
// before the point and an exponent of at least two digits ("1.5e+06",
// "1e-05").
void appendLayout(std::string& out, std::string_view digits, int exponent);
// The same, written at `out`, which has room for 32 bytes; returns the end.
char* writeLayout(char* out, std::string_view digits, int exponent);

// The text form of `digits` / 10^`afterPoint`, where `digits` has at most 15
// digits and no trailing zero and `afterPoint` is 1 to 22: those digits, as
// they read back as that number and no fewer do, laid out as appendLayout
// does. Written at `out`, which has room for 32 bytes; returns the end.
char* writeDecimal(char* out, std::uint64_t digits, int afterPoint);

}  // namespace vesk
