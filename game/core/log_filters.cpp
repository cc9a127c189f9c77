// Log filters: a default minimum severity and an ordered map (a red-black tree ordered by the
// case-insensitive comparison) from report label to minimum severity; a report below its
// threshold is filtered out.
#include <cstring>

#include "game/core/log_types.h"
#include "game/system/containers/ordered_map.h"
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

// The thresholds map has the system layer's ordered-map shape; its tree work is shared.
static_assert(offsetof(ThresholdMap, anchor_right) == offsetof(OrderedMapWords, right) &&
              offsetof(ThresholdMap, anchor_parent) == offsetof(OrderedMapWords, parent) &&
              offsetof(ThresholdMap, size) == offsetof(OrderedMapWords, size));
static_assert(offsetof(MapNode, left) == offsetof(omap::TreeNode, left) &&
              offsetof(MapNode, parent) == offsetof(omap::TreeNode, parent) &&
              offsetof(MapNode, colour) == offsetof(omap::TreeNode, colour));
u32 map_of(u32 f) { return f + offsetof(LogFilter, thresholds); }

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
    omap::link(map_of(r0), left, node, parent);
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
    omap::unlink(map_of(r0), node);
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
