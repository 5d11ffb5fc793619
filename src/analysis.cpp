#include "analysis.h"

#include <algorithm>
#include <new>
#include <unordered_set>

#include "ast_string.h"
#include "globals.h"
#include "interpreter.h"
#include "lexer.h"
#include "log.h"
#include "parser.h"
#include "program.h"
#include "program_walk.h"
#include "scanner.h"
#include "token.h"

namespace vesk {
namespace {

// The kinds of the tree's nodes, as the host reads them.
enum NodeKind : std::int32_t {
    AssignNode,
    BinaryNode,
    GroupingNode,
    LiteralNode,
    UnaryNode,
    VariableNode,
    ExprStmtNode = 10,
    PrintStmtNode,
    VarStmtNode,
};

// Appends the tree of the program's statements to `nodes`, as
// Findings::Node lays them out. The program keeps no places, so the walk finds them
// in the token list: each node's tokens follow from its kind, in order.
class TreeWalk {
public:
    // `starts` and `ends` are the places of the statement's tokens.
    TreeWalk(const std::vector<std::int32_t>& starts, const std::vector<std::int32_t>& ends,
             std::vector<std::int32_t>& nodes)
        : starts(starts), ends(ends), nodes(nodes) {}

    void statement(Op op, std::size_t) {
        switch (op) {
        case Op::ExprStmt: open(ExprStmtNode); break;
        case Op::PrintStmt:
            open(PrintStmtNode);
            ++at;  // print
            break;
        default:
            open(VarStmtNode);
            ++at;        // var
            head(at++);  // the name
            if (op == Op::VarStmt) {
                ++at;  // =
            }
            break;
        }
    }
    void endStatement(Op op, std::size_t) {
        ++at;  // ;
        close(op == Op::VarStmtBare ? 0 : 1);
    }

    void leaf(Op op, std::size_t) {
        open(op == Op::Variable ? VariableNode : LiteralNode);
        ++at;
        close(0);
    }
    void open(Op op, std::size_t) {
        switch (op) {
        case Op::Grouping:
            open(GroupingNode);
            ++at;  // (
            break;
        case Op::UnaryMinus:
        case Op::UnaryBang:
            open(UnaryNode);
            ++at;  // the operator
            break;
        case Op::Assign:
            open(AssignNode);
            at += 2;  // the name and =
            break;
        default: open(BinaryNode); break;  // headed by the operator that follows its left operand
        }
    }
    void middle(Op, std::size_t) { head(at++); }  // the operator
    void close(Op op, std::size_t) {
        if (op == Op::Grouping) {
            ++at;  // )
        }
        close(isBinary(op) ? 2 : 1);
    }

private:
    // A node that starts, and is headed, at the next token.
    void open(std::int32_t kind) {
        const std::size_t node = nodes.size();
        nodes.resize(node + Findings::NodeWidth);
        nodes[node + Findings::Kind] = kind;
        if (at < starts.size()) {
            nodes[node + Findings::From] = starts[at];
        }
        opened.push_back(node);
        head(at);
    }

    void head(std::size_t token) {
        const std::size_t node = opened.back();
        if (token < starts.size()) {
            nodes[node + Findings::HeadFrom] = starts[token];
            nodes[node + Findings::HeadTo] = ends[token];
        }
    }

    void close(int children) {
        const std::size_t node = opened.back();
        opened.pop_back();
        nodes[node + Findings::To] = at > 0 && at - 1 < ends.size() ? ends[at - 1] : 0;
        nodes[node + Findings::Children] = children;
    }

    const std::vector<std::int32_t>& starts;
    const std::vector<std::int32_t>& ends;
    std::vector<std::int32_t>& nodes;
    std::vector<std::size_t> opened;  // the nodes not yet closed, innermost last
    std::size_t at = 0;               // the next token
};

// What a token is to highlighting.
Highlight highlightOf(TokenType typ) {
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
    default: return isKeyword(typ) ? Highlight::Keyword : Highlight::Operator;
    }
}

// A token's bytes in its source, or the end of the source for one not in
// it: the EOF_ token.
std::size_t startIn(std::string_view source, const Token& token) {
    const char* const first = token.lexeme.data();
    const bool inSource = first >= source.data() && first <= source.data() + source.size();
    return inSource ? static_cast<std::size_t>(first - source.data()) : source.size();
}
std::size_t endIn(std::string_view source, const Token& token) {
    const std::size_t first = startIn(source, token);
    return first == source.size() ? first : first + token.lexeme.size();
}

// Takes the scan errors of a source, and forgets them.
class IgnoredScanErrors final : public ScanErrorSink {
public:
    void scanError(const ScanError&, std::size_t, std::size_t) override {}
};

// A declaration as eachDeclaration() parsed it: its statement, when it
// parsed, and its bytes, which follow `from` (where the one before ended,
// on `line`) and end with `after`.
struct Declaration {
    bool parsed = false;
    const Program& statement;
    std::size_t from = 0;
    std::size_t after = 0;
    std::int64_t line = 1;
};

// Parses the declarations of a source one at a time, so that the program
// never holds more than one statement, with the names' slots in `globals`,
// and hands each to `use` while it returns true; stops too after
// `maxErrors` parse errors. Returns the parse errors. Scan errors are
// skipped, unlogged: a run would not parse a source that has them.
ParseErrors eachDeclaration(std::string_view source, Globals& globals, std::size_t maxErrors,
                            const std::function<bool(const Declaration&)>& use) {
    Scanner scanner = newScanner(source);
    IgnoredScanErrors ignored;
    scanner.reportTo(ignored);
    Program statement;
    Parser parser = newParser(scanner, statement, globals, maxNesting);
    std::size_t from = 0;
    std::int64_t line = 1;
    while (!parser.isAtEnd() && parser.errors().size() < maxErrors) {
        const bool parsed = parser.declaration();
        const std::size_t after = std::max(from, endIn(source, parser.previous()));
        if (!use({parsed, statement, from, after, line})) {
            break;
        }
        line += std::count(source.begin() + static_cast<std::ptrdiff_t>(from),
                           source.begin() + static_cast<std::ptrdiff_t>(after), '\n');
        from = after;
        statement.clear();
    }
    return parser.takeErrors();
}

// Where the first token after byte `from` of a source begins.
std::size_t firstTokenAfter(std::string_view source, std::size_t from) {
    Scanner scanner(source, from, 1);
    IgnoredScanErrors ignored;
    scanner.reportTo(ignored);
    return startIn(source, scanner.next());
}

// Places in UTF-16 units of a source's bytes (see Findings), found forward
// from the last one asked for, or from a mark kept every KiB.
class Utf16Places {
public:
    explicit Utf16Places(std::string_view source) : source(source) {
        if (std::none_of(source.begin(), source.end(),
                         [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
            return;  // ASCII: a byte is a unit
        }
        std::int32_t units = 0;
        for (std::size_t at = 0;; ++at) {
            if (at % markEvery == 0) {
                marks.push_back(units);
            }
            if (at == source.size()) {
                break;
            }
            units += unitsStartingAt(at);
        }
    }

    std::int32_t at(std::size_t place) {
        if (marks.empty()) {
            return static_cast<std::int32_t>(place);
        }
        if (place < byte || place - byte > markEvery) {
            byte = place / markEvery * markEvery;
            units = marks[byte / markEvery];
        }
        for (; byte < place; ++byte) {
            units += unitsStartingAt(byte);
        }
        return units;
    }

private:
    std::int32_t unitsStartingAt(std::size_t at) const {
        const auto c = static_cast<unsigned char>(source[at]);
        return (c & 0xc0) == 0x80 ? 0 : c >= 0xf0 ? 2 : 1;
    }

    static constexpr std::size_t markEvery = 1024;
    std::string_view source;
    std::vector<std::int32_t> marks;  // the units before every markEvery bytes; none for ASCII
    std::size_t byte = 0;             // the last place asked for
    std::int32_t units = 0;           // and its units
};

// The analysis of one source, as analyze() returns it, made in two steps.
class Analysis {
public:
    explicit Analysis(std::string_view source) : source(source), places(source) {}

    // The tokens and comments by class, and the places of the scan errors,
    // which are logged; whether the scan was clean.
    bool scan() {
        LoggedScanErrors errors(*this);
        return forEachSourceToken(source, &errors, [this](const SourceToken& token) {
            mark(token.highlight, token.from, token.to);
            if (token.kind == TokenType::IDENTIFIER) {
                name(source.substr(token.from, token.to - token.from));
            }
        });
    }

    // The tree of each statement, up to about `maxNodes` nodes, and the
    // tokens that the parse errors name, which are logged.
    void parse(std::size_t maxNodes) {
        Globals globals;
        const ParseErrors errors =
            eachDeclaration(source, globals, SIZE_MAX, [&](const Declaration& declaration) {
                if (declaration.parsed && found.nodeCount() < maxNodes) {
                    tokensBetween(declaration.from, declaration.after);
                    TreeWalk tree(starts, ends, found.nodes);
                    walk(declaration.statement, tree);
                }
                return true;
            });
        for (const ParseError& error : errors) {
            logEntry(error.head(), error.body(), LogNewline::Always);
            found.errors.push_back(places.at(start(error.token)));
            found.errors.push_back(places.at(end(error.token)));
        }
    }

    Findings take() && { return std::move(found); }

private:
    class LoggedScanErrors final : public ScanErrorSink {
    public:
        explicit LoggedScanErrors(Analysis& analysis) : analysis(analysis) {}
        void scanError(const ScanError& error, std::size_t from, std::size_t to) override {
            logEntry(error.head(), error.body(), LogNewline::UnlessPresent);
            analysis.found.errors.push_back(analysis.places.at(from));
            analysis.found.errors.push_back(analysis.places.at(to));
        }

    private:
        Analysis& analysis;
    };

    void mark(Highlight highlight, std::size_t first, std::size_t after) {
        const std::int32_t from = places.at(first);
        const std::int32_t to = places.at(after);
        if (found.tokens.size() % Findings::block == 0) {
            found.blocks.push_back(marked);
            found.blocks.push_back(static_cast<std::int32_t>(found.overflow.size()));
        }
        unsigned word = static_cast<unsigned>(highlight);
        word |= spilled(from - marked, 31) << 3;
        word |= spilled(to - from, 255) << 8;
        found.tokens.push_back(static_cast<std::uint16_t>(word));
        marked = to;
    }

    void name(std::string_view text) {
        if (named.size() < Findings::maxNames && named.insert(text).second) {
            found.names.append(text);
            found.names += '\n';
        }
    }

    // `count`, or `limit` with `count` put in the overflow.
    unsigned spilled(std::int32_t count, std::int32_t limit) {
        if (count < limit) {
            return static_cast<unsigned>(count);
        }
        found.overflow.push_back(count);
        return static_cast<unsigned>(limit);
    }

    // The places of the tokens between two bytes, for a statement's tree.
    void tokensBetween(std::size_t from, std::size_t to) {
        starts.clear();
        ends.clear();
        Scanner scanner = newScanner(source.substr(from, to - from));
        for (const Token* token = &scanner.next(); token->typ() != TokenType::EOF_;
             token = &scanner.next()) {
            starts.push_back(places.at(start(*token)));
            ends.push_back(places.at(end(*token)));
        }
    }

    std::size_t start(const Token& token) const { return startIn(source, token); }
    std::size_t end(const Token& token) const { return endIn(source, token); }

    std::string_view source;
    Utf16Places places;
    Findings found;
    std::unordered_set<std::string_view> named;  // the names in found.names
    std::vector<std::int32_t> starts;            // of a statement's tokens
    std::vector<std::int32_t> ends;
    std::int32_t marked = 0;  // the place where the last token or comment ended
};

// The scan errors of a source, kept with their places.
class KeptScanErrors final : public ScanErrorSink {
public:
    KeptScanErrors(std::vector<SourceError>& kept, std::size_t limit) : kept(kept), limit(limit) {}

    void scanError(const ScanError& error, std::size_t from, std::size_t to) override {
        if (kept.size() < limit) {
            kept.push_back({error.Error(), from, to});
        }
    }

private:
    std::vector<SourceError>& kept;
    std::size_t limit;
};

}  // namespace

bool forEachSourceToken(std::string_view source, ScanErrorSink* errors,
                        const std::function<void(const SourceToken&)>& use) {
    Scanner scanner = newScanner(source);
    IgnoredScanErrors ignored;
    scanner.reportTo(errors != nullptr ? *errors : ignored);
    std::size_t scanned = 0;  // where the last token or comment ended
    // Between tokens, where strings are not, "//" begins a comment.
    const auto commentsUpTo = [&](std::size_t upTo) {
        const std::string_view before = source.substr(0, upTo);
        for (std::size_t at; (at = before.find("//", scanned)) != std::string_view::npos;) {
            scanned = std::min(before.find('\n', at), upTo);
            use({TokenType::EOF_, Highlight::Comment, at, scanned});
        }
    };
    for (const Token* token = &scanner.next(); token->typ() != TokenType::EOF_;
         token = &scanner.next()) {
        const std::size_t first = startIn(source, *token);
        commentsUpTo(first);
        scanned = first + token->lexeme.size();
        use({token->typ(), highlightOf(token->typ()), first, scanned});
    }
    commentsUpTo(source.size());
    return !scanner.lastError();
}

std::optional<StatementAt> statementAt(std::string_view source, std::size_t at) {
    std::optional<StatementAt> found;
    Globals globals;
    eachDeclaration(source, globals, SIZE_MAX, [&](const Declaration& declaration) {
        if (declaration.from > at) {
            return false;
        }
        if (declaration.parsed && at < declaration.after) {
            const std::size_t start = firstTokenAfter(source, declaration.from);
            if (start <= at) {
                found = StatementAt{start, declaration.after,
                                    AstStringer(globals).String(declaration.statement)};
            }
            return false;
        }
        return true;
    });
    return found;
}

namespace {

// The first `maxShown` bytes of a text, cut at the start of a character.
std::string cutTo(std::string_view text, std::size_t maxShown) {
    if (text.size() <= maxShown) {
        return std::string(text);
    }
    std::size_t end = maxShown;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) {
        --end;
    }
    return std::string(text.substr(0, end));
}

// Notes which node of a statement's tree the operation at `failedAt`
// opens, as the tree is walked.
class FailedNode {
public:
    FailedNode(TreeWalk& tree, const std::vector<std::int32_t>& nodes, std::size_t failedAt)
        : tree(tree), nodes(nodes), failedAt(failedAt) {}

    void statement(Op op, std::size_t at) { tree.statement(op, at); }
    void endStatement(Op op, std::size_t at) { tree.endStatement(op, at); }
    void leaf(Op op, std::size_t at) {
        note(at);
        tree.leaf(op, at);
    }
    void open(Op op, std::size_t at) {
        note(at);
        tree.open(op, at);
    }
    void middle(Op op, std::size_t at) { tree.middle(op, at); }
    void close(Op op, std::size_t at) { tree.close(op, at); }

    std::optional<std::size_t> node;

private:
    void note(std::size_t at) {
        if (at == failedAt) {
            node = nodes.size() / Findings::NodeWidth;
        }
    }

    TreeWalk& tree;
    const std::vector<std::int32_t>& nodes;
    std::size_t failedAt;
};

// Where in a statement, the bytes from `from` to `to` on `line`, is the
// token of the runtime error that its program raised: the head of the node
// whose operation failed, or else the first token of the error's kind and
// line (and name, for an undefined variable).
std::pair<std::size_t, std::size_t> placeOf(std::string_view source, std::size_t from,
                                            std::size_t to, std::int64_t line,
                                            const Program& statement, std::size_t failedAt,
                                            const RuntimeError& error) {
    std::vector<std::int32_t> starts;
    std::vector<std::int32_t> ends;
    std::vector<Token> tokens;
    Scanner scanner(source.substr(0, to), from, line);
    IgnoredScanErrors ignored;
    scanner.reportTo(ignored);
    for (const Token* token = &scanner.next(); token->typ() != TokenType::EOF_;
         token = &scanner.next()) {
        starts.push_back(static_cast<std::int32_t>(startIn(source, *token)));
        ends.push_back(static_cast<std::int32_t>(endIn(source, *token)));
        tokens.push_back(*token);
    }
    if (error.token.typ() != TokenType::IDENTIFIER) {
        std::vector<std::int32_t> nodes;
        TreeWalk tree(starts, ends, nodes);
        FailedNode failed(tree, nodes, failedAt);
        walk(statement, failed);
        if (failed.node) {
            const std::int32_t* node = &nodes[*failed.node * Findings::NodeWidth];
            const auto head = static_cast<std::size_t>(node[Findings::HeadFrom]);
            const auto headEnd = static_cast<std::size_t>(node[Findings::HeadTo]);
            if (source.substr(head, headEnd - head) == lexer::spelling(error.token.typ())) {
                return {head, headEnd};
            }
        }
    }
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& token = tokens[i];
        const bool named =
            error.token.typ() != TokenType::IDENTIFIER || token.lexeme == error.token.lexeme;
        if (token.typ() == error.token.typ() && token.line == error.token.line && named) {
            return {static_cast<std::size_t>(starts[i]), static_cast<std::size_t>(ends[i])};
        }
    }
    return {from, to};
}

}  // namespace

std::optional<RunOutcome> runForEditor(std::string_view source, std::size_t maxStringBytes,
                                       std::size_t maxShown) {
    if (!sourceErrors(source, 1).empty()) {
        return std::nullopt;
    }
    RunOutcome outcome;
    Interpreter interpreter = newInterpreter();
    std::optional<std::string> printed;
    interpreter.serveAnEditor([&](std::string_view text) { printed = cutTo(text, maxShown); },
                              maxStringBytes);
    std::size_t from = 0;   // where the statement being run follows
    std::size_t after = 0;  // and ends
    try {
        eachDeclaration(source, interpreter.globals(), SIZE_MAX, [&](const Declaration& run) {
            from = run.from;
            after = run.after;
            std::vector<RuntimeError> errors = interpreter.interpret(run.statement);
            if (printed) {
                outcome.printed.push_back({run.after, std::move(*printed)});
                printed.reset();
            }
            if (!errors.empty()) {
                const auto [first, last] =
                    placeOf(source, run.from, run.after, run.line, run.statement,
                            interpreter.failedAt(), errors.front());
                outcome.error = SourceError{errors.front().Error(), first, last};
                return false;
            }
            from = run.after;
            after = source.size();  // until the next declaration has parsed
            return true;
        });
    } catch (const std::bad_alloc&) {
        outcome.stopped = {std::min(firstTokenAfter(source, from), after), after};
    }
    try {
        const Globals& globals = interpreter.globals();
        globals.forEachVariable([&](std::string_view name, const Value& value) {
            std::string scratch;
            const std::string_view text =
                value.isString() ? value.asString().view() : (appendValue(scratch, value), scratch);
            outcome.values.emplace_back(std::string(name), cutTo(text, maxShown));
        });
    } catch (const std::bad_alloc&) {
        outcome.values.clear();
    }
    return outcome;
}

std::vector<std::size_t> renderingBreaks(std::string_view source, std::size_t maxUnits) {
    std::vector<std::size_t> breaks;
    std::size_t units = 0;
    Globals globals;
    eachDeclaration(source, globals, 1, [&](const Declaration& declaration) {
        for (const char c : AstStringer(globals).String(declaration.statement)) {
            const auto byte = static_cast<unsigned char>(c);
            units += (byte & 0xc0) == 0x80 ? 0 : byte >= 0xf0 ? 2 : 1;
        }
        breaks.push_back(units);
        return units <= maxUnits;
    });
    return breaks;
}

std::vector<SourceError> sourceErrors(std::string_view source, std::size_t limit) {
    std::vector<SourceError> errors;
    KeptScanErrors scanErrors(errors, limit);
    Scanner scan = newScanner(source);
    scan.reportTo(scanErrors);
    if (scan.scan()) {
        return errors;
    }
    // A clean scan: the parse errors.
    Globals globals;
    for (const ParseError& error :
         eachDeclaration(source, globals, limit, [](const Declaration&) { return true; })) {
        errors.push_back({error.Error(), startIn(source, error.token), endIn(source, error.token)});
    }
    return errors;
}

Findings analyze(std::string_view source, std::size_t maxNodes) {
    Analysis analysis(source);
    try {
        if (analysis.scan()) {
            analysis.parse(maxNodes);
        }
    } catch (const std::bad_alloc&) {
        // What was found before memory ran out is shown.
    }
    return std::move(analysis).take();
}

}  // namespace vesk
