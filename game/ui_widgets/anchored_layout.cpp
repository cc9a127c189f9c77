// Anchored layout as widgets resolve it: the element chain from the parent rectangle down to
// integer pixel rectangles, the final element's rectangle inside it, one dimension of a resolved
// rectangle, touch positions as fractions, and thumbs and fills placed by shifting anchors.
#include <cmath>

#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/ui_widgets/widget_layout.h"
#include "protos.h"

namespace {

// The float literals of the layout routines.
constexpr float kThumbOne = 1.0f;  // the whole track
constexpr float kFillOne = 1.0f;   // a full progress fill
constexpr float kWidthPad = 0.0f;  // added to a measured element width

struct IntRect {
    s32 x, y, w, h;
};

// An edge through the conversion the game's code applies: to integer, float and integer again.
s32 edge(float offset, s32 origin, float anchor, float shift, s32 size) {
    const float v = (offset + float(origin)) + (anchor + shift) * float(size);
    return arm_f2iz(float(arm_f2iz(v)));
}

const LayoutItem& item(u32 element, u32 i, u32 sp) {
    return ref<LayoutItem>(lo32(f_00317170(element, i, 0, 0, sp)));
}

// One link of the chain: the element's two items inside r.
IntRect link(u32 element, const IntRect& r, u32 sp) {
    const LayoutItem& a = item(element, 0, sp);
    const LayoutItem& b = item(element, 1, sp);
    const s32 left = edge(a.offsetX, r.x, a.anchorX, a.shiftX, r.w);
    const s32 top = edge(a.offsetY, r.y, a.anchorY, a.shiftY, r.h);
    const s32 right = edge(b.offsetX, r.x, b.anchorX, b.shiftX, r.w);
    const s32 bottom = edge(b.offsetY, r.y, b.anchorY, b.shiftY, r.h);
    // Sizes wrap in 32 bits as the game's integer arithmetic does.
    return {left, top, s32(u32(right) - u32(left)), s32(u32(bottom) - u32(top))};
}

IntRect resolve_chain(u32 widget, u32 sp) {
    const WidgetBase& w = ref<WidgetBase>(widget);
    IntRect r{arm_f2iz(w.parent[0]), arm_f2iz(w.parent[1]), arm_f2iz(w.parent[2]), arm_f2iz(w.parent[3])};
    for (u32 e = w.chain.begin; e < w.chain.end; e += sizeof(ElementRef))
        r = link(ref<ElementRef>(e).ptr.obj, r, sp);
    return r;
}

// ComputeRect of `element` inside the rectangle (x, y, w, h) into out.
struct Rect4Out {
    float x, y, w, h;
};

void compute_rect(u32 out, u32 element, float x, float y, float w, float h, u32 sp) {
    StackArgs st(sp, {fbits(w), fbits(h)});
    call_ind(ref<u32>(ref<u32>(element) + 4 * UiElementSlot::Rectangle), out, element, fbits(x), fbits(y),
             st.sp);
}

uint64_t resolve_into(u32 out, u32 widget, u32 element, u32 sp) {
    // A layout without the element: an empty rectangle, which nothing hits.
    if (!element) {
        for (u32 i = 0; i < 4; ++i) ref<float>(out + 4 * i) = 0.0f;
        return ret(out);
    }
    const IntRect r = resolve_chain(widget, sp);
    compute_rect(out, element, float(r.x), float(r.y), float(r.w), float(r.h), sp);
    return ret(out);
}

// The rectangle of a widget's main element (+88).
struct Rect4 {
    float x, y, w, h;
};
Rect4 main_rect(u32 widget, u32 sp) {
    Rect4 r{};
    f_000da2c0(gaddr(&r), widget, 0, 0, sp);
    return r;
}

// The element at `offset` measured inside (0, 0, parent width, parent height).
Rect4 measured(u32 widget, u32 offset, u32 sp) {
    const WidgetBase& w = ref<WidgetBase>(widget);
    Rect4 r{};
    compute_rect(gaddr(&r), ref<u32>(widget + offset), 0.0f, 0.0f, w.parent[2], w.parent[3], sp);
    return r;
}

}  // namespace

// The rectangle of the widget's main element, its chain resolved (out, widget).
GUEST_FN(f_000da2c0) { return resolve_into(r0, r1, ref<u32>(r1 + 88), sp); }
GUEST_FN(f_000da134) { return resolve_into(r0, r1, ref<u32>(r1 + 88), sp); }
GUEST_FN(f_000db62c) { return resolve_into(r0, r1, ref<u32>(r1 + 88), sp); }

// The same for the element a shared pointer holds (out, widget, shared pointer).
GUEST_FN(f_000db7b8) { return resolve_into(r0, r1, ref<SharedPtr>(r2).obj, sp); }

// The element at +112 as one more link, the rectangle of the element at +124 (out, widget).
GUEST_FN(f_000db374) {
    const IntRect r = link(ref<u32>(r1 + 112), resolve_chain(r1, sp), sp);
    compute_rect(r0, ref<u32>(r1 + 124), float(r.x), float(r.y), float(r.w), float(r.h), sp);
    return ret(r0);
}

// A touch x as a fraction of that rectangle (widget, x).
GUEST_FN(f_000db5ec) {
    Rect4 r{};
    f_000db374(gaddr(&r), r0, 0, 0, sp);
    return retf((float(s32(r1)) - r.x) / r.w);
}

// Height of the child widget at +92, width of the child widget at +88 (composite widget).
GUEST_FN(f_000da59c) { return ret(u32(arm_f2iz(main_rect(ref<u32>(r0 + 92), sp).h))); }
GUEST_FN(f_000da5c4) { return ret(u32(arm_f2iz(main_rect(ref<u32>(r0 + 88), sp).w))); }
GUEST_FN(f_000da5ec) { return ret(u32(arm_f2iz(main_rect(ref<u32>(r0 + 88), sp).w))); }

// Height of the element at +192, width of the element at +196 (plus the pad), each laid out in
// the widget's parent size (widget).
GUEST_FN(f_000d74c8) { return ret(u32(arm_f2iz(measured(r0, 192, sp).h))); }
GUEST_FN(f_000d7654) { return ret(u32(arm_f2iz(measured(r0, 196, sp).w + kWidthPad))); }

// The scroll bar's thumb (bar): its size and position turned into shifts of its element's
// anchors, so that it covers its size of the track and splits the rest p : (1 - p).
GUEST_FN(f_000da614) {
    const u32 thumb = ref<u32>(r0 + 104);
    const float p = ref<float>(r0 + 116), s = ref<float>(r0 + 120), t = ref<float>(r0 + 124);
    auto& a = ref<LayoutItem>(lo32(f_00317170(thumb, 0, 0, 0, sp)));
    const u32 second = lo32(f_00317170(thumb, 1, 0, 0, sp));
    auto& b = ref<LayoutItem>(second);
    a.shiftX = (kThumbOne - s) * p;
    b.shiftX = -((kThumbOne - s) * (kThumbOne - p));
    a.shiftY = (kThumbOne - t) * p;
    b.shiftY = -((kThumbOne - p) * (kThumbOne - t));
    return ret(second);
}

// A progress fill (widget): the fill element's right edge moves back by the part not reached. A
// widget whose layout has no fill element has nothing to move.
GUEST_FN(f_000db344) {
    const u32 fill = ref<u32>(r0 + 156);
    if (!fill) return ret(0);
    const u32 second = lo32(f_00317170(fill, 1, 0, 0, sp));
    ref<LayoutItem>(second).shiftX = -(kFillOne - ref<float>(r0 + 136));
    return ret(second);
}
