#include "analysis.h"

#include <algorithm>
#include <new>

#include "globals.h"
#include "log.h"
#include "parser.h"
#include "program.h"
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

// Appends the tree of the program's statements to `nodes`, six numbers a
// node (see analyze). The program keeps no places, so the walk finds them
// in the token list: each node's tokens follow from its kind, in order.
class TreeWalk {
public:
    TreeWalk(const std::vector<std::int32_t>& starts, const std::vector<std::int32_t>& ends,
             std::size_t first, std::vector<std::int32_t>& nodes)
        : starts(starts), ends(ends), nodes(nodes), at(first) {}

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
        nodes.insert(nodes.end(), {kind, 0, 0, 0, 0, 0});
        if (at < starts.size()) {
            nodes[node + 1] = starts[at];
        }
        opened.push_back(node);
        head(at);
    }

    void head(std::size_t token) {
        const std::size_t node = opened.back();
        if (token < starts.size()) {
            nodes[node + 3] = starts[token];
            nodes[node + 4] = ends[token];
        }
    }

    void close(int children) {
        const std::size_t node = opened.back();
        opened.pop_back();
        nodes[node + 2] = at > 0 && at - 1 < ends.size() ? ends[at - 1] : 0;
        nodes[node + 5] = children;
    }

    const std::vector<std::int32_t>& starts;
    const std::vector<std::int32_t>& ends;
    std::vector<std::int32_t>& nodes;
    std::vector<std::size_t> opened;  // the nodes not yet closed, innermost last
    std::size_t at;                   // the next token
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

// The analysis of one source, as analyze() returns it, made in two steps.
class Analysis {
public:
    explicit Analysis(std::string_view source) : source(source) { found.assign(3, 0); }

    // The tokens and comments by class; whether the scan was clean.
    bool scan() {
        Scanner scanner = newScanner(source);
        for (const Token* token = &scanner.next(); token->typ() != TokenType::EOF_;
             token = &scanner.next()) {
            const auto first = static_cast<std::size_t>(token->lexeme.data() - source.data());
            comments(first);
            mark(highlightOf(token->typ()), first, first + token->lexeme.size());
            scanned = first + token->lexeme.size();
            starts.push_back(static_cast<std::int32_t>(first));
            ends.push_back(static_cast<std::int32_t>(scanned));
        }
        comments(source.size());
        return !scanner.lastError();
    }

    // The tree of each statement, up to about `maxNodes` nodes, and the
    // tokens that the parse errors name, which are logged.
    void parse(std::size_t maxNodes) {
        Scanner scanner = newScanner(source);
        Program statement;
        Globals globals;
        Parser parser = newParser(scanner, statement, globals, maxNesting);
        std::size_t first = 0;  // the token that the next declaration starts at
        while (!parser.isAtEnd()) {
            if (parser.declaration() && nodes.size() / 6 < maxNodes) {
                TreeWalk tree(starts, ends, first, nodes);
                walk(statement, tree);
            }
            const auto last =
                static_cast<std::int32_t>(parser.previous().lexeme.data() - source.data());
            first = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), last) -
                                             starts.begin());
            statement.clear();
        }
        for (const ParseError& error : parser.errors()) {
            logEntry(error.head(), error.body(), LogNewline::Always);
            place(error.token);
            ++found[1];
        }
    }

    // What was found, with the nodes after the rest.
    std::vector<std::int32_t> take() && {
        found[2] = static_cast<std::int32_t>(nodes.size() / 6);
        found.insert(found.end(), nodes.begin(), nodes.end());
        return std::move(found);
    }

private:
    void mark(Highlight highlight, std::size_t first, std::size_t after) {
        found.insert(found.end(),
                     {static_cast<std::int32_t>(highlight), static_cast<std::int32_t>(first),
                      static_cast<std::int32_t>(after)});
        ++found[0];
    }

    // Between tokens, where strings are not, "//" begins a comment.
    void comments(std::size_t upTo) {
        for (;;) {
            const std::size_t at = source.substr(0, upTo).find("//", scanned);
            if (at == std::string_view::npos) {
                return;
            }
            scanned = std::min(source.substr(0, upTo).find('\n', at), upTo);
            mark(Highlight::Comment, at, scanned);
        }
    }

    // The bytes of a token, or the end of the source for one not in it.
    void place(const Token& token) {
        const bool inSource = token.lexeme.data() >= source.data() &&
                              token.lexeme.data() <= source.data() + source.size();
        const auto first =
            static_cast<std::int32_t>(inSource ? token.lexeme.data() - source.data()
                                               : static_cast<std::ptrdiff_t>(source.size()));
        found.push_back(first);
        found.push_back(first + static_cast<std::int32_t>(inSource ? token.lexeme.size() : 0));
    }

    std::string_view source;
    std::vector<std::int32_t> found;
    std::vector<std::int32_t> nodes;
    std::vector<std::int32_t> starts;  // of the tokens, comments left out
    std::vector<std::int32_t> ends;
    std::size_t scanned = 0;  // where the last token or comment ended
};

}  // namespace

std::vector<std::int32_t> analyze(std::string_view source, std::size_t maxNodes) {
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
