#include "ast_string.h"

#include <charconv>

#include "token.h"
#include "value.h"

namespace vesk {
namespace {

// What each visit of the walk appends. Strings are met in the order of the
// source, as the program counts them.
class Rendering {
public:
    Rendering(const Program& program, const Globals& globals, std::string& str)
        : code(program.code().data()), program(program), globals(globals), str(str) {}

    // Hands the text to `out` whenever a leaf has filled `chunk` bytes; a
    // long string goes out as it is.
    void handTo(const std::function<void(std::string_view)>& to, std::size_t size) {
        out = &to;
        chunk = size;
        str.reserve(chunk + chunk / 4);
    }

    void statement(Op op, std::size_t at) {
        switch (op) {
        case Op::PrintStmt: str += "(print "; break;
        case Op::VarStmt:
        case Op::VarStmtBare:
            str += "(var ";
            str += name(at);
            if (op == Op::VarStmt) {
                str += ' ';
            }
            break;
        default: break;
        }
    }
    void endStatement(Op op, std::size_t) {
        if (op != Op::ExprStmt) {
            str += ')';
        }
    }

    void leaf(Op op, std::size_t at) {
        const std::uint8_t* operand = code + at + 1;
        switch (op) {
        case Op::LiteralNil: str += "<nil>"; break;
        case Op::LiteralFalse: str += "false"; break;
        case Op::LiteralTrue: str += "true"; break;
        case Op::LiteralInt: {
            const std::uint64_t whole = readOperand(operand);
            if (whole < 1000000) {
                char text[8];
                str.append(text, std::to_chars(text, text + sizeof text, whole).ptr);
            } else {
                appendNumber(str, static_cast<double>(whole));
            }
            break;
        }
        case Op::LiteralNumber:
            appendNumber(str, program.number(static_cast<std::size_t>(readOperand(operand))));
            break;
        case Op::LiteralString: {
            const auto skip = static_cast<std::size_t>(readOperand(operand));
            const auto count = static_cast<std::size_t>(readOperand(operand));
            const std::string_view bytes = program.source().substr(strings + skip, count);
            strings += skip + count;
            if (out != nullptr && count >= chunk) {
                (*out)(str);
                str.clear();
                (*out)(bytes);
                return;
            }
            str += bytes;
            break;
        }
        default: str += name(at); break;
        }
        if (out != nullptr && str.size() >= chunk) {
            (*out)(str);
            str.clear();
        }
    }

    void open(Op op, std::size_t at) {
        switch (op) {
        case Op::Grouping: str += "(group "; break;
        case Op::UnaryMinus: str += "(- "; break;
        case Op::UnaryBang: str += "(! "; break;
        case Op::Assign:
            str += "(= ";
            str += name(at);
            str += ' ';
            break;
        default:
            str += '(';
            str += operatorLexeme(operatorOf(op));
            str += ' ';
            break;
        }
    }
    void middle(Op, std::size_t) { str += ' '; }
    void close(Op, std::size_t) { str += ')'; }

private:
    std::string_view name(std::size_t at) const {
        const std::uint8_t* operand = code + at + 1;
        return globals.name(static_cast<std::size_t>(readOperand(operand)));
    }

    const std::uint8_t* code;
    const Program& program;
    const Globals& globals;
    std::string& str;
    std::size_t strings = 0;  // where the last string literal ended
    const std::function<void(std::string_view)>* out = nullptr;
    std::size_t chunk = 0;
};

}  // namespace

std::string AstStringer::String(const Program& program) {
    std::string str;
    Rendering rendering(program, globals, str);
    walk(program, rendering);
    return str;
}

void AstStringer::write(const Program& program, std::string_view end, std::size_t chunk,
                        const std::function<void(std::string_view)>& out) {
    std::string str;
    Rendering rendering(program, globals, str);
    rendering.handTo(out, chunk);
    walk(program, rendering);
    str += end;
    out(str);
}

}  // namespace vesk
