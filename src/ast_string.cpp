#include "ast_string.h"

namespace vesk {

void AstStringer::render(const Stmt& stmt) { stmt.accept(*this); }

std::string AstStringer::String(const std::vector<const Stmt*>& stmts) {
    for (const Stmt* stmt : stmts) {
        render(*stmt);
    }
    return str.str();
}

// (= name value)
Value AstStringer::visitAssignment(const Assign& expr) {
    str.append("(= ");
    str.append(expr.variable.lexeme);
    str.append(' ');
    expr.value->accept(*this);
    str.append(')');
    return Value();
}

// (op left right), down a left spine in a loop: (+ (+ 1 2) 3) opens both
// operators before the innermost operand.
Value AstStringer::visitBinary(const Binary& expr) {
    const std::size_t base = chain.size();
    const Expr& innermost = walkLeftSpine(expr, chain);
    for (std::size_t i = base; i < chain.size(); ++i) {
        str.append('(');
        str.append(chain[i]->op.lexeme());
        str.append(' ');
    }
    innermost.accept(*this);
    while (chain.size() > base) {
        const Binary* node = chain.back();
        chain.pop_back();
        str.append(' ');
        node->right->accept(*this);
        str.append(')');
    }
    return Value();
}

Value AstStringer::visitGrouping(const Grouping& expr) {
    str.append("(group ");
    expr.expression->accept(*this);
    str.append(')');
    return Value();
}

// A number whose text is already its text form is copied, not converted.
Value AstStringer::visitLiteral(const Literal& expr) {
    switch (expr.of) {
    case Literal::Of::Nil: str.append("<nil>"); break;
    case Literal::Of::False: str.append("false"); break;
    case Literal::Of::True: str.append("true"); break;
    case Literal::Of::String: str.append(expr.text); break;
    case Literal::Of::Number:
        if (isShortestForm(expr.text)) {
            str.append(expr.text);
        } else {
            std::string number;
            appendNumber(number, convertNumber(expr.text).value);
            str.append(number);
        }
        break;
    }
    return Value();
}

Value AstStringer::visitUnary(const Unary& expr) {
    str.append('(');
    str.append(expr.op.lexeme());
    str.append(' ');
    expr.right->accept(*this);
    str.append(')');
    return Value();
}

Value AstStringer::visitVariable(const Variable& expr) {
    str.append(expr.name.lexeme);
    return Value();
}

void AstStringer::visitExprStmt(const ExprStmt& stmt) { stmt.expr->accept(*this); }

void AstStringer::visitPrintStmt(const PrintStmt& stmt) {
    str.append("(print ");
    stmt.val->accept(*this);
    str.append(')');
}

// The name is the literal of its identifier token, which is the word itself.
void AstStringer::visitVarStmt(const VarStmt& stmt) {
    str.append("(var ");
    str.append(stmt.name.lexeme);
    if (stmt.initializer != nullptr) {
        str.append(' ');
        stmt.initializer->accept(*this);
    }
    str.append(')');
}

}  // namespace vesk
