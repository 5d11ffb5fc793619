// Statement nodes and their visitor.
#pragma once

#include <cstdint>

#include "expr.h"
#include "token.h"

namespace vesk {

// A statement carries its kind as a stored tag and has no virtual methods of its own. Calling
// accept() on a Stmt switches on that tag, casts to the node's own type and calls its accept(),
// which passes the node to the matching visitor method, the one virtual call on the way.
struct ExprStmt;
struct PrintStmt;
struct VarStmt;

class StmtVisitor {
public:
    virtual void visitExprStmt(const ExprStmt& stmt) = 0;
    virtual void visitPrintStmt(const PrintStmt& stmt) = 0;
    virtual void visitVarStmt(const VarStmt& stmt) = 0;

protected:
    ~StmtVisitor() = default;
};

enum class StmtKind : std::uint8_t { ExprStmt, PrintStmt, VarStmt };

// Statements live in their run's arena, as expressions do.
class Stmt {
public:
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    void accept(StmtVisitor& visitor) const;

    // Must name the node's real type, since Stmt::accept casts by it unchecked.
    const StmtKind kind;

protected:
    explicit Stmt(StmtKind kind) : kind(kind) {}
    // Not virtual, hence protected: a node cannot be deleted through a Stmt pointer.
    ~Stmt() = default;
};

struct ExprStmt final : Stmt {
    explicit ExprStmt(const Expr* expr) : Stmt(StmtKind::ExprStmt), expr(expr) {}
    // Hides Stmt::accept, which would otherwise call itself without end after its cast.
    void accept(StmtVisitor& visitor) const { visitor.visitExprStmt(*this); }

    const Expr* const expr;
};

struct PrintStmt final : Stmt {
    explicit PrintStmt(const Expr* val) : Stmt(StmtKind::PrintStmt), val(val) {}
    void accept(StmtVisitor& visitor) const { visitor.visitPrintStmt(*this); }

    const Expr* const val;
};

struct VarStmt final : Stmt {
    VarStmt(Token name, const Expr* initializer)
        : Stmt(StmtKind::VarStmt), name(name), initializer(initializer) {}
    void accept(StmtVisitor& visitor) const { visitor.visitVarStmt(*this); }

    // Held by value, but its lexeme still views bytes that must outlive it.
    const Token name;
    const Expr* const initializer;  // null when the declaration has no "="
};

// Defined down here because the casts need the complete node types.
inline void Stmt::accept(StmtVisitor& visitor) const {
    switch (kind) {
    case StmtKind::ExprStmt: return static_cast<const ExprStmt&>(*this).accept(visitor);
    case StmtKind::PrintStmt: return static_cast<const PrintStmt&>(*this).accept(visitor);
    case StmtKind::VarStmt: return static_cast<const VarStmt&>(*this).accept(visitor);
    }
}

}  // namespace vesk
