// The recursive-descent parser: tokens to statements, with error recovery.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "expr.h"
#include "scanner.h"
#include "stack.h"
#include "stmt.h"

namespace vesk {

struct ParseError {
    Token token;  // where the error was detected
    std::string message;

    // "ParseError [%d][%s]: %s"
    std::string Error() const;
    // The text before the message: "ParseError [%d][%s]: "
    std::string head() const;
};

struct ParseResult {
    std::vector<Stmt::Ptr> stmts;    // every declaration that parsed, in source order
    std::vector<ParseError> errors;  // in the order found; each was logged when found
};

class Parser {
public:
    // `tokens` must end with an EOF_ token. The parser drops the tokens
    // behind its cursor as it goes. Parentheses, unary operators and
    // right-hand sides of assignments may nest `maxDepth` levels deep.
    explicit Parser(TokenList tokens, int maxDepth = nestingLimit());

    // Parses every declaration; call once.
    ParseResult parse();

private:
    class Nesting;

    Stmt::Ptr declaration();
    Stmt::Ptr varDecl();
    Stmt::Ptr statement();
    Stmt::Ptr printStmt();
    Stmt::Ptr exprStmt();
    Expr::Ptr expression();
    Expr::Ptr assignment();
    Expr::Ptr equality();
    Expr::Ptr comparison();
    Expr::Ptr term();
    Expr::Ptr factor();
    Expr::Ptr unary();
    Expr::Ptr primary();

    Token peek() const;
    Token previous() const;
    bool isAtEnd() const;
    void advance();
    bool check(TokenType typ) const;
    template <typename... Types>
    bool match(Types... types);
    void consume(TokenType typ, const char* mes);
    [[noreturn]] void panic(ParseError pe);
    void synchronize();

    TokenList tokens;
    std::size_t current = 0;
    std::vector<ParseError> errors;
    int depth = 0;
    int maxDepth;  // deeper nesting is a parse error
};

Parser newParser(TokenList tokens, int maxDepth = nestingLimit());

}  // namespace vesk
