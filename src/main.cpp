// The entry point: vesk [file]
#include "io.h"
#include "log.h"
#include "vesk.h"

int main(int argc, char** argv) {
    vesk::prepareLog();
    if (argc != 1 && argc != 2) {
        // The status says it all when standard error is gone.
        (void)vesk::writeAll(vesk::standardError, "Usage: vesk [file]\n");
        return 1;
    }
    vesk::Interpreter interpreter = vesk::newInterpreter();
    vesk::Vesk driver(interpreter);
    return vesk::runProtected(
        [&] { return argc == 1 ? driver.runPrompt() : driver.runFile(argv[1]); });
}
