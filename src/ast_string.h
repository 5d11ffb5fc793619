// The tree printer: a parenthesised prefix rendering of statements.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "expr.h"
#include "stmt.h"
#include "text.h"

namespace vesk {

class AstStringer final : public ExprVisitor, public StmtVisitor {
public:
    // Appends the rendering of the statement to text().
    void render(const Stmt& stmt);

    // Renders the statements one after another, with no separator, and
    // returns all that this printer has rendered.
    std::string String(const std::vector<const Stmt*>& stmts);

    // What has been rendered, statement after statement with no separator.
    const Text& text() const { return str; }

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
    Text str;
    std::vector<const Binary*> chain;  // left-nested operators being rendered
};

}  // namespace vesk
