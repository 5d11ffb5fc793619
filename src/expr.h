// Expression nodes and their visitor.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "token.h"
#include "value.h"

namespace vesk {

struct Assign;
struct Binary;
struct Grouping;
struct Literal;
struct Unary;
struct Variable;

class ExprVisitor {
public:
    virtual Value visitAssignment(const Assign& expr) = 0;
    virtual Value visitBinary(const Binary& expr) = 0;
    virtual Value visitGrouping(const Grouping& expr) = 0;
    virtual Value visitLiteral(const Literal& expr) = 0;
    virtual Value visitUnary(const Unary& expr) = 0;
    virtual Value visitVariable(const Variable& expr) = 0;

protected:
    ~ExprVisitor() = default;
};

enum class ExprKind : std::uint8_t { Assign, Binary, Grouping, Literal, Unary, Variable };

// Nodes live in their run's arena (see arena.h): children are plain
// pointers into it, text is a view into the run's source, and no node is
// destroyed or changed once the parser has built it. A node holds no table
// of virtual functions: its kind leads to its own accept.
class Expr {
public:
    Expr(const Expr&) = delete;
    Expr& operator=(const Expr&) = delete;

    Value accept(ExprVisitor& visitor) const;

    const ExprKind kind;

protected:
    explicit Expr(ExprKind kind) : kind(kind) {}
    ~Expr() = default;
};

struct Assign final : Expr {
    Assign(Token variable, const Expr* value)
        : Expr(ExprKind::Assign), variable(variable), value(value) {}
    Value accept(ExprVisitor& visitor) const { return visitor.visitAssignment(*this); }

    const Token variable;
    const Expr* const value;
};

struct Binary final : Expr {
    Binary(const Expr* left, Token op, const Expr* right)
        : Expr(ExprKind::Binary), op(op), left(left), right(right) {}
    Value accept(ExprVisitor& visitor) const { return visitor.visitBinary(*this); }

    const OperatorToken op;  // beside the kind, in the node's first word
    const Expr* const left;
    const Expr* const right;
};

struct Grouping final : Expr {
    explicit Grouping(const Expr* expression) : Expr(ExprKind::Grouping), expression(expression) {}
    Value accept(ExprVisitor& visitor) const { return visitor.visitGrouping(*this); }

    const Expr* const expression;
};

// The value of false, true, nil, a NUMBER or a STRING. A number keeps its
// text and a string its bytes, in the source, until the literal is
// evaluated: each literal is evaluated at most once in a run.
struct Literal final : Expr {
    enum class Of : std::uint8_t { Nil, False, True, Number, String };

    // The literal of a FALSE, TRUE, NIL, NUMBER or STRING token.
    explicit Literal(const Token& token)
        : Expr(ExprKind::Literal), of(ofKind(token.typ())), text(textOf(token)) {}
    Value accept(ExprVisitor& visitor) const { return visitor.visitLiteral(*this); }

    // The literal's value; a string gets its own copy of the bytes.
    Value value() const;

    const Of of;
    const std::string_view text;  // a number's lexeme, a string's bytes between the quotes

private:
    static Of ofKind(TokenType typ) {
        switch (typ) {
        case TokenType::FALSE: return Of::False;
        case TokenType::TRUE: return Of::True;
        case TokenType::NUMBER: return Of::Number;
        case TokenType::STRING: return Of::String;
        default: return Of::Nil;
        }
    }
    static std::string_view textOf(const Token& token) {
        switch (token.typ()) {
        case TokenType::NUMBER: return token.lexeme;
        case TokenType::STRING: return token.lexeme.substr(1, token.lexeme.size() - 2);
        default: return {};
        }
    }
};

struct Unary final : Expr {
    Unary(Token op, const Expr* right) : Expr(ExprKind::Unary), op(op), right(right) {}
    Value accept(ExprVisitor& visitor) const { return visitor.visitUnary(*this); }

    const OperatorToken op;  // beside the kind, in the node's first word
    const Expr* const right;
};

struct Variable final : Expr {
    explicit Variable(Token name) : Expr(ExprKind::Variable), name(name) {}
    Value accept(ExprVisitor& visitor) const { return visitor.visitVariable(*this); }

    const Token name;
};

// An operator's kind and line share the node's first word with its kind:
// one statement may hold millions of operators.
static_assert(sizeof(Binary) == 8 + 2 * sizeof(const Expr*) &&
              sizeof(Unary) == 8 + sizeof(const Expr*));

// Only left spines grow without bound: the parser builds 1 + 2 + 3 + ...
// as Binary nodes nested to the left, in a loop, and counts every other
// level of nesting (parentheses, unary operators, right-hand sides of
// assignments) against its limit. So a walker recurses everywhere except
// down a left spine, which it follows with this helper: it appends `top`
// and each Binary down its left spine to `chain`, outermost first, and
// returns the innermost left operand, which is no Binary.
const Expr& walkLeftSpine(const Binary& top, std::vector<const Binary*>& chain);

inline Value Expr::accept(ExprVisitor& visitor) const {
    switch (kind) {
    case ExprKind::Assign: return static_cast<const Assign&>(*this).accept(visitor);
    case ExprKind::Binary: return static_cast<const Binary&>(*this).accept(visitor);
    case ExprKind::Grouping: return static_cast<const Grouping&>(*this).accept(visitor);
    case ExprKind::Literal: return static_cast<const Literal&>(*this).accept(visitor);
    case ExprKind::Unary: return static_cast<const Unary&>(*this).accept(visitor);
    case ExprKind::Variable: return static_cast<const Variable&>(*this).accept(visitor);
    }
    return Value();
}

}  // namespace vesk
