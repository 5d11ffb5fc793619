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

// The last analysis: a count of tokens, of parse errors and of tree nodes,
// then for each token its class for highlighting, first byte and the byte
// after it; for each parse error the bytes of the token it names; and the
// tree of the statements that parsed (see TreeWalk).
std::vector<std::int32_t> analysis;
std::vector<std::int32_t> treeNodes;

// A tree larger than this many nodes is shown only in part.
constexpr std::size_t shownNodes = 20000;

// The tree of a statement in pre-order, six numbers a node: its kind (that
// of the expression, or 10 + that of the statement), the bytes it spans,
// the bytes of the token that heads it (an operator, a name, a literal,
// "(" or the statement's first word), and its count of children. The
// parser keeps no places beyond a few tokens' text, so the walk finds them
// in the token list: each node's tokens follow from its kind, in order.
class TreeWalk {
public:
    TreeWalk(const std::vector<std::int32_t>& starts, const std::vector<std::int32_t>& ends,
             std::size_t first)
        : starts(starts), ends(ends), at(first) {}

    void statement(const vesk::Stmt& stmt) {
        using vesk::StmtKind;
        const std::size_t node = open(10 + static_cast<int>(stmt.kind), at);
        switch (stmt.kind) {
        case StmtKind::ExprStmt: expression(*static_cast<const vesk::ExprStmt&>(stmt).expr); break;
        case StmtKind::PrintStmt:
            ++at;  // print
            expression(*static_cast<const vesk::PrintStmt&>(stmt).val);
            break;
        case StmtKind::VarStmt: {
            const auto& var = static_cast<const vesk::VarStmt&>(stmt);
            ++at;              // var
            head(node, at++);  // the name
            if (var.initializer == nullptr) {
                ++at;  // ;
                return close(node, 0);
            }
            ++at;  // =
            expression(*var.initializer);
            break;
        }
        }
        ++at;  // ;
        close(node, 1);
    }

private:
    void expression(const vesk::Expr& expr) {
        using vesk::ExprKind;
        switch (expr.kind) {
        case ExprKind::Binary: return leftSpine(static_cast<const vesk::Binary&>(expr));
        case ExprKind::Literal:
        case ExprKind::Variable: {
            const std::size_t node = open(static_cast<int>(expr.kind), at);
            ++at;
            return close(node, 0);
        }
        case ExprKind::Grouping: {
            const std::size_t node = open(static_cast<int>(expr.kind), at);
            ++at;  // (
            expression(*static_cast<const vesk::Grouping&>(expr).expression);
            ++at;  // )
            return close(node, 1);
        }
        case ExprKind::Unary: {
            const std::size_t node = open(static_cast<int>(expr.kind), at);
            ++at;  // the operator
            expression(*static_cast<const vesk::Unary&>(expr).right);
            return close(node, 1);
        }
        case ExprKind::Assign: {
            const std::size_t node = open(static_cast<int>(expr.kind), at);
            at += 2;  // the name and =
            expression(*static_cast<const vesk::Assign&>(expr).value);
            return close(node, 1);
        }
        }
    }

    // A chain such as 1 + 2 + 3 nests to the left without bound: its nodes
    // are opened in a loop, outermost first, and closed as their right
    // operands follow.
    void leftSpine(const vesk::Binary& top) {
        std::vector<const vesk::Binary*> chain;
        const vesk::Expr& innermost = vesk::walkLeftSpine(top, chain);
        std::vector<std::size_t> nodes;
        for (std::size_t i = 0; i < chain.size(); ++i) {
            nodes.push_back(open(static_cast<int>(vesk::ExprKind::Binary), at));
        }
        expression(innermost);
        for (std::size_t i = chain.size(); i-- > 0;) {
            head(nodes[i], at++);  // the operator
            expression(*chain[i]->right);
            close(nodes[i], 2);
        }
    }

    std::size_t open(int kind, std::size_t token) {
        const std::size_t node = treeNodes.size();
        const bool known = token < starts.size();
        treeNodes.insert(treeNodes.end(), {kind, known ? starts[token] : 0, 0,
                                           known ? starts[token] : 0, known ? ends[token] : 0, 0});
        return node;
    }

    void head(std::size_t node, std::size_t token) {
        if (token < starts.size()) {
            treeNodes[node + 3] = starts[token];
            treeNodes[node + 4] = ends[token];
        }
    }

    void close(std::size_t node, int children) {
        treeNodes[node + 2] = at > 0 && at - 1 < ends.size() ? ends[at - 1] : 0;
        treeNodes[node + 5] = children;
    }

    const std::vector<std::int32_t>& starts;
    const std::vector<std::int32_t>& ends;
    std::size_t at;  // the next token
};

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
        analysis.assign(3, 0);
        treeNodes.clear();
        std::vector<std::int32_t> starts;  // of the tokens, comments left out
        std::vector<std::int32_t> ends;
        const auto mark = [&](Highlight highlight, std::size_t first, std::size_t after) {
            analysis.insert(analysis.end(),
                            {static_cast<std::int32_t>(highlight), static_cast<std::int32_t>(first),
                             static_cast<std::int32_t>(after)});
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
            starts.push_back(static_cast<std::int32_t>(first));
            ends.push_back(static_cast<std::int32_t>(scanned));
        }
        comments(size);
        if (!scanner.lastError()) {
            const auto levels = static_cast<int>(std::min<std::size_t>(size, vesk::maxNesting));
            vesk::onPipelineStack(levels, [&] {
                vesk::Scanner again = vesk::newScanner(source);
                vesk::Arena statement;
                vesk::Parser parser =
                    vesk::newParser(again, statement, vesk::maxNesting, vesk::nestingRoom());
                std::size_t first = 0;  // the token that the next declaration starts at
                while (!parser.isAtEnd()) {
                    const vesk::Stmt* stmt = parser.declaration();
                    if (stmt != nullptr && treeNodes.size() / 6 < shownNodes) {
                        TreeWalk(starts, ends, first).statement(*stmt);
                    }
                    const auto last =
                        static_cast<std::int32_t>(parser.previous().lexeme.data() - source.data());
                    first = static_cast<std::size_t>(
                        std::upper_bound(starts.begin(), starts.end(), last) - starts.begin());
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
    analysis[2] = static_cast<std::int32_t>(treeNodes.size() / 6);
    analysis.insert(analysis.end(), treeNodes.begin(), treeNodes.end());
    treeNodes = {};
    return analysis.data();
}

// Logs "out of memory", for a source that vesk's memory cannot take in.
EMSCRIPTEN_KEEPALIVE void vesk_log_out_of_memory() { vesk::logOutOfMemory(); }

}  // extern "C"
