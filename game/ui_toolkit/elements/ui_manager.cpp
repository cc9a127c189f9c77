// The UI manager: the one owner of the named layouts, the named colours and the font table, made
// on first use and kept by a registered static holder; its two name maps (lookup, insertion,
// rehash, emptying), the layout and style accessors, the refresh after a change of language, and
// the attribute readers of the UI resource loader.
#include <cstring>
#include <unordered_set>
#include <vector>

#include "game/core/types.h"
#include "game/docs/types.h"
#include "game/ui_toolkit/elements/ui_document_keys.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "guest_data.h"
#include "protos.h"

using namespace uielem;

namespace {

constexpr u32 LAYOUT_NODE = sizeof(UiLayoutNode), COLOUR_NODE = sizeof(UiColourNode);
constexpr u32 LAYOUT_NEXT = offsetof(UiLayoutNode, next), COLOUR_NEXT = offsetof(UiColourNode, next);
constexpr u32 VALUE_AT = 20;
constexpr u32 DOC_BYTES_TYPE = 14;

// The holder of the manager: a registered static object with a second table.
struct UiManagerHolder {
    u32 vtable;
    u32 next, prev;
    u32 manager;
    u32 vtable2;
};
static_assert(sizeof(UiManagerHolder) == 20);

u32 g_manager_guard = 0;
UiManagerHolder g_manager_holder;

UiNameMap& map_at(u32 a) { return ref<UiNameMap>(a); }
WString& key_of(u32 node) { return ref<WString>(node); }
u32& next_of(u32 node, u32 next) { return ref<u32>(node + next); }

u32 chain_find(u32 node, const WString& key, u32 next) {
    for (; node; node = next_of(node, next))
        if (wstring_equal(key_of(node), key)) return node;
    return 0;
}

UiMapPos find(u32 map, const WString& key, u32 next) {
    const auto& m = map_at(map);
    const u32 bucket = m.buckets + 4 * bucket_of(name_hash(key), m.bucketCount);
    if (const u32 n = chain_find(ref<u32>(bucket), key, next)) return {n, bucket};
    const u32 end = m.buckets + 4 * m.bucketCount;
    return {ref<u32>(end), end};
}
bool at_end(u32 map, const UiMapPos& p) {
    return p.bucket == map_at(map).buckets + 4 * map_at(map).bucketCount;
}

void rehash(u32 map, u32 n, u32 next, u32 sp) {
    auto& m = map_at(map);
    const u32 fresh = new_buckets(n, sp);
    if (!fresh) return;
    for (u32 b = 0; b < m.bucketCount; b++) {
        u32 node = ref<u32>(m.buckets + 4 * b);
        while (node) {
            const u32 following = next_of(node, next);
            const u32 head = fresh + 4 * bucket_of(name_hash(key_of(node)), n);
            next_of(node, next) = ref<u32>(head);
            ref<u32>(head) = node;
            node = following;
        }
    }
    if (m.bucketCount != 1 && m.buckets) global_free(m.buckets, sp);
    m.buckets = fresh;
    m.bucketCount = n;
}

// Insertion of both maps: the key copied, the value given by `fill`; a node that cannot be made
// (or a map that cannot leave the shared one-bucket array) gives the end position, not inserted.
template <class Fill>
UiMapInsert insert(u32 map, const WString& key, u32 size, u32 next, fn_t rehash_fn, Fill fill, u32 sp) {
    auto& m = map_at(map);
    const UiMapPos found = find(map, key, next);
    if (!at_end(map, found)) return {found, 0};
    const u32 grow = growth_needed(m, sp);
    const u32 node = lo32(f_0031d0e0(0, size, 0, 0, sp));
    if (!node) return {found, 0};
    auto& k = key_of(node);
    wstring_copy(k, key, sp);
    fill(node);
    next_of(node, next) = 0;
    if (grow) rehash_fn(map, grow, 0, 0, sp);
    if (m.buckets == gaddr(g_ui_empty_buckets)) {
        wstring_free(k, sp);
        if (size == LAYOUT_NODE) shared_release(ref<SharedPtr>(node + VALUE_AT), sp);
        global_free(node, sp);
        return {find(map, key, next), 0};
    }
    const u32 bucket = m.buckets + 4 * bucket_of(name_hash(key), m.bucketCount);
    next_of(node, next) = ref<u32>(bucket);
    ref<u32>(bucket) = node;
    m.size++;
    return {{node, bucket}, 1};
}

// Every node of a map freed (layout nodes release their layout first); the buckets are kept.
void empty_map(u32 map, u32 next, bool layouts, u32 sp) {
    auto& m = map_at(map);
    for (u32 b = 0; b < m.bucketCount; b++) {
        u32 node = ref<u32>(m.buckets + 4 * b);
        while (node) {
            const u32 following = next_of(node, next);
            if (layouts) shared_release(ref<SharedPtr>(node + VALUE_AT), sp);
            wstring_free(key_of(node), sp);
            global_free(node, sp);
            node = following;
        }
        ref<u32>(m.buckets + 4 * b) = 0;
    }
    m.size = 0;
}

void free_buckets(UiNameMap& m, u32 sp) {
    if (m.bucketCount != 1 && m.buckets) global_free(m.buckets, sp);
}

void init_map(UiNameMap& m) {
    m.buckets = gaddr(g_ui_empty_buckets);
    m.bucketCount = 1;
    m.size = 0;
    m.policy = {uidata::kMaxLoad, uidata::kGrowth, 0};
}

// Index of the keyword in an attribute text, or -1.
s32 find_text(u32 s, const char16_t* text, u32 sp) { return s32(lo32(f_0031d680(s, gaddr(text), 0, 0, sp))); }

}  // namespace

GUEST_TABLE(vt_UiManagerHolder, f_0031ce70, f_0031d6a8, f_0031ce40);
GUEST_TABLE(vt_UiManagerHolder2, f_0031ce40, f_0031ce40);

// The UI manager, made on first use (null when its allocation failed).
GUEST_FN(f_00321dd8) {
    if (g_manager_guard & uidata::kGuardBit) return ret(g_manager_holder.manager);
    if (!lo32(imp___cxa_guard_acquire(gaddr(&g_manager_guard), 0, 0, 0, sp)))
        return ret(g_manager_holder.manager);
    const u32 m = allocate(sizeof(UiManager), sp);
    if (m) {
        auto& x = ref<UiManager>(m);
        x.defaultColour = uidata::kDefaultColour;
        init_map(x.layouts);
        init_map(x.colours);
        f_0031762c(m + offsetof(UiManager, fonts), 0, 0, 0, sp);
    }
    f_003582a4(gaddr(&g_manager_holder), 0, 0, 0, sp);
    g_manager_holder.vtable = gaddr(vt_UiManagerHolder);
    g_manager_holder.vtable2 = gaddr(vt_UiManagerHolder2);
    g_manager_holder.manager = m;
    imp___cxa_guard_release(gaddr(&g_manager_guard), 0, 0, 0, sp);
    imp___aeabi_atexit(gaddr(&g_manager_holder), vt_UiManagerHolder[0], 0, 0, sp);
    return ret(m);
}

// Holder release (holder): the manager destroyed and freed, the pointer cleared.
GUEST_FN(f_0031ce40) {
    auto& h = ref<UiManagerHolder>(r0);
    if (!h.manager) return ret(r0);
    const u32 m = h.manager;
    h.manager = 0;
    f_0031cd64(m, 0, 0, 0, sp);
    gallocator_free(lo32(f_00350930(0, 0, 0, 0, sp)), m, sizeof(UiManager), sp);
    return ret(r0);
}

// Holder destructor and deleting form.
GUEST_FN(f_0031ce70) {
    ref<UiManagerHolder>(r0).vtable = gaddr(vt_UiManagerHolder);
    f_0031ce40(r0, 0, 0, 0, sp);
    f_0035826c(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_0031d6a8) {
    f_0031ce70(r0, 0, 0, 0, sp);
    global_free(r0, sp);
    return ret(r0);
}

// Manager destructor body (manager): fonts and styles, colours, layouts.
GUEST_FN(f_0031cd64) {
    auto& x = ref<UiManager>(r0);
    f_0031cc78(r0 + offsetof(UiManager, fonts), 0, 0, 0, sp);
    empty_map(r0 + offsetof(UiManager, colours), COLOUR_NEXT, false, sp);
    free_buckets(x.colours, sp);
    f_0031cbe0(r0 + offsetof(UiManager, layouts), 0, 0, 0, sp);
    free_buckets(x.layouts, sp);
    return ret(r0);
}

// Font table teardown (table): the styles and their buckets, then the fonts and their storage.
GUEST_FN(f_0031cc78) {
    auto& t = ref<UiFontTable>(r0);
    auto& m = t.styles;
    for (u32 b = 0; b < m.bucketCount; b++) {
        u32 node = ref<u32>(m.buckets + 4 * b);
        while (node) {
            auto& n = ref<UiStyleNode>(node);
            const u32 following = n.next;
            shared_release(n.style.font.ptr, sp);
            wstring_free(n.key, sp);
            global_free(node, sp);
            node = following;
        }
        ref<u32>(m.buckets + 4 * b) = 0;
    }
    m.size = 0;
    free_buckets(m, sp);
    m.buckets = gaddr(g_ui_empty_buckets);
    m.bucketCount = 1;
    for (u32 a = t.begin; a != t.end; a += sizeof(SharedSlot)) shared_release(ref<SharedSlot>(a).ptr, sp);
    global_free(t.begin, sp);
    t.begin = t.end = t.cap = 0;
    return ret(r0);
}

// ---- the layout map (map = manager + 4) ----

// Counted copy of the layout stored under a name (result, manager, name); a missing name gets an
// entry with an empty pointer.
GUEST_FN(f_0031df7c) {
    const u32 value = lo32(f_0031de10(r1 + offsetof(UiManager, layouts), r2, 0, 0, sp));
    if (value) {
        shared_copy(ref<SharedPtr>(r0), ref<SharedPtr>(value));
    } else {
        ref<SharedPtr>(r0) = empty_shared(sp);
    }
    return ret(r0);
}

// Get or insert (map, name): the address of the entry's pointer (0 when no entry can be made).
GUEST_FN(f_0031de10) {
    const UiMapPos found = find(r0, ref<WString>(r1), LAYOUT_NEXT);
    if (!at_end(r0, found)) return ret(found.node + VALUE_AT);
    struct {
        WString key;
        SharedPtr value;
    } pair{};
    const WString& name = ref<WString>(r1);
    wstring_copy(pair.key, name, sp);
    pair.value = empty_shared(sp);
    UiMapInsert inserted;
    f_0031d4b8(gaddr(&inserted), r0, gaddr(&pair), 0, sp);
    shared_release(pair.value, sp);
    wstring_free(pair.key, sp);
    return ret(inserted.inserted ? inserted.pos.node + VALUE_AT : 0);
}

// Find (result position, map, name).
GUEST_FN(f_0031d174) {
    ref<UiMapPos>(r0) = find(r1, ref<WString>(r2), LAYOUT_NEXT);
    return ret(r0);
}

// Insert (result, map, {name, layout pointer}).
GUEST_FN(f_0031d4b8) {
    const SharedPtr& value = ref<SharedPtr>(r2 + VALUE_AT);
    ref<UiMapInsert>(r0) = insert(
        r1, ref<WString>(r2), LAYOUT_NODE, LAYOUT_NEXT, f_0031cfcc,
        [&](u32 node) { shared_copy(ref<SharedPtr>(node + VALUE_AT), value); }, sp);
    return ret(r0);
}

// Rehash (map, new bucket count).
GUEST_FN(f_0031cfcc) {
    rehash(r0, r1, LAYOUT_NEXT, sp);
    return ret(r0);
}

// Emptying (map): every layout released, keys and nodes freed; the buckets stay.
GUEST_FN(f_0031cbe0) {
    empty_map(r0, LAYOUT_NEXT, true, sp);
    return ret(r0);
}

// ---- the colour map (map = manager + 36) ----

GUEST_FN(f_0031d244) {
    ref<UiMapPos>(r0) = find(r1, ref<WString>(r2), COLOUR_NEXT);
    return ret(r0);
}
GUEST_FN(f_0031d314) {
    const u32 colour = ref<u32>(r2 + VALUE_AT);
    ref<UiMapInsert>(r0) = insert(
        r1, ref<WString>(r2), COLOUR_NODE, COLOUR_NEXT, f_0031ceb8,
        [&](u32 node) { ref<u32>(node + VALUE_AT) = colour; }, sp);
    return ret(r0);
}
GUEST_FN(f_0031ceb8) {
    rehash(r0, r1, COLOUR_NEXT, sp);
    return ret(r0);
}

// Node allocation of both maps (allocator word, size).
GUEST_FN(f_0031d0e0) { return f_0027e7c4(r1, 0, 0, 0, StackArgs(sp, {0, 0}).sp); }

// ---- styles ----

// The style of a name (manager, name), a default inserted when it is missing.
GUEST_FN(f_0031caf4) { return f_0031807c(r0 + offsetof(UiManager, fonts), r1, 0, 0, sp); }

// The font of a text element's style (result, element): a counted copy.
GUEST_FN(f_00315b5c) {
    const u32 manager = lo32(f_00321dd8(0, 0, 0, 0, sp));
    if (!manager) {
        ref<SharedPtr>(r0) = empty_shared(sp);
        return ret(r0);
    }
    const u32 style = lo32(f_0031caf4(manager, r1 + offsetof(UiTextBase, styleName), 0, 0, sp));
    shared_copy(ref<SharedPtr>(r0), ref<UiTextStyle>(style).font.ptr);
    return ret(r0);
}

// ---- language refresh ----

// Every text element of every stored layout is marked for re-layout (manager), and of every
// layout a container of theirs shows: a widget works on its own copy of its container's layout
// (widget_base.cpp), which is no entry of the map, so the labels of a page's buttons would keep
// the old language. Each layout is walked once.
GUEST_FN(f_0031d6f8) {
    const auto& m = ref<UiManager>(r0).layouts;
    std::vector<SharedPtr> pending;
    for (u32 b = 0; b < m.bucketCount; b++)
        for (u32 node = ref<u32>(m.buckets + 4 * b); node; node = next_of(node, LAYOUT_NEXT)) {
            SharedPtr copy;
            shared_copy(copy, ref<SharedPtr>(node + VALUE_AT));
            pending.push_back(copy);
        }
    std::unordered_set<u32> walked;
    while (!pending.empty()) {
        SharedPtr l = pending.back();
        pending.pop_back();
        if (l.obj && walked.insert(l.obj).second) {
            ElementSnapshot snapshot(layout(l.obj));
            for (const SharedPtr& e : snapshot.items) {
                if (!e.obj) continue;
                if (is_a(e.obj, UiType::TextBase, sp)) {
                    text(e.obj).dirty = 1;
                } else if (is_a(e.obj, UiType::Container, sp)) {
                    SharedPtr child;
                    shared_copy(child, ref<UiContainer>(e.obj).layout.ptr);
                    pending.push_back(child);
                }
            }
            snapshot.release(sp);
        }
        shared_release(l, sp);
    }
    return ret(r0);
}

// ---- attribute readers of the loader ----

// One-byte boolean member (cursor, key, address of the default): the member's byte when it holds
// a one-byte value, else the default.
GUEST_FN(f_0031cafc) {
    const auto& c = ref<DocCursor>(r0);
    const u8 fallback = ref<u8>(r2);
    if (!c.document || c.node == -1) return ret(fallback);
    u32 type[2] = {0, 0};
    f_0033bdb8(gaddr(type), r0, r1, 0, sp);
    if (type[0] != DOC_BYTES_TYPE || type[1] != 1) return ret(fallback);
    const u32 at = lo32(f_0033bd4c(r0, r1, 0, 0, sp));
    return ret(at ? ref<u8>(at) : fallback);
}

// Index of a run in a string (string, run, run length), or -1.
GUEST_FN(f_0031cb80) {
    const auto& s = ref<WString>(r0);
    if (r2 > wstring_length(s)) return ret(u32(-1));
    if (r2 == 0) return ret(0);
    const u32 at = lo32(f_00042e54(s.begin, s.end, r1, r1 + 2 * r2, sp));
    return ret(at == s.end ? u32(-1) : (at - s.begin) / 2);
}
GUEST_FN(f_0031d680) { return f_0031cb80(r0, r1, text_length(r1), 0, sp); }

// Alignment and case codes of attribute texts (ignored, text).
GUEST_FN(f_0031dd40) {
    if (find_text(r1, uidoc::kAlignCentre, sp) >= 0) return ret(1);
    if (find_text(r1, uidoc::kAlignRight, sp) >= 0) return ret(2);
    return ret(0);
}
GUEST_FN(f_0031db40) {
    if (find_text(r1, uidoc::kAlignMiddle, sp) >= 0) return ret(2);
    if (find_text(r1, uidoc::kAlignBaseline, sp) >= 0) return ret(3);
    if (find_text(r1, uidoc::kAlignBottom, sp) >= 0) return ret(1);
    return ret(0);
}
GUEST_FN(f_0031dc30) {
    if (find_text(r1, uidoc::kCaseUpper, sp) >= 0) return ret(2);
    if (find_text(r1, uidoc::kCaseLower, sp) >= 0) return ret(3);
    if (find_text(r1, uidoc::kCaseNone, sp) >= 0) return ret(1);
    return ret(0);
}

// Append to a layout's element vector (vector, pointer): a counted copy in place, or through the
// widget library's slot insertion when the vector is full.
GUEST_FN(f_0031d110) {
    tree_changed();
    auto& v = ref<LayoutPoints>(r0);
    const SharedPtr& p = ref<SharedPtr>(r1);
    if (v.end != v.cap) {
        SharedSlot& s = ref<SharedSlot>(v.end);
        shared_copy(s.ptr, p);
        v.end += sizeof(SharedSlot);
        return ret(r0);
    }
    SharedSlot value{p, 0};
    f_000dfed0(r0, v.end, gaddr(&value), 0, sp);
    return ret(r0);
}
