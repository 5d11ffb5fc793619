#include "expr.h"

namespace vesk {

void Expr::release(Ptr first, Ptr second) {
    if (first == nullptr && second == nullptr) {
        return;
    }
    // One worklist serves every release: a node's own destructor, run from
    // the loop below, finds its children already moved out and returns at once.
    static std::vector<Ptr> pending;
    pending.push_back(std::move(first));
    pending.push_back(std::move(second));
    while (!pending.empty()) {
        Ptr node = std::move(pending.back());
        pending.pop_back();
        if (node != nullptr) {
            // Its children move to the worklist, so its own destructor finds none.
            node->detachChildren(pending);
        }
    }
}

}  // namespace vesk
