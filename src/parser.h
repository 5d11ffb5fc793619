// The parser: tokens to statements in a program, with error recovery.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "globals.h"
#include "log.h"
#include "program.h"
#include "scanner.h"

namespace vesk {

// How deeply parentheses, unary operators and right-hand sides of
// assignments may nest.
inline constexpr int maxNesting = 10000;

// What a parse error says; its text is ParseError::message.
enum class ParseMessage : std::uint8_t {
    ExpectIdentifier,
    ExpectSemicolon,
    ExpectRightParen,
    ExpectExpression,
    InvalidTarget,
    NestedTooDeeply,
};

struct ParseError {
    Token token;               // where the error was detected; kept without its
                               // lexeme when the source was read in windows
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
    void push_back(const Token& token, ParseMessage message);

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

// How the parser reads an expression: its common tokens from the source's
// bytes in place (the fast way), or every token as the scanner makes it.
// Both give the same program and errors, which the tests and the fuzz
// target check on every input.
enum class Reading : std::uint8_t { FromBytes, TokensOnly };

class Parser {
public:
    // Reads the tokens of `scanner` as it makes them, to the EOF_ token, and
    // appends the statements to `program`, with the slots of their names
    // from `globals`. Parentheses, unary operators and right-hand sides of
    // assignments may nest `maxDepth` levels deep; deeper is a parse error.
    // Nothing recurses: the nesting is held in memory that the parser owns,
    // and running out of it throws std::bad_alloc.
    Parser(Scanner& scanner, Program& program, Globals& globals, int maxDepth,
           Reading reading = Reading::FromBytes);

    // Whether every declaration has been parsed.
    bool isAtEnd() const { return currentToken->typ() == TokenType::EOF_; }

    // declaration -> "var" varDecl | statement
    // Parses the next declaration and appends its statement; false when it
    // had an error: the error is recorded, nothing of the declaration stays
    // in the program, and parsing resumes at the next statement boundary.
    bool declaration();

    // Parses every declaration that is left, and returns the errors.
    ParseErrors parse();

    // The token consumed last: the statements parsed so far end with it.
    const Token& previous() const { return previousToken; }

    // The errors found so far, which nothing has logged.
    const ParseErrors& errors() const { return errors_; }
    ParseErrors takeErrors() { return std::move(errors_); }
    // Forgets them, and their memory.
    void dropErrors() { errors_ = {}; }

    ~Parser();

private:
    // The expression loop's working records (parser.cpp).
    enum class Rule : std::uint8_t;
    struct Pending;
    struct Infix;
    enum class Read : std::uint8_t { None, Opened, Leaf, Failed };
    enum class Closed : std::uint8_t { Expression, Grouping, Failed };

    // Each rule returns false when it found an error, which it has
    // recorded.
    bool varDecl();
    bool statement();
    bool printStmt();
    bool exprStmt();
    bool expression();
    bool operand();
    bool open(TokenType opener);
    void closeUnaries();
    Infix infix();
    bool takeInfix(const Infix& next);
    Closed closeRules(const Infix& next);
    bool primary();
    bool nestDeeper();
    Pending pendingOn(Rule rule, int level, TokenType kind, std::int64_t line,
                      const char* text) const;
    void addBinary(const Pending& binary);
    void addVariable(const Token& name);
    void addLiteral(TokenType word);
    // After an expression is added: whether it is a literal or a variable,
    // and a variable.
    void leafAdded(bool variable) {
        endsInLeaf = true;
        endsInVariable = variable;
    }
    void nodeAdded() { endsInLeaf = endsInVariable = false; }

    // Within an expression the parser reads the common tokens from the
    // scanner's bytes itself (see expression): after take() has consumed a
    // token without scanning the next, `cursor` holds where the bytes go
    // on, until toTokens() has the scanner make the next token. The rules
    // other than these readers see tokens only.
    Read operandFromBytes();
    Read numberFromBytes(std::size_t at);
    Read wordFromBytes(std::size_t at);
    Read stringFromBytes(std::size_t at);
    std::size_t blanksRead();
    void take();
    bool takeIf(TokenType typ);
    bool semicolon();
    void toTokens();

    const Token& peek() const { return *currentToken; }
    void advance();
    bool check(TokenType typ) const;
    template <typename... Types>
    bool match(Types... types);
    bool consume(TokenType typ, ParseMessage mes);
    bool panic(const Token& token, ParseMessage message);
    // A token to keep for longer than the scanner's window lasts: without
    // its lexeme when the source is read in windows.
    Token kept(const Token& token) const {
        return scanner.windowed() ? Token(token.typ(), {}, token.line) : token;
    }
    void synchronize();

    Scanner& scanner;
    Token previousToken;
    const Token* currentToken;  // the scanner's
    Scanner::Cursor cursor;
    bool inBytes = false;  // whether the next token is read from `cursor`
    ParseErrors errors_;
    Program& program;
    Globals& globals;
    std::vector<Pending> pending;  // the rules that wait for operands, innermost last
    std::size_t lastVariable = 0;  // where the last Variable was added
    bool endsInLeaf = false;       // whether the last expression added is a literal or variable
    bool endsInVariable = false;   // or a Variable
    int depth = 0;
    int maxDepth;  // deeper nesting is a parse error
    bool tokensOnly;
};

Parser newParser(Scanner& scanner, Program& program, Globals& globals, int maxDepth,
                 Reading reading = Reading::FromBytes);

}  // namespace vesk
