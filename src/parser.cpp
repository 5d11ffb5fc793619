#include "parser.h"

#include <iterator>
#include <new>

#include "check.h"

namespace vesk {

using enum TokenType;

namespace {

// Every text the parser reports, so that a kept error names its own in a
// byte.
constexpr std::string_view messages[] = {
    "expect identifier for variable", "Expect ';' after expression.",
    "Expect ')' after expression",    "Expect expression",
    "Invalid assignment target.",     "Expression nested too deeply",
};

}  // namespace

EntryHead ParseError::head() const {
    EntryHead head;
    head << "ParseError [" << token.line << "][" << kindName(token.typ()) << "]: ";
    return head;
}

void ParseErrors::push_back(const ParseError& error) {
    // By content: equal literals need not share their storage.
    std::uint64_t message = 0;
    while (messages[message] != error.message) {
        if (++message == std::size(messages)) {
            internalError("ParseErrors", "a message the parser does not have");
        }
    }
    kept.push_back({error.token.lexeme.data(), error.token.lexeme.size(),
                    static_cast<std::uint64_t>(error.token.line),
                    static_cast<std::uint64_t>(error.token.typ()), message});
}

ParseError ParseErrors::operator[](std::size_t i) const {
    const Kept& k = kept[i];
    return {Token(static_cast<TokenType>(k.kind), {k.lexeme, k.lexemeSize},
                  static_cast<std::int64_t>(k.line)),
            messages[k.message]};
}

// Parses one more level of nesting, opened by `opener`, with `rule`. Every
// level of recursion that the grammar allows goes through here, except the
// left-nested operator chains, which are loops.
template <typename Rule>
const Expr* Parser::nested(const Token& opener, Rule rule) {
    if (depth >= maxDepth) {
        return panic(ParseError{opener, "Expression nested too deeply"});
    }
    if (depth >= stackRoom) {
        throw std::bad_alloc();
    }
    struct Level {
        explicit Level(int& depth) : depth(++depth) {}
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;
        ~Level() { --depth; }
        int& depth;
    };
    const Level level(depth);
    return rule();
}

// check() is false for every kind at the end, and a token has one kind: so
// the kind is read once, and the order of the kinds given does not matter.
template <typename... Types>
inline bool Parser::match(Types... types) {
    const TokenType typ = currentToken->typ();
    if (typ == EOF_ || ((typ != types) && ...)) {
        return false;
    }
    advance();
    return true;
}

Parser::Parser(Scanner& scanner, Arena& arena, int maxDepth, int stackRoom)
    : scanner(scanner),
      currentToken(&scanner.next()),
      arena(&arena),
      maxDepth(maxDepth),
      stackRoom(stackRoom) {}

Parser newParser(Scanner& scanner, Arena& arena, int maxDepth, int stackRoom) {
    return Parser(scanner, arena, maxDepth, stackRoom);
}

// program -> declaration* EOF
ParseResult Parser::parse() {
    std::vector<const Stmt*> stmts;
    while (!isAtEnd()) {
        if (const Stmt* stmt = declaration()) {
            stmts.push_back(stmt);
        }
    }
    return {std::move(stmts), std::move(errors_)};
}

// The recovery point: a parse error abandons the declaration, and parsing
// resumes at the next statement boundary.
const Stmt* Parser::declaration() {
    const Stmt* stmt = match(VAR) ? varDecl() : statement();
    if (stmt == nullptr) {
        synchronize();
    }
    return stmt;
}

// varDecl -> IDENTIFIER ( "=" expression )? ";"
const Stmt* Parser::varDecl() {
    if (!consume(IDENTIFIER, "expect identifier for variable")) {
        return nullptr;
    }
    const Token name = previous();
    const Expr* initializer = nullptr;
    if (match(EQUAL)) {
        initializer = expression();
        if (initializer == nullptr) {
            return nullptr;
        }
    }
    if (!consume(SEMICOLON, "Expect ';' after expression.")) {
        return nullptr;
    }
    return make<VarStmt>(name, initializer);
}

// statement -> "print" printStmt | exprStmt
const Stmt* Parser::statement() {
    if (match(PRINT)) {
        return printStmt();
    }
    return exprStmt();
}

// printStmt -> expression ";"
const Stmt* Parser::printStmt() {
    const Expr* val = expression();
    if (val == nullptr || !consume(SEMICOLON, "Expect ';' after expression.")) {
        return nullptr;
    }
    return make<PrintStmt>(val);
}

// exprStmt -> expression ";"
const Stmt* Parser::exprStmt() {
    const Expr* expr = expression();
    if (expr == nullptr || !consume(SEMICOLON, "Expect ';' after expression.")) {
        return nullptr;
    }
    return make<ExprStmt>(expr);
}

// expression -> assignment
const Expr* Parser::expression() { return assignment(); }

// assignment -> equality ( "=" assignment )?
// The right-hand side is parsed before the target is checked, so an error
// inside it is the one reported.
const Expr* Parser::assignment() {
    const Expr* target = equality();
    if (target == nullptr || !match(EQUAL)) {
        return target;
    }
    const Token equals = previous();
    const Expr* value = nested(equals, [this] { return assignment(); });
    if (value == nullptr) {
        return nullptr;
    }
    if (target->kind == ExprKind::Variable) {
        return make<Assign>(static_cast<const Variable*>(target)->name, value);
    }
    return panic(ParseError{equals, "Invalid assignment target."});
}

// One level of binary operators: operand ( ( operators ) operand )*, nested
// to the left. Only these loops make chains of unbounded length.
template <const Expr* (Parser::*operand)(), TokenType... operators>
[[gnu::always_inline]] inline const Expr* Parser::leftAssociative() {
    const Expr* result = (this->*operand)();
    while (result != nullptr && match(operators...)) {
        const Token op = previous();
        const Expr* right = (this->*operand)();
        if (right == nullptr) {
            return nullptr;
        }
        result = make<Binary>(result, op, right);
    }
    return result;
}

// equality -> comparison ( ( "==" | "!=" ) comparison )*
const Expr* Parser::equality() {
    return leftAssociative<&Parser::comparison, EQUAL_EQUAL, BANG_EQUAL>();
}

// comparison -> term ( ( ">" | ">=" | "<" | "<=" ) term )*
[[gnu::always_inline]] inline const Expr* Parser::comparison() {
    return leftAssociative<&Parser::term, GREATER, GREATER_EQUAL, LESS, LESS_EQUAL>();
}

// term -> factor ( ( "-" | "+" ) factor )*
[[gnu::always_inline]] inline const Expr* Parser::term() {
    return leftAssociative<&Parser::factor, MINUS, PLUS>();
}

// factor -> unary ( ( "/" | "*" ) unary )*
[[gnu::always_inline]] inline const Expr* Parser::factor() {
    return leftAssociative<&Parser::unary, SLASH, STAR>();
}

// unary -> ( "!" | "-" ) unary | primary
const Expr* Parser::unary() {
    if (!match(BANG, MINUS)) {
        return primary();
    }
    const Token op = previous();
    const Expr* right = nested(op, [this] { return unary(); });
    if (right == nullptr) {
        return nullptr;
    }
    return make<Unary>(op, right);
}

// primary -> "false" | "true" | "nil" | NUMBER | STRING | IDENTIFIER
//          | "(" expression ")"
const Expr* Parser::primary() {
    // One look at the kind instead of a match for each alternative.
    const Token token = peek();
    switch (token.typ()) {
    case FALSE:
    case TRUE:
    case NIL:
    case NUMBER:
    case STRING: advance(); return make<Literal>(token);
    case IDENTIFIER: advance(); return make<Variable>(token);
    case LEFT_PAREN: {
        advance();
        const Expr* expression = nested(token, [this] {
            const Expr* inner = this->expression();
            return inner != nullptr && consume(RIGHT_PAREN, "Expect ')' after expression")
                       ? inner
                       : nullptr;
        });
        return expression == nullptr ? nullptr : make<Grouping>(expression);
    }
    default: return panic(ParseError{token, "Expect expression"});
    }
}

// Moves past the current token unless it is the last.
void Parser::advance() {
    if (!isAtEnd()) {
        previousToken = *currentToken;
        currentToken = &scanner.next();
    }
}

bool Parser::check(TokenType typ) const { return !isAtEnd() && currentToken->typ() == typ; }

// Consumes a token of the kind, which previous() then gives; otherwise
// reports the error at the current token and consumes nothing.
bool Parser::consume(TokenType typ, std::string_view mes) {
    if (check(typ)) {
        advance();
        return true;
    }
    panic(ParseError{peek(), mes});
    return false;
}

// Records the error, for the run to log. Parse errors travel back to
// declaration as null results, not as exceptions: unwinding costs many times
// more than the rest of an error's handling, and a script may hold millions
// of errors.
std::nullptr_t Parser::panic(const ParseError& pe) {
    errors_.push_back(pe);
    return nullptr;
}

// Skips the token at which the error was found, then stops just after a
// semicolon or just before a keyword that begins a statement.
void Parser::synchronize() {
    advance();
    while (!isAtEnd()) {
        if (previous().typ() == SEMICOLON) {
            return;
        }
        switch (peek().typ()) {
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
