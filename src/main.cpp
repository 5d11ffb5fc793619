// The entry point: vesk [file]
#include <new>

#include "io.h"
#include "log.h"
#include "vesk.h"

int main(int argc, char** argv) {
    vesk::prepareLog();
    vesk::Interpreter interpreter = vesk::newInterpreter();
    vesk::Vesk driver(interpreter);
    try {
        if (argc == 1) {
            return driver.runPrompt();
        }
        if (argc == 2) {
            return driver.runFile(argv[1]);
        }
    } catch (const vesk::OutputError& err) {
        vesk::logEntry(err.Error(), vesk::LogNewline::UnlessPresent);
        return 1;
    } catch (const std::bad_alloc&) {
        // Out of memory anywhere but in a prompt line, which fails alone.
        vesk::logOutOfMemory();
        return 1;
    }
    // The status says it all when standard error is gone.
    (void)vesk::writeAll(vesk::standardError, "Usage: vesk [file]\n");
    return 1;
}
