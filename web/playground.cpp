// The playground page's vesk: a session of global variables that the page's
// worker runs scripts and prompt lines in, and the analysis of a script for
// its editor, and its layout. Standard output, the rendering (standard error) and the log
// reach the page apart, each write as its pieces: see io.js. The page names
// the log's descriptor and the analysis's, numbers that the module's own
// files never take, so that a script's file can take the lowest free one.
#include <emscripten/emscripten.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis.h"
#include "format.h"
#include "interpreter.h"
#include "io.h"
#include "log.h"
#include "vesk.h"

namespace {

int logDescriptor = vesk::standardError;  // until the page names its own

// The last analysis, which the page reads in place, and where its parts
// are: the address and the count of numbers of each (see vesk_analyze).
vesk::Findings analysis;
std::array<std::uint32_t, 12> analysisParts;

// The last rendering's breaks, and where they are.
std::vector<std::uint32_t> breaks;
std::array<std::uint32_t, 2> breaksPart;

// The last formatted text, which the page reads in place, and where it is.
std::string formatted;
std::array<std::uint32_t, 2> formattedPart;

template <typename Numbers, std::size_t parts>
void describe(std::size_t part, const Numbers& numbers,
              std::array<std::uint32_t, parts>& described) {
    described[2 * part] =
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(numbers.data()));
    described[2 * part + 1] = static_cast<std::uint32_t>(numbers.size());
}

struct Session {
    vesk::Interpreter interpreter = vesk::newInterpreter();
    vesk::Vesk driver{interpreter};
};

std::unique_ptr<Session> session;

}  // namespace

extern "C" {

// Starts a session with no globals, ending the one before, which logs to
// `log`.
EMSCRIPTEN_KEEPALIVE void vesk_new_session(int log) {
    vesk::prepareLog();
    logDescriptor = log;
    vesk::logToDescriptor(logDescriptor);
    session.reset();
    session = std::make_unique<Session>();
}

// Runs the script in the module's file `path` as `vesk path` does, its
// errors logged again at the end, and returns the exit status that vesk
// would.
EMSCRIPTEN_KEEPALIVE int vesk_run_file(const char* path) {
    return vesk::runProtected([&] { return session->driver.runFile(path); });
}

// Runs one line typed at the prompt, without its newline. Returns 0 when
// the prompt goes on, or the exit status it ends with: a line longer than
// the prompt's bound ends it, as it does vesk's.
EMSCRIPTEN_KEEPALIVE int vesk_run_line(const char* bytes, std::size_t size) {
    return vesk::runProtected([&] { return session->driver.runTypedLine({bytes, size}); });
}

// Scans and parses `bytes` as a run would, and runs nothing, with a tree of
// about `maxNodes` nodes at most, and logs to `findings` the errors that the
// run would log when it found them. Returns where the findings are (see
// analysis.h), valid until the next call: the address and count of the
// tokens' 16-bit numbers, then of the 32-bit numbers of the blocks, the
// overflow, the errors and the nodes, then of the bytes of the names.
EMSCRIPTEN_KEEPALIVE const std::uint32_t* vesk_analyze(const char* bytes, std::size_t size,
                                                       std::size_t maxNodes, int findings) {
    vesk::logToDescriptor(findings);
    analysis = vesk::analyze({bytes, size}, maxNodes);
    vesk::logToDescriptor(logDescriptor);
    describe(0, analysis.tokens, analysisParts);
    describe(1, analysis.blocks, analysisParts);
    describe(2, analysis.overflow, analysisParts);
    describe(3, analysis.errors, analysisParts);
    describe(4, analysis.nodes, analysisParts);
    describe(5, analysis.names, analysisParts);
    return analysisParts.data();
}

// Lays `bytes` out as vesk-fmt does. Returns where the formatted text is,
// its address and count of bytes, valid until the next call; or null when
// the script has a scan or parse error, or memory ran out.
EMSCRIPTEN_KEEPALIVE const std::uint32_t* vesk_format(const char* bytes, std::size_t size) {
    try {
        std::optional<std::string> made = vesk::format({bytes, size});
        if (!made) {
            return nullptr;
        }
        formatted = std::move(*made);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    describe(0, formatted, formattedPart);
    return formattedPart.data();
}

// Where the rendering of each statement of `bytes` ends, in UTF-16 units,
// up to `maxUnits`; valid until the next call: the address and count of
// the 32-bit numbers. None when memory ran out.
EMSCRIPTEN_KEEPALIVE const std::uint32_t* vesk_rendering_breaks(const char* bytes, std::size_t size,
                                                                std::size_t maxUnits) {
    try {
        const std::vector<std::size_t> found = vesk::renderingBreaks({bytes, size}, maxUnits);
        breaks.assign(found.begin(), found.end());
    } catch (const std::bad_alloc&) {
        breaks.clear();
    }
    describe(0, breaks, breaksPart);
    return breaksPart.data();
}

// Logs "out of memory", for a source that vesk's memory cannot take in.
EMSCRIPTEN_KEEPALIVE void vesk_log_out_of_memory() { vesk::logOutOfMemory(); }

}  // extern "C"
