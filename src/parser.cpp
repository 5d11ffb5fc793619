#include "parser.h"

#include <array>
#include <iterator>
#include <optional>

#include "lexer.h"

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

// A rule that waits for an operand: a binary operator for its right one; a
// unary operator, a parenthesis or an "=" for the one it applies to; an
// expression for all of it.
enum class Parser::Rule : std::uint8_t { Expression, Grouping, Assign, Unary, Binary };
struct Parser::Pending {
    Rule rule;
    std::uint8_t level = 0;            // of a binary operator: 2 equality to 5 factor
    bool validTarget = false;          // of an assignment
    TokenType kind = TokenType::EOF_;  // the operator, or the assignment's "="
    std::int64_t line = 0;             // of that token
    const char* text = nullptr;        // where it is, when the source is kept
    std::size_t number = 0;            // an assignment target's slot; where a binary
                                       // operator's right operand starts
};

// What follows an operand: a binary operator or an assignment's "=" (level
// above 0), or any other token. Read in place, its bytes are `size` from
// `at` of the cursor's window.
struct Parser::Infix {
    int level = 0;
    TokenType kind = TokenType::EOF_;
    std::size_t at = 0;
    std::size_t size = 0;
};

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

Parser::Parser(Scanner& scanner, Program& program, Globals& globals, int maxDepth, Reading reading)
    : scanner(scanner),
      currentToken(&scanner.next()),
      program(program),
      globals(globals),
      maxDepth(maxDepth),
      tokensOnly(reading == Reading::TokensOnly) {}

Parser newParser(Scanner& scanner, Program& program, Globals& globals, int maxDepth,
                 Reading reading) {
    return Parser(scanner, program, globals, maxDepth, reading);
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
    const bool initialized = takeIf(EQUAL);
    if ((initialized && !expression()) || !semicolon()) {
        return false;
    }
    program.add(initialized ? Op::VarStmt : Op::VarStmtBare, slot);
    return true;
}

// statement -> "print" printStmt | exprStmt
bool Parser::statement() {
    if (takeIf(PRINT)) {
        return printStmt();
    }
    return exprStmt();
}

// printStmt -> expression ";"
bool Parser::printStmt() {
    if (!expression() || !semicolon()) {
        return false;
    }
    program.add(Op::PrintStmt);
    return true;
}

// exprStmt -> expression ";"
bool Parser::exprStmt() {
    if (!expression() || !semicolon()) {
        return false;
    }
    program.add(Op::ExprStmt);
    return true;
}

namespace {

// Of each kind of token: its level as an operator that takes a left
// operand, from the loosest, an assignment's "=" at 1, or 0; and which
// binary operator it is.
struct InfixKind {
    std::uint8_t level = 0;
    Binary binary = Binary::Subtract;
};
constexpr std::uint8_t assignmentLevel = 1;
constexpr auto infixKinds = [] {
    std::array<InfixKind, static_cast<std::size_t>(EOF_) + 1> table{};
    table[static_cast<std::size_t>(EQUAL)].level = assignmentLevel;
    for (const BinaryOperator& op : binaryOperators) {
        table[static_cast<std::size_t>(op.kind)] = {static_cast<std::uint8_t>(op.level), op.binary};
    }
    return table;
}();
const InfixKind& infixOf(TokenType typ) { return infixKinds[static_cast<std::size_t>(typ)]; }

}  // namespace

Parser::~Parser() = default;

// Waiting on the token just consumed, of kind `kind` at `text` on `line`:
// given as they were read, and not read back from previousToken, whose
// stores they would wait for.
Parser::Pending Parser::pendingOn(Rule rule, int level, TokenType kind, std::int64_t line,
                                  const char* text) const {
    return {rule, static_cast<std::uint8_t>(level),    false, kind,
            line, scanner.windowed() ? nullptr : text, 0};
}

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
// Operators of one level nest to the left; the assignment's "=", the
// loosest level, nests to the right, as what waits for its right-hand side
// is no binary operation. The right-hand side of an assignment is parsed
// before its target is checked, so an error inside it is the one reported.
//
// Most tokens of an expression are numbers, names and operators: after a
// token has been taken, the loop reads the next one from the bytes in
// place when it is a common one, through the readers the scanner uses
// (lexer.h), without a token made or a call into the scanner, and has the
// scanner make any other. An expression that the bytes end with a ";"
// leaves that to its statement (semicolon).
bool Parser::expression() {
    pending.clear();
    pending.push_back({Rule::Expression});
    for (;;) {
        if (!operand()) {
            return false;
        }
        // What follows the operand: an operator that takes the next one,
        // or the ends of the rules that it completes.
        for (;;) {
            closeUnaries();
            const Infix next = infix();
            if (next.level != 0) {
                if (!takeInfix(next)) {
                    return false;
                }
                break;
            }
            switch (closeRules(next)) {
            case Closed::Expression: return true;
            case Closed::Failed: return false;
            case Closed::Grouping: break;  // an operand in turn
            }
        }
    }
}

// operand -> ( "!" | "-" | "(" )* primary
// The prefix operators and parentheses, each waiting for what follows, then
// a primary.
[[gnu::always_inline]] inline bool Parser::operand() {
    for (;;) {
        if (inBytes) {
            const Read read = operandFromBytes();
            if (read == Read::Leaf) {
                return true;
            }
            if (read == Read::Opened) {
                continue;
            }
            if (read == Read::Failed) {
                return false;
            }
            toTokens();
        }
        const TokenType typ = peek().typ();
        if (typ != BANG && typ != MINUS && typ != LEFT_PAREN) {
            return primary();
        }
        take();
        if (!open(typ)) {
            return false;
        }
    }
}

// The prefix operator or parenthesis consumed last waits for its operand;
// false when that nests too deeply.
[[gnu::always_inline]] inline bool Parser::open(TokenType opener) {
    if (!nestDeeper()) {
        return false;
    }
    pending.push_back(opener == LEFT_PAREN ? Pending{Rule::Grouping}
                                           : pendingOn(Rule::Unary, 0, opener, previousToken.line,
                                                       previousToken.lexeme.data()));
    return true;
}

// The unary operators whose operand has been added.
[[gnu::always_inline]] inline void Parser::closeUnaries() {
    while (pending.back().rule == Rule::Unary) {
        const Pending& op = pending.back();
        if (op.kind == MINUS) {
            program.addLine(op.line);
            program.add(Op::UnaryMinus);
        } else {
            program.add(Op::UnaryBang);
        }
        nodeAdded();
        pending.pop_back();
        --depth;
    }
}

// The token after an operand, not yet taken: read in place where it is an
// operator or punctuation, which a ";" or ")" that ends the expression or a
// grouping is, and left to the scanner otherwise.
[[gnu::always_inline]] inline Parser::Infix Parser::infix() {
    if (inBytes) {
        const std::size_t at = blanksRead();
        if (at < cursor.size) {
            const lexer::Operator op = lexer::operatorAt(cursor.text, at, cursor.size);
            if (op.width != 0) {
                return {infixOf(op.kind).level, op.kind, at, op.width};
            }
        }
        toTokens();
    }
    const TokenType typ = peek().typ();
    return {infixOf(typ).level, typ, 0, 0};
}

// Takes the operator `next`, which ends the binary operations of its level
// and tighter ones before it, and waits for its right operand.
[[gnu::always_inline]] inline bool Parser::takeInfix(const Infix& next) {
    while (pending.back().rule == Rule::Binary && pending.back().level >= next.level) {
        addBinary(pending.back());
        pending.pop_back();
    }
    const char* text = nullptr;
    std::int64_t line = 0;
    if (inBytes) {
        text = cursor.text + next.at;
        line = cursor.line;
        previousToken = Token(next.kind, {text, next.size}, line);
        cursor.at = next.at + next.size;
    } else {
        text = currentToken->lexeme.data();
        line = currentToken->line;
        take();
    }
    if (next.kind != EQUAL) {
        pending.push_back(pendingOn(Rule::Binary, next.level, next.kind, line, text));
        pending.back().number = program.length();
        return true;
    }
    if (!nestDeeper()) {
        return false;
    }
    Pending assign = pendingOn(Rule::Assign, 0, EQUAL, line, text);
    assign.validTarget = endsInVariable;
    if (endsInVariable) {
        const std::uint8_t* operand = program.code().data() + lastVariable + 1;
        assign.number = static_cast<std::size_t>(readOperand(operand));
        program.retarget(lastVariable);
    }
    pending.push_back(assign);
    return true;
}

// No operator follows the operand, but `next`: the operand ends the binary
// operations and assignments that wait for it, and then the expression or
// a grouping, whose ")" is taken.
[[gnu::always_inline]] inline Parser::Closed Parser::closeRules(const Infix& next) {
    while (pending.back().rule == Rule::Binary) {
        addBinary(pending.back());
        pending.pop_back();
    }
    while (pending.back().rule == Rule::Assign) {
        const Pending& assign = pending.back();
        if (!assign.validTarget) {
            const std::string_view lexeme =
                assign.text == nullptr ? std::string_view() : std::string_view(assign.text, 1);
            if (inBytes) {
                toTokens();
            }
            panic(Token(EQUAL, lexeme, assign.line), ParseMessage::InvalidTarget);
            return Closed::Failed;
        }
        program.add(Op::Assign, assign.number);
        nodeAdded();
        pending.pop_back();
        --depth;
    }
    if (pending.back().rule == Rule::Expression) {
        pending.pop_back();
        if (inBytes && next.kind != SEMICOLON) {
            toTokens();
        }
        return Closed::Expression;
    }
    if (inBytes && next.kind == RIGHT_PAREN) {
        previousToken = Token(RIGHT_PAREN, {cursor.text + next.at, next.size}, cursor.line);
        cursor.at = next.at + next.size;
    } else {
        if (inBytes) {
            toTokens();
        }
        if (!check(RIGHT_PAREN)) {
            panic(peek(), ParseMessage::ExpectRightParen);
            return Closed::Failed;
        }
        take();
    }
    program.add(Op::Grouping);
    nodeAdded();
    pending.pop_back();
    --depth;
    return Closed::Grouping;
}

// The operand's next token, read in place when it is a number, a name,
// true, false, nil, a string that ends in this window, "(", "-" or "!":
// Leaf for a literal or variable, which is added; Opened for the others,
// which then wait for their operand; Failed when that nests too deeply.
// None, with only blanks read, for any other token, and for the cases the
// scanner reads as a whole: a word or number that goes on beyond ASCII, or
// a number of more whole digits than a double holds.
[[gnu::always_inline]] inline Parser::Read Parser::operandFromBytes() {
    const std::size_t at = blanksRead();
    if (at == cursor.size) {
        return Read::None;
    }
    // Most operands are numbers, then names.
    if (lexer::isAsciiDigit(cursor.text[at])) {
        return numberFromBytes(at);
    }
    const lexer::Begins begins = lexer::classOf(cursor.text[at]).begins;
    if (begins == lexer::Begins::Word) {
        return wordFromBytes(at);
    }
    if (begins == lexer::Begins::Quote) {
        return stringFromBytes(at);
    }
    const lexer::Operator op = lexer::operatorAt(cursor.text, at, cursor.size);
    if (op.kind != LEFT_PAREN && op.kind != MINUS && op.kind != BANG) {
        return Read::None;
    }
    previousToken = Token(op.kind, {cursor.text + at, op.width}, cursor.line);
    cursor.at = at + op.width;
    return open(op.kind) ? Read::Opened : Read::Failed;
}

[[gnu::always_inline]] inline Parser::Read Parser::numberFromBytes(std::size_t at) {
    const lexer::Number number = lexer::numberAt(cursor.text, at, cursor.size);
    if (!number.plain()) {
        return Read::None;
    }
    const std::string_view lexeme(cursor.text + at, number.end - at);
    previousToken = Token(NUMBER, lexeme, cursor.line);
    cursor.at = number.end;
    // A whole number at once, as addNumber would add it; any other with
    // the digits that numberAt found, or without, and not read again.
    if (number.whole) {
        program.add(Op::LiteralInt, number.digits.digits);
    } else {
        program.addNumber(lexeme,
                          number.exact ? std::optional<Decimal>(number.digits) : std::nullopt);
    }
    leafAdded(false);
    return Read::Leaf;
}

[[gnu::always_inline]] inline Parser::Read Parser::wordFromBytes(std::size_t at) {
    const lexer::Word word = lexer::wordAt(cursor.text, at, cursor.size);
    if (!word.plain) {
        return Read::None;
    }
    const std::string_view text(cursor.text + at, word.end - at);
    const TokenType kind = lexer::wordKind(text);
    if (kind != IDENTIFIER && kind != TRUE && kind != FALSE && kind != NIL) {
        return Read::None;  // no operand: the error is the token's
    }
    previousToken = Token(kind, text, cursor.line);
    cursor.at = word.end;
    if (kind == IDENTIFIER) {
        addVariable(previousToken);
    } else {
        addLiteral(kind);
    }
    return Read::Leaf;
}

// A string that goes on past this window is the scanner's.
[[gnu::always_inline]] inline Parser::Read Parser::stringFromBytes(std::size_t at) {
    std::int64_t line = cursor.line;
    const std::size_t quote = lexer::closingQuote(cursor.text, at + 1, cursor.size, line);
    if (quote == cursor.size) {
        return Read::None;
    }
    cursor.line = line;
    previousToken = Token(STRING, {cursor.text + at, quote + 1 - at}, cursor.line);
    cursor.at = quote + 1;
    program.addString(previousToken.stringBytes());
    leafAdded(false);
    return Read::Leaf;
}

// Moves the cursor past the blanks before the next token, and returns
// where that begins: the window's size at its end.
inline std::size_t Parser::blanksRead() {
    cursor.at = lexer::skipBlanks(cursor.text, cursor.at, cursor.size, cursor.line);
    return cursor.at;
}

// Consumes the current token, which is not the last, without having the
// next one made: the expression loop reads on from the bytes after it,
// unless it reads tokens only.
inline void Parser::take() {
    if (tokensOnly) {
        advance();
        return;
    }
    previousToken = *currentToken;
    cursor = scanner.cursor();
    inBytes = true;
}

// Takes the current token if it is of the kind, before an expression.
bool Parser::takeIf(TokenType typ) {
    if (!check(typ)) {
        return false;
    }
    take();
    return true;
}

// The ";" that ends a statement, consumed: from the bytes, where the
// expression loop leaves them at one, or the current token.
bool Parser::semicolon() {
    if (!inBytes) {
        return consume(SEMICOLON, ParseMessage::ExpectSemicolon);
    }
    previousToken = Token(SEMICOLON, {cursor.text + cursor.at, 1}, cursor.line);
    ++cursor.at;
    toTokens();
    return true;
}

// Has the scanner make the next token, where the bytes read in place end.
void Parser::toTokens() {
    scanner.moveTo(cursor, previousToken);
    currentToken = &scanner.next();
    inBytes = false;
}

// One more level of parentheses, unary operators or assignments, opened by
// the token consumed last. Too deep, the error is the opener's, and the
// token after it is the current one.
bool Parser::nestDeeper() {
    if (depth >= maxDepth) {
        if (inBytes) {
            toTokens();
        }
        return panic(previousToken, ParseMessage::NestedTooDeeply);
    }
    ++depth;
    return true;
}

[[gnu::always_inline]] inline void Parser::addBinary(const Pending& binary) {
    const TokenType op = binary.kind;
    if (op != EQUAL_EQUAL && op != BANG_EQUAL) {
        program.addLine(binary.line);
    }
    const Binary which = infixOf(op).binary;
    if (endsInLeaf) {
        program.add(binaryOp(which, true));
    } else {
        program.add(binaryOp(which, false), program.length() - binary.number);
    }
    nodeAdded();
}

// A variable, whose name is `name`.
[[gnu::always_inline]] inline void Parser::addVariable(const Token& name) {
    program.addLine(name.line);
    lastVariable = program.length();
    program.add(Op::Variable, globals.slot(name.lexeme));
    leafAdded(true);
}

// The literal of "true", "false" or "nil".
[[gnu::always_inline]] inline void Parser::addLiteral(TokenType word) {
    program.add(word == TRUE ? Op::LiteralTrue : word == FALSE ? Op::LiteralFalse : Op::LiteralNil);
    leafAdded(false);
}

// primary -> "false" | "true" | "nil" | NUMBER | STRING | IDENTIFIER
//          | "(" expression ")"
// The parenthesis is the expression loop's.
[[gnu::always_inline]] inline bool Parser::primary() {
    const Token& token = peek();
    switch (token.typ()) {
    case FALSE:
    case TRUE:
    case NIL: addLiteral(token.typ()); break;
    case NUMBER:
        program.addNumber(token.lexeme, scanner.digits());
        leafAdded(false);
        break;
    case STRING:
        program.addString(token.stringBytes());
        leafAdded(false);
        break;
    case IDENTIFIER: addVariable(token); break;
    default: return panic(token, ParseMessage::ExpectExpression);
    }
    take();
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
