// The red-black tree of the system layer's ordered maps: lookup, the insert-unique position,
// linking with rebalancing and unlinking with rebalancing, over a header node; and the run time's
// four tree entry points the game calls over the same node layout.
#include "game/system/containers/ordered_map.h"

#include <cstring>
#include <utility>

#include "game/system/text/string_types.h"
#include "protos.h"

namespace omap {

namespace {

// The header's parent word holds the tree's root, so rotations and relinking that write through
// this reference change the map's root itself.
u32& root_word(u32 header) { return node(header).parent; }

// Moves x down to the left and lifts its right child y into its place, keeping the in-order
// sequence. x must have a right child. Colours are left to the caller.
void rotate_left(u32 x, u32 header) {
    const u32 y = node(x).right;
    node(x).right = node(y).left;
    // The middle subtree, whose keys lie between x and y, changes parent; it may be empty, and
    // address 0 must not be written as a node.
    if (node(y).left) node(node(y).left).parent = x;
    node(y).parent = node(x).parent;
    if (x == root_word(header))
        root_word(header) = y;
    else if (x == node(node(x).parent).left)
        node(node(x).parent).left = y;
    else
        node(node(x).parent).right = y;
    node(y).left = x;
    node(x).parent = y;
}

// Mirror of rotate_left: the left child y, which must exist, rises into x's place.
void rotate_right(u32 x, u32 header) {
    const u32 y = node(x).left;
    node(x).left = node(y).right;
    if (node(y).right) node(node(y).right).parent = x;
    node(y).parent = node(x).parent;
    if (x == root_word(header))
        root_word(header) = y;
    else if (x == node(node(x).parent).right)
        node(node(x).parent).right = y;
    else
        node(node(x).parent).left = y;
    node(y).right = x;
    node(x).parent = y;
}

u32 minimum(u32 x) {
    while (node(x).left) x = node(x).left;
    return x;
}
u32 maximum(u32 x) {
    while (node(x).right) x = node(x).right;
    return x;
}

bool is_red(u32 x) { return x && node(x).colour == RED; }
bool is_black(u32 x) { return !is_red(x); }

// Links x as a red leaf below p, then repairs upward. Only the 16-byte node header is overwritten,
// so the key behind it survives.
void insert_and_rebalance(bool left, u32 x, u32 p, u32 header) {
    TreeNode& h = node(header);
    node(x) = {0, 0, p, RED, {}};
    if (left) {
        node(p).left = x;
        // For the first node p is the header: the write above has already set the leftmost word,
        // and the root and rightmost words follow. This works only with left true, which goes_left
        // answers for the anchor.
        if (p == header) {
            h.parent = x;
            h.right = x;
        } else if (p == h.left) {
            h.left = x;
        }
    } else {
        node(p).right = x;
        if (p == h.right) h.right = x;
    }
    // Red under red is the only rule a new node can break. A red parent is not the root, so the
    // grandparent is a real node.
    while (x != h.parent && node(node(x).parent).colour == RED) {
        const u32 xp = node(x).parent, xpp = node(xp).parent;
        if (xp == node(xpp).left) {
            const u32 y = node(xpp).right;
            // With a red uncle, recolouring keeps the black count of every path, but the
            // grandparent is now red and may clash with its own parent, so the check moves up two
            // levels.
            if (is_red(y)) {
                node(xp).colour = BLACK;
                node(y).colour = BLACK;
                node(xpp).colour = RED;
                x = xpp;
            } else {
                // An inner grandchild is first rotated to the outside, since the grandparent's
                // rotation only settles an outer one. x then names the lower node of the pair, so
                // its parent is read again below.
                if (x == node(xp).right) {
                    x = xp;
                    rotate_left(x, header);
                }
                node(node(x).parent).colour = BLACK;
                node(xpp).colour = RED;
                rotate_right(xpp, header);
            }
        } else {
            const u32 y = node(xpp).left;
            if (is_red(y)) {
                node(xp).colour = BLACK;
                node(y).colour = BLACK;
                node(xpp).colour = RED;
                x = xpp;
            } else {
                // Inserting 10, 20, 15 comes here: 15 is the left child of 20, itself the right
                // child of 10. Rotating 20 right and then 10 left leaves black 15 above red 10 and
                // 20.
                if (x == node(xp).left) {
                    x = xp;
                    rotate_right(x, header);
                }
                node(node(x).parent).colour = BLACK;
                node(xpp).colour = RED;
                rotate_left(xpp, header);
            }
        }
    }
    node(h.parent).colour = BLACK;
}

// Restores the red-black properties after z leaves the tree (the classic header-node erase).
void erase_and_rebalance(u32 z, u32 header) {
    TreeNode& h = node(header);
    u32 y = z;
    // x is the child that moves up and may be 0, so its parent is tracked separately; the repair
    // loop could not read it from x.
    u32 x = 0, x_parent = 0;
    if (!node(y).left) {
        x = node(y).right;
    } else if (!node(y).right) {
        x = node(y).left;
    } else {
        y = minimum(node(y).right);
        x = node(y).right;
    }
    if (y != z) {
        // z has two children: its successor y takes its place.
        node(node(z).left).parent = y;
        node(y).left = node(z).left;
        // When the successor lies deeper, its right child fills its old place before it adopts z's
        // right subtree. When it is z's own right child, it keeps that subtree and becomes the
        // parent of x.
        if (y != node(z).right) {
            x_parent = node(y).parent;
            if (x) node(x).parent = node(y).parent;
            node(node(y).parent).left = x;
            node(y).right = node(z).right;
            node(node(z).right).parent = y;
        } else {
            x_parent = y;
        }
        if (h.parent == z)
            h.parent = y;
        else if (node(node(z).parent).left == z)
            node(node(z).parent).left = y;
        else
            node(node(z).parent).right = y;
        node(y).parent = node(z).parent;
        // The successor takes over z's colour, so the colour lost to the tree is the successor's
        // old one, now stored in z and tested below.
        std::swap(node(y).colour, node(z).colour);
        y = z;  // y now names the node actually removed
    } else {
        x_parent = node(y).parent;
        if (x) node(x).parent = node(y).parent;
        if (h.parent == z)
            h.parent = x;
        else if (node(node(z).parent).left == z)
            node(node(z).parent).left = x;
        else
            node(node(z).parent).right = x;
        // Only a node lacking a child can be leftmost or rightmost, so the two-child branch needs
        // no such update. Removing the sole node sets both words to the header, as in an empty
        // map.
        if (h.left == z) h.left = node(z).right ? minimum(x) : node(z).parent;
        if (h.right == z) h.right = node(z).left ? maximum(x) : node(z).parent;
    }
    if (node(y).colour == RED) return;
    // Paths through x are one black node short. A red x, or the root, ends the loop and is simply
    // blackened at the end.
    while (x != h.parent && is_black(x)) {
        if (x == node(x_parent).left) {
            u32 w = node(x_parent).right;
            // A red sibling is rotated above the parent, which gives x a black sibling for the
            // cases below.
            if (is_red(w)) {
                node(w).colour = BLACK;
                node(x_parent).colour = RED;
                rotate_left(x_parent, header);
                w = node(x_parent).right;
            }
            // Reddening the sibling shortens its side as well, so the shortage moves up to the
            // parent.
            if (is_black(node(w).left) && is_black(node(w).right)) {
                node(w).colour = RED;
                x = x_parent;
                x_parent = node(x_parent).parent;
            } else {
                // The last rotation needs a red child on the sibling's far side; a red near child
                // is rotated there first.
                if (is_black(node(w).right)) {
                    node(node(w).left).colour = BLACK;
                    node(w).colour = RED;
                    rotate_right(w, header);
                    w = node(x_parent).right;
                }
                node(w).colour = node(x_parent).colour;
                node(x_parent).colour = BLACK;
                if (node(w).right) node(node(w).right).colour = BLACK;
                rotate_left(x_parent, header);
                break;
            }
        } else {
            u32 w = node(x_parent).left;
            if (is_red(w)) {
                node(w).colour = BLACK;
                node(x_parent).colour = RED;
                rotate_right(x_parent, header);
                w = node(x_parent).left;
            }
            if (is_black(node(w).right) && is_black(node(w).left)) {
                node(w).colour = RED;
                x = x_parent;
                x_parent = node(x_parent).parent;
            } else {
                if (is_black(node(w).left)) {
                    node(node(w).right).colour = BLACK;
                    node(w).colour = RED;
                    rotate_left(w, header);
                    w = node(x_parent).left;
                }
                node(w).colour = node(x_parent).colour;
                node(x_parent).colour = BLACK;
                if (node(w).left) node(node(w).left).colour = BLACK;
                rotate_right(x_parent, header);
                break;
            }
        }
    }
    if (x) node(x).colour = BLACK;
}

}  // namespace

// Bytes compare as unsigned values. For "ab" and "abc" the first two bytes tie and the lengths
// decide: 2 < 3 is true, 3 < 2 is false. Equal keys give false both ways.
bool byte_key_less(u32 a, u32 b) {
    const auto& ka = ref<AllocByteString>(a);
    const auto& kb = ref<AllocByteString>(b);
    const u32 na = ka.end - ka.begin, nb = kb.end - kb.begin;
    const int c = std::memcmp(ptr<void>(ka.begin), ptr<void>(kb.begin), na < nb ? na : nb);
    return c < 0 || (c == 0 && na < nb);
}

// Nodes are neither visited nor released, so any still linked can no longer be reached from the
// map. The zero colour equals RED, by which prev recognises the anchor.
void reset(u32 map) {
    auto& m = ref<OrderedMapWords>(map);
    m.right = m.left = anchor(map);
    m.parent = 0;
    m.colour = 0;
    m.size = 0;
}

u32 next(u32 x) {
    if (node(x).right) return minimum(node(x).right);
    u32 y = node(x).parent;
    // Climbs until x is a left child; that parent is the successor. A root without a right child
    // is also the header's right word, so the climb then passes through the header, which the
    // final test corrects.
    while (x == node(y).right) {
        x = y;
        y = node(y).parent;
    }
    // At the rightmost node of a one-node tree the walk climbs to the anchor and back.
    return node(x).right != y ? y : x;
}

u32 prev(u32 x) {
    // The root also is its parent's parent, but it is kept black, so the colour tells the red
    // anchor apart.
    if (node(x).colour == RED && node(node(x).parent).parent == x) return node(x).right;  // the anchor
    if (node(x).left) return maximum(node(x).left);
    u32 y = node(x).parent;
    while (x == node(y).left) {
        x = y;
        y = node(y).parent;
    }
    return y;
}

// Keeps the smallest key not less than the wanted one, then tests it for equality. With 10, 20, 30
// and key 25, the candidate is 30; 25 < 30, so the anchor is returned.
u32 find(u32 map, u32 key, KeyLess less) {
    u32 candidate = anchor(map);
    for (u32 x = root(map); x;) {
        if (!less(key_of(x), key)) {
            candidate = x;
            x = node(x).left;
        } else {
            x = node(x).right;
        }
    }
    if (candidate != anchor(map) && less(key, key_of(candidate))) return anchor(map);
    return candidate;
}

Position locate_unique(u32 map, u32 key, KeyLess less) {
    u32 parent = anchor(map);
    bool went_left = true;
    for (u32 x = root(map); x;) {
        parent = x;
        went_left = less(key, key_of(x));
        x = went_left ? node(x).left : node(x).right;
    }
    u32 candidate = parent;
    if (went_left) {
        // A key below all others, or an empty map, has no predecessor to compare with.
        if (parent == begin(map)) return {false, parent};
        candidate = prev(parent);
    }
    // The candidate is the greatest key not above the new one, so if it is not less, it is equal.
    // With 10, 20, 30 under root 20, key 20 ends left of 30, and prev gives 20: found.
    if (less(key_of(candidate), key)) return {false, parent};
    return {true, candidate};
}

bool goes_left(u32 map, u32 parent, u32 key, KeyLess less) {
    // The anchor must be tested first: it has no key, and key_of would point at the map's size
    // word.
    return parent == anchor(map) || less(key, key_of(parent));
}

// No keys are compared here; the order holds only if parent and side come from locate_unique and
// goes_left for the same key.
void link(u32 map, bool left, u32 x, u32 parent) {
    insert_and_rebalance(left, x, parent, anchor(map));
    ref<OrderedMapWords>(map).size++;
}

// z keeps its old link words, which no longer follow the tree, so a walk must take next(z) before
// this call.
void unlink(u32 map, u32 z) {
    erase_and_rebalance(z, anchor(map));
    ref<OrderedMapWords>(map).size--;
}

}  // namespace omap

// The run time's tree operations, for callers that build their own nodes.
// (insert on the left?, new node, parent, header): links and rebalances.
GUEST_FN(f_0029383c) {
    // Only the low byte of the first argument decides the side. No map size is changed; counting
    // is left to the caller.
    omap::insert_and_rebalance((r0 & 0xFF) != 0, r1, r2, r3);
    return ret(0);
}
// The in-order successor (the header after the last node) and predecessor (the last node before
// the header).
GUEST_FN(f_002933ec) { return ret(omap::next(r0)); }
GUEST_FN(f_00293460) { return ret(omap::prev(r0)); }
// (node, header): unlinks the node and rebalances; answers the node, now free to be destroyed.
GUEST_FN(f_00293a8c) {
    // As with linking, the caller adjusts its own element count.
    omap::erase_and_rebalance(r0, r1);
    return ret(r0);
}
