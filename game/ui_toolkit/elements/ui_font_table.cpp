// The font table of the UI manager: a vector of font pointers and a hash map from a style name to
// its text style, with lookup, insertion with growth, lookup-or-insert of a default style, rehash,
// clearing and the accessors of a style record.
#include <cstring>

#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "guest_data.h"
#include "protos.h"

using namespace uielem;

namespace {

constexpr u32 NODE_SIZE = sizeof(UiStyleNode);

UiNameMap& map_at(u32 a) { return ref<UiNameMap>(a); }
UiStyleNode& node_at(u32 a) { return ref<UiStyleNode>(a); }

u32 chain_find(u32 node, const WString& key) {
    for (; node; node = node_at(node).next)
        if (wstring_equal(node_at(node).key, key)) return node;
    return 0;
}

void free_node(u32 n, u32 sp) {
    shared_release(node_at(n).style.font.ptr, sp);
    wstring_free(node_at(n).key, sp);
    global_free(n, sp);
}

// The style a lookup stands for when no node can be made: a default with an empty font.
UiTextStyle g_fallback_style;

}  // namespace

// Initialiser (table).
GUEST_FN(f_0031762c) {
    auto& t = ref<UiFontTable>(r0);
    t.begin = t.end = t.cap = 0;
    t.styles.buckets = gaddr(g_ui_empty_buckets);
    t.styles.bucketCount = 1;
    t.styles.size = 0;
    t.styles.policy = {uidata::kMaxLoad, uidata::kGrowth, 0};
    return ret(r0);
}

// Find (result position, map, name): the node and its bucket word, or the end position.
GUEST_FN(f_003178e4) {
    const auto& m = map_at(r1);
    const u32 bucket = m.buckets + 4 * bucket_of(name_hash(ref<WString>(r2)), m.bucketCount);
    const u32 node = chain_find(ref<u32>(bucket), ref<WString>(r2));
    const u32 end = m.buckets + 4 * m.bucketCount;
    ref<UiMapPos>(r0) = node ? UiMapPos{node, bucket} : UiMapPos{ref<u32>(end), end};
    return ret(r0);
}

// One chain (map, first node, name): the node of the name, or null.
GUEST_FN(f_00317880) { return ret(chain_find(r1, ref<WString>(r2))); }

// Node allocation (allocator, size).
GUEST_FN(f_0031778c) { return f_0027e7c4(r1, 0, 0, 0, StackArgs(sp, {0, 0}).sp); }

// Insert unless present (result {node, bucket word, inserted}, map, {name, style}). A node that
// cannot be allocated gives the end position, not inserted; so does a map that cannot leave the
// shared one-bucket array.
GUEST_FN(f_00317990) {
    auto& m = map_at(r1);
    const WString& key = ref<WString>(r2);
    const UiTextStyle& style = ref<UiTextStyle>(r2 + sizeof(WString));
    auto& out = ref<UiMapInsert>(r0);
    const u32 h = name_hash(key);
    u32 bucket = m.buckets + 4 * bucket_of(h, m.bucketCount);
    if (const u32 found = chain_find(ref<u32>(bucket), key)) {
        out = {{found, bucket}, 0};
        return ret(r0);
    }
    const u32 grow = growth_needed(m, sp);
    const u32 end = m.buckets + 4 * m.bucketCount;
    const u32 n = lo32(f_0031778c(0, NODE_SIZE, 0, 0, sp));
    if (!n) {
        out = {{ref<u32>(end), end}, 0};
        return ret(r0);
    }
    auto& node = node_at(n);
    wstring_copy(node.key, key, sp);
    shared_copy(node.style.font.ptr, style.font.ptr);
    node.style.colour = style.colour;
    node.style.caseCode = style.caseCode;
    node.style.shadow = style.shadow;
    node.style.shadowColour = style.shadowColour;
    node.style.shadowX = style.shadowX;
    node.style.shadowY = style.shadowY;
    node.next = 0;
    if (grow) f_00317678(r1, grow, 0, 0, sp);
    if (m.buckets == gaddr(g_ui_empty_buckets)) {
        free_node(n, sp);
        out = {{ref<u32>(end), end}, 0};
        return ret(r0);
    }
    bucket = m.buckets + 4 * bucket_of(h, m.bucketCount);
    node.next = ref<u32>(bucket);
    ref<u32>(bucket) = n;
    m.size++;
    out = {{n, bucket}, 1};
    return ret(r0);
}

// Rehash (map, new bucket count): every node moved, in chain order, to the head of its new chain.
// The shared one-bucket array is never freed; a failed allocation leaves the map as it was.
GUEST_FN(f_00317678) {
    auto& m = map_at(r0);
    const u32 fresh = new_buckets(r1, sp);
    if (!fresh) return ret(r0);
    for (u32 b = 0; b < m.bucketCount; b++) {
        u32 n = ref<u32>(m.buckets + 4 * b);
        while (n) {
            const u32 next = node_at(n).next;
            const u32 head = fresh + 4 * bucket_of(name_hash(node_at(n).key), r1);
            node_at(n).next = ref<u32>(head);
            ref<u32>(head) = n;
            n = next;
        }
    }
    if (m.bucketCount != 1 && m.buckets) global_free(m.buckets, sp);
    m.buckets = fresh;
    m.bucketCount = r1;
    return ret(r0);
}

// Lookup-or-insert (map, name): the style stored under the name, a default style inserted first
// when the name is missing.
GUEST_FN(f_00317ebc) {
    UiMapPos found;
    f_003178e4(gaddr(&found), r0, r1, 0, sp);
    const auto& m = map_at(r0);
    if (found.bucket != m.buckets + 4 * m.bucketCount) return ret(found.node + 20);
    struct {
        WString key;
        UiTextStyle style;
    } pair{};
    const WString& name = ref<WString>(r1);
    wstring_copy(pair.key, name, sp);
    pair.style.font.ptr = empty_shared(sp);
    pair.style.colour = 0xFFFFFFFFu;
    pair.style.caseCode = 0;
    pair.style.shadow = 0;
    pair.style.shadowColour = 0xFFFFFFFFu;
    pair.style.shadowX = pair.style.shadowY = uidata::kDefaultShadowOffset;
    UiMapInsert inserted;
    f_00317990(gaddr(&inserted), r0, gaddr(&pair), 0, sp);
    shared_release(pair.style.font.ptr, sp);
    wstring_free(pair.key, sp);
    if (!inserted.inserted) {
        g_fallback_style = pair.style;
        g_fallback_style.font.ptr = {0, 0};
        return ret(gaddr(&g_fallback_style));
    }
    return ret(inserted.pos.node + 20);
}
// The same on a table.
GUEST_FN(f_0031807c) { return f_00317ebc(r0 + offsetof(UiFontTable, styles), r1, 0, 0, sp); }

// Clear (table): every font and every style node released; the buckets are kept.
GUEST_FN(f_003177bc) {
    auto& t = ref<UiFontTable>(r0);
    for (u32 a = t.begin; a != t.end; a += sizeof(SharedSlot)) shared_release(ref<SharedSlot>(a).ptr, sp);
    t.end = t.begin;
    auto& m = t.styles;
    for (u32 b = 0; b < m.bucketCount; b++) {
        u32 n = ref<u32>(m.buckets + 4 * b);
        while (n) {
            const u32 next = node_at(n).next;
            free_node(n, sp);
            n = next;
        }
        ref<u32>(m.buckets + 4 * b) = 0;
    }
    m.size = 0;
    return ret(r0);
}

// Insert one font slot (vector, position, address of the font pointer).
GUEST_FN(f_00317b60) {
    insert_shared_slot(r0, r1, ref<SharedPtr>(r2), sp);
    return ret(r0);
}

GUEST_FN(f_00317608) { return ret(r0, r1); }

// Style accessors (style address): shadow flag, shadow offsets, address of the shadow colour.
GUEST_FN(f_00317614) { return ret(ref<u8>(r0 + 20)); }
GUEST_FN(f_0031761c) { return ret(ref<u32>(r0 + 28)); }
GUEST_FN(f_00317624) { return ret(ref<u32>(r0 + 32)); }
GUEST_FN(f_0031760c) { return ret(r0 + 24); }
