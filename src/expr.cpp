/*
 * Turns literal nodes into runtime values and lists left-nested binary nodes in a loop, so long
 * chains need no recursion here.
 */
#include "expr.h"

namespace vesk {

Value Literal::value() const {
    switch (of) {
    case Of::Nil: return Value();
    case Of::False: return Value(false);
    case Of::True: return Value(true);
    case Of::Number: {
        const std::optional<double> whole = wholeNumber(text);
        return Value(whole ? *whole : convertNumber(text).value);
    }
    case Of::String: return Value(Str(text));
    }
    return Value();
}

// For a + b - c the chain gains the minus node, then the plus, and a is returned. Earlier entries
// in the chain stay.
const Expr& walkLeftSpine(const Binary& top, std::vector<const Binary*>& chain) {
    const Binary* node = &top;
    for (;;) {
        chain.push_back(node);
        if (node->left->kind != ExprKind::Binary) {
            return *node->left;
        }
        node = static_cast<const Binary*>(node->left);
    }
}

}  // namespace vesk
