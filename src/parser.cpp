#include "parser.h"

#include <array>
#include <iterator>

namespace vesk {

using enum TokenType;

namespace {

// The texts of the parser's messages, in their order.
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

static_assert(std::size(messages) == static_cast<std::size_t>(ParseMessage::NestedTooDeeply) + 1);

void ParseErrors::push_back(const Token& token, ParseMessage message) {
    kept.push_back({token.lexeme.data(), token.lexeme.size(),
                    static_cast<std::uint64_t>(token.line), static_cast<std::uint64_t>(token.typ()),
                    static_cast<std::uint64_t>(message)});
}

ParseError ParseErrors::operator[](std::size_t i) const {
    const Kept& k = kept[i];
    return {Token(static_cast<TokenType>(k.kind), {k.lexeme, k.lexemeSize},
                  static_cast<std::int64_t>(k.line)),
            messages[k.message]};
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

Parser::Parser(Scanner& scanner, Program& program, Globals& globals, int maxDepth)
    : scanner(scanner),
      currentToken(&scanner.next()),
      program(program),
      globals(globals),
      maxDepth(maxDepth) {}

Parser newParser(Scanner& scanner, Program& program, Globals& globals, int maxDepth) {
    return Parser(scanner, program, globals, maxDepth);
}

// program -> declaration* EOF
ParseErrors Parser::parse() {
    while (!isAtEnd()) {
        declaration();
    }
    return std::move(errors_);
}

// The recovery point: a parse error abandons the declaration, and parsing
// resumes at the next statement boundary.
bool Parser::declaration() {
    const Program::Mark mark = program.mark();
    const bool parsed = match(VAR) ? varDecl() : statement();
    if (!parsed) {
        program.rollBack(mark);
        pending.clear();
        depth = 0;
        synchronize();
    }
    return parsed;
}

// varDecl -> IDENTIFIER ( "=" expression )? ";"
bool Parser::varDecl() {
    if (!consume(IDENTIFIER, ParseMessage::ExpectIdentifier)) {
        return false;
    }
    const std::size_t slot = globals.slot(previous().lexeme);
    const bool initialized = match(EQUAL);
    if ((initialized && !expression()) || !consume(SEMICOLON, ParseMessage::ExpectSemicolon)) {
        return false;
    }
    program.add(initialized ? Op::VarStmt : Op::VarStmtBare, slot);
    return true;
}

// statement -> "print" printStmt | exprStmt
bool Parser::statement() {
    if (match(PRINT)) {
        return printStmt();
    }
    return exprStmt();
}

// printStmt -> expression ";"
bool Parser::printStmt() {
    if (!expression() || !consume(SEMICOLON, ParseMessage::ExpectSemicolon)) {
        return false;
    }
    program.add(Op::PrintStmt);
    return true;
}

// exprStmt -> expression ";"
bool Parser::exprStmt() {
    if (!expression() || !consume(SEMICOLON, ParseMessage::ExpectSemicolon)) {
        return false;
    }
    program.add(Op::ExprStmt);
    return true;
}

namespace {

// Of each kind of token: its level as a binary operator, from the loosest,
// equality, comparison, term, factor, or 0; and its place among the binary
// operators.
struct Binary {
    std::uint8_t level = 0;
    std::uint8_t index = 0;
};
constexpr auto binaries = [] {
    std::array<Binary, static_cast<std::size_t>(EOF_) + 1> table{};
    const std::uint8_t levels[] = {3, 3, 4, 4, 2, 2, 2, 2, 1, 1};  // of binaryOperators
    static_assert(std::size(levels) == binaryCount);
    for (int i = 0; i < binaryCount; ++i) {
        table[static_cast<std::size_t>(binaryOperators[i])] = {levels[i],
                                                               static_cast<std::uint8_t>(i)};
    }
    return table;
}();
const Binary& binaryOf(TokenType typ) { return binaries[static_cast<std::size_t>(typ)]; }

}  // namespace

// The rules below, as one loop over the tokens that keeps the rules still
// waiting for an operand in `pending`:
//
// expression -> assignment
// assignment -> equality ( "=" assignment )?
// equality   -> comparison ( ( "==" | "!=" ) comparison )*
// comparison -> term ( ( ">" | ">=" | "<" | "<=" ) term )*
// term       -> factor ( ( "-" | "+" ) factor )*
// factor     -> unary ( ( "/" | "*" ) unary )*
// unary      -> ( "!" | "-" ) unary | primary
//
// Operators of one level nest to the left. The right-hand side of an
// assignment is parsed before its target is checked, so an error inside it
// is the one reported.
bool Parser::expression() {
    pending.clear();
    pending.push_back({Pending::Rule::Expression});
    for (;;) {
        // An operand: its prefix operators and parentheses, then a primary.
        for (;;) {
            const TokenType typ = peek().typ();
            if (typ == BANG || typ == MINUS) {
                advance();
                if (!nestDeeper(previous())) {
                    return false;
                }
                pending.push_back(pendingOn(Pending::Rule::Unary));
            } else if (typ == LEFT_PAREN) {
                advance();
                if (!nestDeeper(previous())) {
                    return false;
                }
                pending.push_back({Pending::Rule::Grouping});
            } else {
                break;
            }
        }
        if (!primary()) {
            return false;
        }
        // What follows the operand: an operator that takes the next one, or
        // the ends of the rules that it completes.
        for (;;) {
            while (pending.back().rule == Pending::Rule::Unary) {
                const Pending& op = pending.back();
                if (op.kind == MINUS) {
                    program.addLine(op.line);
                    program.add(Op::UnaryMinus);
                } else {
                    program.add(Op::UnaryBang);
                }
                endsInLeaf = endsInVariable = false;
                pending.pop_back();
                --depth;
            }
            const int level = binaryOf(peek().typ()).level;
            if (level != 0) {
                while (pending.back().rule == Pending::Rule::Binary &&
                       pending.back().level >= level) {
                    addBinary(pending.back());
                    pending.pop_back();
                }
                advance();
                pending.push_back(pendingOn(Pending::Rule::Binary, level));
                pending.back().number = program.length();
                break;
            }
            while (pending.back().rule == Pending::Rule::Binary) {
                addBinary(pending.back());
                pending.pop_back();
            }
            if (match(EQUAL)) {
                if (!nestDeeper(previous())) {
                    return false;
                }
                Pending assign = pendingOn(Pending::Rule::Assign);
                assign.validTarget = endsInVariable;
                if (endsInVariable) {
                    const std::uint8_t* operand = program.code().data() + lastVariable + 1;
                    assign.number = static_cast<std::size_t>(readOperand(operand));
                    program.retarget(lastVariable);
                }
                pending.push_back(assign);
                break;
            }
            while (pending.back().rule == Pending::Rule::Assign) {
                const Pending& assign = pending.back();
                if (!assign.validTarget) {
                    const std::string_view lexeme =
                        assign.text == nullptr ? std::string_view() : std::string_view(assign.text, 1);
                    return panic(Token(EQUAL, lexeme, assign.line), ParseMessage::InvalidTarget);
                }
                program.add(Op::Assign, assign.number);
                endsInLeaf = endsInVariable = false;
                pending.pop_back();
                --depth;
            }
            if (pending.back().rule == Pending::Rule::Expression) {
                pending.pop_back();
                return true;
            }
            // A Grouping, which is an operand in turn.
            if (!consume(RIGHT_PAREN, ParseMessage::ExpectRightParen)) {
                return false;
            }
            program.add(Op::Grouping);
            endsInLeaf = endsInVariable = false;
            pending.pop_back();
            --depth;
        }
    }
}

// One more level of parentheses, unary operators or assignments, opened by
// `opener`.
bool Parser::nestDeeper(const Token& opener) {
    if (depth >= maxDepth) {
        return panic(opener, ParseMessage::NestedTooDeeply);
    }
    ++depth;
    return true;
}

[[gnu::always_inline]] inline void Parser::addBinary(const Pending& binary) {
    const TokenType op = binary.kind;
    if (op != EQUAL_EQUAL && op != BANG_EQUAL) {
        program.addLine(binary.line);
    }
    const auto first = static_cast<int>(Op::BinaryFirst) + 2 * binaryOf(op).index;
    if (endsInLeaf) {
        program.add(static_cast<Op>(first + 1));
    } else {
        program.add(static_cast<Op>(first), program.length() - binary.number);
    }
    endsInLeaf = endsInVariable = false;
}

// primary -> "false" | "true" | "nil" | NUMBER | STRING | IDENTIFIER
//          | "(" expression ")"
// The parenthesis is the expression loop's.
[[gnu::always_inline]] inline bool Parser::primary() {
    const Token& token = peek();
    switch (token.typ()) {
    case FALSE: program.add(Op::LiteralFalse); break;
    case TRUE: program.add(Op::LiteralTrue); break;
    case NIL: program.add(Op::LiteralNil); break;
    case NUMBER:
        if (const std::optional<Decimal>& digits = scanner.digits()) {
            program.addDecimal(*digits);
        } else {
            program.addNumber(token.lexeme);
        }
        break;
    case STRING: program.addString(token.stringBytes()); break;
    case IDENTIFIER:
        program.addLine(token.line);
        lastVariable = program.length();
        program.add(Op::Variable, globals.slot(token.lexeme));
        endsInLeaf = endsInVariable = true;
        advance();
        return true;
    default: return panic(token, ParseMessage::ExpectExpression);
    }
    endsInLeaf = true;
    endsInVariable = false;
    advance();
    return true;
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
bool Parser::consume(TokenType typ, ParseMessage mes) {
    if (check(typ)) {
        advance();
        return true;
    }
    panic(peek(), mes);
    return false;
}

// Records the error, for the run to log. Parse errors travel back to
// declaration as false results, not as exceptions: unwinding costs many times
// more than the rest of an error's handling, and a script may hold millions
// of errors.
[[gnu::cold]] bool Parser::panic(const Token& token, ParseMessage message) {
    errors_.push_back(kept(token), message);
    return false;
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
