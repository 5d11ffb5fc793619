#include "format.h"

#include <cstddef>

#include "analysis.h"
#include "scanner.h"
#include "token.h"

namespace vesk {
namespace {

using enum TokenType;

// Whether a token of this kind ends an operand, so that a "-" after it is
// the binary one.
bool endsOperand(TokenType kind) {
    switch (kind) {
    case RIGHT_PAREN:
    case IDENTIFIER:
    case NUMBER:
    case STRING:
    case TRUE:
    case FALSE:
    case NIL: return true;
    default: return false;
    }
}

// The layout of a source that scans and parses cleanly, made from its
// tokens and the comments and newlines between them.
class Layout {
public:
    explicit Layout(std::string_view source) : source(source) {
        out.reserve(source.size() + source.size() / 8);
    }

    std::string run() && {
        Scanner scanner = newScanner(source);
        std::size_t scanned = 0;  // where the last token ended
        for (const Token* token = &scanner.next();; token = &scanner.next()) {
            const bool atEnd = token->typ() == EOF_;
            const std::size_t first =
                atEnd ? source.size()
                      : static_cast<std::size_t>(token->lexeme.data() - source.data());
            between(scanned, first);
            if (atEnd) {
                break;
            }
            put(*token);
            scanned = first + token->lexeme.size();
        }
        endLine();
        return std::move(out);
    }

private:
    // The bytes between two tokens hold blanks, newlines and comments only.
    void between(std::size_t from, std::size_t to) {
        for (std::size_t at = from; at < to;) {
            const char c = source[at];
            if (c == '\n') {
                ++newlines;
                ++at;
            } else if (c == '/') {
                std::size_t end = source.find('\n', at);
                end = end == std::string_view::npos || end > to ? to : end;
                comment(source.substr(at, end - at));
                at = end;
            } else {
                ++at;
            }
        }
    }

    void comment(std::string_view text) {
        const std::size_t kept = text.find_last_not_of(" \t\r");
        text = text.substr(0, kept + 1);
        if (newlines > 0) {
            // A line of its own.
            endLine();
            blankLineIfAny();
            indentIfContinued();
        } else {
            out += ' ';
        }
        out += text;
        out += '\n';
        lineOpen = false;
        newlines = 0;
    }

    void put(const Token& token) {
        const TokenType kind = token.typ();
        if (!inStatement) {
            endLine();
            blankLineIfAny();
            inStatement = true;
        } else if (!lineOpen) {
            indentIfContinued();  // after a comment
        } else if (spaced(kind)) {
            out += ' ';
        }
        out += token.lexeme;
        lineOpen = true;
        afterUnary = kind == BANG || (kind == MINUS && !endsOperand(previous));
        inStatement = kind != SEMICOLON;
        previous = kind;
        newlines = 0;
    }

    // Whether a space goes between the token before and one of `kind` on
    // the same line.
    bool spaced(TokenType kind) const {
        return kind != SEMICOLON && kind != RIGHT_PAREN && previous != LEFT_PAREN && !afterUnary;
    }

    void endLine() {
        if (lineOpen) {
            out += '\n';
            lineOpen = false;
        }
    }

    // Blank lines in the source before what comes next, other than at its
    // start, are kept as one.
    void blankLineIfAny() {
        if (newlines > 1 && !out.empty()) {
            out += '\n';
        }
    }

    void indentIfContinued() {
        if (inStatement) {
            out.append(continuedIndent, ' ');
        }
    }

    std::string_view source;
    std::string out;
    std::size_t newlines = 1;  // since the last token or comment; the source begins a line
    bool lineOpen = false;     // whether the last line of `out` is unended
    bool inStatement = false;  // whether a statement has begun and not ended
    TokenType previous = SEMICOLON;
    bool afterUnary = false;  // whether the token before is a unary operator
};

}  // namespace

std::optional<std::string> format(std::string_view source) {
    if (!sourceErrors(source, 1).empty()) {
        return std::nullopt;
    }
    return Layout(source).run();
}

}  // namespace vesk
