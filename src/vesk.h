// The driver: the prompt, the file runner and the pipeline of one run.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "interpreter.h"
#include "io.h"
#include "parser.h"
#include "scanner.h"

namespace vesk {

// The errors of one run, in the order found: the last scan error, or every
// parse error, or the runtime error that stopped the run.
class RunErrors {
public:
    bool empty() const { return !unread && !scan && parse.empty() && runtime.empty(); }

    // Calls `f` with each error in order, as its own record.
    template <typename F>
    void forEach(F&& f) const {
        if (scan) {
            f(*scan);
        }
        for (const ParseError& e : parse) {
            f(e);
        }
        for (const RuntimeError& e : runtime) {
            f(e);
        }
    }

private:
    friend class Vesk;
    bool unread = false;  // the source could not be read to its end (logged)
    std::optional<ScanError> scan;
    ParseErrors parse;
    std::vector<RuntimeError> runtime;
};

// Calls `body`, a host's call of the driver, as every host must: a failed
// write of standard output, or memory running out outside a prompt line
// (where it fails alone), is logged, and the status is 1.
int runProtected(const std::function<int()>& body);

class Vesk {
public:
    // The interpreter lives as long as the process; every run shares it.
    explicit Vesk(Interpreter& interpreter) : interpreter(interpreter) {}

    // Reads standard input line by line and runs each line, until end of
    // input (status 0), a failed read or a line too long to hold (logged,
    // status 1). Returns the process's exit status. A line that runs out of
    // memory is logged and the next one is read.
    int runPrompt();

    // Runs a whole script, read a window at a time. Returns the process's
    // exit status: 0 after a run without errors; 1 when the file cannot be
    // read or the run found errors, each of which is then logged again.
    // Nothing is rendered or executed unless the whole file was read.
    // Throws std::bad_alloc when memory runs out, which then ends the
    // process. Windows read `windowSize` bytes at least.
    int runFile(const char* path, std::size_t windowSize = FileWindows::defaultWindow);

    // Runs one line read at the prompt, without its newline. A line that
    // runs out of memory is logged and fails alone.
    void runLine(std::string_view line);

    // Runs one line that a host read at a prompt of its own, as runPrompt
    // would. Returns 0 while the prompt goes on, or the exit status that
    // ends it: a line longer than the prompt's bound is logged and ends it.
    int runTypedLine(std::string_view line);

    // Scans, parses, renders and executes one piece of source, and returns
    // its errors. At the prompt (`interactive`) the statements that parsed
    // run despite parse errors. Throws std::bad_alloc when memory runs out,
    // after releasing what the run made and logging the parse errors found
    // until then.
    RunErrors run(std::string_view source, bool interactive);

private:
    RunErrors run(Scanner& scanner, bool interactive, const FileWindows* file);
    static int report(const RunErrors& errors);

    Interpreter& interpreter;
};

}  // namespace vesk
