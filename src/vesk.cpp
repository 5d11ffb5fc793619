#include "vesk.h"

#include <algorithm>
#include <new>
#include <optional>

#include "arena.h"
#include "ast_string.h"
#include "io.h"
#include "line_editor.h"
#include "log.h"
#include "stack.h"

namespace vesk {
namespace {

// Without the line editor, the prompt is written before each plain read.
// At a terminal that the editor cannot serve, where the terminal's own line
// editing serves, Ctrl-C discards the line being typed and the end of input
// moves to a fresh line, as with the editor.
class PromptedReader {
public:
    explicit PromptedReader(bool atTerminal) : reader(standardInput), atTerminal(atTerminal) {}

    LineRead next() {
        std::optional<InterruptibleReads> interrupts;
        if (atTerminal) {
            interrupts.emplace();
        }
        // A prompt that cannot be shown does not stop the reading.
        (void)writeAll(standardError, "> ");
        const LineRead read = reader.next(atTerminal);
        if (atTerminal && read.status == LineRead::Status::EndOfInput) {
            (void)writeAll(standardError, "\n");
        }
        return read;
    }

private:
    LineReader reader;
    bool atTerminal;
};

// Runs each line that `lines` delivers, until there is none.
template <typename Lines>
int promptLoop(Vesk& vesk, Lines& lines) {
    for (;;) {
        const LineRead read = lines.next();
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
        case LineRead::Status::TooLong:
            logEntry("read standard input: line too long", LogNewline::UnlessPresent);
            return 1;
        }
        vesk.runLine(read.line);
    }
}

}  // namespace

int Vesk::runPrompt() {
    if (LineEditor::atTerminal() && LineEditor::cursorMoves()) {
        LineEditor editor(interpreter.globals());
        return promptLoop(*this, editor);
    }
    PromptedReader reader(LineEditor::atTerminal());
    return promptLoop(*this, reader);
}

int Vesk::runFile(const char* path) {
    const FileContents file = readFile(path);
    if (file.failure) {
        logEntry(*file.failure, LogNewline::UnlessPresent);
        return 1;
    }
    return runScript({file.bytes.get(), file.size});
}

int Vesk::runScript(std::string_view source) {
    const RunErrors runErrors = run(source, false);
    runErrors.forEach(
        [](const auto& e) { logEntry(e.head(), e.body(), LogNewline::UnlessPresent); });
    return runErrors.empty() ? 0 : 1;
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
    RunErrors errors;
    // Each level of nesting takes at least a byte of source.
    const auto levels = static_cast<int>(std::min<std::size_t>(source.size(), maxNesting));
    onPipelineStack(levels, [&] { errors = runStages(source, interactive); });
    return errors;
}

namespace {

// The first pass keeps the trees of the first statements for the second
// while the trees kept before a statement take at most 1 MiB, or a
// sixteenth of the source if more: a short source, a prompt line among
// them, is parsed once, and so is a source that is one long statement,
// whose tree the second pass would build anyway; a long one whose trees are
// small beside it, such as one of comments, mostly.
std::size_t keptTrees(std::string_view source) {
    return std::max(std::size_t{1} << 20, source.size() / 16);
}

}  // namespace

// Two passes over the source. The first scans, parses and renders every
// statement, one tree at a time past the first few; when it found no error
// that ends the run, the rendering is written, and the second executes each
// statement, parsing again those that the first did not keep. The language
// has no construct that spans statements, so only the rendering, the
// errors and the kept trees pass from the first to the second.
RunErrors Vesk::runStages(std::string_view source, bool interactive) {
    RunErrors result;
    Arena kept;
    Arena one;  // one statement's tree at a time
    std::vector<const Stmt*> keptStmts;
    std::optional<Scanner> rest;  // where the second pass parses on
    const std::size_t keptBudget = keptTrees(source);
    {
        AstStringer printer;
        Scanner scanner = newScanner(source);
        Parser parser = newParser(scanner, kept, maxNesting, nestingRoom());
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
                if (!rest && kept.size() > keptBudget) {
                    const Token& last = parser.previous();
                    const auto end = static_cast<std::size_t>(last.lexeme.data() - source.data()) +
                                     last.lexeme.size();
                    rest.emplace(source, end, last.line);
                    parser.buildIn(one);
                }
                const Stmt* stmt = parser.declaration();
                // A run that is bound to fail renders nothing more.
                const bool rendered =
                    !scanner.lastError() && (interactive || parser.errors().empty());
                if (stmt != nullptr && rendered) {
                    printer.render(*stmt);
                }
                if (rest) {
                    one.reset();
                } else if (stmt != nullptr) {
                    keptStmts.push_back(stmt);
                }
            }
        } catch (const std::bad_alloc&) {
            logParseErrors();
            throw;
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
        std::vector<std::string_view> rendering = printer.text().pieces();
        rendering.push_back("\n");
        // Standard error may be gone; the run goes on without it.
        (void)writeAll(standardError, rendering);
    }
    result.runtime = interpreter.interpret(keptStmts);
    if (!result.runtime.empty() || !rest) {
        return result;
    }
    kept.reset();
    Parser parser = newParser(*rest, one, maxNesting, nestingRoom());
    while (!parser.isAtEnd()) {
        if (const Stmt* stmt = parser.declaration()) {
            result.runtime = interpreter.interpret({&stmt, 1});
            if (!result.runtime.empty()) {
                return result;
            }
        }
        one.reset();
    }
    return result;
}

}  // namespace vesk
