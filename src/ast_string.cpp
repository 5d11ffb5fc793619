#include "ast_string.h"

#include <charconv>
#include <cstring>

#include "bytes.h"
#include "token.h"
#include "value.h"

namespace vesk {
namespace {

// The text being made, of which an append of a few bytes is a copy and a
// count.
class Buffer {
public:
    void put(char c) {
        reserve(1);
        bytes.data()[used++] = c;
    }
    void put(std::string_view text) {
        if (text.empty()) {
            return;
        }
        reserve(text.size());
        std::memcpy(bytes.data() + used, text.data(), text.size());
        used += text.size();
    }
    // Room for `size` bytes at where(), which advance() then counts.
    char* where(std::size_t size) {
        reserve(size);
        return bytes.data() + used;
    }
    void advance(const char* to) { used = static_cast<std::size_t>(to - bytes.data()); }

    std::string_view view() const { return {bytes.data(), used}; }
    std::size_t size() const { return used; }
    void clear() { used = 0; }
    void reserve(std::size_t size) { bytes.reserve(used, size); }

private:
    Block<char> bytes;
    std::size_t used = 0;
};

// What each visit of the walk appends. Strings are met in the order of the
// source, as the program counts them.
class Rendering {
public:
    Rendering(const Program& program, const Globals& globals, Buffer& str)
        : code(program.code().data()),
          program(program),
          globals(globals),
          str(str),
          strings(program) {}

    // Hands the text to `out` whenever a leaf has filled `chunk` bytes; a
    // long string goes out as it is.
    void handTo(const std::function<void(std::string_view)>& to, std::size_t size) {
        out = &to;
        chunk = size;
        str.reserve(chunk + chunk / 4);
    }

    void statement(Op op, std::size_t at) {
        switch (op) {
        case Op::PrintStmt: str.put("(print "); break;
        case Op::VarStmt:
        case Op::VarStmtBare:
            str.put("(var ");
            str.put(name(at));
            if (op == Op::VarStmt) {
                str.put(' ');
            }
            break;
        default: break;
        }
    }
    void endStatement(Op op, std::size_t) {
        if (op != Op::ExprStmt) {
            str.put(')');
        }
    }

    void leaf(Op op, std::size_t at) {
        const std::uint8_t* operand = code + at + 1;
        switch (op) {
        case Op::LiteralNil: str.put("<nil>"); break;
        case Op::LiteralFalse: str.put("false"); break;
        case Op::LiteralTrue: str.put("true"); break;
        case Op::LiteralInt: {
            const std::uint64_t whole = readOperand(operand);
            if (whole < 1000000) {
                char* const at = str.where(8);
                str.advance(std::to_chars(at, at + 8, whole).ptr);
            } else {
                number(static_cast<double>(whole));
            }
            break;
        }
        case Op::LiteralDecimal: {
            const Decimal decimal = decimalOf(readOperand(operand));
            char* const at = str.where(32);
            str.advance(writeDecimal(at, decimal.digits, decimal.afterPoint));
            break;
        }
        case Op::LiteralNumber:
            number(program.number(static_cast<std::size_t>(readOperand(operand))));
            break;
        case Op::LiteralString: {
            const std::string_view bytes = strings.next(operand);
            if (out != nullptr && bytes.size() >= chunk) {
                (*out)(str.view());
                str.clear();
                (*out)(bytes);
                return;
            }
            str.put(bytes);
            break;
        }
        default: str.put(name(at)); break;
        }
        handOnWhenFull();
    }

    void open(Op op, std::size_t at) {
        switch (op) {
        case Op::Grouping: str.put("(group "); break;
        case Op::UnaryMinus: str.put("(- "); break;
        case Op::UnaryBang: str.put("(! "); break;
        case Op::Assign:
            str.put("(= ");
            str.put(name(at));
            str.put(' ');
            break;
        default:
            str.put('(');
            str.put(operatorLexeme(operatorOf(op)));
            str.put(' ');
            break;
        }
        handOnWhenFull();
    }
    void middle(Op, std::size_t) { str.put(' '); }
    void close(Op, std::size_t) {
        str.put(')');
        handOnWhenFull();
    }

private:
    void handOnWhenFull() {
        if (out != nullptr && str.size() >= chunk) {
            (*out)(str.view());
            str.clear();
        }
    }
    void number(double n) {
        scratch.clear();
        appendNumber(scratch, n);
        str.put(scratch);
    }

    std::string_view name(std::size_t at) const {
        const std::uint8_t* operand = code + at + 1;
        return globals.name(static_cast<std::size_t>(readOperand(operand)));
    }

    const std::uint8_t* code;
    const Program& program;
    const Globals& globals;
    Buffer& str;
    std::string scratch;
    StringLiterals strings;
    const std::function<void(std::string_view)>* out = nullptr;
    std::size_t chunk = 0;
};

}  // namespace

std::string AstStringer::String(const Program& program) {
    Buffer str;
    Rendering rendering(program, globals, str);
    walk(program, rendering);
    return std::string(str.view());
}

void AstStringer::write(const Program& program, std::string_view end, std::size_t chunk,
                        const std::function<void(std::string_view)>& out) {
    Buffer str;
    Rendering rendering(program, globals, str);
    rendering.handTo(out, chunk);
    walk(program, rendering);
    str.put(end);
    out(str.view());
}

}  // namespace vesk
