// The recursive-descent parser: tokens to statements, with error recovery.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "arena.h"
#include "expr.h"
#include "scanner.h"
#include "stack.h"
#include "stmt.h"

namespace vesk {

struct ParseError {
    Token token;               // where the error was detected
    std::string_view message;  // one of the parser's own texts

    // "ParseError [%d][%s]: %s"
    std::string Error() const;
    // The text before the message: "ParseError [%d][%s]: "
    std::string head() const;
};

struct ParseResult {
    std::vector<const Stmt*> stmts;  // every declaration that parsed, in source order
    std::vector<ParseError> errors;  // in the order found; each was logged when found
};

class Parser {
public:
    // Reads the tokens of `tokens` as it scans them, to the EOF_ token, and
    // builds the statements in `arena`. Parentheses, unary operators and
    // right-hand sides of assignments may nest `maxDepth` levels deep.
    Parser(Scanner& tokens, Arena& arena, int maxDepth = nestingLimit());

    // Parses every declaration; call once. The errors are logged when the
    // whole source has been scanned, and only if it scanned without error:
    // then the run ends with the scan errors alone.
    ParseResult parse();

private:
    class Nesting;

    // Each grammar operation returns its node, or null when it found an
    // error: the error has been reported, and every caller up to
    // declaration gives up in turn.
    const Stmt* declaration();
    const Stmt* varDecl();
    const Stmt* statement();
    const Stmt* printStmt();
    const Stmt* exprStmt();
    const Expr* expression();
    const Expr* assignment();
    const Expr* equality();
    const Expr* comparison();
    const Expr* term();
    const Expr* factor();
    const Expr* unary();
    const Expr* primary();
    template <const Expr* (Parser::*operand)(), TokenType... operators>
    const Expr* leftAssociative();

    const Token& peek() const { return currentToken; }
    const Token& previous() const { return previousToken; }
    bool isAtEnd() const { return currentToken.typ() == TokenType::EOF_; }
    void advance();
    bool check(TokenType typ) const;
    template <typename... Types>
    bool match(Types... types);
    bool consume(TokenType typ, std::string_view mes);
    std::nullptr_t panic(const ParseError& pe);
    void synchronize();

    template <typename Node, typename... Args>
    const Node* make(Args&&... args) {
        return arena.make<Node>(std::forward<Args>(args)...);
    }

    Scanner& tokens;
    Token previousToken;
    Token currentToken;
    std::vector<ParseError> errors;
    Arena& arena;
    int depth = 0;
    int maxDepth;  // deeper nesting is a parse error
};

Parser newParser(Scanner& tokens, Arena& arena, int maxDepth = nestingLimit());

}  // namespace vesk
