// Token kinds and their printable names.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vesk {

// The one list of token kinds, in the order of their numbers: X for the
// kinds a word cannot make, K for the reserved words, each made by its
// name in lower case. <cstdio> defines EOF as a macro, so the end kind is
// spelled EOF_; it prints as EOF.
// clang-format off
#define VESK_TOKEN_TYPES(X, K)                                                        \
    X(LEFT_PAREN) X(RIGHT_PAREN) X(LEFT_BRACE) X(RIGHT_BRACE) X(COMMA) X(DOT)         \
    X(MINUS) X(PLUS) X(SEMICOLON) X(SLASH) X(STAR)                                    \
    X(BANG) X(BANG_EQUAL) X(EQUAL) X(EQUAL_EQUAL)                                     \
    X(GREATER) X(GREATER_EQUAL) X(LESS) X(LESS_EQUAL)                                 \
    X(IDENTIFIER) X(STRING) X(NUMBER)                                                 \
    K(AND) K(CLASS) K(ELSE) K(FALSE) K(FUN) K(FOR) K(IF) K(NIL) K(OR) K(PRINT)        \
    K(RETURN) K(SUPER) K(THIS) K(TRUE) K(VAR) K(WHILE)                                \
    X(EOF_)
// clang-format on

enum class TokenType : std::int64_t {
#define VESK_ENUMERATOR(name) name,
    VESK_TOKEN_TYPES(VESK_ENUMERATOR, VESK_ENUMERATOR)
#undef VESK_ENUMERATOR
};

// String of TokenType: the kind's name, such as "LEFT_PAREN"; "TokenType(N)"
// for any value N outside the list.
std::string String(TokenType typ);

// The name of a kind in the list, without copying it.
std::string_view kindName(TokenType typ);

// Names run together in one text, built when compiling, and where each
// begins: name i spans offsets[i] to offsets[i + 1].
template <std::size_t Count, std::size_t Length>
struct NameTable {
    std::array<char, Length> text{};
    std::array<std::size_t, Count + 1> offsets{};

    constexpr std::string_view operator[](std::size_t i) const {
        return {text.data() + offsets[i], offsets[i + 1] - offsets[i]};
    }
};

// The table of `names`, each changed by `spell`, a constexpr function from
// a name to the text kept; `Length` is what the texts take together.
template <std::size_t Length, std::size_t Count, typename Spell>
constexpr NameTable<Count, Length> joinNames(const std::array<std::string_view, Count>& names,
                                             Spell spell) {
    NameTable<Count, Length> table;
    std::size_t at = 0;
    for (std::size_t i = 0; i < Count; ++i) {
        table.offsets[i] = at;
        for (const char c : spell(names[i])) {
            table.text[at++] = c;
        }
    }
    table.offsets[Count] = at;
    return table;
}

// What the texts of `names` take together, each changed by `spell`.
template <std::size_t Count, typename Spell>
constexpr std::size_t joinedLength(const std::array<std::string_view, Count>& names, Spell spell) {
    std::size_t length = 0;
    for (const std::string_view name : names) {
        length += spell(name).size();
    }
    return length;
}

}  // namespace vesk
