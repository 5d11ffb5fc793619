#include "interpreter.h"

#include "check.h"
#include "io.h"

namespace vesk {

using enum TokenType;

namespace {

// "Undefined variable '%s'." for the name token.
RuntimeError undefined(const Token& name) {
    return RuntimeError{name, Str::concat({"Undefined variable '", name.lexeme, "'."})};
}

// The text form of a value without copying a string's bytes: numbers,
// booleans and nil are written into `scratch`.
std::string_view textOf(const Value& v, std::string& scratch) {
    if (v.isString()) {
        return v.asString().view();
    }
    appendValue(scratch, v);
    return scratch;
}

// The message of an operator's unsuitable operands: "%v %s %v" after
// `prefix`. The operands' bytes are copied once, into the message.
RuntimeError badOperands(const char* prefix, const OperatorToken& op, const Value& a,
                         const Value& b) {
    std::string scratchA;
    std::string scratchB;
    return RuntimeError{op.token(), Str::concat({prefix, textOf(a, scratchA), " ", op.lexeme(), " ",
                                                 textOf(b, scratchB)})};
}

}  // namespace

EntryHead RuntimeError::head() const {
    EntryHead head;
    head << "RuntimeError [" << token.line << "][" << kindName(token.typ()) << "] Error: ";
    return head;
}

std::string OutputError::Error() const { return "write standard output: " + errorText(errnum); }

Interpreter newInterpreter() { return Interpreter(); }

std::vector<RuntimeError> Interpreter::interpret(std::span<const Stmt* const> stmts) {
    errors.clear();
    chain.clear();
    try {
        for (const Stmt* stmt : stmts) {
            stmt->accept(*this);
        }
    } catch (const RuntimeError&) {
        // panic has recorded it in errors; the rest of the run is skipped.
    }
    return std::move(errors);
}

Value Interpreter::evaluate(const Expr& expr) { return expr.accept(*this); }

void Interpreter::visitExprStmt(const ExprStmt& stmt) { evaluate(*stmt.expr); }

// The line goes out in one write, and a string's bytes are not copied.
void Interpreter::visitPrintStmt(const PrintStmt& stmt) {
    const Value value = evaluate(*stmt.val);
    std::string scratch;
    if (const int err = writeAll(standardOutput, {textOf(value, scratch), "\n"})) {
        throw OutputError{err};
    }
}

void Interpreter::visitVarStmt(const VarStmt& stmt) {
    Value value;
    if (stmt.initializer != nullptr) {
        value = evaluate(*stmt.initializer);
    }
    env.define(Globals::Name(stmt.name.lexeme), std::move(value));
}

Value Interpreter::visitAssignment(const Assign& expr) {
    const Globals::Name name(expr.variable.lexeme);
    if (env.find(name) == nullptr) {
        panic(undefined(expr.variable));
    }
    Value value = evaluate(*expr.value);
    env.assign(name, value);
    return value;
}

// A left-nested chain such as 1 + 2 + 3 is evaluated in a loop down its left
// spine, so its length costs no stack. Each operator still sees its left
// operand, then its right one, evaluated in that order.
Value Interpreter::visitBinary(const Binary& expr) {
    const std::size_t base = chain.size();
    Value result = evaluate(walkLeftSpine(expr, chain));
    while (chain.size() > base) {
        const Binary* node = chain.back();
        chain.pop_back();
        const Value right = evaluate(*node->right);
        const bool joinsStrings = node->op.typ() == PLUS && chain.size() > base &&
                                  chain.back()->op.typ() == PLUS && isStrings(result, right);
        result =
            joinsStrings ? joinStrings(result, right, base) : binaryOp(node->op, result, right);
    }
    return result;
}

// s + t + u + ...: a run of string additions in a chain is joined in one
// growing buffer, not by copying the whole left operand at each "+", so it
// takes time and memory in proportion to its result. Only a failing
// operator sees an intermediate value, which it gets whole.
Value Interpreter::joinStrings(const Value& left, const Value& right, std::size_t base) {
    std::string joined(left.asString().view());
    joined += right.asString().view();
    while (chain.size() > base && chain.back()->op.typ() == PLUS) {
        const Binary* node = chain.back();
        chain.pop_back();
        const Value next = evaluate(*node->right);
        if (!next.isString()) {
            return binaryOp(node->op, Value(Str(joined)), next);
        }
        joined += next.asString().view();
    }
    return Value(Str(joined));
}

Value Interpreter::binaryOp(const OperatorToken& op, const Value& left, const Value& right) {
    switch (op.typ()) {
    case PLUS:
        if (isFloats(left, right)) {
            return Value(left.asNumber() + right.asNumber());
        }
        if (isStrings(left, right)) {
            return Value(Str(left.asString().view(), right.asString().view()));
        }
        panic(badOperands("Operands must be numbers or strings: ", op, left, right));
    case EQUAL_EQUAL: return Value(isEqual(left, right));
    case BANG_EQUAL: return Value(!isEqual(left, right));
    default: break;
    }
    checkIfFloats(op, left, right);
    const double a = left.asNumber();
    const double b = right.asNumber();
    switch (op.typ()) {
    case MINUS: return Value(a - b);
    case SLASH: return Value(a / b);
    case STAR: return Value(a * b);
    case GREATER: return Value(a > b);
    case GREATER_EQUAL: return Value(a >= b);
    case LESS: return Value(a < b);
    case LESS_EQUAL: return Value(a <= b);
    default: internalError("binaryOp", "an operator the parser never makes");
    }
}

Value Interpreter::visitGrouping(const Grouping& expr) { return evaluate(*expr.expression); }

Value Interpreter::visitLiteral(const Literal& expr) { return expr.value(); }

Value Interpreter::visitUnary(const Unary& expr) {
    const Value operand = evaluate(*expr.right);
    if (expr.op.typ() == MINUS) {
        checkIfFloat(expr.op, operand);
        return Value(-operand.asNumber());
    }
    return Value(!isTruthy(operand));
}

Value Interpreter::visitVariable(const Variable& expr) {
    const Value* const value = env.find(Globals::Name(expr.name.lexeme));
    if (value == nullptr) {
        panic(undefined(expr.name));
    }
    return *value;
}

void Interpreter::checkIfFloats(const OperatorToken& op, const Value& a, const Value& b) {
    if (isFloats(a, b)) {
        return;
    }
    panic(badOperands("Operands must be numbers: ", op, a, b));
}

void Interpreter::checkIfFloat(const OperatorToken& op, const Value& val) {
    if (val.isNumber()) {
        return;
    }
    panic(RuntimeError{op.token(), Str("value must be a number.")});
}

void Interpreter::panic(RuntimeError re) {
    errors.push_back(re);
    logEntry(re.head(), re.body(), LogNewline::Always);
    throw re;
}

}  // namespace vesk
