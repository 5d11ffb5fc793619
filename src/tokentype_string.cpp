/*
 * Turns token kinds into text through a table of names indexed by the kind's number.
 */
#include "tokentype_string.h"

#include <iterator>
#include <string_view>

namespace vesk {
namespace {

// EOF_ prints as EOF.
constexpr std::string_view printedName(std::string_view name) {
    return name.ends_with('_') ? name.substr(0, name.size() - 1) : name;
}

// Expands the same list as the enum, so entry i names kind i.
constexpr std::string_view kindNames[] = {
#define VESK_NAME(name, ...) printedName(#name),
    VESK_TOKEN_TYPES(VESK_NAME, VESK_NAME)
#undef VESK_NAME
};

}  // namespace

std::string String(TokenType typ) {
    const auto i = static_cast<std::int64_t>(typ);
    // kindName indexes without a check, so numbers outside the table must stop here: -1 gives
    // "TokenType(-1)".
    if (i < 0 || i >= static_cast<std::int64_t>(std::size(kindNames))) {
        return "TokenType(" + std::to_string(i) + ")";
    }
    return std::string(kindName(typ));
}

std::string_view kindName(TokenType typ) { return kindNames[static_cast<std::size_t>(typ)]; }

}  // namespace vesk
