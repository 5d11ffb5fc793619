#include "tokentype_string.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace vesk {
namespace {

constexpr std::array kindNames = {
#define VESK_NAME(name) std::string_view(#name),
    VESK_TOKEN_TYPES(VESK_NAME, VESK_NAME)
#undef VESK_NAME
};

constexpr std::string_view printedName(std::string_view name) {
    return name.ends_with('_') ? name.substr(0, name.size() - 1) : name;
}

constexpr std::size_t namesLength() {
    std::size_t length = 0;
    for (const std::string_view name : kindNames) {
        length += printedName(name).size();
    }
    return length;
}

// All names run together, and the offset of each within that text: the name
// of kind i spans offsets i to i + 1.
constexpr auto TokenType_name = [] {
    std::array<char, namesLength()> text{};
    std::size_t at = 0;
    for (const std::string_view name : kindNames) {
        for (const char c : printedName(name)) {
            text[at++] = c;
        }
    }
    return text;
}();

constexpr auto TokenType_index = [] {
    std::array<std::size_t, kindNames.size() + 1> index{};
    for (std::size_t i = 0; i < kindNames.size(); ++i) {
        index[i + 1] = index[i] + printedName(kindNames[i]).size();
    }
    return index;
}();

static_assert(kindNames.size() == 39);
static_assert(TokenType_name.size() == 228);
static_assert(TokenType_index.back() == 228);

}  // namespace

std::string String(TokenType typ) {
    const auto i = static_cast<std::int64_t>(typ);
    if (i < 0 || i >= static_cast<std::int64_t>(kindNames.size())) {
        return "TokenType(" + std::to_string(i) + ")";
    }
    return std::string(kindName(typ));
}

std::string_view kindName(TokenType typ) {
    const auto k = static_cast<std::size_t>(typ);
    return {TokenType_name.data() + TokenType_index[k],
            TokenType_index[k + 1] - TokenType_index[k]};
}

}  // namespace vesk
