// The tree printer: a parenthesised prefix rendering of statements.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "expr.h"
#include "stmt.h"

namespace vesk {

class AstStringer final : public ExprVisitor, public StmtVisitor {
public:
    // `expectedSize` is room to reserve for the text at once, such as a
    // little more than the source's size.
    explicit AstStringer(std::size_t expectedSize = 0);

    // Renders the statements one after another, with no separator. Use a
    // new printer for each call.
    std::string String(const std::vector<const Stmt*>& stmts);

    Value visitAssignment(const Assign& expr) override;
    Value visitBinary(const Binary& expr) override;
    Value visitGrouping(const Grouping& expr) override;
    Value visitLiteral(const Literal& expr) override;
    Value visitUnary(const Unary& expr) override;
    Value visitVariable(const Variable& expr) override;

    void visitExprStmt(const ExprStmt& stmt) override;
    void visitPrintStmt(const PrintStmt& stmt) override;
    void visitVarStmt(const VarStmt& stmt) override;

private:
    std::string str;
    std::vector<const Binary*> chain;  // left-nested operators being rendered
};

}  // namespace vesk
