// Expression nodes and their visitor.
#pragma once

#include <memory>

#include "node_pool.h"
#include "scanner.h"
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

// A node owns its children and is never changed once the parser has built it.
// Only left spines of Binary nodes (1 + 2 + 3 + ...) grow without bound; the
// parser counts every other level of nesting. So the walkers, and the
// release of a tree, follow left spines in a loop and recurse elsewhere.
class Expr {
public:
    using Ptr = std::unique_ptr<Expr>;

    Expr() = default;
    Expr(const Expr&) = delete;
    Expr& operator=(const Expr&) = delete;
    virtual ~Expr() = default;

    static void* operator new(std::size_t size) { return allocateNode(size); }
    static void operator delete(void* node, std::size_t size) { freeNode(node, size); }

    // Calls the one visitor operation for this node's kind.
    virtual Value accept(ExprVisitor& visitor) const = 0;

    // This node as a Binary, or null: walkers follow left-nested chains of
    // operators with it in a loop instead of by recursion.
    virtual const Binary* asBinary() const { return nullptr; }
};

struct Assign final : Expr {
    Assign(Token variable, Ptr value) : variable(std::move(variable)), value(std::move(value)) {}
    Value accept(ExprVisitor& visitor) const override { return visitor.visitAssignment(*this); }

    Token variable;
    Ptr value;
};

struct Binary final : Expr {
    Binary(Ptr left, Token op, Ptr right)
        : left(std::move(left)), op(std::move(op)), right(std::move(right)) {}
    ~Binary() override;
    Value accept(ExprVisitor& visitor) const override { return visitor.visitBinary(*this); }
    const Binary* asBinary() const override { return this; }

    Ptr left;
    Token op;
    Ptr right;
};

struct Grouping final : Expr {
    explicit Grouping(Ptr expression) : expression(std::move(expression)) {}
    Value accept(ExprVisitor& visitor) const override { return visitor.visitGrouping(*this); }

    Ptr expression;
};

struct Literal final : Expr {
    explicit Literal(Value value) : value(std::move(value)) {}
    Value accept(ExprVisitor& visitor) const override { return visitor.visitLiteral(*this); }

    Value value;
};

struct Unary final : Expr {
    Unary(Token op, Ptr right) : op(std::move(op)), right(std::move(right)) {}
    Value accept(ExprVisitor& visitor) const override { return visitor.visitUnary(*this); }

    Token op;
    Ptr right;
};

struct Variable final : Expr {
    explicit Variable(Token name) : name(std::move(name)) {}
    Value accept(ExprVisitor& visitor) const override { return visitor.visitVariable(*this); }

    Token name;
};

}  // namespace vesk
