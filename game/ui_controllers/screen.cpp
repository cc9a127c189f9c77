// The screen base: binds the element list of a layout, asks a factory for a widget per named
// element, keeps the widgets by name and in layout order, offers touches to them, and draws the
// layout and the widgets; with its named-widget map (a hash map from element name to widget).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/ui_controllers/screen_parts.h"
#include "game/ui_toolkit/ui_node_layout.h"
#include "game/ui_widgets/widget_layout.h"
#include "guest_data.h"
#include "protos.h"

using namespace uielem;
using namespace screens;

namespace {

constexpr u32 COUNTED_ADD_REF = 3;
constexpr u32 TARGET_SELECT_CAMERA = 18;  // render target: the camera of the next draws
constexpr u32 LIST_ALPHA = 255;           // the pass mask of a full list draw
constexpr u32 WIDGET_OWNER_WORD = 8;      // the owner word of a widget (its third word)
constexpr u32 NODE_NEXT = offsetof(WidgetMapNode, next);

u32 handlers(u32 s) { return s + SCREEN_HANDLERS; }
u32& camera_of(u32 s) { return ref<u32>(s + SCREEN_CAMERA); }
WidgetMapNode& node_at(u32 n) { return ref<WidgetMapNode>(n); }
u32 bucket_addr(const UiNameMap& m, u32 hash) { return m.buckets + 4 * bucket_of(hash, m.bucketCount); }
u32 end_bucket(const UiNameMap& m) { return m.buckets + 4 * m.bucketCount; }

// Screen-scale conversion of a device-pixel coordinate, then the saturating integer conversion.
s32 to_layout_units(s32 v, u32 sp) { return arm_f2iz(asf(lo32(f_0021b350(fbits(float(v)), 0, 0, 0, sp)))); }

// The node of `key` in a chain, or 0.
u32 chain_find(u32 node, const WString& key) {
    for (; node; node = node_at(node).next)
        if (wstring_equal(node_at(node).key, key)) return node;
    return 0;
}

UiMapPos map_find(u32 map, const WString& key) {
    const auto& m = ref<UiNameMap>(map);
    const u32 bucket = bucket_addr(m, name_hash(key));
    if (const u32 n = chain_find(ref<u32>(bucket), key)) return {n, bucket};
    return {ref<u32>(end_bucket(m)), end_bucket(m)};
}

// Every node freed (key and widget released); the bucket array stays.
void map_clear(u32 map, u32 sp) {
    auto& m = ref<UiNameMap>(map);
    for (u32 b = 0; b < m.bucketCount; b++) {
        u32 n = ref<u32>(m.buckets + 4 * b);
        while (n) {
            const u32 following = node_at(n).next;
            shared_release(node_at(n).widget.ptr, sp);
            wstring_free(node_at(n).key, sp);
            global_free(n, sp);
            n = following;
        }
        ref<u32>(m.buckets + 4 * b) = 0;
    }
    m.size = 0;
}

// Visits the widgets of the map in bucket order, each chain from its head.
template <class Visit>
void for_each_mapped(u32 s, Visit visit) {
    const auto& m = widget_map(s);
    for (u32 b = 0; b < m.bucketCount; b++)
        for (u32 n = ref<u32>(m.buckets + 4 * b); n; n = node_at(n).next) visit(node_at(n).widget.ptr);
}

// Every widget-list entry released; the list keeps its storage.
void release_list(u32 s, u32 sp) {
    auto& v = screen(s).entries;
    for (u32 a = v.begin; a != v.end; a += sizeof(SharedSlot)) shared_release(ref<SharedSlot>(a).ptr, sp);
    v.end = v.begin;
}

// Appends a counted copy of the widget to the widget list; an allocation failure is fatal.
void append_widget(u32 s, const SharedPtr& widget, u32 sp) {
    auto& v = screen(s).entries;
    if (!insert_shared_slot(gaddr(&v), v.end, widget, sp)) out_of_memory("screen widget list");
}

void init(u32 s, u32 sp) {
    auto& x = screen(s);
    x.vtable = gaddr(vt_Screen);
    x.width = x.height = 0;
    f_0007a688(handlers(s), 0, 0, 0, sp);
    auto& m = widget_map(s);
    m = {};
    m.buckets = gaddr(g_ui_empty_buckets);
    m.bucketCount = 1;
    m.policy = {uidata::kMaxLoad, uidata::kGrowth, 0};
    x.entries = {};
    camera_of(s) = 0;
    ref<float>(s + SCREEN_TUNING) = kScreenTuning;
    x.slotA = {empty_shared(sp), 0};
    x.root = {empty_shared(sp), 0};
}

void destroy(u32 s, u32 sp) {
    auto& x = screen(s);
    x.vtable = gaddr(vt_Screen);
    shared_release(x.root.ptr, sp);
    shared_release(x.slotA.ptr, sp);
    if (const u32 cam = camera_of(s)) f_0003da64(cam, 0, 0, 0, sp);
    camera_of(s) = 0;
    release_list(s, sp);
    global_free(x.entries.begin, sp);
    x.entries = {};
    map_clear(s + SCREEN_WIDGET_MAP, sp);
    auto& m = widget_map(s);
    if (m.bucketCount != 1) global_free(m.buckets, sp);
    f_0007ab9c(handlers(s), 0, 0, 0, sp);
}

// Widget draw: (renderer, draw parameter, x; stack: y, width, height).
void draw_widget(u32 widget, u32 s, u32 renderer, u32 sp) {
    const auto& x = screen(s);
    StackArgs st(sp, {fbits(0.0f), fbits(float(x.width)), fbits(float(x.height))});
    vcall(widget, WidgetSlot::Draw, renderer, s + SCREEN_DRAW_PARAM, fbits(0.0f), st.sp);
}

}  // namespace

// The screen's own table: destructors, the touch handling offered by the screen's owners, two empty
// operations.
GUEST_TABLE(vt_Screen, f_001ed978, f_001eda18, f_001ed17c, f_001ed024, f_001ed028);
// Owning control block: nothing to do for the block, its deleting form frees it, dispose deletes
// the object in the fifth word.
GUEST_TABLE(vt_OwnedObjectBlock, f_001e2a50, f_001e2bfc, f_001e2b9c);
// The event classes of the four touch phases (down, move, up, cancel).
GUEST_TABLE(vt_ScreenTouchDown, f_00288408, f_00373014);
GUEST_TABLE(vt_ScreenTouchMove, f_00288408, f_00373014);
GUEST_TABLE(vt_ScreenTouchUp, f_00288408, f_00373014);
GUEST_TABLE(vt_ScreenTouchCancel, f_00288408, f_00373014);

namespace screens {

SharedPtr owned_shared(u32 object, u32 sp) { return owning_shared(object, sp, gaddr(vt_OwnedObjectBlock)); }

MemberTarget member_target(const MemberCallback& c) {
    // The adjustment is a signed byte offset doubled (its low bit marks a table slot).
    const u32 object = c.object + u32(s32(c.adjustment) >> 1);
    const u32 code = (c.adjustment & 1) ? ref<u32>(ref<u32>(object) + c.function) : c.function;
    return {object, code};
}

void out_of_memory(const char* what) {
    std::fprintf(stderr, "!! out of memory: %s\n", what);
    std::fflush(stderr);
    std::exit(3);
}

}  // namespace screens

// Constructors (screen): base-object and complete-object forms.
GUEST_FN(f_001eda34) {
    init(r0, sp);
    return ret(r0);
}
GUEST_FN(f_001ed810) {
    init(r0, sp);
    return ret(r0);
}

// Destructors (screen): base-object and complete-object forms, and the deleting form.
GUEST_FN(f_001ed46c) {
    destroy(r0, sp);
    return ret(r0);
}
GUEST_FN(f_001ed978) {
    destroy(r0, sp);
    return ret(r0);
}
GUEST_FN(f_001eda18) {
    destroy(r0, sp);
    global_free(r0, sp);
    return ret(r0);
}

// Empty operations of the table.
GUEST_FN(f_001ed024) { return ret(r0, r1); }
GUEST_FN(f_001ed028) { return ret(r0, r1); }

// Clear (screen): handlers, widgets by name and in order; a bound layout becomes an empty one.
GUEST_FN(f_001edb9c) {
    f_0007a7a0(handlers(r0), 0, 0, 0, sp);
    f_001ed3d4(r0 + SCREEN_WIDGET_MAP, 0, 0, 0, sp);
    release_list(r0, sp);
    empty_slot(layout_of(r0), sp);
    return ret(r0);
}

// SetLayout (screen, layout, factory holder, notify holder; stack: owner word).
GUEST_FN(f_001ee0d4) {
    const u32 s = r0;
    const u32 factory = r2, notify = r3, owner = stack_arg(sp, 0);
    SharedPtr given;
    shared_copy(given, ref<SharedPtr>(r1));  // the caller's pointer may be the bound one
    f_001edb9c(s, 0, 0, 0, sp);
    assign_shared(layout_of(s), given, sp);
    shared_release(given, sp);
    const u32 list = layout_of(s).obj;
    if (!list) return ret(s);
    ElementSnapshot elements(layout(list));
    for (const SharedPtr& element : elements.items) {
        if (!element.obj) continue;
        WString name{};
        wstring_copy(name, el(element.obj).name, sp);
        SharedPtr widget{0, 0};
        f_001ed0e4(gaddr(&widget), factory, s + SCREEN_LAYOUT, gaddr(&element), sp);
        if (widget.obj) {
            const u32 slot = lo32(f_001edf68(s + SCREEN_WIDGET_MAP, gaddr(&name), 0, 0, sp));
            assign_shared(ref<SharedPtr>(slot), widget, sp);
            append_widget(s, widget, sp);
        }
        shared_release(widget, sp);
        wstring_free(name, sp);
    }
    elements.release(sp);
    const auto& x = screen(s);
    const bool notifying = ref<CallbackHolder>(notify).manager != 0;
    for_each_mapped(s, [&](const SharedPtr& widget) {
        if (!widget.obj) return;
        vcall(widget.obj, WidgetSlot::SetRect, fbits(0.0f), fbits(0.0f), fbits(float(x.width)),
              StackArgs(sp, {fbits(float(x.height))}).sp);
        ref<u32>(widget.obj + WIDGET_OWNER_WORD) = owner;
        f_0007ab3c(handlers(s), gaddr(&widget), 0, 0, sp);
        if (notifying) {
            const auto& h = ref<CallbackHolder>(notify);
            call_ind(ref<u32>((h.manager & ~1u) + 4), gaddr(h.storage), gaddr(&widget), 0, 0, sp);
        }
    });
    return ret(s);
}

// Factory call for one element (result, factory holder, layout, element): an empty holder makes
// no widget.
GUEST_FN(f_001ed0e4) {
    const auto& h = ref<CallbackHolder>(r1);
    if (!h.manager) {
        ref<SharedPtr>(r0) = empty_shared(sp);
        return ret(r0);
    }
    call_ind(ref<u32>((h.manager & ~1u) + 4), r0, gaddr(h.storage), r2, r3, sp);
    return ret(r0);
}

// FindWidget (result, screen, name): a counted copy, or an empty pointer with its own block.
GUEST_FN(f_001ed730) {
    const UiMapPos pos = map_find(r1 + SCREEN_WIDGET_MAP, ref<WString>(r2));  // the map's find, f_001ed570
    if (pos.bucket == end_bucket(widget_map(r1)))
        ref<SharedPtr>(r0) = empty_shared(sp);
    else
        shared_copy(ref<SharedPtr>(r0), node_at(pos.node).widget.ptr);
    return ret(r0);
}

// SetSize (screen, width, height in device pixels).
GUEST_FN(f_001ed328) {
    auto& x = screen(r0);
    x.width = to_layout_units(s32(r1), sp);
    x.height = to_layout_units(s32(r2), sp);
    u32 cam = 0;
    f_002311ac(gaddr(&cam), r1, r2, 0, sp);
    u32& member = camera_of(r0);
    if (cam != member) {
        if (cam) vcall(cam, COUNTED_ADD_REF, 0, 0, 0, sp);
        const u32 old = member;
        member = cam;
        if (old) f_0003da64(old, 0, 0, 0, sp);
    }
    if (cam) f_0003da64(cam, 0, 0, 0, sp);
    return ret(r0);
}

// Draw (screen, renderer): the layout's elements, then the widgets from last to first.
GUEST_FN(f_001edcb0) {
    const auto& x = screen(r0);
    const u32 list = layout_of(r0).obj;
    if (!list) return ret(r0);
    StackArgs st(sp, {fbits(0.0f), fbits(float(x.width)), fbits(float(x.height)), LIST_ALPHA});
    f_003198d8(list, r1, r0 + SCREEN_DRAW_PARAM, fbits(0.0f), st.sp);
    f_001ecf7c(r0, r1, 0, 0, sp);
    return ret(r0);
}

// Widgets drawn from the last list entry to the first (screen, renderer).
GUEST_FN(f_001ecf7c) {
    const auto& v = screen(r0).entries;
    for (u32 a = v.end; a != v.begin;) {
        a -= sizeof(SharedSlot);
        if (const u32 w = ref<SharedSlot>(a).ptr.obj) draw_widget(w, r0, r1, sp);
    }
    return ret(r0);
}

// DrawWithCamera (screen, render target): the screen's camera on the target, then the draw.
GUEST_FN(f_001edd1c) {
    const u32 renderer = lo32(f_00356124(0, 0, 0, 0, sp));
    const u32 target = ref<SharedPtr>(r1).obj;
    vcall(target, TARGET_SELECT_CAMERA, camera_of(r0), 0, 0, sp);
    f_00356370(renderer, r1, 0, 0, sp);  // the first word of the pointer is the target
    if (layout_of(r0).obj) f_001edcb0(r0, renderer, 0, 0, sp);
    f_00354ec8(renderer, 0, 0, 0, sp);
    return ret(r0);
}

// SetOpacity (screen, opacity): the layout tree, then every named widget.
GUEST_FN(f_001ed02c) {
    if (const u32 list = layout_of(r0).obj) f_0031b770(list, r1, 0, 0, sp);
    for_each_mapped(r0, [&](const SharedPtr& w) {
        if (w.obj) vcall(w.obj, WidgetSlot::PassedOn, r1, 0, 0, sp);
    });
    return ret(r0);
}

// OnTouch (screen, event): the four touch phases reach the handlers in layout units.
GUEST_FN(f_001ed17c) {
    static u32* const phase_tables[] = {vt_ScreenTouchDown, vt_ScreenTouchMove, vt_ScreenTouchUp,
                                        vt_ScreenTouchCancel};
    const auto& e = ref<UiTouchEvent>(r1);
    u32 event = r1;
    UiTouchEvent scaled{};
    if (e.phase >= 1 && e.phase <= 4) {
        scaled = {gaddr(phase_tables[e.phase - 1]), e.phase,   to_layout_units(e.x, sp),
                  to_layout_units(e.y, sp),         e.pointer, e.flags};
        event = gaddr(&scaled);
    }
    const u32 consumed = lo32(f_0007ac60(handlers(r0), event, 0, 0, sp)) & 0xFF;
    return ret(consumed ? 1 : 0);
}

// ---- the named-widget map (map = screen + 48) ----

// Clear (map): every node freed, the count 0, the buckets kept.
GUEST_FN(f_001ed3d4) {
    map_clear(r0, sp);
    return ret(r0);
}

// Bucket search (map, bucket index, key): the node of the key in that bucket, or 0.
GUEST_FN(f_001ed50c) {
    const auto& m = ref<UiNameMap>(r0);
    if (r1 >= m.bucketCount) return ret(0);
    return ret(chain_find(ref<u32>(m.buckets + 4 * r1), ref<WString>(r2)));
}

// Find (result position, map, key): the node and its bucket, or the end position.
GUEST_FN(f_001ed570) {
    ref<UiMapPos>(r0) = map_find(r1, ref<WString>(r2));
    return ret(r0);
}

// Rehash (map, bucket count): every node moves to the bucket of its hash in the new array.
GUEST_FN(f_001ed61c) {
    auto& m = ref<UiNameMap>(r0);
    const u32 n = r1;
    const u32 fresh = new_buckets(n, sp);
    if (!fresh) out_of_memory("screen widget map");
    for (u32 b = 0; b < m.bucketCount; b++) {
        u32 node = ref<u32>(m.buckets + 4 * b);
        while (node) {
            const u32 following = node_at(node).next;
            const u32 head = fresh + 4 * bucket_of(name_hash(node_at(node).key), n);
            node_at(node).next = ref<u32>(head);
            ref<u32>(head) = node;
            node = following;
        }
    }
    if (m.bucketCount != 1) global_free(m.buckets, sp);
    m.buckets = fresh;
    m.bucketCount = n;
    return ret(r0);
}

// Insert-unique (result, map, {key, widget}): an existing key is returned as it is.
GUEST_FN(f_001eddbc) {
    const u32 map = r1;
    const auto& key = ref<WString>(r2);
    const auto& value = ref<SharedPtr>(r2 + offsetof(WidgetMapNode, widget));
    auto& result = ref<UiMapInsert>(r0);
    const UiMapPos found = map_find(map, key);
    if (found.bucket != end_bucket(ref<UiNameMap>(map))) {
        result = {found, 0};
        return ret(r0);
    }
    const u32 grow = growth_needed(ref<UiNameMap>(map), sp);
    const u32 node = lo32(f_0027e7c4(sizeof(WidgetMapNode), 0, 0, 0, StackArgs(sp, {0, 0}).sp));
    if (!node) out_of_memory("screen widget map");
    auto& n = node_at(node);
    n = {};
    wstring_copy(n.key, key, sp);
    shared_copy(n.widget.ptr, value);
    if (grow) f_001ed61c(map, grow, 0, 0, sp);
    auto& m = ref<UiNameMap>(map);
    const u32 bucket = bucket_addr(m, name_hash(key));
    n.next = ref<u32>(bucket);
    ref<u32>(bucket) = node;
    m.size++;
    result = {{node, bucket}, 1};
    return ret(r0);
}

// Index (map, key): the address of the key's widget slot; a missing key gets an empty widget.
GUEST_FN(f_001edf68) {
    const UiMapPos found = map_find(r0, ref<WString>(r1));
    if (found.bucket != end_bucket(ref<UiNameMap>(r0)))
        return ret(found.node + offsetof(WidgetMapNode, widget));
    WidgetMapNode pair{};
    wstring_copy(pair.key, ref<WString>(r1), sp);
    pair.widget.ptr = empty_shared(sp);
    UiMapInsert inserted;
    f_001eddbc(gaddr(&inserted), r0, gaddr(&pair), 0, sp);
    shared_release(pair.widget.ptr, sp);
    wstring_free(pair.key, sp);
    return ret(inserted.pos.node + offsetof(WidgetMapNode, widget));
}
