#include "expr.h"

namespace vesk {

// Unlinks the left spine node by node: each node goes with an empty left
// child, so only its right operand is destroyed by recursion. Allocates
// nothing.
Binary::~Binary() {
    Ptr next = std::move(left);
    while (next != nullptr && next->asBinary() != nullptr) {
        Ptr after = std::move(static_cast<Binary&>(*next).left);
        next = std::move(after);
    }
}

}  // namespace vesk
