// The driver: the prompt, the file runner and the pipeline of one run.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "interpreter.h"
#include "parser.h"
#include "scanner.h"

namespace vesk {

using RunError = std::variant<ScanError, ParseError, RuntimeError>;

// The error's own message text.
std::string Error(const RunError& err);

class Vesk {
public:
    // The interpreter lives as long as the process; every run shares it.
    explicit Vesk(Interpreter& interpreter) : interpreter(interpreter) {}

    // Reads standard input line by line and runs each line, until end of
    // input (status 0), a failed read or a line too long to hold (logged,
    // status 1). Returns the process's exit status. A line that runs out of
    // memory is logged and the next one is read.
    int runPrompt();

    // Runs a whole script. Returns the process's exit status: 0 after a run
    // without errors; 1 when the file cannot be read, the run found errors,
    // each of which is then logged again, or it ran out of memory (logged
    // once).
    int runFile(const char* path);

    // Scans, parses, renders and executes one piece of source, and returns
    // its errors. At the prompt (`interactive`) the statements that parsed
    // run despite parse errors. Throws std::bad_alloc when memory runs out,
    // after releasing what the run made.
    std::vector<RunError> run(std::string_view source, bool interactive);

private:
    Interpreter& interpreter;
};

}  // namespace vesk
