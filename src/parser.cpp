#include "parser.h"

#include <array>
#include <iterator>
#include <optional>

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
struct Infix {
    std::uint8_t level = 0;
    Binary binary = Binary::Subtract;
};
constexpr std::uint8_t assignmentLevel = 1;
constexpr auto infixes = [] {
    std::array<Infix, static_cast<std::size_t>(EOF_) + 1> table{};
    table[static_cast<std::size_t>(EQUAL)].level = assignmentLevel;
    for (const BinaryOperator& op : binaryOperators) {
        table[static_cast<std::size_t>(op.kind)] = {static_cast<std::uint8_t>(op.level), op.binary};
    }
    return table;
}();
const Infix& infixOf(TokenType typ) { return infixes[static_cast<std::size_t>(typ)]; }

// Of each byte, where the expression loop reads an operator itself: the
// kind of the token that it is alone, and whether an "=" after it makes
// the kind after that one in the list.
struct OperatorByte {
    TokenType alone = EOF_;
    bool pairs = false;
};
constexpr auto operatorBytes = [] {
    std::array<OperatorByte, 256> table{};
    table['+'] = {PLUS, false};
    table['-'] = {MINUS, false};
    table['*'] = {STAR, false};
    table['/'] = {SLASH, false};
    table['<'] = {LESS, true};
    table['>'] = {GREATER, true};
    table['='] = {EQUAL, true};
    table['!'] = {BANG, true};
    table[';'] = {SEMICOLON, false};  // no operator: where an expression ends
    return table;
}();

// Where the blanks and newlines from `at` on end; the newlines are counted
// into `line`. Every blank is a byte below "!", and most are one space.
std::size_t skipBlanks(const char* text, std::size_t at, std::size_t size, std::int64_t& line) {
    if (at < size && text[at] == ' ') {
        ++at;
    }
    for (; at < size; ++at) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c > ' ') {
            break;
        }
        if (c == '\n') {
            ++line;
        } else if (c != ' ' && c != '\t' && c != '\r') {
            break;
        }
    }
    return at;
}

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
// Operators of one level nest to the left; the assignment's "=", the
// loosest level, nests to the right, as what waits for its right-hand side
// is no binary operation. The right-hand side of an assignment is parsed
// before its target is checked, so an error inside it is the one reported.
//
// Most tokens of an expression are numbers, names and operators: after a
// token has been taken, the loop reads the next one from the bytes in
// place when it is a common one (operandFromBytes, operatorFromBytes),
// without a token made or a call into the scanner, and has the scanner
// make any other. An expression that the bytes end with a ";" leaves that
// to its statement (semicolon).
bool Parser::expression() {
    pending.clear();
    pending.push_back({Pending::Rule::Expression});
    for (;;) {
        // An operand: its prefix operators and parentheses, then a primary.
        for (;;) {
            if (inBytes) {
                const Read read = operandFromBytes();
                if (read == Read::Leaf) {
                    break;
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
            if (typ == BANG || typ == MINUS) {
                take();
                if (!nestDeeper()) {
                    return false;
                }
                pending.push_back(pendingOn(Pending::Rule::Unary));
            } else if (typ == LEFT_PAREN) {
                take();
                if (!nestDeeper()) {
                    return false;
                }
                pending.push_back({Pending::Rule::Grouping});
            } else {
                if (!primary()) {
                    return false;
                }
                break;
            }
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
            // A ";" after the operand ends the expression, if anything
            // does, and is left to the statement in the bytes.
            Operator binary;
            if (inBytes) {
                binary = operatorFromBytes();
                if (binary.level == 0 && binary.kind != SEMICOLON) {
                    toTokens();
                }
            }
            if (!inBytes) {
                binary.kind = peek().typ();
                binary.level = infixOf(binary.kind).level;
            }
            if (binary.level != 0) {
                while (pending.back().rule == Pending::Rule::Binary &&
                       pending.back().level >= binary.level) {
                    addBinary(pending.back());
                    pending.pop_back();
                }
                if (inBytes) {
                    previousToken =
                        Token(binary.kind, {cursor.text + binary.at, binary.size}, cursor.line);
                    cursor.at = binary.at + binary.size;
                } else {
                    take();
                }
                if (binary.kind != EQUAL) {
                    pending.push_back(pendingOn(Pending::Rule::Binary, binary.level));
                    pending.back().number = program.length();
                    break;
                }
                if (!nestDeeper()) {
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
            while (pending.back().rule == Pending::Rule::Binary) {
                addBinary(pending.back());
                pending.pop_back();
            }
            while (pending.back().rule == Pending::Rule::Assign) {
                const Pending& assign = pending.back();
                if (!assign.validTarget) {
                    const std::string_view lexeme = assign.text == nullptr
                                                        ? std::string_view()
                                                        : std::string_view(assign.text, 1);
                    if (inBytes) {
                        toTokens();
                    }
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
            if (inBytes) {
                toTokens();
            }
            if (!check(RIGHT_PAREN)) {
                return panic(peek(), ParseMessage::ExpectRightParen);
            }
            take();
            program.add(Op::Grouping);
            endsInLeaf = endsInVariable = false;
            pending.pop_back();
            --depth;
        }
    }
}

// The operand's next token, read in place when it is a number, a name,
// true, false, nil, a string that ends in this window, "(", "-" or "!":
// Leaf for a literal or variable, which is added; Opened for the others,
// which then wait for their operand; Failed when that nests too deeply.
// None, with only blanks read, for any other token, and for the cases the
// scanner tells apart: a word or number that goes on beyond ASCII, or a
// number of more whole digits than a double holds.
[[gnu::always_inline]] inline Parser::Read Parser::operandFromBytes() {
    const char* const text = cursor.text;
    const std::size_t size = cursor.size;
    const std::size_t at = blanksRead();
    if (at == size) {
        return Read::None;
    }
    const char byte = text[at];
    if (isAsciiDigit(byte)) {
        std::uint64_t digits = static_cast<unsigned char>(byte) - '0';
        std::size_t end = at + 1;
        for (; end < size && isAsciiDigit(text[end]); ++end) {
            digits = digits * 10 + static_cast<unsigned char>(text[end]) - '0';
        }
        const std::size_t whole = end - at;
        const bool point = end + 1 < size && text[end] == '.' && isAsciiDigit(text[end + 1]);
        if (end + 1 < size && text[end] == '.' && !isAscii(text[end + 1])) {
            return Read::None;  // perhaps a digit beyond ASCII after the point
        }
        if (point) {
            end += 2;
            while (end < size && isAsciiDigit(text[end])) {
                ++end;
            }
        }
        if ((end < size && !isAscii(text[end])) || whole > maxWholeDigits) {
            return Read::None;
        }
        const std::string_view lexeme(text + at, end - at);
        previousToken = Token(NUMBER, lexeme, cursor.line);
        cursor.at = end;
        if (!point && whole <= exactDigits) {
            program.add(Op::LiteralInt, digits);
        } else {
            program.addNumber(lexeme);
        }
        endsInLeaf = true;
        endsInVariable = false;
        return Read::Leaf;
    }
    if (isAlpha(static_cast<unsigned char>(byte))) {
        std::size_t end = at + 1;
        while (end < size &&
               (isAlpha(static_cast<unsigned char>(text[end])) || isAsciiDigit(text[end]))) {
            ++end;
        }
        if (end < size && !isAscii(text[end])) {
            return Read::None;
        }
        const std::string_view word(text + at, end - at);
        if (mayBeKeyword(word)) {
            if (const std::optional<TokenType> keyword = keywordOf(word)) {
                Op literal = Op::LiteralNil;
                switch (*keyword) {
                case TRUE: literal = Op::LiteralTrue; break;
                case FALSE: literal = Op::LiteralFalse; break;
                case NIL: break;
                default: return Read::None;  // no operand: the error is the token's
                }
                previousToken = Token(*keyword, word, cursor.line);
                cursor.at = end;
                program.add(literal);
                endsInLeaf = true;
                endsInVariable = false;
                return Read::Leaf;
            }
        }
        previousToken = Token(IDENTIFIER, word, cursor.line);
        cursor.at = end;
        program.addLine(cursor.line);
        lastVariable = program.length();
        program.add(Op::Variable, globals.slot(word));
        endsInLeaf = endsInVariable = true;
        return Read::Leaf;
    }
    if (byte == '"') {
        // A string that goes on past this window is the scanner's.
        std::int64_t line = cursor.line;
        const std::size_t quote = closingQuote(text, at + 1, size, line);
        if (quote == size) {
            return Read::None;
        }
        const std::size_t end = quote + 1;
        const std::string_view lexeme(text + at, end - at);
        cursor.line = line;
        previousToken = Token(STRING, lexeme, cursor.line);
        cursor.at = end;
        program.addString(previousToken.stringBytes());
        endsInLeaf = true;
        endsInVariable = false;
        return Read::Leaf;
    }
    TokenType kind = EOF_;
    if (byte == '(') {
        kind = LEFT_PAREN;
    } else if (byte == '-') {
        kind = MINUS;
    } else if (byte == '!' && (at + 1 == size || text[at + 1] != '=')) {
        kind = BANG;
    } else {
        return Read::None;
    }
    previousToken = Token(kind, {text + at, 1}, cursor.line);
    cursor.at = at + 1;
    if (!nestDeeper()) {
        return Read::Failed;
    }
    pending.push_back(kind == LEFT_PAREN ? Pending{Pending::Rule::Grouping}
                                         : pendingOn(Pending::Rule::Unary));
    return Read::Opened;
}

// The binary operator or assignment's "=" that comes next, read in place
// and not yet taken: its level, kind and bytes; level 0, with only blanks
// read, for any other token, and for the "/" of a comment.
[[gnu::always_inline]] inline Parser::Operator Parser::operatorFromBytes() {
    const char* const text = cursor.text;
    const std::size_t size = cursor.size;
    const std::size_t at = blanksRead();
    if (at == size) {
        return {};
    }
    const OperatorByte& byte = operatorBytes[static_cast<unsigned char>(text[at])];
    TokenType kind = byte.alone;
    std::size_t width = 1;
    if (at + 1 < size) {
        if (byte.pairs && text[at + 1] == '=') {
            kind = withEqual(kind);
            width = 2;
        } else if (kind == SLASH && text[at + 1] == '/') {
            return {};
        }
    }
    return {infixOf(kind).level, kind, at, width};
}

// Moves the cursor past the blanks before the next token, and returns
// where that begins: the window's size at its end.
inline std::size_t Parser::blanksRead() {
    cursor.at = skipBlanks(cursor.text, cursor.at, cursor.size, cursor.line);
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
        take();
        return true;
    default: return panic(token, ParseMessage::ExpectExpression);
    }
    endsInLeaf = true;
    endsInVariable = false;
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
