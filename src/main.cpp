// The entry point: vesk [file]
#include "io.h"
#include "log.h"
#include "stack.h"
#include "vesk.h"

int main(int argc, char** argv) {
    vesk::reserveStack();
    vesk::Interpreter interpreter = vesk::newInterpreter();
    vesk::Vesk driver(interpreter);
    try {
        if (argc == 1) {
            driver.runPrompt();
            return 0;
        }
        if (argc == 2) {
            return driver.runFile(argv[1]);
        }
    } catch (const vesk::OutputError& err) {
        vesk::logEntry(err.Error(), vesk::LogNewline::UnlessPresent);
        return 1;
    }
    vesk::writeAll(vesk::standardError, "Usage: vesk [file]\n");
    return 1;
}
