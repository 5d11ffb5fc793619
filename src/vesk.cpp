#include "vesk.h"

#include <functional>
#include <new>
#include <optional>

#include "ast_string.h"
#include "io.h"
#include "log.h"
#include "program.h"
#include "prompt.h"

namespace vesk {
namespace {

// The rendering goes out in pieces of this size as it is made.
constexpr std::size_t renderingChunk = std::size_t{1} << 16;

// A line longer than the prompt's bound ends the prompt.
int lineTooLong() {
    logEntry("read standard input: line too long", LogNewline::UnlessPresent);
    return 1;
}

}  // namespace

int runProtected(const std::function<int()>& body) {
    try {
        return body();
    } catch (const OutputError& err) {
        logEntry(err.Error(), LogNewline::UnlessPresent);
    } catch (const std::bad_alloc&) {
        // Out of memory anywhere but in a prompt line, which fails alone.
        logOutOfMemory();
    }
    return 1;
}

int Vesk::runPrompt() {
    Prompt prompt(interpreter.globals());
    for (;;) {
        const LineRead read = prompt.next();
        switch (read.status) {
        case LineRead::Status::Line: break;
        case LineRead::Status::Interrupted:
            // A fresh prompt on a new line; the globals stay.
            (void)writeAll(standardError, "\n");
            continue;
        case LineRead::Status::EndOfInput: return 0;
        case LineRead::Status::Failed:
            logEntry("read standard input: ", errorText(read.errnum), LogNewline::UnlessPresent);
            return 1;
        case LineRead::Status::TooLong: return lineTooLong();
        }
        runLine(read.line);
    }
}

int Vesk::runFile(const char* path, std::size_t windowSize) {
    FileWindows file(path, windowSize);
    if (file.failure()) {
        logEntry(*file.failure(), LogNewline::UnlessPresent);
        return 1;
    }
    Scanner scanner(
        [&file](const char* from, std::string_view hold) { return file.next(from, hold); });
    return report(run(scanner, false, &file));
}

int Vesk::report(const RunErrors& errors) {
    errors.forEach([](const auto& e) { logEntry(e.head(), e.body(), LogNewline::UnlessPresent); });
    return errors.empty() ? 0 : 1;
}

int Vesk::runTypedLine(std::string_view line) {
    if (line.size() > maxLineLength) {
        return lineTooLong();
    }
    runLine(line);
    return 0;
}

void Vesk::runLine(std::string_view line) {
    // A line that runs out of memory fails alone; its run's memory is
    // released before the entry is written.
    try {
        (void)run(line, true);
    } catch (const std::bad_alloc&) {
        logOutOfMemory();
    }
}

RunErrors Vesk::run(std::string_view source, bool interactive) {
    Scanner scanner = newScanner(source);
    return run(scanner, interactive, nullptr);
}

// One pass over the source scans and parses it into a program, keeping
// nothing of a run that is bound to fail; after a clean pass the program
// is rendered, piece by piece, and then executed. A source read from `file`
// that fails to be read to its end fails the run there.
RunErrors Vesk::run(Scanner& scanner, bool interactive, const FileWindows* file) {
    RunErrors result;
    Program program;
    {
        Parser parser = newParser(scanner, program, interpreter.globals(), maxNesting);
        // Parse errors count only after a clean scan: they wait for the end
        // of the source, or for memory running out.
        const auto logParseErrors = [&] {
            if (!scanner.lastError()) {
                for (const ParseError& pe : parser.errors()) {
                    logEntry(pe.head(), pe.body(), LogNewline::Always);
                }
            }
        };
        try {
            while (!parser.isAtEnd()) {
                parser.declaration();
                if (scanner.lastError()) {
                    // Nothing of the run will count but its last scan error.
                    program.clear();
                    parser.dropErrors();
                } else if (!interactive && !parser.errors().empty()) {
                    program.clear();
                }
            }
        } catch (const std::bad_alloc&) {
            logParseErrors();
            throw;
        }
        if (file != nullptr && file->failure()) {
            logEntry(*file->failure(), LogNewline::UnlessPresent);
            result.unread = true;
            return result;
        }
        if (const std::optional<ScanError>& err = scanner.lastError()) {
            result.scan = *err;
            return result;
        }
        logParseErrors();
        if (!parser.errors().empty() && !interactive) {
            result.parse = parser.takeErrors();
            return result;
        }
    }
    // Standard error may be gone; the run goes on without it. A rendering
    // cut short by memory running out is ended with a newline, so that the
    // entry that reports it starts a line of its own.
    bool lineOpen = false;
    try {
        AstStringer(interpreter.globals())
            .write(program, "\n", renderingChunk, [&lineOpen](std::string_view piece) {
                if (!piece.empty()) {
                    lineOpen = piece.back() != '\n';
                }
                (void)writeAll(standardError, piece);
            });
    } catch (const std::bad_alloc&) {
        if (lineOpen) {
            (void)writeAll(standardError, "\n");
        }
        throw;
    }
    result.runtime = interpreter.interpret(program);
    return result;
}

}  // namespace vesk
