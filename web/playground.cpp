// The playground page's vesk: a session of global variables that the page's
// worker runs scripts and prompt lines in, and the analysis of a script for
// its editor. Standard output, the rendering (standard error) and the log
// (descriptor 3) reach the page apart, each write as its pieces: see io.js.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "arena.h"
#include "interpreter.h"
#include "io.h"
#include "log.h"
#include "parser.h"
#include "scanner.h"
#include "stack.h"
#include "vesk.h"

namespace {

constexpr int logDescriptor = 3;
// Where an analysis logs the errors that a run would, for the page to show
// in its editor instead of its log.
constexpr int analysisDescriptor = 4;

// The last analysis: a count of tokens and of parse errors, then for each
// token its class for highlighting, first byte and the byte after it, then
// for each parse error the bytes of the token it names.
std::vector<std::int32_t> analysis;

// What a token is to the editor's highlighting.
enum class Highlight : std::int32_t {
    Punctuation,
    Operator,
    Name,
    String,
    Number,
    Keyword,
    Constant,
    Comment,
};

Highlight highlightOf(vesk::TokenType typ) {
    using vesk::TokenType;
    switch (typ) {
    case TokenType::IDENTIFIER: return Highlight::Name;
    case TokenType::STRING: return Highlight::String;
    case TokenType::NUMBER: return Highlight::Number;
    case TokenType::FALSE:
    case TokenType::NIL:
    case TokenType::TRUE: return Highlight::Constant;
    case TokenType::LEFT_PAREN:
    case TokenType::RIGHT_PAREN:
    case TokenType::LEFT_BRACE:
    case TokenType::RIGHT_BRACE:
    case TokenType::COMMA:
    case TokenType::DOT:
    case TokenType::SEMICOLON: return Highlight::Punctuation;
    default: return vesk::isKeyword(typ) ? Highlight::Keyword : Highlight::Operator;
    }
}

struct Session {
    vesk::Interpreter interpreter = vesk::newInterpreter();
    vesk::Vesk driver{interpreter};
};

std::unique_ptr<Session> session;

}  // namespace

extern "C" {

// Starts a session with no globals, ending the one before.
EMSCRIPTEN_KEEPALIVE void vesk_new_session() {
    vesk::prepareLog();
    vesk::logToDescriptor(logDescriptor);
    session.reset();
    session = std::make_unique<Session>();
}

// Runs a whole script as `vesk script` does, its errors logged again at the
// end, and returns the exit status that vesk would.
EMSCRIPTEN_KEEPALIVE int vesk_run_script(const char* bytes, std::size_t size) {
    try {
        return session->driver.runScript({bytes, size});
    } catch (const vesk::OutputError& err) {
        vesk::logEntry(err.Error(), vesk::LogNewline::UnlessPresent);
    } catch (const std::bad_alloc&) {
        vesk::logOutOfMemory();
    }
    return 1;
}

// Runs one line typed at the prompt, without its newline. Returns 0 when
// the prompt goes on, or the exit status it ends with: a line longer than
// the prompt's bound ends it, as it does vesk's.
EMSCRIPTEN_KEEPALIVE int vesk_run_line(const char* bytes, std::size_t size) {
    if (size > vesk::maxLineLength) {
        vesk::logEntry("read standard input: line too long", vesk::LogNewline::UnlessPresent);
        return 1;
    }
    try {
        session->driver.runLine({bytes, size});
    } catch (const vesk::OutputError& err) {
        vesk::logEntry(err.Error(), vesk::LogNewline::UnlessPresent);
        return 1;
    }
    return 0;
}

// Scans and parses `bytes` as a run would, and runs nothing: returns the
// tokens and the parse errors' places (see `analysis`, valid until the next
// call) and logs to descriptor 4 the errors that the run would log when it
// found them: every scan error, else every parse error.
EMSCRIPTEN_KEEPALIVE const std::int32_t* vesk_analyze(const char* bytes, std::size_t size) {
    const std::string_view source(bytes, size);
    const auto place = [&](const vesk::Token& token) {
        const bool inSource = token.lexeme.data() >= source.data() &&
                              token.lexeme.data() <= source.data() + source.size();
        const auto first = static_cast<std::int32_t>(inSource ? token.lexeme.data() - source.data()
                                                              : static_cast<std::ptrdiff_t>(size));
        analysis.push_back(first);
        analysis.push_back(first + static_cast<std::int32_t>(inSource ? token.lexeme.size() : 0));
    };
    vesk::logToDescriptor(analysisDescriptor);
    try {
        analysis.assign(2, 0);
        const auto mark = [&](Highlight highlight, std::size_t first, std::size_t after) {
            analysis.push_back(static_cast<std::int32_t>(highlight));
            analysis.push_back(static_cast<std::int32_t>(first));
            analysis.push_back(static_cast<std::int32_t>(after));
            ++analysis[0];
        };
        // Between tokens, where strings are not, "//" begins a comment.
        std::size_t scanned = 0;
        const auto comments = [&](std::size_t upTo) {
            for (;;) {
                const std::size_t at = source.substr(0, upTo).find("//", scanned);
                if (at == std::string_view::npos) {
                    break;
                }
                scanned = std::min(source.substr(0, upTo).find('\n', at), upTo);
                mark(Highlight::Comment, at, scanned);
            }
        };
        vesk::Scanner scanner = vesk::newScanner(source);
        for (const vesk::Token* token = &scanner.next(); token->typ() != vesk::TokenType::EOF_;
             token = &scanner.next()) {
            const auto first = static_cast<std::size_t>(token->lexeme.data() - source.data());
            comments(first);
            mark(highlightOf(token->typ()), first, first + token->lexeme.size());
            scanned = first + token->lexeme.size();
        }
        comments(size);
        if (!scanner.lastError()) {
            const auto levels = static_cast<int>(std::min<std::size_t>(size, vesk::maxNesting));
            vesk::onPipelineStack(levels, [&] {
                vesk::Scanner again = vesk::newScanner(source);
                vesk::Arena statement;
                vesk::Parser parser =
                    vesk::newParser(again, statement, vesk::maxNesting, vesk::nestingRoom());
                while (!parser.isAtEnd()) {
                    (void)parser.declaration();
                    statement.reset();
                }
                for (const vesk::ParseError& error : parser.errors()) {
                    vesk::logEntry(error.head(), error.body(), vesk::LogNewline::Always);
                    place(error.token);
                    ++analysis[1];
                }
            });
        }
    } catch (const std::bad_alloc&) {
        // What was found before memory ran out is shown.
    }
    vesk::logToDescriptor(logDescriptor);
    return analysis.data();
}

// Logs "out of memory", for a source that vesk's memory cannot take in.
EMSCRIPTEN_KEEPALIVE void vesk_log_out_of_memory() { vesk::logOutOfMemory(); }

}  // extern "C"
