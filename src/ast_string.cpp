#include "ast_string.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bytes.h"
#include "lexer.h"
#include "program_walk.h"
#include "token.h"
#include "value.h"

namespace vesk {
namespace {

// The texts that open a statement or an assignment, each written by one
// function into either kind of text, whose put() takes the pieces in their
// order, as the walk writes them, or in reverse, as the backward text does:
// "(print ", "(var " and the name, and a space when a value follows, or
// nothing for an expression statement; and "(= ", the name and a space.
template <typename Text>
void putStatementOpening(Text& text, Op op, std::string_view name) {
    switch (op) {
    case Op::PrintStmt: text.put("(print "); return;
    case Op::VarStmt: text.put("(var ", name, ' '); return;
    case Op::VarStmtBare: text.put("(var ", name); return;
    default: return;
    }
}
template <typename Text>
void putAssignmentOpening(Text& text, std::string_view name) {
    text.put("(= ", name, ' ');
}
// Whether a statement's text ends with a parenthesis.
bool closesStatement(Op op) { return op != Op::ExprStmt; }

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
    template <typename... Pieces>
    requires(sizeof...(Pieces) > 1) void put(const Pieces&... pieces) { (put(pieces), ...); }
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

// The opening text of an operation other than an assignment: "(group ",
// or "(", the operator and a space; at the end of eight bytes, so that text
// written backwards takes it in one store.
struct Opener {
    char text[8];
    std::uint8_t size;

    std::string_view view() const { return {text + sizeof text - size, size}; }
};
constexpr auto openers = [] {
    std::array<Opener, 0x80> table{};
    const auto set = [&](Op op, std::string_view lexeme) {
        Opener& opener = table[static_cast<std::size_t>(op)];
        opener.size = static_cast<std::uint8_t>(lexeme.size() + 2);
        char* at = opener.text + sizeof opener.text - opener.size;
        *at++ = '(';
        for (const char c : lexeme) {
            *at++ = c;
        }
        *at = ' ';
    };
    set(Op::Grouping, "group");
    set(Op::UnaryMinus, "-");
    set(Op::UnaryBang, "!");
    for (const BinaryOperator& op : binaryOperators) {
        set(binaryOp(op.binary, false), lexer::spelling(op.kind));
        set(binaryOp(op.binary, true), lexer::spelling(op.kind));
    }
    return table;
}();
const Opener& openerOf(Op op) { return openers[static_cast<std::size_t>(op)]; }

// The text of one statement, written from its end back to its start into
// room made for all of it before (see Rendering::textRoom), so that no
// byte is checked for room as it is written. An opening text is stored as
// its eight bytes, which may reach below the text's start.
class BackwardText {
public:
    explicit BackwardText(char* end) : end(end), front(end) {}

    void put(char c) { *--front = c; }
    void put(std::string_view text) {
        if (!text.empty()) {
            front -= text.size();
            std::memcpy(front, text.data(), text.size());
        }
    }
    void put(const Opener& opener) {
        std::memcpy(front - sizeof opener.text, opener.text, sizeof opener.text);
        front -= opener.size;
    }
    // Pieces given in the order of the text, put from the last.
    template <typename First, typename... Rest>
    requires(sizeof...(Rest) > 0) void put(const First& first, const Rest&... rest) {
        put(rest...);
        put(first);
    }
    // A whole number below plainBelow.
    void putWhole(std::uint32_t n) { front = wholeDigitsBefore(front, n); }
    std::string_view view() const { return {front, static_cast<std::size_t>(end - front)}; }

private:
    char* end;
    char* front;
};

// What each visit of the walk appends. Strings are met in the order of the
// source, as the program counts them.
class Rendering {
public:
    // Walking only, no statement's code fits the room for backward text.
    Rendering(const Program& program, const Globals& globals, Buffer& str, Renderer renderer)
        : code(program.code().data()),
          program(program),
          globals(globals),
          str(str),
          strings(program),
          perByte(maxNumberText + globals.longestName() + 8),
          mostCode(renderer == Renderer::WalkOnly ? 0 : maxBackwardText / perByte) {}

    // Hands the text to `out` whenever a leaf has filled `chunk` bytes; a
    // long string goes out as it is.
    void handTo(const std::function<void(std::string_view)>& to, std::size_t size) {
        // Only the address is kept, so the function must outlive the walk.
        out = &to;
        chunk = size;
        // The extra quarter is for the visit that passes the mark: a chunk of 4096 reserves 5120
        // bytes. Longer text still fits, as put() reserves again.
        str.reserve(chunk + chunk / 4);
    }

    // Renders every statement: one whose text is sure to be of modest size
    // here whole, from its last operation back to its first (see
    // backward); a larger one, or one with a string long enough to go out
    // alone, by the walk.
    void render() {
        const std::size_t size = program.code().size();
        for (std::size_t start = 0; start < size;) {
            // The statement's operation, and the bytes of its strings.
            std::size_t at = start;
            std::size_t stringBytes = 0;
            bool longString = false;
            if (strings.ahead(1).empty()) {
                at = detail::statementAt(code, start, size);
            } else {
                for (; !isStatement(code[at]); ++at) {
                    if (code[at] == static_cast<std::uint8_t>(Op::LiteralString)) {
                        const std::uint8_t* operand = code + at + 1;
                        const auto count = static_cast<std::size_t>(readOperand(operand));
                        longString = longString || (out != nullptr && count >= chunk);
                        stringBytes += count;
                    }
                }
            }
            const std::size_t room = longString ? 0 : textRoom(at - start + 1, stringBytes);
            if (room == 0) {
                walkStatement(program, at, *this);
            } else {
                backward(static_cast<Op>(code[at]), start, at, stringBytes, room);
            }
            start = detail::after(code, at);
        }
    }

    void statement(Op op, std::size_t at) { putOpening(str, op, at); }
    void endStatement(Op op, std::size_t) {
        if (closesStatement(op)) {
            str.put(')');
        }
    }

    void leaf(Op op, std::size_t at) {
        const std::uint8_t* operand = code + at + 1;
        switch (op) {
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
        case Op::Variable: str.put(name(at)); break;
        default: {
            char digits[maxNumberText];
            str.put(literal(op, operand, digits));
            break;
        }
        }
        handOnWhenFull();
    }

    void open(Op op, std::size_t at) {
        if (op == Op::Assign) {
            putAssignmentOpening(str, name(at));
        } else {
            str.put(openerOf(op).view());
        }
        handOnWhenFull();
    }
    void middle(Op, std::size_t) { str.put(' '); }
    void close(Op, std::size_t) {
        str.put(')');
        handOnWhenFull();
    }

private:
    // Code read backwards is the rendering's nodes in reverse pre-order,
    // right operands first: each operation's closing parenthesis comes
    // when it is met, and its opening text once the operands it has have
    // all been met, which a leaf tells. `pending` holds the operations
    // whose operands are being read, as their places from the statement's
    // start, twice and doubled for a binary one, whose first entry, odd,
    // stands for the space between its operands.
    void backward(Op op, std::size_t start, std::size_t at, std::size_t stringBytes,
                  std::size_t room) {
        const std::string_view bytes = strings.ahead(stringBytes);
        std::size_t stringsEnd = bytes.size();
        if (textBytes.capacity() < room) {
            textBytes.clear();
            textBytes.resize(room);
        }
        BackwardText text(textBytes.data() + room);
        if (closesStatement(op)) {
            text.put(')');
        }
        if (op != Op::VarStmtBare) {
            // Each binary operation takes at least one byte of code
            // and two entries.
            if (pending.size() < 2 * (at - start)) {
                pending.resize(2 * (at - start));
            }
            top = pending.data();
            for (std::size_t i = detail::before(code, at);; i = detail::before(code, i)) {
                const auto node = static_cast<Op>(code[i]);
                const auto place = static_cast<std::uint32_t>(i - start);
                if (isLeaf(node)) {
                    backwardLeaf(text, node, i, bytes, stringsEnd);
                    if (opened(text, start)) {
                        break;
                    }
                } else if (isBinary(node) && hasLeafRight(node)) {
                    // Its right operand, the leaf before it, at once.
                    text.put(')');
                    i = detail::operandOf(code, i);
                    backwardLeaf(text, static_cast<Op>(code[i]), i, bytes, stringsEnd);
                    text.put(' ');
                    *top++ = place << 1;
                } else if (isBinary(node)) {
                    text.put(')');
                    *top++ = place << 1;
                    *top++ = place << 1 | 1;
                } else if (node != Op::Line && node != Op::AssignTarget) {
                    text.put(')');
                    *top++ = place << 1;
                }
            }
        }
        putOpening(text, op, at);
        strings.pass(stringBytes);
        str.put(text.view());
        handOnWhenFull();
    }
    // The room that the text of a statement of `codeBytes` bytes of code
    // and `stringBytes` bytes of strings may take, or 0 when that might
    // pass the limit: each byte of code renders to at most a number, a
    // name, or an opening text, with a parenthesis and a space (perByte);
    // a string, to its bytes.
    std::size_t textRoom(std::size_t codeBytes, std::size_t stringBytes) const {
        if (codeBytes > mostCode || stringBytes > maxBackwardText - codeBytes * perByte) {
            return 0;
        }
        return codeBytes * perByte + stringBytes + sizeof Opener::text;
    }
    // After a leaf, the opening texts of the operations whose last operand
    // to be met it was, up to a binary one whose left operand comes next.
    // Whether the statement's expression is done.
    [[gnu::always_inline]] bool opened(BackwardText& text, std::size_t start) {
        while (top != pending.data()) {
            const std::uint32_t entry = *--top;
            if ((entry & 1) != 0) {
                text.put(' ');
                return false;
            }
            const std::size_t at = start + (entry >> 1);
            const auto op = static_cast<Op>(code[at]);
            if (op == Op::Assign) {
                putAssignmentOpening(text, name(at));
            } else {
                text.put(openerOf(op));
            }
        }
        return true;
    }
    [[gnu::always_inline]] void backwardLeaf(BackwardText& text, Op op, std::size_t at,
                                             std::string_view bytes, std::size_t& stringsEnd) {
        const std::uint8_t* operand = code + at + 1;
        switch (op) {
        case Op::LiteralString: {
            const auto count = static_cast<std::size_t>(readOperand(operand));
            stringsEnd -= count;
            text.put(bytes.substr(stringsEnd, count));
            break;
        }
        case Op::Variable: text.put(name(at)); break;
        default: {
            if (op == Op::LiteralInt) {
                if (const std::uint64_t whole = readOperand(operand); whole < plainBelow) {
                    text.putWhole(static_cast<std::uint32_t>(whole));
                    break;
                }
                operand = code + at + 1;
            }
            char digits[maxNumberText];
            text.put(literal(op, operand, digits));
            break;
        }
        }
    }

    // The text of a literal other than a string, whose number starts at
    // `operand`; `digits` has room for the ones it writes.
    std::string_view literal(Op op, const std::uint8_t* operand, char* digits) {
        switch (op) {
        case Op::LiteralNil: return "<nil>";
        case Op::LiteralFalse: return "false";
        case Op::LiteralTrue: return "true";
        case Op::LiteralInt: {
            const std::uint64_t whole = readOperand(operand);
            if (whole < plainBelow) {
                return {digits,
                        static_cast<std::size_t>(
                            writeWhole(digits, static_cast<std::uint32_t>(whole)) - digits)};
            }
            return number(static_cast<double>(whole), digits);
        }
        case Op::LiteralDecimal: {
            const Decimal decimal = decimalOf(readOperand(operand));
            return {digits, static_cast<std::size_t>(
                                writeDecimal(digits, decimal.digits, decimal.afterPoint) - digits)};
        }
        default:
            return number(program.number(static_cast<std::size_t>(readOperand(operand))), digits);
        }
    }
    static std::string_view number(double n, char* digits) {
        return {digits, static_cast<std::size_t>(writeNumber(digits, n) - digits)};
    }

    void handOnWhenFull() {
        if (out != nullptr && str.size() >= chunk) {
            (*out)(str.view());
            str.clear();
        }
    }

    // The opening text of the statement whose operation is at `at`.
    template <typename Text>
    void putOpening(Text& text, Op op, std::size_t at) const {
        const bool declares = op == Op::VarStmt || op == Op::VarStmtBare;
        putStatementOpening(text, op, declares ? name(at) : std::string_view());
    }

    std::string_view name(std::size_t at) const {
        // The operand, an index into the globals, starts one byte after the op.
        const std::uint8_t* operand = code + at + 1;
        return globals.name(static_cast<std::size_t>(readOperand(operand)));
    }

    const std::uint8_t* code;
    const Program& program;
    const Globals& globals;
    Buffer& str;
    StringLiterals strings;
    // Statements whose text may pass this are left to the walk.
    static constexpr std::size_t maxBackwardText = std::size_t{1} << 20;
    const std::size_t perByte;
    const std::size_t mostCode;  // whose text fits in maxBackwardText
    // Room for the BackwardText of each statement.
    Block<char> textBytes;
    std::vector<std::uint32_t> pending;
    std::uint32_t* top = nullptr;  // above the last entry of `pending`
    const std::function<void(std::string_view)>* out = nullptr;
    std::size_t chunk = 0;
};

}  // namespace

std::string AstStringer::String(const Program& program) {
    Buffer str;
    Rendering rendering(program, globals, str, renderer);
    rendering.render();
    return std::string(str.view());
}

void AstStringer::write(const Program& program, std::string_view end, std::size_t chunk,
                        const std::function<void(std::string_view)>& out) {
    Buffer str;
    Rendering rendering(program, globals, str, renderer);
    rendering.handTo(out, chunk);
    rendering.render();
    str.put(end);
    out(str.view());
}

}  // namespace vesk
