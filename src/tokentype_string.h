// Token kinds and their printable names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vesk {

// The one list of token kinds, in the order of their numbers: X for the
// kinds a word cannot make, K for the reserved words with their spelling.
// <cstdio> defines EOF as a macro, so the end kind is spelled EOF_; it
// prints as EOF.
// clang-format off
#define VESK_TOKEN_TYPES(X, K)                                                        \
    X(LEFT_PAREN) X(RIGHT_PAREN) X(LEFT_BRACE) X(RIGHT_BRACE) X(COMMA) X(DOT)         \
    X(MINUS) X(PLUS) X(SEMICOLON) X(SLASH) X(STAR)                                    \
    X(BANG) X(BANG_EQUAL) X(EQUAL) X(EQUAL_EQUAL)                                     \
    X(GREATER) X(GREATER_EQUAL) X(LESS) X(LESS_EQUAL)                                 \
    X(IDENTIFIER) X(STRING) X(NUMBER)                                                 \
    K(AND, "and") K(CLASS, "class") K(ELSE, "else") K(FALSE, "false")                 \
    K(FUN, "fun") K(FOR, "for") K(IF, "if") K(NIL, "nil") K(OR, "or")                 \
    K(PRINT, "print") K(RETURN, "return") K(SUPER, "super") K(THIS, "this")           \
    K(TRUE, "true") K(VAR, "var") K(WHILE, "while")                                   \
    X(EOF_)
// clang-format on

enum class TokenType : std::int64_t {
#define VESK_ENUMERATOR(name, ...) name,
    VESK_TOKEN_TYPES(VESK_ENUMERATOR, VESK_ENUMERATOR)
#undef VESK_ENUMERATOR
};

// String of TokenType: the kind's name, such as "LEFT_PAREN"; "TokenType(N)"
// for any value N outside the list.
std::string String(TokenType typ);

// The name of a kind in the list, without copying it.
std::string_view kindName(TokenType typ);

}  // namespace vesk
