#include "value.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <new>

namespace vesk {

// The bytes follow the header in the same allocation. The count is not
// atomic: values never cross threads.
struct Str::Rep {
    std::size_t refs;
    std::size_t size;

    char* bytes() noexcept { return reinterpret_cast<char*>(this + 1); }

    static Rep* make(std::size_t size) {
        void* memory = ::operator new(sizeof(Rep) + size);
        return new (memory) Rep{1, size};
    }
};

Str::Str(std::string_view bytes) : Str(bytes, {}) {}

Str::Str(std::string_view first, std::string_view second) {
    const std::size_t size = first.size() + second.size();
    if (size == 0) {
        return;
    }
    rep_ = Rep::make(size);
    if (!first.empty()) {
        std::memcpy(rep_->bytes(), first.data(), first.size());
    }
    if (!second.empty()) {
        std::memcpy(rep_->bytes() + first.size(), second.data(), second.size());
    }
}

Str::Str(const Str& other) noexcept : rep_(other.rep_) {
    if (rep_ != nullptr) {
        ++rep_->refs;
    }
}

Str::Str(Str&& other) noexcept : rep_(other.rep_) { other.rep_ = nullptr; }

Str& Str::operator=(const Str& other) noexcept {
    Rep* const incoming = other.rep_;  // read first: other may be *this
    if (incoming != nullptr) {
        ++incoming->refs;
    }
    release();
    rep_ = incoming;
    return *this;
}

Str& Str::operator=(Str&& other) noexcept {
    if (this != &other) {
        release();
        rep_ = other.rep_;
        other.rep_ = nullptr;
    }
    return *this;
}

Str::~Str() { release(); }

void Str::release() noexcept {
    if (rep_ != nullptr && --rep_->refs == 0) {
        rep_->~Rep();
        ::operator delete(rep_);
    }
    rep_ = nullptr;
}

std::string_view Str::view() const noexcept {
    if (rep_ == nullptr) {
        return {};
    }
    return {rep_->bytes(), rep_->size};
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

// Writes the shortest round-trip digits of a finite, nonzero magnitude in
// plain form for decimal exponents -4 to 5 and in exponent form otherwise.
void appendNumber(std::string& out, double n) {
    if (std::isnan(n)) {
        out += "NaN";
        return;
    }
    const bool negative = std::signbit(n);
    if (std::isinf(n)) {
        out += negative ? "-Inf" : "+Inf";
        return;
    }
    if (negative) {
        out += '-';
        n = -n;
    }
    if (n == 0) {
        out += '0';
        return;
    }

    // Shortest scientific form, for example "1.234567e+06" or "5e-324".
    char buf[32];
    const auto end = std::to_chars(buf, buf + sizeof buf, n, std::chars_format::scientific).ptr;
    const std::string_view sci(buf, static_cast<std::size_t>(end - buf));
    const std::size_t e = sci.find('e');
    std::string digits(1, sci[0]);
    if (e > 1) {
        digits.append(sci.substr(2, e - 2));
    }
    int exponent = 0;
    std::from_chars(sci.data() + e + 2, sci.data() + sci.size(), exponent);
    if (sci[e + 1] == '-') {
        exponent = -exponent;
    }

    const int count = static_cast<int>(digits.size());
    if (exponent < -4 || exponent >= 6) {
        out += digits[0];
        if (count > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += exponent < 0 ? "e-" : "e+";
        const int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10) {
            out += '0';
        }
        out += std::to_string(magnitude);
    } else if (exponent >= 0) {
        const int whole = exponent + 1;
        if (count <= whole) {
            out += digits;
            out.append(static_cast<std::size_t>(whole - count), '0');
        } else {
            out.append(digits, 0, static_cast<std::size_t>(whole));
            out += '.';
            out.append(digits, static_cast<std::size_t>(whole));
        }
    } else {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    }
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
