// The interpreter, which executes programs, and its table of global
// variables.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "globals.h"
#include "log.h"
#include "program.h"
#include "token.h"
#include "value.h"

namespace vesk {

struct RuntimeError {
    Token token;  // the operator, or the variable's name, whose text the globals keep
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

class Interpreter {
public:
    // Executes the statements of the program in order. Returns no errors
    // when all ran, or the one RuntimeError that stopped the run; throws
    // OutputError, and std::bad_alloc when memory runs out.
    std::vector<RuntimeError> interpret(const Program& program);

    // The global variables: the parser finds its names' slots here, and the
    // prompt completes their names.
    Globals& globals() { return env; }
    const Globals& globals() const { return env; }

private:
    void execute(const Program& program);
    void print();
    const Value& defined(std::uint64_t slot, std::int64_t line);
    [[noreturn]] void panic(RuntimeError re);
    void checkIfFloats(const Token& op, const Value& a, const Value& b);
    void checkIfFloat(const Token& op, const Value& val);
    void binaryOp(const Token& op, Value& left, const Value& right);

    Globals env;
    std::vector<RuntimeError> errors;
    std::vector<Value> values;  // the operands being evaluated
};

Interpreter newInterpreter();

}  // namespace vesk
