#include "value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include <fmt/compile.h>

#include "check.h"

namespace vesk {

namespace {

// Room for at least `size` bytes after a string's header, up to the end of
// the block the allocator gives for them anyway: blocks come in steps of 16
// bytes, 8 of which it keeps for itself. A string that a sum then grows by
// a few bytes grows in place.
std::size_t roomFor(std::size_t header, std::size_t size) {
    if (size > SIZE_MAX / 2) {
        return size;
    }
    return ((header + size + 8 + 15) & ~std::size_t{15}) - 8 - header;
}

}  // namespace

Str::Rep* Str::allocate(std::size_t size) {
    const std::size_t capacity = roomFor(sizeof(Rep), size);
    void* const memory = std::malloc(sizeof(Rep) + capacity);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return new (memory) Rep{1, size, capacity};
}

void Str::append(std::string_view more) {
    if (more.empty()) {
        return;
    }
    Rep* rep = isInline() ? nullptr : heap();
    if (rep == nullptr || rep->refs != 1) {
        *this = concat({view(), more});
        return;
    }
    if (rep->capacity - rep->size < more.size()) {
        const std::size_t wanted =
            roomFor(sizeof(Rep), std::max(rep->size + more.size(), 2 * rep->capacity));
        void* const grown = std::realloc(rep, sizeof(Rep) + wanted);
        if (grown == nullptr) {
            throw std::bad_alloc();
        }
        rep = static_cast<Rep*>(grown);
        rep->capacity = wanted;
        std::memcpy(raw_, &rep, width);
    }
    std::memcpy(rep->bytes() + rep->size, more.data(), more.size());
    rep->size += more.size();
}

Str Str::concat(std::initializer_list<std::string_view> pieces) {
    std::size_t size = 0;
    for (const std::string_view piece : pieces) {
        size += piece.size();
    }
    Str s;
    if (size <= inlineCapacity) {
        s.raw_[tagByte] = static_cast<unsigned char>(size << 1 | 1);
        // A few bytes copy faster one by one than through memcpy.
        char* bytes = reinterpret_cast<char*>(s.raw_ + inlineFirst);
        for (const std::string_view piece : pieces) {
            bytes = std::copy(piece.begin(), piece.end(), bytes);
        }
        return s;
    }
    // The bytes follow the header in the same allocation. The count is not
    // atomic: nothing runs concurrently.
    Rep* rep = allocate(size);
    std::memcpy(s.raw_, &rep, width);
    char* bytes = rep->bytes();
    for (const std::string_view piece : pieces) {
        if (!piece.empty()) {
            std::memcpy(bytes, piece.data(), piece.size());
            bytes += piece.size();
        }
    }
    return s;
}

Str& Str::operator=(const Str& other) noexcept {
    if (this != &other) {
        release();
        share(other);
    }
    return *this;
}

Str& Str::operator=(Str&& other) noexcept {
    if (this != &other) {
        release();
        take(other);
    }
    return *this;
}

void Str::destroy() noexcept {
    Rep* rep = heap();
    if (--rep->refs == 0) {
        rep->~Rep();
        std::free(rep);
    }
}

void Value::wrongKind(const char* accessor) noexcept {
    internalError(accessor, "asked of a value of another kind");
}

bool isFloats(const Value& a, const Value& b) noexcept { return a.isNumber() && b.isNumber(); }

bool isStrings(const Value& a, const Value& b) noexcept { return a.isString() && b.isString(); }

bool isTruthy(const Value& v) noexcept {
    if (v.isNil()) {
        return false;
    }
    if (v.isBool()) {
        return v.asBool();
    }
    return true;
}

bool isEqual(const Value& a, const Value& b) noexcept {
    if (a.kind() != b.kind()) {
        return false;
    }
    switch (a.kind()) {
    case Value::Kind::Nil: return true;
    case Value::Kind::Bool: return a.asBool() == b.asBool();
    case Value::Kind::Number: return a.asNumber() == b.asNumber();
    case Value::Kind::String: return a.asString() == b.asString();
    }
    return false;
}

namespace {

// The most digits after the point that the short form below takes.
constexpr std::size_t shortDigits = 9;

// A magnitude from 1e-4 up to a million that is a decimal of at most nine
// digits after the point, such as 0.5 or 1234.25, written in plain form at
// `out` without the general conversion; returns the end, or nullptr, with
// nothing written, for any other magnitude. For the fewest
// digits k after the point whose m / 10^k reads back as n (an exact
// division of exact numbers, so correctly rounded), m is the one such
// numerator, as 10^-k is far wider than the spacing of doubles there; and
// fewer digits would be fewer after the point, which read back as another
// number. So m's digits are the shortest that read back as n.
char* writeShortDecimal(char* out, double n) {
    if (n < 1 / exactPowersOfTen[-smallestPlainExponent] || n >= plainBelow) {
        return nullptr;
    }
    for (std::size_t k = 1; k <= shortDigits; ++k) {
        const double scaled = n * exactPowersOfTen[k];
        const double m = std::nearbyint(scaled);
        if (m != scaled && std::fabs(m - scaled) > 1e-6 * m) {
            continue;
        }
        if (m / exactPowersOfTen[k] != n) {
            continue;
        }
        char digits[24];
        const char* const end =
            std::to_chars(digits, digits + sizeof digits, static_cast<std::uint64_t>(m)).ptr;
        const auto count = static_cast<std::size_t>(end - digits);
        if (count > k) {
            out = std::copy(digits, digits + count - k, out);
            *out++ = '.';
            return std::copy(digits + count - k, digits + count, out);
        }
        *out++ = '0';
        *out++ = '.';
        out = std::fill_n(out, k - count, '0');
        return std::copy(digits, digits + count, out);
    }
    return nullptr;
}

}  // namespace

ShortestDigits shortestDigits(double n) {
    // The formatter writes them in plain or in exponent form, as it sees
    // fit: "1000000", "0.0001", "1.2345678901234568e+29".
    char form[40];
    const char* const formEnd = fmt::format_to(form, FMT_COMPILE("{}"), n);
    const char* const e = std::find(static_cast<const char*>(form), formEnd, 'e');
    ShortestDigits shortest;
    if (e != formEnd) {
        std::from_chars(e + (e[1] == '+' ? 2 : 1), formEnd, shortest.exponent);
    }
    const char* const point = std::find(static_cast<const char*>(form), e, '.');
    shortest.exponent += static_cast<int>(point - form) - 1;
    for (const char* p = form; p < e; ++p) {
        if (*p == '.') {
            continue;
        }
        if (shortest.count == 0 && *p == '0') {
            --shortest.exponent;  // a leading zero of 0.0001
            continue;
        }
        shortest.digits[shortest.count++] = *p;
    }
    while (shortest.count > 1 && shortest.digits[shortest.count - 1] == '0') {
        --shortest.count;  // a trailing zero of 1000000
    }
    return shortest;
}

char* writeLayout(char* out, std::string_view digits, int exponent) {
    const auto put = [&out](std::string_view text) {
        std::memcpy(out, text.data(), text.size());
        out += text.size();
    };
    if (exponent < smallestPlainExponent || exponent > largestPlainExponent) {
        *out++ = digits[0];
        if (digits.size() > 1) {
            *out++ = '.';
            put(digits.substr(1));
        }
        put(exponent < 0 ? "e-" : "e+");
        const int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10) {
            *out++ = '0';
        }
        return std::to_chars(out, out + 8, magnitude).ptr;
    }
    if (exponent >= 0) {
        const auto whole = static_cast<std::size_t>(exponent + 1);
        if (digits.size() <= whole) {
            put(digits);
            put(std::string_view("000000", whole - digits.size()));
        } else {
            put(digits.substr(0, whole));
            *out++ = '.';
            put(digits.substr(whole));
        }
        return out;
    }
    put("0.");
    put(std::string_view("0000", static_cast<std::size_t>(-exponent - 1)));
    put(digits);
    return out;
}

void appendLayout(std::string& out, std::string_view digits, int exponent) {
    char text[32];
    out.append(text, static_cast<std::size_t>(writeLayout(text, digits, exponent) - text));
}

char* writeDecimal(char* out, std::uint64_t digits, int afterPoint) {
    char text[24];
    const char* const end = std::to_chars(text, text + sizeof text, digits).ptr;
    const auto count = static_cast<int>(end - text);
    return writeLayout(out, {text, static_cast<std::size_t>(count)}, count - afterPoint - 1);
}

char* writeNumber(char* out, double n) {
    // Whole numbers from 1 to a million print as plain digits: the most
    // common case first (no NaN passes the comparisons).
    if (n >= 1 && n < plainBelow && n == static_cast<double>(static_cast<std::uint32_t>(n))) {
        return writeWhole(out, static_cast<std::uint32_t>(n));
    }
    if (std::isnan(n)) {
        return std::copy_n("NaN", 3, out);
    }
    if (std::isinf(n)) {
        return std::copy_n(n < 0 ? "-Inf" : "+Inf", 4, out);
    }
    if (std::signbit(n)) {
        *out++ = '-';
        return writeNumber(out, -n);  // once: its magnitude has no sign
    }
    if (n == 0) {
        *out++ = '0';
        return out;
    }
    if (char* const end = writeShortDecimal(out, n)) {
        return end;
    }
    const ShortestDigits shortest = shortestDigits(n);
    return writeLayout(out, shortest.view(), shortest.exponent);
}

void appendNumber(std::string& out, double n) {
    char text[maxNumberText];
    out.append(text, static_cast<std::size_t>(writeNumber(text, n) - text));
}

void appendValue(std::string& out, const Value& v) {
    switch (v.kind()) {
    case Value::Kind::Nil: out += "<nil>"; return;
    case Value::Kind::Bool: out += v.asBool() ? "true" : "false"; return;
    case Value::Kind::Number: appendNumber(out, v.asNumber()); return;
    case Value::Kind::String: out += v.asString().view(); return;
    }
}

std::string formatValue(const Value& v) {
    std::string out;
    appendValue(out, v);
    return out;
}

}  // namespace vesk
