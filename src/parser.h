// The recursive-descent parser: tokens to statements, with error recovery.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "arena.h"
#include "expr.h"
#include "log.h"
#include "scanner.h"
#include "stmt.h"

namespace vesk {

struct ParseError {
    Token token;               // where the error was detected
    std::string_view message;  // one of the parser's own texts

    // "ParseError [%d][%s]: %s"
    std::string Error() const { return headAndBody(*this); }
    // The text before the message: "ParseError [%d][%s]: "
    EntryHead head() const;
    std::string_view body() const { return message; }
};

// The parse errors of a run, in the order found. A script may hold millions
// of errors, which wait until its whole source has been scanned: each is
// kept in three words, and in blocks, so that growing copies none.
class ParseErrors {
public:
    // `error.message` must be one of the parser's texts.
    void push_back(const ParseError& error);

    std::size_t size() const { return kept.size(); }
    bool empty() const { return kept.empty(); }
    ParseError operator[](std::size_t i) const;

    class Iterator {
    public:
        Iterator(const ParseErrors& errors, std::size_t at) : errors(&errors), at(at) {}
        ParseError operator*() const { return (*errors)[at]; }
        Iterator& operator++() {
            ++at;
            return *this;
        }
        bool operator==(const Iterator& other) const { return at == other.at; }

    private:
        const ParseErrors* errors;
        std::size_t at;
    };
    Iterator begin() const { return {*this, 0}; }
    Iterator end() const { return {*this, size()}; }

private:
    struct Kept {
        const char* lexeme;
        std::size_t lexemeSize;
        std::uint64_t line : 48;
        std::uint64_t kind : 8;
        std::uint64_t message : 8;
    };
    std::deque<Kept> kept;
};

struct ParseResult {
    std::vector<const Stmt*> stmts;  // every declaration that parsed, in source order
    ParseErrors errors;              // in the order found
};

class Parser {
public:
    // Reads the tokens of `scanner` as it makes them, to the EOF_ token, and
    // builds the statements in `arena`. Parentheses, unary operators and
    // right-hand sides of assignments may nest `maxDepth` levels deep;
    // deeper is a parse error. The stack has room for `stackRoom` levels:
    // nesting beyond them throws std::bad_alloc, as memory running out does.
    Parser(Scanner& scanner, Arena& arena, int maxDepth, int stackRoom);

    // Whether every declaration has been parsed.
    bool isAtEnd() const { return currentToken->typ() == TokenType::EOF_; }

    // declaration -> "var" varDecl | statement
    // Parses the next declaration and returns its statement, or null when
    // it had an error: the error is recorded, and parsing resumes at the
    // next statement boundary.
    const Stmt* declaration();

    // Parses every declaration that is left, into one arena.
    ParseResult parse();

    // Builds the statements from the next declaration on in `arena`.
    void buildIn(Arena& arena) { this->arena = &arena; }

    // The token consumed last: the statements parsed so far end with it.
    const Token& previous() const { return previousToken; }

    // The errors found so far, which nothing has logged.
    const ParseErrors& errors() const { return errors_; }
    ParseErrors takeErrors() { return std::move(errors_); }

private:
    // Each grammar operation returns its node, or null when it found an
    // error: the error has been recorded, and every caller up to
    // declaration gives up in turn.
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
    template <typename Rule>
    const Expr* nested(const Token& opener, Rule rule);

    const Token& peek() const { return *currentToken; }
    void advance();
    bool check(TokenType typ) const;
    template <typename... Types>
    bool match(Types... types);
    bool consume(TokenType typ, std::string_view mes);
    std::nullptr_t panic(const ParseError& pe);
    void synchronize();

    template <typename Node, typename... Args>
    const Node* make(Args&&... args) {
        return arena->make<Node>(std::forward<Args>(args)...);
    }

    Scanner& scanner;
    Token previousToken;
    const Token* currentToken;  // the scanner's
    ParseErrors errors_;
    Arena* arena;
    int depth = 0;
    int maxDepth;  // deeper nesting is a parse error
    int stackRoom;
};

Parser newParser(Scanner& scanner, Arena& arena, int maxDepth, int stackRoom);

}  // namespace vesk
