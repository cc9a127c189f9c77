// The widget base and the box layout: the widget's constructor and destructor, its rectangle
// (stored at once or animated by the open change batch), relayout, hit test and the size
// notification; the horizontal and vertical measure and arrange over the children's layout
// pairs (fixed pixels plus stretch weight times a unit computed from the room left), the fill
// placement and the scroll panel's measure; and the small callables the layouts visit with.
#include <algorithm>

#include "game/core/kernel_types.h"
#include "game/ui_toolkit/bindings_layout.h"
#include "game/ui_toolkit/bindings_support.h"
#include "game/ui_toolkit/callbacks.h"
#include "game/ui_toolkit/ui_node_layout.h"
#include "game/ui_toolkit/widget_layout.h"
#include "guest_data.h"
#include "protos.h"

namespace {

constexpr u32 SIZE_NOTIFICATION = 9;
// The stretch unit when a stretch sum or a cross stretch is 0 (the room left stays empty).
constexpr float NO_STRETCH_UNIT = 0.0f;

UiWidget& widget(u32 a) { return ref<UiWidget>(a); }

struct Rect {
    s32 x, y, w, h;
};

// The layout context of an arrange pass: cursors, the panel's rectangle, the sums along the
// main axis and the stretch unit.
struct LayoutContext {
    s32 x, y, w, h;
    u16 sum_fixed, sum_stretch;  // +16, +18
    u32 unused[2];
    float unit;  // +28
};
static_assert(offsetof(LayoutContext, sum_fixed) == 16 && offsetof(LayoutContext, unit) == 28);

UiMetric add(UiMetric a, UiMetric b) { return {u16(a.fixed + b.fixed), u16(a.stretch + b.stretch)}; }

// The child of a child slot when it is a widget (the cast through its type query); empty else.
struct WidgetChild {
    SharedPtr p{0, 0};
    u32 sp;
    WidgetChild(u32 slot, u32 sp_) : sp(sp_) { f_00345518(gaddr(&p), slot, 0, 0, sp); }
    ~WidgetChild() { shared_release(p, sp); }
    WidgetChild(const WidgetChild&) = delete;
};

// Visits the panel's children (its slot 6) with a member function bound to `object`.
void visit_bound(u32 panel, u32 table, u32 function, u32 object, u32 sp) {
    CallbackHolder h{table | CALLBACK_PLAIN, {function, 0, object}};
    vcall(panel, UiNodeSlot::ApplyToChildren, gaddr(&h), 0, 0, sp);
}

// Visits the panel's children with a measure step whose storage is the panel's width metric.
void visit_measure(u32 panel, u32 table, u32 sp) {
    CallbackHolder h{table | CALLBACK_PLAIN, {panel + offsetof(UiWidget, width), 0, 0}};
    vcall(panel, UiNodeSlot::ApplyToChildren, gaddr(&h), 0, 0, sp);
}

u32 panel_of_width(u32 storage) { return ref<u32>(storage) - offsetof(UiWidget, width); }

s32 to_int(float f) { return arm_f2iz(f); }

void set_rect(u32 w, Rect r, u32 sp) { f_00347a84(w, gaddr(&r), 0, 0, sp); }

// A placement along the main axis: the child's position and size from its pairs and the units.
void place(LayoutContext& c, u32 child, bool horizontal, u32 sp) {
    const UiWidget& w = widget(child);
    const UiOuterSize o = widget_outer_size(child);
    const float s = c.unit;
    if (horizontal) {
        const float e =
            o.height.stretch ? float(s32(c.h - o.height.fixed) / s32(o.height.stretch)) : NO_STRETCH_UNIT;
        const Rect r{to_int(float(c.x + w.leftMargin.fixed) + float(w.leftMargin.stretch) * s),
                     to_int(float(c.y + w.topMargin.fixed) + float(w.topMargin.stretch) * e),
                     to_int(float(w.width.fixed) + float(w.width.stretch) * s),
                     to_int(float(w.height.fixed) + float(w.height.stretch) * e)};
        set_rect(child, r, sp);
        c.x = to_int(float(c.x + o.width.fixed) + float(o.width.stretch) * s);
    } else {
        const float e =
            o.width.stretch ? float(s32(c.w - o.width.fixed) / s32(o.width.stretch)) : NO_STRETCH_UNIT;
        const Rect r{to_int(float(c.x + w.leftMargin.fixed) + float(w.leftMargin.stretch) * e),
                     to_int(float(c.y + w.topMargin.fixed) + float(w.topMargin.stretch) * s),
                     to_int(float(w.width.fixed) + float(w.width.stretch) * e),
                     to_int(float(w.height.fixed) + float(w.height.stretch) * s)};
        set_rect(child, r, sp);
        c.y = to_int(float(c.y + o.height.fixed) + float(o.height.stretch) * s);
    }
}

u64 measure(u32 panel, bool horizontal, u32 sp) {
    auto& p = widget(panel);
    p.width.fixed = 0;
    p.height.fixed = 0;
    if (horizontal)
        p.width.stretch = 0;
    else
        p.height.stretch = 0;
    visit_measure(panel, gaddr(horizontal ? vt_HorizontalMeasureStep : vt_VerticalMeasureStep), sp);
    return ret(0);
}

u64 arrange(u32 panel, u32 rect, bool horizontal, u32 sp) {
    const Rect& r = ref<Rect>(rect);
    LayoutContext c{r.x, r.y, r.w, r.h, 0, 0, {0, 0}, 0.0f};
    visit_bound(panel, gaddr(vt_LayoutMemberCall),
                guest_word_value(GuestWord(horizontal ? f_00345768 : f_00347414)), gaddr(&c), sp);
    const s32 room = horizontal ? r.w : r.h;
    c.unit = c.sum_stretch ? float(room - s32(c.sum_fixed)) / float(c.sum_stretch) : NO_STRETCH_UNIT;
    visit_bound(panel, gaddr(vt_LayoutMemberCall),
                guest_word_value(GuestWord(horizontal ? f_003455ec : f_00347298)), gaddr(&c), sp);
    return ret(0);
}

// Steps over one child (storage of the bound call, child slot).
u64 sum_step(u32 context, u32 slot, bool horizontal, u32 sp) {
    WidgetChild child(slot, sp);
    if (!child.p.obj) return ret(0);
    auto& c = ref<LayoutContext>(context);
    const UiOuterSize o = widget_outer_size(child.p.obj);
    const UiMetric m = horizontal ? o.width : o.height;
    c.sum_fixed = u16(c.sum_fixed + m.fixed);
    c.sum_stretch = u16(c.sum_stretch + m.stretch);
    return ret(0);
}

u64 measure_step(u32 storage, u32 slot, bool horizontal, u32 sp) {
    WidgetChild child(slot, sp);
    if (!child.p.obj) return ret(0);
    auto& p = widget(panel_of_width(storage));
    const UiOuterSize o = widget_outer_size(child.p.obj);
    if (horizontal) {
        p.width = add(p.width, o.width);
        p.height.fixed = std::max(p.height.fixed, o.height.fixed);
    } else {
        p.height = add(p.height, o.height);
        p.width.fixed = std::max(p.width.fixed, o.width.fixed);
    }
    return ret(0);
}

// Manager of callables kept in place (words copied to a destination that exists).
u64 copy_words(u32 source, u32 destination, u32 op, u32 words) {
    if ((op == CallbackOp::Clone || op == CallbackOp::Move) && destination)
        for (u32 i = 0; i < words; i++) ref<u32>(destination + 4 * i) = ref<u32>(source + 4 * i);
    return ret(0);
}

// Invoker of a bound member call {function, adjustment, object} with the invocation's argument.
u64 invoke_member(u32 storage, u32 argument, u32 sp) {
    const u32 function = ref<u32>(storage), adjustment = ref<u32>(storage + 4);
    const u32 object = member_call_object(ref<u32>(storage + 8), adjustment);
    return call_ind(member_call_function(object, function, adjustment), object, argument, 0, 0, sp);
}

}  // namespace

// Measure steps: one-word callables whose storage is the panel's width metric.
GUEST_TABLE(vt_HorizontalMeasureStep, f_00345334, f_003457d4);
GUEST_TABLE(vt_VerticalMeasureStep, f_003470b4, f_00347480);
// Sum steps and placements: member functions bound to the layout context.
GUEST_TABLE(vt_LayoutMemberCall, f_00345354, f_00345390);
// The scroll panel's measure step, bound to the panel.
GUEST_TABLE(vt_PanelMemberCall, f_003470d4, f_00347110);
// The fill placement with its rectangle: a heap member call with one bound argument.
GUEST_TABLE(vt_PanelHeapMemberCall, f_0034626c, f_00345ddc);
// The one-argument member call of the widget family's third table (the same shape).
GUEST_TABLE(vt_WidgetMemberCall, f_00345d74, f_00345db0);

UiOuterSize widget_outer_size(u32 w) {
    UiOuterSize o{};
    f_00347934(gaddr(&o), w, 0, 0, 0);
    return o;
}

// ---- the widget ----

// Constructor (widget, name): no children, metrics 0, a copy of the name, rectangle 0.
GUEST_FN(f_003479d4) {
    f_003348f4(r0, 0, 0, 0, sp);
    auto& w = widget(r0);
    w.node.vtable = gaddr(vt_UiWidget);
    w.children = {0, 0, 0, 0};
    w.leftMargin = w.topMargin = w.rightMargin = w.bottomMargin = w.width = w.height = {0, 0};
    wstring_copy(w.name, ref<WString>(r1), sp);
    w.x = w.y = w.w = w.h = 0;
    return ret(r0);
}

// Destructor: the name, the children, then the node part.
GUEST_FN(f_00310540) {
    auto& w = widget(r0);
    w.node.vtable = gaddr(vt_UiWidget);
    wstring_free(w.name, sp);
    for (u32 s = w.children.begin; s < w.children.end; s += sizeof(SharedSlot))
        shared_release(ref<SharedPtr>(s), sp);
    if (w.children.begin) f_0027e660(w.children.begin, 0, 0, 0, sp);
    w.children.begin = w.children.end = w.children.cap_end = 0;
    return f_00334b84(r0, 0, 0, 0, sp);
}

// Outer size (result four 16-bit values, widget): margins around the size, pair by pair.
GUEST_FN(f_00347934) {
    const UiWidget& w = widget(r1);
    auto& o = ref<UiOuterSize>(r0);
    o.width = add(add(w.leftMargin, w.width), w.rightMargin);
    o.height = add(add(w.topMargin, w.height), w.bottomMargin);
    return ret(r0);
}

// Set the rectangle (widget, rectangle): the hook sees it first; an open change batch animates
// the change, else it is stored at once.
GUEST_FN(f_00347a84) {
    vcall(r0, UiWidgetSlot::RectangleHook, r1, 0, 0, sp);
    const u32 list = widget(r0).node.changeBatches;
    if (!list || ref<u32>(list) == list) {
        auto& w = widget(r0);
        const Rect& r = ref<Rect>(r1);
        w.x = r.x, w.y = r.y, w.w = r.w, w.h = r.h;
        return ret(r0);
    }
    const u32 newest = ref<u32>(list + 4);
    const u32 batch = ref<u32>(newest + 8);
    f_0033550c(batch, r0 + offsetof(UiWidget, x), r1, 0, sp);
    if (newest == ref<u32>(list)) f_0033462c(batch, 0, 0, 0, sp);
    return ret(r0);
}

// Relayout (widget, a, b): measure, then the rectangle hook with the current rectangle.
GUEST_FN(f_003477dc) {
    vcall(r0, UiWidgetSlot::Measure, r1, r2, 0, sp);
    const UiWidget& w = widget(r0);
    Rect r{w.x, w.y, w.w, w.h};
    vcall(r0, UiWidgetSlot::RectangleHook, gaddr(&r), 0, 0, sp);
    return ret(r0);
}

// Hit test (widget, x, y): inside the rectangle, the right and bottom edges outside.
GUEST_FN(f_00347788) {
    const UiWidget& w = widget(r0);
    const s64 x = s32(r1), y = s32(r2);
    return ret(x >= w.x && x < s64(w.x) + w.w && y >= w.y && y < s64(w.y) + w.h ? 1 : 0);
}

// Size notification (widget, notification, a): code 9 measures and takes the whole size.
GUEST_FN(f_00347b1c) {
    if (ref<u32>(r1 + 4) != SIZE_NOTIFICATION) return ret(0);
    vcall(r0, UiWidgetSlot::Measure, r1, r2, 0, sp);
    set_rect(r0, {0, 0, ref<s32>(r1 + 8), ref<s32>(r1 + 12)}, sp);
    return ret(1);
}

// Child cast (result SharedPtr, child slot, a): the child when its type query answers true.
GUEST_FN(f_00345518) {
    const auto& entry = ref<SharedPtr>(r1);
    auto& result = ref<SharedPtr>(r0);
    if (entry.obj && (lo32(vcall(entry.obj, UiNodeSlot::CastQuery, r1, r2, 0, sp)) & 0xFF)) {
        shared_copy(result, entry);
        return ret(r0);
    }
    shared_make_empty(result, sp);
    return ret(r0);
}

// ---- box layouts ----

GUEST_FN(f_00345880) { return measure(r1, true, sp); }
GUEST_FN(f_00347530) { return measure(r1, false, sp); }
GUEST_FN(f_00345924) { return arrange(r1, r2, true, sp); }
GUEST_FN(f_003475d4) { return arrange(r1, r2, false, sp); }

// Measure steps (storage: the panel's width metric, child slot).
GUEST_FN(f_003457d4) { return measure_step(r0, r1, true, sp); }
GUEST_FN(f_00347480) { return measure_step(r0, r1, false, sp); }
// Sum steps (context, child slot).
GUEST_FN(f_00345768) { return sum_step(r0, r1, true, sp); }
GUEST_FN(f_00347414) { return sum_step(r0, r1, false, sp); }
// Placements (context, child slot).
GUEST_FN(f_003455ec) {
    WidgetChild child(r1, sp);
    if (child.p.obj) place(ref<LayoutContext>(r0), child.p.obj, true, sp);
    return ret(0);
}
GUEST_FN(f_00347298) {
    WidgetChild child(r1, sp);
    if (child.p.obj) place(ref<LayoutContext>(r0), child.p.obj, false, sp);
    return ret(0);
}
// Fill placement (panel, rectangle, child slot): the child takes the whole rectangle.
GUEST_FN(f_00346218) {
    WidgetChild child(r2, sp);
    if (child.p.obj) f_00347a84(child.p.obj, r1, 0, 0, sp);
    return ret(0);
}

// The scroll panel's arrange (panel, rectangle): every child gets the rectangle.
GUEST_FN(f_003462e0) {
    const u32 record = lo32(f_0027e8e8(BOUND_CALL1_SIZE, 0, 0, 0, sp));
    if (!record) return ret(0);
    ref<BoundMemberCall>(record) = {guest_word_value(GuestWord(f_00346218)), 0, r0, r1, 0};
    CallbackHolder h{gaddr(vt_PanelHeapMemberCall), {record, 0, 0}};
    vcall(r0, UiNodeSlot::ApplyToChildren, gaddr(&h), 0, 0, sp);
    callback_destroy(h, sp);
    return ret(0);
}

// The scroll panel's measure (panel): each child through the panel's measure step.
GUEST_FN(f_00346580) {
    visit_bound(r0, gaddr(vt_PanelMemberCall), guest_word_value(GuestWord(f_003463ac)), r0, sp);
    return ret(0);
}

// The scroll panel's measure step (panel, child slot): the content's outer size is kept; along a
// scrolling axis the panel takes all the room left (0, 1), along the other the content's size.
GUEST_FN(f_003463ac) {
    WidgetChild child(r1, sp);
    if (!child.p.obj) return ret(0);
    auto& p = ref<UiScrollPanel>(r0);
    const UiOuterSize o = widget_outer_size(child.p.obj);
    p.contentWidth = o.width;
    p.contentHeight = o.height;
    p.widget.width = p.horizontal ? UiMetric{0, 1} : o.width;
    p.widget.height = p.vertical ? UiMetric{0, 1} : o.height;
    return ret(0);
}

// ---- callables of the widget family ----

GUEST_FN(f_00345334) { return copy_words(r0, r1, r2, 1); }
GUEST_FN(f_003470b4) { return copy_words(r0, r1, r2, 1); }
GUEST_FN(f_00345354) { return copy_words(r0, r1, r2, 3); }
GUEST_FN(f_00345d74) { return copy_words(r0, r1, r2, 3); }
GUEST_FN(f_003470d4) { return copy_words(r0, r1, r2, 3); }

GUEST_FN(f_00345390) { return invoke_member(r0, r1, sp); }
GUEST_FN(f_00345db0) { return invoke_member(r0, r1, sp); }
GUEST_FN(f_00347110) { return invoke_member(r0, r1, sp); }

// The heap member call with a bound argument: manager (16-byte record) and invoker.
GUEST_FN(f_0034626c) { return manage_heap_record(r0, r1, r2, BOUND_CALL1_SIZE, sp); }
GUEST_FN(f_00345ddc) {
    const auto& call = ref<BoundMemberCall>(ref<u32>(r0));
    const u32 object = member_call_object(call.object, call.adjustment);
    return call_ind(member_call_function(object, call.function, call.adjustment), object, call.argument1, r1,
                    0, sp);
}

// Release of an object held at +16: its slot 1, then +16 := 0.
GUEST_FN(f_00346db0) {
    if (const u32 held = ref<u32>(r0 + 16)) vcall(held, 1, 0, 0, 0, sp);
    ref<u32>(r0 + 16) = 0;
    return ret(r0);
}
