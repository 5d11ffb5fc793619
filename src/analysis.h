// What an editor shows of a source without running it: the class and
// bytes of each token and comment, the token that each parse error names,
// and the statements that parsed as a tree whose nodes know their bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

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

// Scans and parses `source` as a run would and executes nothing. The
// findings are 32-bit numbers, so that a host reads them in place:
// - the counts of tokens (comments among them), of parse errors and of
//   tree nodes;
// - per token or comment, in order: its Highlight, its first byte and the
//   byte after it;
// - per parse error: the bytes of the token it names (at the end of the
//   source, the source's size twice);
// - per node of the tree, in pre-order: its kind (an ExprKind, or 10 plus a
//   StmtKind), the bytes it spans, those of the token that heads it (an
//   operator, a name, a literal, "(" or a statement's first word, a
//   declaration's name), and its count of children.
// The errors are logged when found, as a run logs them: every scan error,
// else every parse error. Statements after the one whose tree passes
// `maxNodes` nodes have none. When memory runs out, what was found by then
// is returned.
std::vector<std::int32_t> analyze(std::string_view source, std::size_t maxNodes);

}  // namespace vesk
