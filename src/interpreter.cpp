#include "interpreter.h"

#include <new>
#include <utility>

#include "check.h"
#include "io.h"
#include "lexer.h"

namespace vesk {

using enum TokenType;

namespace {

// "Undefined variable '%s'." for the name token.
RuntimeError undefined(const Token& name) {
    return RuntimeError{name, Str::concat({"Undefined variable '", name.lexeme, "'."})};
}

// The printed form of a value without copying a string's bytes: numbers,
// booleans and nil are written into `scratch`.
std::string_view printedForm(const Value& v, std::string& scratch) {
    if (v.isString()) {
        return v.asString().view();
    }
    // The text is appended, so scratch must arrive empty and must outlive the returned view.
    appendValue(scratch, v);
    return scratch;
}

// The message of an operator's unsuitable operands: "%v %s %v" after
// `prefix`. The operands' bytes are copied once, into the message.
RuntimeError badOperands(const char* prefix, const Token& op, const Value& a, const Value& b) {
    // Each operand needs its own scratch, as both views must stay valid until concat has copied
    // them.
    std::string scratchA;
    std::string scratchB;
    return RuntimeError{op, Str::concat({prefix, printedForm(a, scratchA), " ", op.lexeme, " ",
                                         printedForm(b, scratchB)})};
}

// The value of a LiteralDecimal whose number is `operand`: an exact
// division of exact numbers.
double decimalValue(std::uint64_t operand) {
    const Decimal decimal = decimalOf(operand);
    return static_cast<double>(decimal.digits) / exactPowersOfTen[decimal.afterPoint];
}

// A binary operator's result for numbers `a` and `b`, which is left in
// `left`.
[[gnu::always_inline]] inline void numbers(Binary op, Value& left, double a, double b) {
    switch (op) {
    case Binary::Subtract: left.setNumber(a - b); return;
    case Binary::Add: left.setNumber(a + b); return;
    case Binary::Divide: left.setNumber(a / b); return;
    case Binary::Multiply: left.setNumber(a * b); return;
    case Binary::Greater: left = Value(a > b); return;
    case Binary::GreaterEqual: left = Value(a >= b); return;
    case Binary::Less: left = Value(a < b); return;
    case Binary::LessEqual: left = Value(a <= b); return;
    case Binary::Equal: left = Value(a == b); return;
    case Binary::NotEqual: left = Value(a != b); return;
    }
}

}  // namespace

EntryHead RuntimeError::head() const {
    EntryHead head;
    head << "RuntimeError [" << token.line << "][" << kindName(token.typ()) << "] Error: ";
    return head;
}

std::string OutputError::Error() const { return "write standard output: " + errorText(errnum); }

Interpreter newInterpreter() { return Interpreter(); }

std::vector<RuntimeError> Interpreter::interpret(const Program& program) {
    errors.clear();
    values.clear();
    try {
        if (editor) {
            execute<true>(program);
        } else {
            execute<false>(program);
        }
    } catch (const RuntimeError&) {
        // panic has recorded it in errors; the rest of the run is skipped.
    }
    return std::move(errors);
}

// Writes the value on top as a line, and drops it. The line goes out in
// one write, and a string's bytes are not copied.
template <bool served>
[[gnu::always_inline]] inline void Interpreter::print() {
    int err = 0;
    if constexpr (served) {
        std::string scratch;
        editor->printed(printedForm(values.back(), scratch));
    } else if (values.back().isNumber()) {
        char text[maxNumberText + 1];
        char* const end = writeNumber(text, values.back().asNumber());
        *end = '\n';
        err = writeAll(standardOutput,
                       std::string_view(text, static_cast<std::size_t>(end + 1 - text)));
    } else {
        std::string scratch;
        err = writeAll(standardOutput, {printedForm(values.back(), scratch), "\n"});
    }
    values.pop_back();
    if (err != 0) {
        throw OutputError{err};
    }
}

// The value of the variable in `slot`, which must have been declared; the
// name's token is on `line`.
[[gnu::always_inline]] inline const Value& Interpreter::defined(std::uint64_t slot,
                                                                std::int64_t line) {
    const auto index = static_cast<std::size_t>(slot);
    const Value* const value = env.find(index);
    if (value == nullptr) {
        panic(undefined(Token(IDENTIFIER, env.name(index), line)));
    }
    return *value;
}

// The program's operations in order, each taking its operands from the top
// of `values` and leaving its result there.
template <bool served>
void Interpreter::execute(const Program& program) {
    const std::uint8_t* const code = program.code().data();
    const std::uint8_t* at = code;
    const std::uint8_t* const end = at + program.code().size();
    StringLiterals strings(program);
    std::int64_t line = 1;
    while (at < end) {
        if constexpr (served) {
            failed = static_cast<std::size_t>(at - code);
        }
        const auto op = static_cast<Op>(*at++);
        switch (op) {
        case Op::LiteralNil: values.emplace_back(); break;
        case Op::LiteralFalse: values.emplace_back(false); break;
        case Op::LiteralTrue: values.emplace_back(true); break;
        case Op::LiteralInt: values.emplace_back(static_cast<double>(readOperand(at))); break;
        case Op::LiteralDecimal: values.emplace_back(decimalValue(readOperand(at))); break;
        case Op::LiteralNumber:
            values.emplace_back(program.number(static_cast<std::size_t>(readOperand(at))));
            break;
        case Op::LiteralString: {
            const std::string_view bytes = strings.next(at);
            // A string literal added at once to a string is appended to it
            // without being made first.
            if (*at == static_cast<std::uint8_t>(Op::AddLeaf) && !values.empty() &&
                values.back().isString()) {
                ++at;
                if constexpr (served) {
                    chargeAddition(values.back().asString(), bytes.size());
                }
                values.back().appendString(bytes);
                break;
            }
            values.emplace_back(Str(bytes));
            break;
        }
        case Op::Variable: values.push_back(defined(readOperand(at), line)); break;
        // An assignment's target must be declared before its value is
        // evaluated.
        case Op::AssignTarget: (void)defined(readOperand(at), line); break;
        case Op::Assign:
            env.assign(static_cast<std::size_t>(readOperand(at)), values.back());
            break;
        case Op::Grouping: break;
        case Op::UnaryMinus: {
            Value& operand = values.back();
            checkIfFloat(Token(MINUS, "-", line), operand);
            operand.setNumber(-operand.asNumber());
            break;
        }
        case Op::UnaryBang: values.back() = Value(!isTruthy(values.back())); break;
        case Op::Line: line += unzigzag(readOperand(at)); break;
        case Op::ExprStmt: values.pop_back(); break;
        case Op::PrintStmt: print<served>(); break;
        case Op::VarStmt:
            env.define(static_cast<std::size_t>(readOperand(at)), std::move(values.back()));
            values.pop_back();
            break;
        case Op::VarStmtBare: env.define(static_cast<std::size_t>(readOperand(at)), Value()); break;
        default: {
            if (!hasLeafRight(op)) {
                readOperand(at);
            }
            Value& left = values[values.size() - 2];
            const Value& right = values.back();
            if (left.isNumber() && right.isNumber()) {
                numbers(binaryOf(op), left, left.asNumber(), right.asNumber());
            } else {
                const TokenType kind = operatorOf(op).kind;
                binaryOp<served>(Token(kind, lexer::spelling(kind), line), left, right);
            }
            values.pop_back();
            break;
        }
        }
    }
}

// Takes from an editor's budget the bytes that appending `more` bytes to
// `left` makes: those, and the left's too where they are copied.
void Interpreter::chargeAddition(const Str& left, std::size_t more) {
    const std::size_t made = more + (left.growsInPlace() ? 0 : left.size());
    if (made > editor->stringBudget) {
        throw std::bad_alloc();
    }
    editor->stringBudget -= made;
}

// Of operands that are not both numbers.
template <bool served>
void Interpreter::binaryOp(const Token& op, Value& left, const Value& right) {
    switch (op.typ()) {
    case PLUS:
        if (isStrings(left, right)) {
            if constexpr (served) {
                chargeAddition(left.asString(), right.asString().size());
            }
            // A string made by the addition before grows in place.
            left.appendString(right.asString().view());
            return;
        }
        panic(badOperands("Operands must be numbers or strings: ", op, left, right));
    case EQUAL_EQUAL: left = Value(isEqual(left, right)); return;
    case BANG_EQUAL: left = Value(!isEqual(left, right)); return;
    default: checkIfFloats(op, left, right); internalError("binaryOp", "numbers that were not");
    }
}

void Interpreter::checkIfFloats(const Token& op, const Value& a, const Value& b) {
    if (isFloats(a, b)) {
        return;
    }
    panic(badOperands("Operands must be numbers: ", op, a, b));
}

void Interpreter::checkIfFloat(const Token& op, const Value& val) {
    if (val.isNumber()) {
        return;
    }
    panic(RuntimeError{op, Str("value must be a number.")});
}

void Interpreter::panic(RuntimeError re) {
    errors.push_back(re);
    if (!editor) {
        logEntry(re.head(), re.body(), LogNewline::Always);
    }
    throw re;
}

}  // namespace vesk
