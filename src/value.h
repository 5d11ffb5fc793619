// The language's values: nil, booleans, 64-bit floats and byte strings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

namespace vesk {

// An immutable byte string. Copies share one reference-counted buffer, so a
// string value costs a pointer to copy whatever its length.
class Str {
public:
    Str() noexcept = default;
    explicit Str(std::string_view bytes);
    Str(std::string_view first, std::string_view second);  // the concatenation
    Str(const Str& other) noexcept;
    Str(Str&& other) noexcept;
    Str& operator=(const Str& other) noexcept;
    Str& operator=(Str&& other) noexcept;
    ~Str();

    std::string_view view() const noexcept;
    std::size_t size() const noexcept { return view().size(); }

    friend bool operator==(const Str& a, const Str& b) noexcept { return a.view() == b.view(); }

private:
    struct Rep;
    void release() noexcept;

    Rep* rep_ = nullptr;  // null for the empty string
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
    bool asBool() const noexcept { return *std::get_if<bool>(&data_); }
    double asNumber() const noexcept { return *std::get_if<double>(&data_); }
    const Str& asString() const noexcept { return *std::get_if<Str>(&data_); }

private:
    std::variant<std::monostate, bool, double, Str> data_;
};

bool isFloats(const Value& a, const Value& b) noexcept;
bool isStrings(const Value& a, const Value& b) noexcept;
bool isTruthy(const Value& v) noexcept;
bool isEqual(const Value& a, const Value& b) noexcept;

// The text form: what print writes and what messages show for "%v".
std::string formatValue(const Value& v);
void appendValue(std::string& out, const Value& v);
void appendNumber(std::string& out, double n);

}  // namespace vesk
