#include "parser.h"

#include <optional>

#include "log.h"

namespace vesk {

using enum TokenType;

std::string ParseError::head() const {
    return "ParseError [" + std::to_string(token.line) + "][" + String(token.typ) + "]: ";
}

std::string ParseError::Error() const { return head() + message; }

// Counts one level of recursive nesting for as long as it lives, and reports
// the token that opens a level beyond the limit, given by its index.
class Parser::Nesting {
public:
    Nesting(Parser& parser, std::size_t opener) : parser(parser) {
        if (++parser.depth > parser.maxDepth) {
            --parser.depth;
            parser.panic(ParseError{parser.tokens.at(opener), "Expression nested too deeply"});
        }
    }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;
    ~Nesting() { --parser.depth; }

private:
    Parser& parser;
};

// Tests the kinds in the order given and consumes the token at the first
// match. check() is false for every kind at the end, and at most one kind
// can match, so the current kind is read once.
template <typename... Types>
inline bool Parser::match(Types... types) {
    const TokenType typ = tokens.type(current);
    if (typ == EOF_ || ((typ != types) && ...)) {
        return false;
    }
    advance();
    return true;
}

Parser::Parser(TokenList tokens, int maxDepth) : tokens(std::move(tokens)), maxDepth(maxDepth) {}

Parser newParser(TokenList tokens, int maxDepth) { return Parser(std::move(tokens), maxDepth); }

// program -> declaration* EOF
ParseResult Parser::parse() {
    std::vector<Stmt::Ptr> stmts;
    while (!isAtEnd()) {
        if (Stmt::Ptr stmt = declaration()) {
            stmts.push_back(std::move(stmt));
        }
    }
    return {std::move(stmts), std::move(errors)};
}

// declaration -> "var" varDecl | statement
// The recovery point: a parse error abandons the declaration, and parsing
// resumes at the next statement boundary. Any other exception passes through.
Stmt::Ptr Parser::declaration() {
    try {
        if (match(VAR)) {
            return varDecl();
        }
        return statement();
    } catch (const ParseError&) {
        synchronize();
        return nullptr;
    }
}

// varDecl -> IDENTIFIER ( "=" expression )? ";"
Stmt::Ptr Parser::varDecl() {
    consume(IDENTIFIER, "expect identifier for variable");
    Token name = previous();
    Expr::Ptr initializer;
    if (match(EQUAL)) {
        initializer = expression();
    }
    consume(SEMICOLON, "Expect ';' after expression.");
    return std::make_unique<VarStmt>(std::move(name), std::move(initializer));
}

// statement -> "print" printStmt | exprStmt
Stmt::Ptr Parser::statement() {
    if (match(PRINT)) {
        return printStmt();
    }
    return exprStmt();
}

// printStmt -> expression ";"
Stmt::Ptr Parser::printStmt() {
    Expr::Ptr val = expression();
    consume(SEMICOLON, "Expect ';' after expression.");
    return std::make_unique<PrintStmt>(std::move(val));
}

// exprStmt -> expression ";"
Stmt::Ptr Parser::exprStmt() {
    Expr::Ptr expr = expression();
    consume(SEMICOLON, "Expect ';' after expression.");
    return std::make_unique<ExprStmt>(std::move(expr));
}

// expression -> assignment
Expr::Ptr Parser::expression() { return assignment(); }

// assignment -> equality ( "=" assignment )?
// The right-hand side is parsed before the target is checked, so an error
// inside it is the one reported.
Expr::Ptr Parser::assignment() {
    Expr::Ptr target = equality();
    if (!match(EQUAL)) {
        return target;
    }
    // The "=" is kept only for the error, and before the right-hand side is
    // read: the parser releases the tokens it has passed.
    const auto* variable = dynamic_cast<const Variable*>(target.get());
    const std::optional<Token> equals =
        variable == nullptr ? std::optional<Token>(previous()) : std::nullopt;
    Expr::Ptr value;
    {
        const Nesting nesting(*this, current - 1);
        value = assignment();
    }
    if (variable != nullptr) {
        return std::make_unique<Assign>(variable->name, std::move(value));
    }
    panic(ParseError{*equals, "Invalid assignment target."});
}

// equality -> comparison ( ( "==" | "!=" ) comparison )*
Expr::Ptr Parser::equality() {
    Expr::Ptr result = comparison();
    while (match(EQUAL_EQUAL, BANG_EQUAL)) {
        Token op = previous();
        result = std::make_unique<Binary>(std::move(result), std::move(op), comparison());
    }
    return result;
}

// comparison -> term ( ( ">" | ">=" | "<" | "<=" ) term )*
Expr::Ptr Parser::comparison() {
    Expr::Ptr result = term();
    while (match(GREATER, GREATER_EQUAL, LESS, LESS_EQUAL)) {
        Token op = previous();
        result = std::make_unique<Binary>(std::move(result), std::move(op), term());
    }
    return result;
}

// term -> factor ( ( "-" | "+" ) factor )*
Expr::Ptr Parser::term() {
    Expr::Ptr result = factor();
    while (match(MINUS, PLUS)) {
        Token op = previous();
        result = std::make_unique<Binary>(std::move(result), std::move(op), factor());
    }
    return result;
}

// factor -> unary ( ( "/" | "*" ) unary )*
Expr::Ptr Parser::factor() {
    Expr::Ptr result = unary();
    while (match(SLASH, STAR)) {
        Token op = previous();
        result = std::make_unique<Binary>(std::move(result), std::move(op), unary());
    }
    return result;
}

// unary -> ( "!" | "-" ) unary | primary
Expr::Ptr Parser::unary() {
    if (!match(BANG, MINUS)) {
        return primary();
    }
    const Nesting nesting(*this, current - 1);
    Token op = previous();
    return std::make_unique<Unary>(std::move(op), unary());
}

// primary -> "false" | "true" | "nil" | NUMBER | STRING | IDENTIFIER
//          | "(" expression ")"
Expr::Ptr Parser::primary() {
    if (match(FALSE)) {
        return std::make_unique<Literal>(Value(false));
    }
    if (match(TRUE)) {
        return std::make_unique<Literal>(Value(true));
    }
    if (match(NIL)) {
        return std::make_unique<Literal>(Value());
    }
    if (match(NUMBER, STRING)) {
        return std::make_unique<Literal>(*tokens.literal(current - 1));
    }
    if (match(IDENTIFIER)) {
        return std::make_unique<Variable>(previous());
    }
    if (match(LEFT_PAREN)) {
        const Nesting nesting(*this, current - 1);
        Expr::Ptr expression = this->expression();
        consume(RIGHT_PAREN, "Expect ')' after expression");
        return std::make_unique<Grouping>(std::move(expression));
    }
    panic(ParseError{peek(), "Expect expression"});
}

Token Parser::peek() const { return tokens.at(current); }

Token Parser::previous() const { return tokens.at(current - 1); }

bool Parser::isAtEnd() const { return tokens.type(current) == EOF_; }

// Moves past the current token unless it is the last; only the token just
// passed stays readable behind the cursor.
void Parser::advance() {
    if (!isAtEnd()) {
        ++current;
        tokens.dropBefore(current - 1);
    }
}

bool Parser::check(TokenType typ) const { return !isAtEnd() && tokens.type(current) == typ; }

// Consumes a token of the kind, which previous() then gives; most callers
// need only to know it is there.
void Parser::consume(TokenType typ, const char* mes) {
    if (check(typ)) {
        advance();
        return;
    }
    panic(ParseError{peek(), mes});
}

void Parser::panic(ParseError pe) {
    errors.push_back(pe);
    logEntry(pe.head(), pe.message, LogNewline::Always);
    throw pe;
}

// Skips the token at which the error was thrown, then stops just after a
// semicolon or just before a keyword that begins a statement.
void Parser::synchronize() {
    advance();
    while (!isAtEnd()) {
        if (tokens.type(current - 1) == SEMICOLON) {
            return;
        }
        switch (tokens.type(current)) {
        case CLASS:
        case FUN:
        case VAR:
        case FOR:
        case IF:
        case WHILE:
        case PRINT:
        case RETURN: return;
        default: advance();
        }
    }
}

}  // namespace vesk
