#include "ast_string.h"

namespace vesk {

std::string AstStringer::String(const std::vector<Stmt::Ptr>& stmts) {
    for (const Stmt::Ptr& stmt : stmts) {
        stmt->accept(*this);
    }
    return std::move(str);
}

// (= name value)
Value AstStringer::visitAssignment(const Assign& expr) {
    str += "(= ";
    str += expr.variable.lexeme.view();
    str += ' ';
    expr.value->accept(*this);
    str += ')';
    return Value();
}

// (op left right). A left-nested chain such as 1 + 2 + 3 is rendered in a
// loop down its left spine, so its length costs no stack.
Value AstStringer::visitBinary(const Binary& expr) {
    const std::size_t base = chain.size();
    for (const Binary* node = &expr; node != nullptr; node = node->left->asBinary()) {
        chain.push_back(node);
        str += '(';
        str += node->op.lexeme.view();
        str += ' ';
    }
    chain.back()->left->accept(*this);
    while (chain.size() > base) {
        const Binary* node = chain.back();
        chain.pop_back();
        str += ' ';
        node->right->accept(*this);
        str += ')';
    }
    return Value();
}

Value AstStringer::visitGrouping(const Grouping& expr) {
    str += "(group ";
    expr.expression->accept(*this);
    str += ')';
    return Value();
}

Value AstStringer::visitLiteral(const Literal& expr) {
    appendValue(str, expr.value);
    return Value();
}

Value AstStringer::visitUnary(const Unary& expr) {
    str += '(';
    str += expr.op.lexeme.view();
    str += ' ';
    expr.right->accept(*this);
    str += ')';
    return Value();
}

Value AstStringer::visitVariable(const Variable& expr) {
    str += expr.name.lexeme.view();
    return Value();
}

void AstStringer::visitExprStmt(const ExprStmt& stmt) { stmt.expr->accept(*this); }

void AstStringer::visitPrintStmt(const PrintStmt& stmt) {
    str += "(print ";
    stmt.val->accept(*this);
    str += ')';
}

void AstStringer::visitVarStmt(const VarStmt& stmt) {
    str += "(var ";
    if (stmt.name.literal) {
        appendValue(str, *stmt.name.literal);
    }
    if (stmt.initializer != nullptr) {
        str += ' ';
        stmt.initializer->accept(*this);
    }
    str += ')';
}

}  // namespace vesk
