#include "ast_string.h"

#include "pages.h"

namespace vesk {

AstStringer::AstStringer(std::size_t expectedSize) { str.reserve(expectedSize); }

// A large rendering has its pages mapped a step ahead of the text, in its
// reserved buffer and in any larger one that it grows into.
std::string AstStringer::String(const std::vector<const Stmt*>& stmts) {
    PagesAhead ahead;
    const char* buffer = nullptr;
    for (const Stmt* stmt : stmts) {
        if (str.data() != buffer) {
            buffer = str.data();
            char* const end = str.data() + str.capacity();
            ahead.reset(str.capacity() >= populateAtLeast ? str.data() + str.size() : end, end);
        }
        ahead.reached(str.data() + str.size());
        stmt->accept(*this);
    }
    return std::move(str);
}

// (= name value)
Value AstStringer::visitAssignment(const Assign& expr) {
    str += "(= ";
    str += expr.variable.lexeme;
    str += ' ';
    expr.value->accept(*this);
    str += ')';
    return Value();
}

// (op left right), down a left spine in a loop: (+ (+ 1 2) 3) opens both
// operators before the innermost operand.
Value AstStringer::visitBinary(const Binary& expr) {
    const std::size_t base = chain.size();
    const Expr& innermost = walkLeftSpine(expr, chain);
    for (std::size_t i = base; i < chain.size(); ++i) {
        str += '(';
        str += chain[i]->op.lexeme();
        str += ' ';
    }
    innermost.accept(*this);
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

// A number whose text is already its text form is copied, not converted.
Value AstStringer::visitLiteral(const Literal& expr) {
    switch (expr.of) {
    case Literal::Of::Nil: str += "<nil>"; break;
    case Literal::Of::False: str += "false"; break;
    case Literal::Of::True: str += "true"; break;
    case Literal::Of::String: str += expr.text(); break;
    case Literal::Of::Number:
        if (expr.textIsShortest) {
            str += expr.text();
        } else {
            appendNumber(str, convertNumber(expr.text()).value);
        }
        break;
    }
    return Value();
}

Value AstStringer::visitUnary(const Unary& expr) {
    str += '(';
    str += expr.op.lexeme();
    str += ' ';
    expr.right->accept(*this);
    str += ')';
    return Value();
}

Value AstStringer::visitVariable(const Variable& expr) {
    str += expr.name.lexeme;
    return Value();
}

void AstStringer::visitExprStmt(const ExprStmt& stmt) { stmt.expr->accept(*this); }

void AstStringer::visitPrintStmt(const PrintStmt& stmt) {
    str += "(print ";
    stmt.val->accept(*this);
    str += ')';
}

// The name is the literal of its identifier token, which is the word itself.
void AstStringer::visitVarStmt(const VarStmt& stmt) {
    str += "(var ";
    str += stmt.name.lexeme;
    if (stmt.initializer != nullptr) {
        str += ' ';
        stmt.initializer->accept(*this);
    }
    str += ')';
}

}  // namespace vesk
