// Feeds arbitrary bytes through the whole pipeline: once as a script run and
// once as prompt lines read from standard input, each against a fresh
// interpreter. Run with -close_fd_mask=3 so that what the program writes
// goes to /dev/null while libFuzzer keeps its own output.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "io.h"
#include "vesk.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    {
        vesk::Interpreter interpreter = vesk::newInterpreter();
        vesk::Vesk(interpreter).run(source, false);
    }

    // The prompt reads the same bytes from standard input, through its own
    // line reader.
    const int input = memfd_create("vesk-fuzz-stdin", 0);
    if (input < 0 || vesk::writeAll(input, source) != 0 || lseek(input, 0, SEEK_SET) != 0) {
        return 0;
    }
    dup2(input, vesk::standardInput);
    close(input);
    vesk::Interpreter interpreter = vesk::newInterpreter();
    vesk::Vesk(interpreter).runPrompt();
    return 0;
}
