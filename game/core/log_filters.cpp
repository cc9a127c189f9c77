// Log filters: a default minimum severity and an ordered map (a red-black tree ordered by the
// case-insensitive comparison) from report label to minimum severity; a report below its
// threshold is filtered out.
#include <cstring>

#include "game/core/log_types.h"
#include "guest_data.h"
#include "protos.h"

// Slots: counting, 2 destructor, 3 deleting destructor, 4 query, 5 is filtered (report),
// 6 is filtered (event), 7 set name (on the name string), 8 name, 9 copy.
GUEST_TABLE(vt_LogFilter, f_00295680, f_00295694, f_002991ec, f_00299ac4, f_0029564c, f_002977cc, f_0029575c,
            f_002969b8, f_002956d0, f_00299680);
GUEST_TABLE(vt_LogFilter2, f_002991e4, f_00299abc);

namespace {
constexpr char k_filter_tag[] = "LogFilter";
constexpr char k_empty[] = "";
constexpr u8 RED = 0, BLACK = 1;

LogFilter& F(u32 f) { return ref<LogFilter>(f); }
MapNode& N(u32 n) { return ref<MapNode>(n); }
u32 anchor_of(u32 f) { return f + offsetof(LogFilter, thresholds) + offsetof(ThresholdMap, anchor_right); }

// The anchor stands where a node's links are: right = rightmost, left = leftmost, parent = root.
u32& root_of(u32 f) { return F(f).thresholds.anchor_parent; }

bool empty_key(u32 key) { return key == 0 || ref<char>(key) == 0; }
s32 compare(u32 a, u32 b, u32 sp) { return s32(lo32(f_0028ce58(a, b, 0, 0, sp))); }

u32 find(u32 f, u32 key, u32 sp) {
    u32 x = root_of(f);
    while (x) {
        s32 c = compare(key, N(x).key, sp);
        if (c == 0) return x;
        x = c < 0 ? N(x).left : N(x).right;
    }
    return 0;
}

void rotate_left(u32 x, u32& root) {
    u32 y = N(x).right;
    N(x).right = N(y).left;
    if (N(y).left) N(N(y).left).parent = x;
    N(y).parent = N(x).parent;
    if (x == root)
        root = y;
    else if (x == N(N(x).parent).left)
        N(N(x).parent).left = y;
    else
        N(N(x).parent).right = y;
    N(y).left = x;
    N(x).parent = y;
}

void rotate_right(u32 x, u32& root) {
    u32 y = N(x).left;
    N(x).left = N(y).right;
    if (N(y).right) N(N(y).right).parent = x;
    N(y).parent = N(x).parent;
    if (x == root)
        root = y;
    else if (x == N(N(x).parent).right)
        N(N(x).parent).right = y;
    else
        N(N(x).parent).left = y;
    N(y).right = x;
    N(x).parent = y;
}

bool is_red(u32 n) { return n && N(n).colour == RED; }

void insert_and_rebalance(u32 f, u32 x, u32 p, bool left) {
    ThresholdMap& m = F(f).thresholds;
    const u32 anchor = anchor_of(f);
    u32& root = m.anchor_parent;
    N(x).parent = p;
    N(x).left = N(x).right = 0;
    N(x).colour = RED;
    if (left) {
        if (p == anchor) {
            m.anchor_parent = x;
            m.anchor_right = x;
            m.anchor_left = x;
        } else {
            N(p).left = x;
            if (p == m.anchor_left) m.anchor_left = x;
        }
    } else {
        N(p).right = x;
        if (p == m.anchor_right) m.anchor_right = x;
    }
    while (x != root && is_red(N(x).parent)) {
        u32 xp = N(x).parent, xpp = N(xp).parent;
        if (xp == N(xpp).left) {
            u32 y = N(xpp).right;
            if (is_red(y)) {
                N(xp).colour = BLACK;
                N(y).colour = BLACK;
                N(xpp).colour = RED;
                x = xpp;
            } else {
                if (x == N(xp).right) {
                    x = xp;
                    rotate_left(x, root);
                    xp = N(x).parent;
                }
                N(xp).colour = BLACK;
                N(xpp).colour = RED;
                rotate_right(xpp, root);
            }
        } else {
            u32 y = N(xpp).left;
            if (is_red(y)) {
                N(xp).colour = BLACK;
                N(y).colour = BLACK;
                N(xpp).colour = RED;
                x = xpp;
            } else {
                if (x == N(xp).left) {
                    x = xp;
                    rotate_right(x, root);
                    xp = N(x).parent;
                }
                N(xp).colour = BLACK;
                N(xpp).colour = RED;
                rotate_left(xpp, root);
            }
        }
    }
    N(root).colour = BLACK;
}

u32 minimum(u32 x) {
    while (N(x).left) x = N(x).left;
    return x;
}
u32 maximum(u32 x) {
    while (N(x).right) x = N(x).right;
    return x;
}

// Unlinks z from the tree and restores the red-black rules.
void erase_and_rebalance(u32 f, u32 z) {
    ThresholdMap& m = F(f).thresholds;
    u32& root = m.anchor_parent;
    u32 y = z, x = 0, xp = 0;
    if (!N(y).left) {
        x = N(y).right;
    } else if (!N(y).right) {
        x = N(y).left;
    } else {
        y = minimum(N(y).right);
        x = N(y).right;
    }
    if (y != z) {
        N(N(z).left).parent = y;
        N(y).left = N(z).left;
        if (y != N(z).right) {
            xp = N(y).parent;
            if (x) N(x).parent = N(y).parent;
            N(N(y).parent).left = x;
            N(y).right = N(z).right;
            N(N(z).right).parent = y;
        } else {
            xp = y;
        }
        if (root == z)
            root = y;
        else if (N(N(z).parent).left == z)
            N(N(z).parent).left = y;
        else
            N(N(z).parent).right = y;
        N(y).parent = N(z).parent;
        u8 c = N(y).colour;
        N(y).colour = N(z).colour;
        N(z).colour = c;
        y = z;
    } else {
        xp = N(y).parent;
        if (x) N(x).parent = N(y).parent;
        if (root == z)
            root = x;
        else if (N(N(z).parent).left == z)
            N(N(z).parent).left = x;
        else
            N(N(z).parent).right = x;
        if (m.anchor_left == z) m.anchor_left = N(z).right ? minimum(x) : N(z).parent;
        if (m.anchor_right == z) m.anchor_right = N(z).left ? maximum(x) : N(z).parent;
    }
    if (N(y).colour == RED) return;
    while (x != root && !is_red(x)) {
        if (x == N(xp).left) {
            u32 w = N(xp).right;
            if (is_red(w)) {
                N(w).colour = BLACK;
                N(xp).colour = RED;
                rotate_left(xp, root);
                w = N(xp).right;
            }
            if (!is_red(N(w).left) && !is_red(N(w).right)) {
                N(w).colour = RED;
                x = xp;
                xp = N(xp).parent;
            } else {
                if (!is_red(N(w).right)) {
                    N(N(w).left).colour = BLACK;
                    N(w).colour = RED;
                    rotate_right(w, root);
                    w = N(xp).right;
                }
                N(w).colour = N(xp).colour;
                N(xp).colour = BLACK;
                if (N(w).right) N(N(w).right).colour = BLACK;
                rotate_left(xp, root);
                break;
            }
        } else {
            u32 w = N(xp).left;
            if (is_red(w)) {
                N(w).colour = BLACK;
                N(xp).colour = RED;
                rotate_right(xp, root);
                w = N(xp).left;
            }
            if (!is_red(N(w).right) && !is_red(N(w).left)) {
                N(w).colour = RED;
                x = xp;
                xp = N(xp).parent;
            } else {
                if (!is_red(N(w).left)) {
                    N(N(w).right).colour = BLACK;
                    N(w).colour = RED;
                    rotate_left(w, root);
                    w = N(xp).left;
                }
                N(w).colour = N(xp).colour;
                N(xp).colour = BLACK;
                if (N(w).left) N(N(w).left).colour = BLACK;
                rotate_right(xp, root);
                break;
            }
        }
    }
    if (x) N(x).colour = BLACK;
}

void free_key(u32 f, u32 key, u32 sp) { vcall(F(f).allocator, 4, key - 4, 0, 0, sp); }
void free_node(u32 f, u32 node, u32 sp) {
    vcall(F(f).thresholds.node_alloc, 4, node, sizeof(MapNode), 0, sp);
}

void free_subtree(u32 f, u32 x, u32 sp) {
    while (x) {
        free_subtree(f, N(x).right, sp);
        u32 left = N(x).left;
        free_key(f, N(x).key, sp);
        free_node(f, x, sp);
        x = left;
    }
}

void reset_map(u32 f) {
    ThresholdMap& m = F(f).thresholds;
    m.anchor_right = m.anchor_left = anchor_of(f);
    m.anchor_parent = 0;
    m.anchor_colour = 0;
    m.size = 0;
}

void copy_subtree(u32 to, u32 x, u32 sp) {
    if (!x) return;
    copy_subtree(to, N(x).left, sp);
    f_002993e4(to, N(x).key, u32(N(x).value), 0, sp);
    copy_subtree(to, N(x).right, sp);
}

void free_name(u32 f, u32 sp) {
    InlineBytes<16>& n = F(f).name;
    if (n.begin != n.inline_addr) f_0027e644(n.begin, 0, 0, 0, sp);
    n.begin = n.end = n.inline_addr;
}
}  // namespace

// Construct (memory, name, allocator or null).
GUEST_FN(f_00296f20) {
    LogFilter& f = F(r0);
    f.vtable = gaddr(vt_LogFilter);
    f.vtable2 = gaddr(vt_LogFilter2);
    f.allocator = r2 ? r2 : lo32(f_0027e560(0, 0, 0, 0, sp));
    f.count = 0;
    inline_bytes_init(r0 + offsetof(LogFilter, name), sizeof f.name.storage);
    f_002969b8(r0 + offsetof(LogFilter, name), r1 ? r1 : gaddr(k_empty), 0, 0, sp);
    f.default_threshold = 1;
    f.thresholds.compare = 0;
    reset_map(r0);
    f.thresholds.node_alloc = f.allocator;
    f.thresholds.node_alloc_word = 0;
    return ret(r0);
}

// Name of a filter or formatter: its name string's text.
GUEST_FN(f_002956d0) { return ret(ref<u32>(r0 + COUNTED_NAME_OFFSET)); }
GUEST_FN(f_00295774) { return ret(ref<u32>(r0 + COUNTED_NAME_OFFSET)); }

// Set threshold (filter, key or null, threshold): an empty key sets the default.
GUEST_FN(f_002993e4) {
    LogFilter& f = F(r0);
    s32 threshold = s32(r2);
    if (empty_key(r1)) {
        f.default_threshold = threshold;
        return ret(r0);
    }
    if (u32 node = find(r0, r1, sp)) {
        N(node).value = threshold;
        return ret(r0);
    }
    u32 len = lo32(f_0028df94(r1, 0, 0, 0, sp));
    u32 key = lo32(f_002963c0(f.allocator, len + 1, 0, 0, sp));
    if (!key) return ret(r0);
    std::memcpy(ptr<char>(key), ptr<char>(r1), len + 1);
    u32 node = lo32(f_002965e0(r0 + offsetof(LogFilter, thresholds) + offsetof(ThresholdMap, node_alloc),
                               sizeof(MapNode), 0, 0, sp));
    if (!node) {
        free_key(r0, key, sp);
        return ret(r0);
    }
    N(node).key = key;
    N(node).value = threshold;
    u32 parent = anchor_of(r0), x = f.thresholds.anchor_parent;
    bool left = true;
    while (x) {
        parent = x;
        left = compare(key, N(x).key, sp) < 0;
        x = left ? N(x).left : N(x).right;
    }
    insert_and_rebalance(r0, node, parent, left);
    f.thresholds.size++;
    return ret(r0);
}

// Remove threshold (filter, key or null): 1 when a key was removed; an empty key clears the map.
GUEST_FN(f_002990b4) {
    LogFilter& f = F(r0);
    if (empty_key(r1)) {
        free_subtree(r0, f.thresholds.anchor_parent, sp);
        reset_map(r0);
        return 0;
    }
    u32 node = find(r0, r1, sp);
    if (!node) return 0;
    free_key(r0, N(node).key, sp);
    erase_and_rebalance(r0, node);
    f.thresholds.size--;
    free_node(r0, node, sp);
    return ret(1);
}

// Is filtered (filter, report): severity below the threshold of its label (or the default).
GUEST_FN(f_002977cc) {
    LogFilter& f = F(r0);
    u32 label = lo32(vcall(r1, 6, 0, 0, 0, sp));
    s32 threshold = f.default_threshold;
    if (!empty_key(label))
        if (u32 node = find(r0, label, sp)) threshold = N(node).value;
    s32 severity = s32(lo32(vcall(r1, 5, 0, 0, 0, sp)));
    return ret(severity < threshold ? 1 : 0);
}

// Is filtered (filter, event, word): the event's report.
GUEST_FN(f_0029575c) { return vcall(r0, 5, ref<LogEvent>(r1).report, 0, 0, sp); }

// Copy: a new filter with the same name, default and thresholds.
GUEST_FN(f_00299680) {
    LogFilter& f = F(r0);
    u32 copy = lo32(f_002988cc(sizeof(LogFilter), f.allocator, gaddr(k_filter_tag), 0, sp));
    if (!copy) return 0;
    f_00296f20(copy, gaddr(k_empty), f.allocator, 0, sp);
    counted_set_name(copy, 7, lo32(vcall(r0, 8, 0, 0, 0, sp)), sp);
    f_002993e4(copy, gaddr(k_empty), u32(f.default_threshold), 0, sp);
    copy_subtree(copy, f.thresholds.anchor_parent, sp);
    return ret(copy);
}

// Destroy: the thresholds and the name.
GUEST_FN(f_002991ec) {
    LogFilter& f = F(r0);
    f.vtable = gaddr(vt_LogFilter);
    f.vtable2 = gaddr(vt_LogFilter2);
    f_002990b4(r0, 0, 0, 0, sp);
    free_name(r0, sp);
    return ret(r0);
}
GUEST_FN(f_002991e4) { return f_002991ec(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_00299ac4) {
    f_002991ec(r0, 0, 0, 0, sp);
    f_00297d70(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00299abc) { return f_00299ac4(r0 - 4, 0, 0, 0, sp); }
