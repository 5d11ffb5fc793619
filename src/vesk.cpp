#include "vesk.h"

#include <new>
#include <optional>

#include "arena.h"
#include "ast_string.h"
#include "io.h"
#include "line_editor.h"
#include "log.h"

namespace vesk {
namespace {

template <typename List>
void appendErrors(std::vector<RunError>& out, List&& errors) {
    for (auto& err : errors) {
        out.emplace_back(std::move(err));
    }
}

std::string_view messageOf(const ScanError& e) { return e.message; }
std::string_view messageOf(const ParseError& e) { return e.message; }
std::string_view messageOf(const RuntimeError& e) { return e.msg.view(); }

// Without a terminal, the prompt is written before each plain read.
class PromptedReader {
public:
    PromptedReader() : reader(standardInput) {}

    LineRead next() {
        // A prompt that cannot be shown does not stop the reading.
        (void)writeAll(standardError, "> ");
        return reader.next();
    }

private:
    LineReader reader;
};

// Runs each line that `lines` delivers, until there is none.
template <typename Lines>
int promptLoop(Vesk& vesk, Lines& lines) {
    for (;;) {
        const LineRead read = lines.next();
        switch (read.status) {
        case LineRead::Status::Line: break;
        case LineRead::Status::EndOfInput: return 0;
        case LineRead::Status::Failed:
            logEntry("read standard input: ", errorText(read.errnum), LogNewline::UnlessPresent);
            return 1;
        case LineRead::Status::TooLong:
            logEntry("read standard input: line too long", LogNewline::UnlessPresent);
            return 1;
        }
        // A line that runs out of memory fails alone; its run's memory is
        // released before the entry is written.
        try {
            vesk.run(read.line, true);
        } catch (const std::bad_alloc&) {
            logOutOfMemory();
        }
    }
}

}  // namespace

std::string Error(const RunError& err) {
    return std::visit([](const auto& e) { return e.Error(); }, err);
}

int Vesk::runPrompt() {
    if (LineEditor::wanted()) {
        LineEditor editor;
        return promptLoop(*this, editor);
    }
    PromptedReader reader;
    return promptLoop(*this, reader);
}

int Vesk::runFile(const char* path) {
    try {
        const FileContents file = readFile(path);
        if (file.failure) {
            logEntry(*file.failure, LogNewline::UnlessPresent);
            return 1;
        }
        const std::vector<RunError> runErrors = run({file.bytes.get(), file.size}, false);
        for (const RunError& err : runErrors) {
            std::visit(
                [](const auto& e) { logEntry(e.head(), messageOf(e), LogNewline::UnlessPresent); },
                err);
        }
        return runErrors.empty() ? 0 : 1;
    } catch (const std::bad_alloc&) {
        logOutOfMemory();
        return 1;
    }
}

std::vector<RunError> Vesk::run(std::string_view source, bool interactive) {
    std::vector<RunError> result;
    // The parser reads the tokens as the scanner makes them; everything the
    // run builds goes with the arena, at once. A source with scan errors is
    // parsed to its end all the same, but only its scan errors count.
    Scanner scanner = newScanner(source);
    Arena arena;
    ParseResult parsed = newParser(scanner, arena).parse();
    if (const std::optional<ScanError>& err = scanner.lastError()) {
        result.emplace_back(*err);
        return result;
    }
    if (!parsed.errors.empty() && !interactive) {
        appendErrors(result, std::move(parsed.errors));
        return result;
    }
    {
        // A rendering is about as long as its source, rarely more.
        const std::string rendering =
            AstStringer(source.size() + source.size() / 4 + 16).String(parsed.stmts);
        // Standard error may be gone; the run goes on without it.
        (void)writeAll(standardError, {rendering, "\n"});
    }
    appendErrors(result, interpreter.interpret(parsed.stmts));
    return result;
}

}  // namespace vesk
