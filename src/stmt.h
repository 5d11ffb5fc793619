// Statement nodes and their visitor.
#pragma once

#include <memory>

#include "expr.h"
#include "node_pool.h"
#include "scanner.h"

namespace vesk {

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

class Stmt {
public:
    using Ptr = std::unique_ptr<Stmt>;

    Stmt() = default;
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    virtual ~Stmt() = default;

    static void* operator new(std::size_t size) { return allocateNode(size); }
    static void operator delete(void* node, std::size_t size) { freeNode(node, size); }

    // Calls the one visitor operation for this node's kind.
    virtual void accept(StmtVisitor& visitor) const = 0;
};

struct ExprStmt final : Stmt {
    explicit ExprStmt(Expr::Ptr expr) : expr(std::move(expr)) {}
    void accept(StmtVisitor& visitor) const override { visitor.visitExprStmt(*this); }

    Expr::Ptr expr;
};

struct PrintStmt final : Stmt {
    explicit PrintStmt(Expr::Ptr val) : val(std::move(val)) {}
    void accept(StmtVisitor& visitor) const override { visitor.visitPrintStmt(*this); }

    Expr::Ptr val;
};

struct VarStmt final : Stmt {
    VarStmt(Token name, Expr::Ptr initializer)
        : name(std::move(name)), initializer(std::move(initializer)) {}
    void accept(StmtVisitor& visitor) const override { visitor.visitVarStmt(*this); }

    Token name;
    Expr::Ptr initializer;  // null when the declaration has no "="
};

}  // namespace vesk
