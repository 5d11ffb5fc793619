#include "expr.h"

#include <vector>

namespace vesk {

// Subtrees up to this depth are destroyed by plain recursion; deeper ones
// wait in a list that the outermost release works through, so no chain,
// however long, recurses further.
constexpr int maxReleaseDepth = 64;

void Expr::release(Ptr first, Ptr second) {
    static int depth = 0;
    static std::vector<Ptr> deferred;
    if (depth >= maxReleaseDepth) {
        if (first != nullptr) {
            deferred.push_back(std::move(first));
        }
        if (second != nullptr) {
            deferred.push_back(std::move(second));
        }
        return;
    }
    ++depth;
    first.reset();
    second.reset();
    if (depth == 1) {
        while (!deferred.empty()) {
            Ptr node = std::move(deferred.back());
            deferred.pop_back();
            node.reset();
        }
    }
    --depth;
}

}  // namespace vesk
