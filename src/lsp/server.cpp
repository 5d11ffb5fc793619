/*
 * Answers a client's JSON-RPC messages about open scripts: take() parses and queues them, work()
 * handles the queue in order, and replies leave through the send callback. handle() passes a
 * request to answer() and a notification to notified(), and turns a thrown error into an error
 * response. Opening or changing a document marks its URI; after the queue, work() publishes
 * diagnostics for it, which also runs a script without errors and keeps the outcome for hovers and
 * inlay hints. The caller should take what has arrived before calling work(), since a cancellation
 * reaches only requests still queued.
 */
#include "server.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <map>
#include <new>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis.h"
#include "document.h"
#include "format.h"
#include "token.h"

namespace vesk::lsp {
namespace {

using nlohmann::json;

// The protocol's error codes.
enum ErrorCode {
    ParseFailed = -32700,
    InvalidRequest = -32600,
    MethodNotFound = -32601,
    InvalidParams = -32602,
    InternalError = -32603,
    // These last two are the language server protocol's own; those above come from JSON-RPC.
    ServerNotInitialized = -32002,
    RequestCancelled = -32800,
};

// The diagnostics of a document stop at this many.
constexpr std::size_t maxDiagnostics = 1000;
// A hover shows at most this many bytes of a declaration or rendering.
constexpr std::size_t maxShown = 400;
// A run inside the server keeps this many bytes of each printed line and
// value, and shows fewer beside a print.
constexpr std::size_t maxKept = 120;
constexpr std::size_t maxHint = 60;
// The bytes that a run's additions of strings may make: far more than a
// script that prints as it goes needs, far less than a doubling makes.
constexpr std::size_t maxRunStrings = std::size_t{256} << 20;

// The semantic tokens' legend: a type per class of token, but punctuation,
// which has none; the constants are keywords that are read only.
const char* const tokenTypes[] = {"operator", "variable", "string", "number", "keyword", "comment"};
constexpr int readonlyModifier = 1;

// The legend's index of a class, or -1.
int tokenTypeOf(Highlight highlight) {
    // The numbers are indices into tokenTypes, which initialize sends as the legend, so reordering
    // that array needs the same change here. Constant shares the index of Keyword and is told
    // apart by the readonly modifier that semanticTokens() adds.
    switch (highlight) {
    case Highlight::Punctuation: return -1;
    case Highlight::Operator: return 0;
    case Highlight::Name: return 1;
    case Highlight::String: return 2;
    case Highlight::Number: return 3;
    case Highlight::Keyword:
    case Highlight::Constant: return 4;
    case Highlight::Comment: return 5;
    }
    return -1;
}

// The words that may begin a statement or stand for a value: the reserved
// words that the parser takes. The others are never offered.
const char* const completedWords[] = {"var", "print", "nil", "true", "false"};

// A name's place in a document, and what it does there.
struct Use {
    std::size_t from = 0;
    std::size_t to = 0;
    bool declares = false;         // the name of a var
    bool assigns = false;          // a target of "="
    std::size_t statementEnd = 0;  // of a declaration: the end of its ";" or its name
};

// Every use of `name` in `text`, in order.
std::vector<Use> usesOf(std::string_view text, std::string_view name) {
    // `before`, `open` and `declaring` carry the scan's context from token to token. Indices are
    // kept rather than pointers, because `uses` may reallocate as it grows. Names are matched by
    // spelling over the whole text, without scopes.
    std::vector<Use> uses;
    TokenType before = TokenType::SEMICOLON;
    std::optional<std::size_t> open;       // the use whose next token decides `assigns`
    std::optional<std::size_t> declaring;  // the declaration whose ";" is to come
    forEachSourceToken(text, nullptr, [&](const SourceToken& token) {
        if (token.kind == TokenType::EOF_) {
            return;  // a comment
        }
        // The use found at the previous token is settled before this token may open another. In "a
        // = b;" the "=" marks a as assigned, and the ";" leaves b as read.
        if (open) {
            uses[*open].assigns = token.kind == TokenType::EQUAL && !uses[*open].declares;
            open.reset();
        }
        // In "var a = 1;" the name ends at 5 and its statementEnd moves to 10, after the ";". A
        // new "var" before that gives up the search, so the end stays at the name.
        if (declaring && token.kind == TokenType::SEMICOLON) {
            uses[*declaring].statementEnd = token.to;
            declaring.reset();
        } else if (declaring && token.kind == TokenType::VAR) {
            declaring.reset();
        }
        if (token.kind == TokenType::IDENTIFIER &&
            text.substr(token.from, token.to - token.from) == name) {
            const bool declares = before == TokenType::VAR;
            uses.push_back({token.from, token.to, declares, false, token.to});
            open = uses.size() - 1;
            if (declares) {
                declaring = open;
            }
        }
        before = token.kind;
    });
    return uses;
}

// The token or comment at byte `at` of `text`: the one that holds it, or
// else the one that ends there, as a cursor just after a name is on it; of
// the two, a name.
std::optional<SourceToken> tokenAt(std::string_view text, std::size_t at) {
    std::optional<SourceToken> holding;
    std::optional<SourceToken> ending;
    forEachSourceToken(text, nullptr, [&](const SourceToken& token) {
        if (token.from <= at && at < token.to) {
            holding = token;
        } else if (token.to == at) {
            ending = token;
        }
    });
    const auto isName = [](const std::optional<SourceToken>& token) {
        return token && token->kind == TokenType::IDENTIFIER;
    };
    // With "a;" and the cursor at 1, ";" holds it and "a" ends there: the name wins. Without a
    // name, the holding token goes before the ending one, and the result is empty where neither
    // exists, as among blanks.
    return isName(holding) ? holding : isName(ending) ? ending : holding ? holding : ending;
}

// The first `limit` bytes of a text, cut at the start of a character.
std::string_view cutAt(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) {
        return text;
    }
    std::size_t end = limit;
    // text[end] is the first byte left out; while it continues a character, the cut moves back
    // towards that character's first byte. A three-byte character at 59 to 61 under a limit of 60
    // is dropped whole, leaving 59 bytes.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

// A text as a hover shows it: "…" where it is cut.
std::string cut(std::string_view text) {
    const std::string_view shown = cutAt(text, maxShown);
    return shown.size() < text.size() ? std::string(shown) + "…" : std::string(shown);
}

// Whether `text` is one name that the scanner would read as one.
bool isName(std::string_view text) {
    // A second token, a blank at either end or an empty text fails the test, as does a reserved
    // word, whose kind is not IDENTIFIER. A comment counts as a token too.
    int tokens = 0;
    bool name = false;
    const bool clean = forEachSourceToken(text, nullptr, [&](const SourceToken& token) {
        ++tokens;
        name = token.kind == TokenType::IDENTIFIER && token.from == 0 && token.to == text.size();
    });
    return clean && tokens == 1 && name;
}

// Thrown while a request is answered; handle() turns it into an error response with this code and
// message.
struct RequestError {
    int code;
    std::string message;
};

// The first line of a text, cut to `limit` bytes, with "…" where cut.
std::string hintOf(std::string_view text, std::size_t limit) {
    const std::string_view shown = cutAt(text.substr(0, text.find('\n')), limit);
    // The comparison is with the whole text, so a dropped second line is marked too: "a\nb" is
    // shown as "a…".
    return shown.size() < text.size() ? std::string(shown) + "…" : std::string(shown);
}

// An open document and what the last run of its text did.
struct Open {
    Document document;
    // Empty until publish() has run the text, and again when the text has errors; hovers and hints
    // then leave the run's values out.
    std::optional<RunOutcome> run;  // of the version diagnosed last
};

}  // namespace

struct Server::State {
    // Takes one JSON body per call; the message's header is not part of it.
    std::function<void(std::string_view)> send;
    std::deque<json> waiting;
    std::set<std::string> cancelled;  // the ids, as JSON text, of requests to cancel
    std::map<std::string, Open> documents;
    // Being a set, it lets several changes before one work() end in a single analysis and run.
    std::set<std::string> changed;  // the documents whose diagnostics are due
    // How positions are read from the client and written to it; settled by initialize, before
    // which no document can be opened.
    Encoding encoding = Encoding::Utf16;
    bool initialized = false;
    bool shuttingDown = false;
    std::optional<int> exited;

    void write(const json& message) {
        // The replace handler puts a substitute character where a string holds bytes that are not
        // UTF-8; the default handler would throw instead.
        send(message.dump(-1, ' ', false, json::error_handler_t::replace));
    }
    void respond(const json& id, json result) {
        write({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
    }
    void fail(const json& id, int code, std::string_view message) {
        write({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
    }
    void notify(std::string_view method, json params) {
        write({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
    }

    json position(const Document& document, std::size_t offset) const {
        const Position p = document.positionOf(offset, encoding);
        return {{"line", p.line}, {"character", p.character}};
    }
    json range(const Document& document, std::size_t from, std::size_t to) const {
        return {{"start", position(document, from)}, {"end", position(document, to)}};
    }
    // A missing member, or a string in place of a number, throws json::exception, which handle()
    // answers as InvalidParams.
    static Position positionIn(const json& p) {
        return {p.at("line").get<std::int64_t>(), p.at("character").get<std::int64_t>()};
    }

    // The reference points into the map, whose entries keep their address until the document is
    // closed. A URI that is not open is refused as InvalidParams.
    Open& openOf(const json& params) {
        const auto found = documents.find(params.at("textDocument").at("uri").get<std::string>());
        if (found == documents.end()) {
            throw RequestError{InvalidParams, "the document is not open"};
        }
        return found->second;
    }
    Document& documentOf(const json& params) { return openOf(params).document; }
    std::size_t offsetIn(const Document& document, const json& params) const {
        return document.offsetOf(positionIn(params.at("position")), encoding);
    }

    void handle(json& message);
    json answer(std::string_view method, const json& params);
    void notified(std::string_view method, json& params);
    void publish(const std::string& uri);

    json initialize(const json& params);
    json hover(const json& params);
    json completion(const json& params);
    json semanticTokens(const json& params, bool inRange);
    json names(std::string_view method, const json& params);
    json formatting(const json& params);
    json inlayHints(const json& params);
};

json Server::State::initialize(const json& params) {
    if (initialized) {
        throw RequestError{InvalidRequest, "initialize was called already"};
    }
    initialized = true;
    const auto offered = "/capabilities/general/positionEncodings"_json_pointer;
    if (params.contains(offered) && params.at(offered).is_array()) {
        const json& encodings = params.at(offered);
        // UTF-8 is taken wherever it stands in the client's list; unitsBetween() then subtracts
        // offsets instead of walking the line. Without that offer the default, UTF-16, stays.
        if (std::find(encodings.begin(), encodings.end(), "utf-8") != encodings.end()) {
            encoding = Encoding::Utf8;
        }
    }
    json types = json::array();
    for (const char* type : tokenTypes) {
        types.push_back(type);
    }
    // These capabilities need to match what answer() and notified() handle, since a client goes by
    // them in choosing what to send. Change kind 2 announces edits by range, which didChange
    // applies beside whole texts.
    return {
        {"capabilities",
         {
             {"positionEncoding", encoding == Encoding::Utf8 ? "utf-8" : "utf-16"},
             {"textDocumentSync", {{"openClose", true}, {"change", 2}}},
             {"hoverProvider", true},
             {"completionProvider", json::object()},
             {"definitionProvider", true},
             {"referencesProvider", true},
             {"documentHighlightProvider", true},
             {"documentSymbolProvider", true},
             {"renameProvider", {{"prepareProvider", true}}},
             {"documentFormattingProvider", true},
             {"inlayHintProvider", true},
             {"semanticTokensProvider",
              {{"legend", {{"tokenTypes", types}, {"tokenModifiers", {"readonly"}}}},
               {"full", true},
               {"range", true}}},
         }},
        {"serverInfo", {{"name", "vesk-lsp"}, {"version", VESK_VERSION}}},
    };
}

void Server::State::publish(const std::string& uri) {
    const auto found = documents.find(uri);
    // A closed document is not found below, so this list goes out empty and clears what the client
    // still shows.
    json diagnostics = json::array();
    const auto diagnose = [&](const Document& document, const SourceError& error, int severity) {
        diagnostics.push_back({{"range", range(document, error.from, error.to)},
                               {"severity", severity},
                               {"source", "vesk"},
                               {"message", error.text}});
    };
    if (found != documents.end()) {
        Open& open = found->second;
        const Document& document = open.document;
        const std::vector<SourceError> errors = sourceErrors(document.text(), maxDiagnostics);
        constexpr int error = 1;
        constexpr int information = 3;
        for (const SourceError& e : errors) {
            diagnose(document, e, error);
        }
        // The old run is dropped before the new one starts: if the run throws std::bad_alloc,
        // which work() catches, no outcome of an earlier text is left for hovers to show. A text
        // with errors is not run.
        open.run.reset();
        if (errors.empty()) {
            open.run = runForEditor(document.text(), maxRunStrings, maxKept);
        }
        if (open.run && open.run->error) {
            diagnose(document, *open.run->error, error);
        }
        if (open.run && open.run->stopped) {
            // A stopped run is reported as information, not as an error. The 256 MiB in the
            // message restates maxRunStrings, 256 shifted left by 20, and has to change with it.
            const auto [from, to] = *open.run->stopped;
            diagnose(document,
                     {"the run stopped here: its strings would take more than 256 MiB", from, to},
                     information);
        }
    }
    json params = {{"uri", uri}, {"diagnostics", std::move(diagnostics)}};
    if (found != documents.end()) {
        params["version"] = found->second.document.version();
    }
    notify("textDocument/publishDiagnostics", std::move(params));
}

json Server::State::inlayHints(const json& params) {
    const Open& open = openOf(params);
    const Document& document = open.document;
    const std::size_t first =
        document.offsetOf(positionIn(params.at("range").at("start")), encoding);
    const std::size_t last = document.offsetOf(positionIn(params.at("range").at("end")), encoding);
    json hints = json::array();
    // No run means that the text had errors or was not published yet; an empty list is the answer,
    // not a failure.
    if (!open.run) {
        return hints;
    }
    for (const RunOutcome::Printed& printed : open.run->printed) {
        // Both bounds count: a print that ends exactly at the start or the end of the range is
        // included.
        if (printed.statementEnd >= first && printed.statementEnd <= last) {
            hints.push_back({{"position", position(document, printed.statementEnd)},
                             {"label", "→ " + hintOf(printed.text, maxHint)},
                             {"paddingLeft", true}});
        }
    }
    return hints;
}

json Server::State::hover(const json& params) {
    const Open& open = openOf(params);
    const Document& document = open.document;
    const std::string& text = document.text();
    const std::size_t at = offsetIn(document, params);
    const std::optional<SourceToken> token = tokenAt(text, at);
    // On a name, the hover shows its first declaration and, after a run, the value left in it.
    // Elsewhere it shows the rendering of the statement at the cursor.
    if (token && token->kind == TokenType::IDENTIFIER) {
        const std::string_view name(text.data() + token->from, token->to - token->from);
        std::string shown;
        for (const Use& use : usesOf(text, name)) {
            if (use.declares) {
                // From its "var" to its ";".
                const std::size_t start = text.rfind("var", use.from);
                shown = cut(std::string_view(text).substr(start, use.statementEnd - start));
                break;
            }
        }
        if (shown.empty()) {
            shown = std::string(name) + " is declared nowhere in this script";
        }
        if (open.run) {
            for (const auto& [variable, value] : open.run->values) {
                if (variable == name) {
                    shown += "\n\nThe run leaves it " + hintOf(value, maxKept);
                }
            }
        }
        return {{"contents", {{"kind", "plaintext"}, {"value", shown}}},
                {"range", range(document, token->from, token->to)}};
    }
    // Both comparisons are strict, so at the opening quote or just past the closing one the
    // statement is still looked up.
    if (token && (token->kind == TokenType::EOF_ || token->kind == TokenType::STRING) &&
        at > token->from && at < token->to) {
        return nullptr;  // inside a comment or a string
    }
    const std::optional<StatementAt> statement = statementAt(text, at);
    if (!statement) {
        return nullptr;
    }
    return {{"contents", {{"kind", "plaintext"}, {"value", cut(statement->rendering)}}},
            {"range", range(document, statement->from, statement->to)}};
}

json Server::State::completion(const json& params) {
    const Document& document = documentOf(params);
    const std::string& text = document.text();
    const std::size_t at = offsetIn(document, params);
    json items = json::array();
    bool inside = false;  // a string or a comment
    // The views point into the document's text, which stays unchanged while the request is
    // answered. Names come from the whole text, after the cursor too, in the order they first
    // appear, up to Findings::maxNames.
    std::vector<std::string_view> names;
    std::unordered_set<std::string_view> seen;
    forEachSourceToken(text, nullptr, [&](const SourceToken& token) {
        // A comment has kind EOF_ and still holds a cursor at its end, where typing would lengthen
        // it; a string does not, as its closing quote is passed. A cursor just before either is
        // outside.
        if ((token.kind == TokenType::STRING || token.kind == TokenType::EOF_) && token.from < at &&
            (at < token.to || (at == token.to && token.kind == TokenType::EOF_))) {
            inside = true;
        }
        if (token.kind == TokenType::IDENTIFIER && names.size() < Findings::maxNames) {
            const std::string_view name(text.data() + token.from, token.to - token.from);
            if (seen.insert(name).second) {
                names.push_back(name);
            }
        }
    });
    if (inside) {
        return items;
    }
    constexpr int keywordKind = 14;
    constexpr int variableKind = 6;
    for (const char* word : completedWords) {
        items.push_back({{"label", word}, {"kind", keywordKind}});
    }
    for (const std::string_view name : names) {
        // Skips a name spelt like a word offered above, so that no label comes twice.
        if (std::find(std::begin(completedWords), std::end(completedWords), name) ==
            std::end(completedWords)) {
            items.push_back({{"label", name}, {"kind", variableKind}});
        }
    }
    return items;
}

// The tokens as the protocol packs them: five numbers each, relative to
// the one before, a line at a time (a string that spans lines is a token
// on each). Written as text: a large document has millions.
json Server::State::semanticTokens(const json& params, bool inRange) {
    const Document& document = documentOf(params);
    const std::string& text = document.text();
    std::size_t first = 0;
    std::size_t last = text.size();
    if (inRange) {
        first = document.offsetOf(positionIn(params.at("range").at("start")), encoding);
        last = document.offsetOf(positionIn(params.at("range").at("end")), encoding);
    }
    std::vector<std::uint32_t> data;
    Document::Places places(document, encoding);
    Position previous;
    // Places are relative to the start of the token added before, so calls have to come in text
    // order; a step backwards would wrap the unsigned numbers. A keyword at characters 0 to 3 and
    // a name at 4 to 5 of the first line give 0, 0, 3, 4, 0 and 0, 4, 1, 1, 0.
    const auto add = [&](std::size_t from, std::size_t to, int type, int modifiers) {
        const Position start = places.at(from);
        const Position end = places.at(to);
        data.insert(data.end(),
                    {static_cast<std::uint32_t>(start.line - previous.line),
                     static_cast<std::uint32_t>(start.line == previous.line
                                                    ? start.character - previous.character
                                                    : start.character),
                     static_cast<std::uint32_t>(end.character - start.character),
                     static_cast<std::uint32_t>(type), static_cast<std::uint32_t>(modifiers)});
        previous = start;
    };
    forEachSourceToken(text, nullptr, [&](const SourceToken& token) {
        const int type = tokenTypeOf(token.highlight);
        // A token that overlaps the range is sent whole, even where it begins before the range.
        if (type < 0 || token.to <= first || token.from >= last) {
            return;
        }
        const int modifiers = token.highlight == Highlight::Constant ? readonlyModifier : 0;
        for (std::size_t from = token.from; from < token.to;) {
            // Splits the token at its newlines: find() gives npos when there is none, and min()
            // then takes the token's end. An empty line within a string gives `to` equal to `from`
            // and adds nothing; `to + 1` steps over the newline, or past the token to end the
            // loop.
            const std::size_t newline = text.find('\n', from);
            const std::size_t to = std::min(newline, token.to);
            if (to > from) {
                add(from, to, type, modifiers);
            }
            from = to + 1;
        }
    });
    return {{"data", std::move(data)}};
}

// Definition, references, highlights, rename and its preparation: the
// uses of the name at the position.
json Server::State::names(std::string_view method, const json& params) {
    const Document& document = documentOf(params);
    const std::string& text = document.text();
    const std::size_t at = offsetIn(document, params);
    const std::optional<SourceToken> token = tokenAt(text, at);
    // Without a name at the cursor, references and highlights come back as empty lists, rename is
    // refused with a message, and definition and prepareRename answer null.
    if (!token || token->kind != TokenType::IDENTIFIER) {
        if (method == "textDocument/references" || method == "textDocument/documentHighlight") {
            return json::array();
        }
        if (method == "textDocument/rename") {
            throw RequestError{InvalidParams, "there is no name here to rename"};
        }
        return nullptr;
    }
    if (method == "textDocument/prepareRename") {
        return range(document, token->from, token->to);
    }
    const std::string_view name(text.data() + token->from, token->to - token->from);
    const std::vector<Use> uses = usesOf(text, name);
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    const auto location = [&](const Use& use) {
        return json{{"uri", uri}, {"range", range(document, use.from, use.to)}};
    };
    if (method == "textDocument/definition") {
        // The last declaration before the use, or else the first after.
        const Use* found = nullptr;
        for (const Use& use : uses) {
            // With declarations at 0 and 20 and the cursor's name at 10, the first is taken and
            // the second passed over, because `found` is set. With the one at 20 alone, it is
            // taken as the first after the name. On a declaration, the answer is that declaration
            // itself.
            if (use.declares && (use.from <= token->from || found == nullptr)) {
                found = &use;
            }
            if (use.from > token->from && found != nullptr) {
                break;
            }
        }
        return found != nullptr ? location(*found) : json(nullptr);
    }
    json found = json::array();
    if (method == "textDocument/references") {
        const bool withDeclarations =
            params.value("/context/includeDeclaration"_json_pointer, true);
        for (const Use& use : uses) {
            if (withDeclarations || !use.declares) {
                found.push_back(location(use));
            }
        }
        return found;
    }
    if (method == "textDocument/documentHighlight") {
        constexpr int read = 2;
        constexpr int written = 3;
        for (const Use& use : uses) {
            found.push_back({{"range", range(document, use.from, use.to)},
                             {"kind", use.declares || use.assigns ? written : read}});
        }
        return found;
    }
    // Rename.
    const std::string newName = params.at("newName").get<std::string>();
    // A reserved word, or two words, put in the name's place would change how the script parses.
    if (!isName(newName)) {
        throw RequestError{InvalidParams, "\"" + newName + "\" is not a name"};
    }
    for (const Use& use : uses) {
        found.push_back({{"range", range(document, use.from, use.to)}, {"newText", newName}});
    }
    return {{"changes", {{uri, std::move(found)}}}};
}

json Server::State::formatting(const json& params) {
    const Document& document = documentOf(params);
    const std::optional<std::string> formatted = format(document.text());
    if (!formatted) {
        return nullptr;  // the diagnostics say why
    }
    json edits = json::array();
    // One edit replaces the whole text; a text already formatted gets an empty list, so the client
    // has nothing to apply.
    if (*formatted != document.text()) {
        edits.push_back(
            {{"range", range(document, 0, document.text().size())}, {"newText", *formatted}});
    }
    return edits;
}

json Server::State::answer(std::string_view method, const json& params) {
    // The order of these tests matters: initialize has to pass before the check that refuses
    // requests until it has come, and after shutdown the requests below are refused, a second
    // shutdown among them.
    if (method == "initialize") {
        return initialize(params);
    }
    if (!initialized) {
        throw RequestError{ServerNotInitialized, "initialize first"};
    }
    if (shuttingDown) {
        throw RequestError{InvalidRequest, "the server is shutting down"};
    }
    if (method == "shutdown") {
        shuttingDown = true;
        return nullptr;
    }
    if (method == "textDocument/hover") {
        return hover(params);
    }
    if (method == "textDocument/completion") {
        return completion(params);
    }
    if (method == "textDocument/semanticTokens/full") {
        return semanticTokens(params, false);
    }
    if (method == "textDocument/semanticTokens/range") {
        return semanticTokens(params, true);
    }
    if (method == "textDocument/definition" || method == "textDocument/references" ||
        method == "textDocument/documentHighlight" || method == "textDocument/rename" ||
        method == "textDocument/prepareRename") {
        return names(method, params);
    }
    if (method == "textDocument/documentSymbol") {
        const Document& document = documentOf(params);
        json symbols = json::array();
        std::set<std::string_view> declared;
        std::vector<Use> declarations;
        // Each declared name once, at its first declaration.
        std::vector<std::string_view> order;
        // A first scan gathers the declared names in order; usesOf() then scans the text again for
        // each of them to find where its declaration ends, so the cost grows with the names times
        // the length.
        forEachSourceToken(
            document.text(), nullptr,
            [&, before = TokenType::SEMICOLON](const SourceToken& token) mutable {
                if (token.kind == TokenType::EOF_) {
                    return;
                }
                if (before == TokenType::VAR && token.kind == TokenType::IDENTIFIER) {
                    const std::string_view name(document.text().data() + token.from,
                                                token.to - token.from);
                    if (declared.insert(name).second) {
                        order.push_back(name);
                    }
                }
                before = token.kind;
            });
        for (const std::string_view name : order) {
            for (const Use& use : usesOf(document.text(), name)) {
                if (use.declares) {
                    // Symbol kinds are numbered apart from completion kinds, where a variable is
                    // 6.
                    constexpr int variableKind = 13;
                    const std::size_t start = document.text().rfind("var", use.from);
                    symbols.push_back({{"name", name},
                                       {"kind", variableKind},
                                       {"range", range(document, start, use.statementEnd)},
                                       {"selectionRange", range(document, use.from, use.to)}});
                    break;
                }
            }
        }
        return symbols;
    }
    if (method == "textDocument/formatting") {
        return formatting(params);
    }
    if (method == "textDocument/inlayHint") {
        return inlayHints(params);
    }
    throw RequestError{MethodNotFound, "no method " + std::string(method)};
}

void Server::State::notified(std::string_view method, json& params) {
    // exit is obeyed even before initialize. The status is 0 after a shutdown request and 1
    // without one.
    if (method == "exit") {
        exited = shuttingDown ? 0 : 1;
        return;
    }
    if (!initialized) {
        return;  // dropped, as the protocol asks
    }
    if (method == "textDocument/didOpen") {
        json& item = params.at("textDocument");
        const std::string uri = item.at("uri").get<std::string>();
        // The text is moved out of the message, and insert_or_assign replaces a document opened
        // twice together with its old run.
        std::string& text = item.at("text").get_ref<std::string&>();
        documents.insert_or_assign(uri,
                                   Open{Document(std::move(text), item.value("version", 0)), {}});
        changed.insert(uri);
    } else if (method == "textDocument/didChange") {
        const std::string uri = params.at("textDocument").at("uri").get<std::string>();
        const auto found = documents.find(uri);
        if (found == documents.end()) {
            return;
        }
        const std::int64_t version = params.at("textDocument").value("version", 0);
        // Changes apply in order, each range counting in the text that the change before it left;
        // the line index is rebuilt after each.
        for (json& change : params.at("contentChanges")) {
            std::string text = std::move(change.at("text").get_ref<std::string&>());
            if (change.contains("range")) {
                const json& range = change.at("range");
                found->second.document.edit(positionIn(range.at("start")),
                                            positionIn(range.at("end")), text, encoding, version);
            } else {
                found->second.document.replace(std::move(text), version);
            }
        }
        changed.insert(uri);
    } else if (method == "textDocument/didClose") {
        const std::string uri = params.at("textDocument").at("uri").get<std::string>();
        documents.erase(uri);
        // Taken off the due list, since the empty diagnostics go out at once; the document has to
        // be erased first for publish() to find none.
        changed.erase(uri);
        publish(uri);  // none
    }
}

// The message's parts are taken from it, not copied: a document's text
// may be large.
void Server::State::handle(json& message) {
    // An id makes a message a request, which is answered with a result or an error; a notification
    // gets no response, even when it fails.
    const bool isRequest = message.contains("id");
    const json id = isRequest ? message.at("id") : json(nullptr);
    const std::string method = message.at("method").get<std::string>();
    json params = message.contains("params") ? std::move(message["params"]) : json::object();
    try {
        if (!isRequest) {
            notified(method, params);
            return;
        }
        // A cancellation recorded while the request was waiting is used up here. take() records
        // them ahead of the queue, so one can reach a request that arrived earlier.
        if (cancelled.erase(id.dump()) > 0) {
            fail(id, RequestCancelled, "cancelled");
            return;
        }
        respond(id, answer(method, params));
    } catch (const RequestError& e) {
        if (isRequest) {
            fail(id, e.code, e.message);
        }
    } catch (const json::exception& e) {
        if (isRequest) {
            // Missing or ill-typed parameters surface here, thrown by at() and get(), so the
            // methods above mostly leave such checks to them.
            fail(id, InvalidParams, e.what());
        }
    } catch (const std::bad_alloc&) {
        // Running out of memory costs this request its result; the server goes on with the next
        // message.
        if (isRequest) {
            fail(id, InternalError, "out of memory");
        }
    }
}

Server::Server(std::function<void(std::string_view)> send) : state(std::make_unique<State>()) {
    state->send = std::move(send);
}

Server::~Server() = default;

namespace {

// Whether a JSON value is an id of the protocol's: a string or a whole
// number. Nothing else is copied or written out of a message: a value of
// a million nested arrays would take a recursion as deep to copy.
bool isId(const json& value) { return value.is_string() || value.is_number_integer(); }

// The member `name` of an object, or null.
const json* memberOf(const json& object, std::string_view name) {
    const auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

}  // namespace

void Server::take(std::string_view body) {
    // With exceptions turned off, a body that does not parse comes back as a discarded value,
    // which is tested next.
    json message = json::parse(body, nullptr, false);
    if (message.is_discarded()) {
        state->fail(nullptr, ParseFailed, "the message is no JSON");
        return;
    }
    const bool isObject = message.is_object();
    const json* id = isObject ? memberOf(message, "id") : nullptr;
    const json* version = isObject ? memberOf(message, "jsonrpc") : nullptr;
    const json* method = isObject ? memberOf(message, "method") : nullptr;
    if (version == nullptr || *version != "2.0" || method == nullptr || !method->is_string() ||
        (id != nullptr && !isId(*id))) {
        // A response from the client, to nothing the server asked, is dropped.
        if (id != nullptr && method == nullptr &&
            (message.contains("result") || message.contains("error"))) {
            return;
        }
        state->fail(id != nullptr && isId(*id) ? *id : json(nullptr), InvalidRequest,
                    "the message is no request or notification");
        return;
    }
    // Handled here and not queued, so that it overtakes the requests already waiting.
    if (*method == "$/cancelRequest") {
        const json* params = memberOf(message, "params");
        const json* cancelled =
            params != nullptr && params->is_object() ? memberOf(*params, "id") : nullptr;
        if (cancelled != nullptr && isId(*cancelled)) {
            // The JSON text keeps the two types of id apart: the number 1 is stored as 1, the
            // string "1" with its quotes, and handle() looks them up in the same form.
            state->cancelled.insert(cancelled->dump());
        }
        return;
    }
    state->waiting.push_back(std::move(message));
}

void Server::malformed(std::string_view problem) {
    state->fail(nullptr, ParseFailed, "malformed header: " + std::string(problem));
}

void Server::work() {
    while (!state->waiting.empty() && !state->exited) {
        // Taken off the queue before it is handled; what is still waiting when exit comes is not
        // handled.
        json message = std::move(state->waiting.front());
        state->waiting.pop_front();
        state->handle(message);
    }
    // A cancellation that came too late would otherwise cancel a later request that uses the same
    // id.
    state->cancelled.clear();  // of requests answered already
    if (state->exited) {
        return;
    }
    for (const std::string& uri : state->changed) {
        try {
            state->publish(uri);
        } catch (const std::bad_alloc&) {
            // The next change tries again.
        }
    }
    state->changed.clear();
}

std::optional<int> Server::exitStatus() const { return state->exited; }

// Input that ends without an exit counts as an orderly end only after a shutdown request.
int Server::statusAtEndOfInput() const { return state->shuttingDown ? 0 : 1; }

}  // namespace vesk::lsp
