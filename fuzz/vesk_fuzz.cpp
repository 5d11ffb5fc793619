// Feeds arbitrary bytes through the whole pipeline: as a script run whole,
// as a script file read in windows of a few bytes, and as prompt lines read
// from standard input, each against a fresh interpreter; through the
// editor's analysis, whose places must nest and whose names must be the
// scan's; through a scan whose read fails partway; through the program's
// number literals, which must keep the value and the text of their
// lexemes; through the parser's two ways of reading and the rendering's two
// ways, whole and in windows, which must agree; and through
// the prompt's completion, as the text before the cursor, and its Tab key;
// through the formatter, which must keep the program and format its own
// text to itself; and through the language server, as the text of a
// document that requests ask of at places the bytes choose, and as the
// bytes of messages, framed or not.
// Run with -close_fd_mask=3 so that what the program writes goes to
// /dev/null while libFuzzer keeps its own output.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis.h"
#include "ast_string.h"
#include "document.h"
#include "format.h"
#include "globals.h"
#include "io.h"
#include "parser.h"
#include "program.h"
#include "prompt.h"
#include "protocol.h"
#include "scanner.h"
#include "server.h"
#include "token.h"
#include "value.h"
#include "vesk.h"

namespace {

// Every token and comment lies in the source, after the one before, and
// each block of tokens knows where its first one starts; every node of the
// tree lies in its parent, and its head in itself.
void checkAnalysis(std::string_view source) {
    const vesk::Findings found = vesk::analyze(source, 1000);
    std::int32_t size = 0;  // in UTF-16 units
    for (const char c : source) {
        const auto byte = static_cast<unsigned char>(c);
        size += (byte & 0xc0) == 0x80 ? 0 : byte >= 0xf0 ? 2 : 1;
    }
    const auto within = [](std::int32_t from, std::int32_t to, std::int32_t outerFrom,
                           std::int32_t outerTo) {
        return outerFrom <= from && from <= to && to <= outerTo;
    };
    std::int32_t previous = 0;
    std::size_t token = 0;
    found.forEachToken([&](vesk::Highlight, std::int32_t from, std::int32_t to) {
        if (!within(from, to, previous, size) ||
            (token % vesk::Findings::block == 0 &&
             found.blocks[2 * (token / vesk::Findings::block)] != previous)) {
            __builtin_trap();
        }
        previous = to;
        ++token;
    });
    for (std::size_t e = 0; e < found.errors.size(); e += 2) {
        if (!within(found.errors[e], found.errors[e + 1], 0, size)) {
            __builtin_trap();
        }
    }
    struct Open {
        std::int32_t from, to, left;
    };
    std::vector<Open> open{{0, size, -1}};
    for (std::size_t n = 0; n < found.nodeCount(); ++n) {
        while (open.back().left == 0) {
            open.pop_back();
        }
        --open.back().left;
        const vesk::Findings::Node node = found.node(n);
        if (!within(node.from, node.to, open.back().from, open.back().to) ||
            !within(node.headFrom, node.headTo, node.from, node.to)) {
            __builtin_trap();
        }
        if (node.children > 0) {
            open.push_back({node.from, node.to, node.children});
        }
    }
    // The names are the scan's identifiers, each once, in order, to the
    // bound.
    std::string names;
    std::set<std::string_view> seen;
    vesk::Scanner scanner = vesk::newScanner(source);
    for (const vesk::Token* token = &scanner.next(); token->typ() != vesk::TokenType::EOF_;
         token = &scanner.next()) {
        if (token->typ() == vesk::TokenType::IDENTIFIER && seen.size() < vesk::Findings::maxNames &&
            seen.insert(token->lexeme).second) {
            names.append(token->lexeme).append("\n");
        }
    }
    if (names != found.names) {
        __builtin_trap();
    }
}

// Each token of a scan as its kind, line and text, to the end.
std::vector<std::string> tokensOf(vesk::Scanner& scanner) {
    std::vector<std::string> tokens;
    for (;;) {
        const vesk::Token& token = scanner.next();
        tokens.push_back(std::to_string(static_cast<int>(token.typ())) + " " +
                         std::to_string(token.line) + " " + std::string(token.lexeme));
        if (token.typ() == vesk::TokenType::EOF_) {
            return tokens;
        }
    }
}

// A source served to a scanner in windows of a line each, each in memory
// of its own, the read failing after `lines` of them. A window is dropped
// once a newer one has come and it holds no byte of the token to hold.
class LineWindows {
public:
    LineWindows(std::string_view source, std::size_t lines) : source(source), lines(lines) {}

    vesk::Scanner::Refill refill() {
        return [this](const char* from, std::string_view hold) -> std::optional<std::string_view> {
            if (lines == 0) {
                failed = true;
                return std::nullopt;
            }
            --lines;
            std::string window;
            if (from != nullptr) {
                const std::string_view last = windows.back();
                window = last.substr(static_cast<std::size_t>(from - last.data()));
            }
            const std::size_t newline = source.find('\n', served);
            const std::size_t end = newline == std::string_view::npos ? source.size() : newline + 1;
            window += source.substr(served, end - served);
            served = end;
            const auto holds = [hold](const std::string& w) {
                return !hold.empty() && hold.data() >= w.data() &&
                       hold.data() < w.data() + w.size();
            };
            std::erase_if(windows, [&](const std::string& w) { return !holds(w); });
            windows.push_back(std::move(window));
            return windows.back();
        };
    }

    std::string_view source;
    std::size_t lines;
    std::size_t served = 0;  // the bytes of the source served so far
    bool failed = false;

private:
    std::list<std::string> windows;  // whose bytes stay put
};

// A source read in windows of a line each, the read failing after `lines`
// of them: the scan gives what a scan of the lines read gives, but that a
// string which the failure cuts short is no unterminated one.
void checkFailedRead(std::string_view source, std::size_t lines) {
    LineWindows windows(source, lines);
    vesk::Scanner scanner(windows.refill());
    const std::vector<std::string> tokens = tokensOf(scanner);
    const std::size_t served = windows.served;
    const bool failed = windows.failed;
    vesk::Scanner whole = vesk::newScanner(source.substr(0, served));
    if (tokens != tokensOf(whole)) {
        __builtin_trap();
    }
    const std::optional<vesk::ScanError>& cut = scanner.lastError();
    const std::optional<vesk::ScanError>& read = whole.lastError();
    const auto unterminated = [](const std::optional<vesk::ScanError>& e) {
        return e && e->message == "Unterminated string";
    };
    const bool same = cut.has_value() == read.has_value() &&
                      (!cut || (cut->line == read->line && cut->message == read->message));
    if ((failed && unterminated(read)) ? unterminated(cut) : !same) {
        __builtin_trap();
    }
}

// Each number the scanner finds, as a literal of a program, executes to the
// value of its lexeme and renders as that value's text, in whichever form
// the program keeps it.
void checkNumbers(std::string_view source) {
    vesk::Scanner scanner = vesk::newScanner(source);
    vesk::Interpreter interpreter = vesk::newInterpreter();
    const std::size_t slot = interpreter.globals().slot("n");
    vesk::Program program;
    for (const vesk::Token* token = &scanner.next(); token->typ() != vesk::TokenType::EOF_;
         token = &scanner.next()) {
        if (token->typ() != vesk::TokenType::NUMBER) {
            continue;
        }
        program.clear();
        program.addNumber(token->lexeme);
        program.add(vesk::Op::VarStmt, slot);
        if (!interpreter.interpret(program).empty()) {
            __builtin_trap();
        }
        const double want = vesk::convertNumber(token->lexeme).value;
        std::string text = "(var n ";
        vesk::appendNumber(text, want);
        text += ')';
        if (std::bit_cast<std::uint64_t>(interpreter.globals().find(slot)->asNumber()) !=
                std::bit_cast<std::uint64_t>(want) ||
            vesk::AstStringer(interpreter.globals()).String(program) != text) {
            __builtin_trap();
        }
    }
}

// What a parse of the source, whole or in windows of a line, makes: the
// program's code and strings, the errors and the rendering. The rendering
// must be the same backward and by the walk alone, and in pieces of a byte,
// in which every statement with a string takes the walk.
std::string parsed(std::string_view source, bool inWindows, vesk::Reading reading) {
    LineWindows windows(source, SIZE_MAX);
    vesk::Scanner scanner = inWindows ? vesk::Scanner(windows.refill()) : vesk::newScanner(source);
    vesk::Globals globals;
    vesk::Program program;
    const vesk::ParseErrors errors =
        vesk::newParser(scanner, program, globals, vesk::maxNesting, reading).parse();
    const std::string backward = vesk::AstStringer(globals).String(program);
    std::string pieces;
    vesk::AstStringer(globals).write(program, "", 1,
                                     [&](std::string_view piece) { pieces += piece; });
    if (vesk::AstStringer(globals, vesk::Renderer::WalkOnly).String(program) != backward ||
        pieces != backward) {
        __builtin_trap();
    }
    const std::span<const std::uint8_t> code = program.code();
    std::string made(code.begin(), code.end());
    made.append("\n").append(program.strings()).append("\n").append(backward).append("\n");
    for (const vesk::ParseError& e : errors) {
        made.append(e.Error()).append("\n");
    }
    if (const std::optional<vesk::ScanError>& e = scanner.lastError()) {
        made.append(e->Error());
    }
    return made;
}

// The expressions' bytes read in place and tokens alone give the same
// program, errors and rendering, whole and in windows.
void checkReadings(std::string_view source) {
    const std::string made = parsed(source, false, vesk::Reading::FromBytes);
    if (parsed(source, false, vesk::Reading::TokensOnly) != made ||
        parsed(source, true, vesk::Reading::FromBytes) != made ||
        parsed(source, true, vesk::Reading::TokensOnly) != made) {
        __builtin_trap();
    }
}

// The rendering of a source's statements, which must parse cleanly.
std::string rendering(std::string_view source) {
    vesk::Scanner scanner = vesk::newScanner(source);
    vesk::Globals globals;
    vesk::Program program;
    if (!vesk::newParser(scanner, program, globals, vesk::maxNesting).parse().empty()) {
        __builtin_trap();
    }
    return vesk::AstStringer(globals).String(program);
}

// The errors that an editor or the formatter shows are those of a run, at
// places in the source; a source without them formats to a text without
// them that renders as the source does and formats to itself.
void checkFormat(std::string_view source) {
    const std::vector<vesk::SourceError> errors = vesk::sourceErrors(source, SIZE_MAX);
    std::string shown;
    for (const vesk::SourceError& error : errors) {
        if (error.from > error.to || error.to > source.size()) {
            __builtin_trap();
        }
        shown.append(error.text).append("\n");
    }
    vesk::Scanner scanner = vesk::newScanner(source);
    std::string found;
    if (const std::optional<vesk::ScanError> scanError = scanner.scan()) {
        // Every scan error is shown; the run keeps the last.
        if (!shown.ends_with(scanError->Error() + "\n")) {
            __builtin_trap();
        }
    } else {
        vesk::Scanner again = vesk::newScanner(source);
        vesk::Globals globals;
        vesk::Program program;
        for (const vesk::ParseError& e :
             vesk::newParser(again, program, globals, vesk::maxNesting).parse()) {
            found.append(e.Error()).append("\n");
        }
        if (found != shown) {
            __builtin_trap();
        }
    }
    const std::optional<std::string> formatted = vesk::format(source);
    if (formatted.has_value() != errors.empty()) {
        __builtin_trap();
    }
    if (!formatted) {
        return;
    }
    if (!vesk::sourceErrors(*formatted, 1).empty() || rendering(*formatted) != rendering(source) ||
        vesk::format(*formatted) != formatted) {
        __builtin_trap();
    }
}

// A server that every message must answer as JSON, each request once.
class ServerUnderTest {
public:
    ServerUnderTest()
        : server([this](std::string_view message) {
              const nlohmann::json answer = nlohmann::json::parse(message, nullptr, false);
              if (answer.is_discarded() || !answer.is_object() || answer["jsonrpc"] != "2.0") {
                  __builtin_trap();
              }
              if (answer.contains("id") && answer["id"].is_number_integer()) {
                  answered.push_back(answer["id"].get<std::int64_t>());
              }
              if (answer.contains("result") && answer["result"].is_object() &&
                  answer["result"].contains("data") && answer["result"]["data"].size() % 5 != 0) {
                  __builtin_trap();
              }
          }) {}

    void ask(std::string_view method, nlohmann::json params) {
        const nlohmann::json message = {
            {"jsonrpc", "2.0"}, {"id", ++asked}, {"method", method}, {"params", std::move(params)}};
        server.take(message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
    void notify(std::string_view method, nlohmann::json params) {
        const nlohmann::json message = {
            {"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
        server.take(message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
    // Every request taken is answered once, in order.
    void work() {
        server.work();
        for (const std::int64_t id : answered) {
            if (id != ++checked) {
                __builtin_trap();
            }
        }
        answered.clear();
        if (checked != asked) {
            __builtin_trap();
        }
    }

    vesk::lsp::Server server;

private:
    std::vector<std::int64_t> answered;
    std::int64_t asked = 0;
    std::int64_t checked = 0;
};

// The source as a document, asked at places that its bytes choose, edited,
// and asked again; then the source as messages read by the reader.
void checkServer(std::string_view source) {
    const auto byte = [&](std::size_t i) {
        return source.empty() ? 0 : static_cast<unsigned char>(source[i % source.size()]);
    };
    ServerUnderTest test;
    const char* const encoding = byte(2) % 2 == 0 ? "utf-8" : "utf-16";
    test.ask("initialize", {{"capabilities", {{"general", {{"positionEncodings", {encoding}}}}}}});
    const std::string uri = "file:///fuzz.vsk";
    const nlohmann::json document = {{"uri", uri}};
    test.notify("textDocument/didOpen",
                {{"textDocument", {{"uri", uri}, {"version", 1}, {"text", source}}}});
    const auto place = [&](std::size_t i) {
        return nlohmann::json{{"line", byte(i) % 8}, {"character", byte(i + 1) % 64}};
    };
    const auto askAll = [&](std::size_t i) {
        const nlohmann::json at = {{"textDocument", document}, {"position", place(i)}};
        for (const char* method :
             {"hover", "definition", "documentHighlight", "completion", "prepareRename"}) {
            test.ask(std::string("textDocument/") + method, at);
        }
        nlohmann::json references = at;
        references["context"] = {{"includeDeclaration", byte(i) % 2 == 0}};
        test.ask("textDocument/references", references);
        nlohmann::json rename = at;
        rename["newName"] = byte(i) % 3 == 0 ? "renamed" : "print";
        test.ask("textDocument/rename", rename);
        const nlohmann::json whole = {{"textDocument", document},
                                      {"range", {{"start", place(i + 2)}, {"end", place(i + 4)}}}};
        test.ask("textDocument/semanticTokens/range", whole);
        test.ask("textDocument/inlayHint", whole);
        test.ask("textDocument/semanticTokens/full", {{"textDocument", document}});
        test.ask("textDocument/documentSymbol", {{"textDocument", document}});
        test.ask("textDocument/formatting", {{"textDocument", document}, {"options", {}}});
        test.work();
    };
    askAll(0);
    test.notify("textDocument/didChange",
                {{"textDocument", {{"uri", uri}, {"version", 2}}},
                 {"contentChanges",
                  {{{"range", {{"start", place(5)}, {"end", place(7)}}},
                    {"text", source.substr(0, byte(9) % (source.size() + 1))}}}}});
    askAll(11);
    test.ask("shutdown", nullptr);
    test.notify("exit", nullptr);
    test.work();
    if (test.server.exitStatus() != 0) {
        __builtin_trap();
    }

    // The bytes as messages: as they are, and framed whole.
    for (const bool framed : {false, true}) {
        const int input = memfd_create("vesk-fuzz-messages", 0);
        if (input < 0) {
            return;
        }
        const std::string header = "Content-Length: " + std::to_string(source.size()) + "\r\n\r\n";
        if ((framed && vesk::writeAll(input, header) != 0) || vesk::writeAll(input, source) != 0 ||
            lseek(input, 0, SEEK_SET) != 0) {
            close(input);
            return;
        }
        vesk::lsp::MessageReader reader(input);
        ServerUnderTest raw;
        for (int messages = 0; messages < 1000; ++messages) {
            const vesk::lsp::Incoming incoming = reader.next();
            if (incoming.kind == vesk::lsp::Incoming::Kind::End) {
                break;
            }
            if (incoming.kind == vesk::lsp::Incoming::Kind::Malformed) {
                raw.server.malformed(incoming.problem);
            } else {
                raw.server.take(incoming.body);
            }
            raw.server.work();
        }
        close(input);
    }
}

// What Tab completes is the end of the text, and its candidates begin with
// it, sorted, each once.
void checkCompletions(std::string_view beforeCursor, const vesk::Globals& globals) {
    const std::optional<vesk::host::Completions> found = vesk::completionsOf(beforeCursor, globals);
    if (!found) {
        return;
    }
    if (found->wordLength == 0 || found->wordLength > beforeCursor.size()) {
        __builtin_trap();
    }
    const std::string_view word = beforeCursor.substr(beforeCursor.size() - found->wordLength);
    const std::vector<std::string>& candidates = found->candidates;
    if (!std::all_of(candidates.begin(), candidates.end(),
                     [&](const std::string& c) { return c.starts_with(word); }) ||
        std::adjacent_find(candidates.begin(), candidates.end(), std::greater_equal<>()) !=
            candidates.end()) {
        __builtin_trap();
    }
}

// Tab pressed twice at a place of the text, which the first press changes
// as an editor would: what it inserts is never empty, a list starts and
// ends a row, and a second press lists where the first listed, or inserted
// as far as several names agree.
void checkTabKey(std::string_view line, std::size_t cursor, const vesk::Globals& globals) {
    using Kind = vesk::host::TabKey::Action::Kind;
    vesk::host::TabKey tab(
        [&globals](std::string_view before) { return vesk::completionsOf(before, globals); });
    const vesk::host::TabKey::Action first = tab.press(line, cursor);
    if ((first.kind == Kind::Insert && first.text.empty()) ||
        (first.kind == Kind::List &&
         (!first.text.starts_with('\n') || !first.text.ends_with('\n')))) {
        __builtin_trap();
    }
    std::string edited(line);
    if (first.kind == Kind::Insert) {
        edited.insert(cursor, first.text);
        cursor += first.text.size();
    }
    const vesk::host::TabKey::Action second = tab.press(edited, cursor);
    const bool lists =
        first.kind == Kind::List || (first.kind == Kind::Insert && !first.text.ends_with(' '));
    if (lists && second.kind != Kind::List) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    {
        vesk::Interpreter interpreter = vesk::newInterpreter();
        vesk::Vesk(interpreter).run(source, false);
    }
    checkAnalysis(source);
    checkFailedRead(source, size < 2 ? 0 : data[1] % 32);
    checkNumbers(source);
    checkReadings(source);
    checkFormat(source);
    checkServer(source);

    const int input = memfd_create("vesk-fuzz-input", 0);
    if (input < 0 || vesk::writeAll(input, source) != 0 || lseek(input, 0, SEEK_SET) != 0) {
        return 0;
    }
    {
        // Windows of 1 to 16 bytes, so that strings and lines cross them.
        const std::string path = "/proc/self/fd/" + std::to_string(input);
        vesk::Interpreter interpreter = vesk::newInterpreter();
        vesk::Vesk(interpreter).runFile(path.c_str(), 1 + (size == 0 ? 0 : data[0] % 16));
    }

    // The prompt reads the same bytes from standard input, through its own
    // line reader.
    dup2(input, vesk::standardInput);
    close(input);
    vesk::Interpreter interpreter = vesk::newInterpreter();
    vesk::Vesk(interpreter).runPrompt();
    checkCompletions(source, interpreter.globals());
    checkTabKey(source, size == 0 ? 0 : data[size - 1] % (size + 1), interpreter.globals());
    return 0;
}
