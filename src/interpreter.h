// The tree-walking interpreter and its table of global variables.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "expr.h"
#include "globals.h"
#include "log.h"
#include "stmt.h"
#include "value.h"

namespace vesk {

struct RuntimeError {
    Token token;  // the operator, or the variable's name; its text is in the run's source
    Str msg;      // shared by the copies of the error, however long it is

    // "RuntimeError [%d][%s] Error: %s"
    std::string Error() const { return headAndBody(*this); }
    // The text before the message: "RuntimeError [%d][%s] Error: "
    EntryHead head() const;
    std::string_view body() const { return msg.view(); }
};

// A print statement could not write its line. It is not a RuntimeError: it
// passes through the interpreter and ends the process.
struct OutputError {
    int errnum = 0;

    // "write standard output: " and the system's text
    std::string Error() const;
};

class Interpreter final : public ExprVisitor, public StmtVisitor {
public:
    // Executes the statements in order. Returns no errors when all ran, or
    // the one RuntimeError that stopped the run; throws OutputError.
    std::vector<RuntimeError> interpret(std::span<const Stmt* const> stmts);

    Value evaluate(const Expr& expr);

    // The global variables, for the prompt to complete their names.
    const Globals& globals() const { return env; }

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
    [[noreturn]] void panic(RuntimeError re);
    void checkIfFloats(const OperatorToken& op, const Value& a, const Value& b);
    void checkIfFloat(const OperatorToken& op, const Value& val);
    Value binaryOp(const OperatorToken& op, const Value& left, const Value& right);
    Value joinStrings(const Value& left, const Value& right, std::size_t base);

    Globals env;
    std::vector<RuntimeError> errors;
    std::vector<const Binary*> chain;  // left-nested operators being evaluated
};

Interpreter newInterpreter();

}  // namespace vesk
