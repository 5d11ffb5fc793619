#include "analysis.h"

#include <algorithm>
#include <new>

#include "arena.h"
#include "expr.h"
#include "log.h"
#include "parser.h"
#include "scanner.h"
#include "stack.h"
#include "stmt.h"
#include "token.h"

namespace vesk {
namespace {

// Appends the tree of a statement to `nodes`, six numbers a node (see
// analyze). The parser keeps no places beyond a few tokens' text, so the
// walk finds them in the token list: each node's tokens follow from its
// kind, in order.
class TreeWalk {
public:
    TreeWalk(const std::vector<std::int32_t>& starts, const std::vector<std::int32_t>& ends,
             std::size_t first, std::vector<std::int32_t>& nodes)
        : starts(starts), ends(ends), nodes(nodes), at(first) {}

    void statement(const Stmt& stmt) {
        const std::size_t node = open(10 + static_cast<int>(stmt.kind));
        switch (stmt.kind) {
        case StmtKind::ExprStmt: expression(*static_cast<const ExprStmt&>(stmt).expr); break;
        case StmtKind::PrintStmt:
            ++at;  // print
            expression(*static_cast<const PrintStmt&>(stmt).val);
            break;
        case StmtKind::VarStmt: {
            const auto& var = static_cast<const VarStmt&>(stmt);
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
    void expression(const Expr& expr) {
        switch (expr.kind) {
        case ExprKind::Binary: return leftSpine(static_cast<const Binary&>(expr));
        case ExprKind::Literal:
        case ExprKind::Variable: {
            const std::size_t node = open(static_cast<int>(expr.kind));
            ++at;
            return close(node, 0);
        }
        case ExprKind::Grouping: {
            const std::size_t node = open(static_cast<int>(expr.kind));
            ++at;  // (
            expression(*static_cast<const Grouping&>(expr).expression);
            ++at;  // )
            return close(node, 1);
        }
        case ExprKind::Unary: {
            const std::size_t node = open(static_cast<int>(expr.kind));
            ++at;  // the operator
            expression(*static_cast<const Unary&>(expr).right);
            return close(node, 1);
        }
        case ExprKind::Assign: {
            const std::size_t node = open(static_cast<int>(expr.kind));
            at += 2;  // the name and =
            expression(*static_cast<const Assign&>(expr).value);
            return close(node, 1);
        }
        }
    }

    // A chain such as 1 + 2 + 3 nests to the left without bound: its nodes
    // are opened in a loop, outermost first, and closed as their right
    // operands follow.
    void leftSpine(const Binary& top) {
        std::vector<const Binary*> chain;
        const Expr& innermost = walkLeftSpine(top, chain);
        std::vector<std::size_t> nodes;
        for (std::size_t i = 0; i < chain.size(); ++i) {
            nodes.push_back(open(static_cast<int>(ExprKind::Binary)));
        }
        expression(innermost);
        for (std::size_t i = chain.size(); i-- > 0;) {
            head(nodes[i], at++);  // the operator
            expression(*chain[i]->right);
            close(nodes[i], 2);
        }
    }

    // A node that starts, and is headed, at the next token.
    std::size_t open(int kind) {
        const std::size_t node = nodes.size();
        nodes.insert(nodes.end(), {kind, 0, 0, 0, 0, 0});
        if (at < starts.size()) {
            nodes[node + 1] = starts[at];
        }
        head(node, at);
        return node;
    }

    void head(std::size_t node, std::size_t token) {
        if (token < starts.size()) {
            nodes[node + 3] = starts[token];
            nodes[node + 4] = ends[token];
        }
    }

    void close(std::size_t node, int children) {
        nodes[node + 2] = at > 0 && at - 1 < ends.size() ? ends[at - 1] : 0;
        nodes[node + 5] = children;
    }

    const std::vector<std::int32_t>& starts;
    const std::vector<std::int32_t>& ends;
    std::vector<std::int32_t>& nodes;
    std::size_t at;  // the next token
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

}  // namespace

std::vector<std::int32_t> analyze(std::string_view source, std::size_t maxNodes) {
    std::vector<std::int32_t> analysis;
    std::vector<std::int32_t> nodes;
    const auto place = [&](const Token& token) {
        const bool inSource = token.lexeme.data() >= source.data() &&
                              token.lexeme.data() <= source.data() + source.size();
        const auto first =
            static_cast<std::int32_t>(inSource ? token.lexeme.data() - source.data()
                                               : static_cast<std::ptrdiff_t>(source.size()));
        analysis.push_back(first);
        analysis.push_back(first + static_cast<std::int32_t>(inSource ? token.lexeme.size() : 0));
    };
    try {
        analysis.assign(3, 0);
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
        if (!scanner.lastError()) {
            const auto levels = static_cast<int>(std::min<std::size_t>(source.size(), maxNesting));
            onPipelineStack(levels, [&] {
                Scanner again = newScanner(source);
                Arena statement;
                Parser parser = newParser(again, statement, maxNesting, nestingRoom());
                std::size_t first = 0;  // the token that the next declaration starts at
                while (!parser.isAtEnd()) {
                    const Stmt* stmt = parser.declaration();
                    if (stmt != nullptr && nodes.size() / 6 < maxNodes) {
                        TreeWalk(starts, ends, first, nodes).statement(*stmt);
                    }
                    const auto last =
                        static_cast<std::int32_t>(parser.previous().lexeme.data() - source.data());
                    first = static_cast<std::size_t>(
                        std::upper_bound(starts.begin(), starts.end(), last) - starts.begin());
                    statement.reset();
                }
                for (const ParseError& error : parser.errors()) {
                    logEntry(error.head(), error.body(), LogNewline::Always);
                    place(error.token);
                    ++analysis[1];
                }
            });
        }
    } catch (const std::bad_alloc&) {
        // What was found before memory ran out is shown.
    }
    analysis[2] = static_cast<std::int32_t>(nodes.size() / 6);
    analysis.insert(analysis.end(), nodes.begin(), nodes.end());
    return analysis;
}

}  // namespace vesk
