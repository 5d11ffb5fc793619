// The interpreter, which executes programs, and its table of global
// variables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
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

    // For an editor, from now on: print statements hand the printed form
    // of their value, without the newline, to `printed` instead of writing
    // a line to standard output; the additions of strings may make
    // `maxStringBytes` bytes in all, and the one that would make more
    // throws std::bad_alloc (a script that doubles a string forty times
    // asks for a terabyte); runtime errors are returned alone, not logged,
    // and failedAt() tells which operation raised the last one. Scripts
    // otherwise run exactly as they would.
    void serveAnEditor(std::function<void(std::string_view)> printed, std::size_t maxStringBytes) {
        editor = Editor{std::move(printed), maxStringBytes};
    }

    // Where in the program's code the operation is that raised the last
    // runtime error, when serving an editor.
    std::size_t failedAt() const { return failed; }

    // The global variables: the parser finds its names' slots here, and the
    // prompt completes their names.
    Globals& globals() { return env; }
    const Globals& globals() const { return env; }

private:
    // Each operation, in order; for an editor, `served`.
    template <bool served>
    void execute(const Program& program);
    template <bool served>
    void print();
    const Value& defined(std::uint64_t slot, std::int64_t line);
    [[noreturn]] void panic(RuntimeError re);
    void checkIfFloats(const Token& op, const Value& a, const Value& b);
    void checkIfFloat(const Token& op, const Value& val);
    void chargeAddition(const Str& left, std::size_t more);
    template <bool served>
    void binaryOp(const Token& op, Value& left, const Value& right);

    Globals env;
    std::vector<RuntimeError> errors;
    std::vector<Value> values;  // the operands being evaluated
    struct Editor {
        std::function<void(std::string_view)> printed;
        std::size_t stringBudget = 0;  // the bytes that additions of strings may still make
    };
    std::optional<Editor> editor;  // served, when any
    std::size_t failed = 0;        // where the last operation executed is, when served
};

Interpreter newInterpreter();

}  // namespace vesk
