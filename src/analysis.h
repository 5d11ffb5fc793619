// What an editor shows of a source without running it: the class and
// bytes of each token and comment, the token that each parse error names,
// and the statements that parsed as a tree whose nodes know their bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tokentype_string.h"

namespace vesk {

// What a token is to highlighting.
enum class Highlight : std::int32_t {
    Punctuation,
    Operator,
    Name,
    String,
    Number,
    Keyword,
    Constant,
    Comment,
};

// What analyze() finds. Places are counted in UTF-16 units, as editors
// count them: each byte that does not continue a UTF-8 character starts
// one, of two units when it starts four bytes.
struct Findings {
    // Per token or comment, in order, 16 bits: its Highlight (3 bits), the
    // units from the end of the one before to its start (5 bits) and its
    // length (8 bits); a gap of 31 or a length of 255 is in `overflow`
    // instead, in order (the gap first).
    std::vector<std::uint16_t> tokens;
    // Per 64 tokens, for a reader that starts among them: the end of the
    // token before the first and the index in `overflow` of its first.
    std::vector<std::int32_t> blocks;
    std::vector<std::int32_t> overflow;
    // Per scan error, the places of what it names (the character, the
    // string left open, the number); else per parse error, those of the
    // token it names (at the end of the source, the source's end twice).
    std::vector<std::int32_t> errors;
    // Per node of the tree, in pre-order, the numbers of a Node.
    std::vector<std::int32_t> nodes;
    // The names that the tokens use, each once, in the order of their first
    // use, each followed by a newline; the first `maxNames` of them.
    std::string names;

    static constexpr std::size_t block = 64;
    static constexpr std::size_t maxNames = 10000;

    // A node of the tree: its kind (an ExprKind, or 10 plus a StmtKind), the
    // places it spans, those of the token that heads it (an operator, a
    // name, a literal, "(" or a statement's first word, a declaration's
    // name), and its count of children; in `nodes`, its numbers in this
    // order.
    struct Node {
        std::int32_t kind = 0;
        std::int32_t from = 0;
        std::int32_t to = 0;
        std::int32_t headFrom = 0;
        std::int32_t headTo = 0;
        std::int32_t children = 0;
    };
    enum NodeField : std::size_t { Kind, From, To, HeadFrom, HeadTo, Children, NodeWidth };

    std::size_t nodeCount() const { return nodes.size() / NodeWidth; }
    Node node(std::size_t i) const {
        const std::int32_t* n = &nodes[i * NodeWidth];
        return {n[Kind], n[From], n[To], n[HeadFrom], n[HeadTo], n[Children]};
    }

    // Calls `use(highlight, from, to)` for each token, in order.
    template <typename Use>
    void forEachToken(Use use) const {
        std::int32_t end = 0;
        std::size_t spilled = 0;
        for (const std::uint16_t word : tokens) {
            const std::int32_t gap = (word >> 3) & 31;
            const std::int32_t length = word >> 8;
            const std::int32_t from = end + (gap == 31 ? overflow[spilled++] : gap);
            end = from + (length == 255 ? overflow[spilled++] : length);
            use(static_cast<Highlight>(word & 7), from, end);
        }
    }
};

// A token or comment of a source: its kind (EOF_ for a comment), its class
// and its bytes.
struct SourceToken {
    TokenType kind = TokenType::EOF_;
    Highlight highlight = Highlight::Comment;
    std::size_t from = 0;
    std::size_t to = 0;
};

class ScanErrorSink;

// Calls `use` with each token and comment of `source`, in order; what a
// scan error skips is in none. Returns whether the scan was clean. The scan
// errors go to `errors`, or nowhere.
bool forEachSourceToken(std::string_view source, ScanErrorSink* errors,
                        const std::function<void(const SourceToken&)>& use);

// A statement that parses, by its bytes, and its rendering.
struct StatementAt {
    std::size_t from = 0;
    std::size_t to = 0;
    std::string rendering;
};

// The statement whose bytes hold byte `at` of a source that scans cleanly;
// nothing where no statement that parses does.
std::optional<StatementAt> statementAt(std::string_view source, std::size_t at);

// Where the rendering of each statement of `source`, a source that parses
// cleanly, ends in the rendering of them all, in UTF-16 units as Findings
// counts them: for a host that lays the rendering out a statement a line.
// The breaks up to `maxUnits`.
std::vector<std::size_t> renderingBreaks(std::string_view source, std::size_t maxUnits);

// An error of a source's scan or parse: its text as vesk logs it, after
// the time stamp and without a newline, and the bytes it names (for a
// parse error at the end of the source, the source's end twice).
struct SourceError {
    std::string text;
    std::size_t from = 0;
    std::size_t to = 0;
};

// The errors that a run of `source` would find before executing it: every
// scan error, else every parse error; the first `limit` of them. Nothing is
// logged.
std::vector<SourceError> sourceErrors(std::string_view source, std::size_t limit);

// What a run of a source that scans and parses cleanly does, for an editor
// to show beside it: the run executes each statement as vesk would, but
// prints nothing and logs nothing.
struct RunOutcome {
    // A print statement that ran: where it ends, and the printed form of
    // its value, cut to `maxShown` bytes.
    struct Printed {
        std::size_t statementEnd = 0;
        std::string text;
    };
    std::vector<Printed> printed;
    // The runtime error that stopped the run, at the operator or name that
    // it names.
    std::optional<SourceError> error;
    // Where the run stopped when its strings would pass their bound (or
    // memory ran out): the statement that would have passed it.
    std::optional<std::pair<std::size_t, std::size_t>> stopped;
    // Each variable the run declared, and its value's printed form, cut.
    std::vector<std::pair<std::string, std::string>> values;
};

// Runs `source`, whose additions of strings may make `maxStringBytes` bytes.
// Nothing for a source with a scan or parse error.
std::optional<RunOutcome> runForEditor(std::string_view source, std::size_t maxStringBytes,
                                       std::size_t maxShown);

// Scans and parses `source` as a run would and executes nothing. The
// errors are logged when found, as a run logs them: every scan error, else
// every parse error. Statements after the one whose tree passes `maxNodes`
// nodes have none. When memory runs out, what was found by then is
// returned.
Findings analyze(std::string_view source, std::size_t maxNodes);

}  // namespace vesk
