// The tree-walking interpreter and its table of global variables.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "expr.h"
#include "log.h"
#include "stmt.h"
#include "value.h"

namespace vesk {

struct RuntimeError {
    Token token;  // the operator, or the variable's name; its text is in the run's source
    Str msg;      // shared by the copies of the error, however long it is

    // "RuntimeError [%d][%s] Error: %s"
    std::string Error() const;
    // The text before the message: "RuntimeError [%d][%s] Error: "
    EntryHead head() const;
};

// A print statement could not write its line. It is not a RuntimeError: it
// passes through the interpreter and ends the process.
struct OutputError {
    int errnum = 0;

    // "write standard output: " and the system's text
    std::string Error() const;
};

class Interpreter final : public ExprVisitor, public StmtVisitor {
public:
    // Executes the statements in order. Returns no errors when all ran, or
    // the one RuntimeError that stopped the run; throws OutputError.
    std::vector<RuntimeError> interpret(std::span<const Stmt* const> stmts);

    Value evaluate(const Expr& expr);

    Value visitAssignment(const Assign& expr) override;
    Value visitBinary(const Binary& expr) override;
    Value visitGrouping(const Grouping& expr) override;
    Value visitLiteral(const Literal& expr) override;
    Value visitUnary(const Unary& expr) override;
    Value visitVariable(const Variable& expr) override;

    void visitExprStmt(const ExprStmt& stmt) override;
    void visitPrintStmt(const PrintStmt& stmt) override;
    void visitVarStmt(const VarStmt& stmt) override;

private:
    // A name looked up (Name, a view into the run's source) and a name kept
    // in the table (Key, its own copy) carry their hash, computed once:
    // growing the table hashes no name again, and a declaration hashes its
    // name once for the look-up and the insertion both.
    struct Name {
        explicit Name(std::string_view text)
            : text(text), hash(std::hash<std::string_view>{}(text)) {}
        std::string_view text;
        std::size_t hash;
    };
    struct Key {
        explicit Key(const Name& name) : text(name.text), hash(name.hash) {}
        Str text;
        std::size_t hash;
    };
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(const Name& name) const noexcept { return name.hash; }
        std::size_t operator()(const Key& key) const noexcept { return key.hash; }
    };
    struct NameEqual {
        using is_transparent = void;
        static std::string_view view(const Name& name) { return name.text; }
        static std::string_view view(const Key& key) { return key.text.view(); }
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const noexcept {
            return a.hash == b.hash && view(a) == view(b);
        }
    };

    [[noreturn]] void panic(RuntimeError re);
    void checkIfFloats(const OperatorToken& op, const Value& a, const Value& b);
    void checkIfFloat(const OperatorToken& op, const Value& val);
    Value binaryOp(const OperatorToken& op, const Value& left, const Value& right);
    Value joinStrings(const Value& left, const Value& right, std::size_t base);

    std::unordered_map<Key, Value, NameHash, NameEqual> env;
    std::vector<RuntimeError> errors;
    std::vector<const Binary*> chain;  // left-nested operators being evaluated
};

Interpreter newInterpreter();

}  // namespace vesk
