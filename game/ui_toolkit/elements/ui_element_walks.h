// The two per-frame walks the animators run over many elements, as host functions the
// animators call directly: the opacity of a layout and everything below it, and the shift of
// every point of an element. Their table entries call these same bodies.
#pragma once

#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "protos.h"

namespace uielem {

// What the opacity walk does with an element: sets its own opacity (a visual element), walks its
// layout (a container), or leaves it alone.
enum OpacityKind : u8 { OpacityOther, OpacityVisual, OpacityContainer };

// A type test of the image answers from the type asked alone, so the walk's two questions have
// one answer per test function: kept per thread, keyed on the function's code address (zero
// until a test is asked). Tests that are not code of the image (bound handlers) are asked every
// time.
struct OpacityAnswer {
    u32 test;
    OpacityKind kind;
};
extern thread_local OpacityAnswer t_opacity_answers[64];

// Asks the element's type test: a visual element first, then a container.
OpacityKind ask_opacity_kind(u32 e, u32 sp);

inline OpacityKind opacity_kind(u32 e, OpacityAnswer* answers, u32 sp) {
    const u32 test = slot_of(e, UiElementSlot::IsA);
    if ((test & ~1u) - g_base >= g_top) return ask_opacity_kind(e, sp);
    OpacityAnswer& known = answers[(test >> 2) & 63];
    if (known.test != test) {
        known.kind = ask_opacity_kind(e, sp);
        known.test = test;
    }
    return known.kind;
}

// A container's layout at an opacity, through the table entry (out of the walk's loop).
void container_opacity(u32 container, u32 opacity, u32 sp);

// The opacity (float bits) of a layout and everything below it: the layout's own, every visual
// element's, and every container's layout in turn (through the table entry). `answers` are the
// calling thread's t_opacity_answers.
inline void layout_opacity(u32 list, u32 opacity, OpacityAnswer* answers, u32 sp) {
    layout(list).opacity = asf(opacity);
    for (u32 a = layout(list).begin; a < layout(list).end; a += sizeof(SharedSlot)) {
        const u32 e = ref<SharedSlot>(a).ptr.obj;
        if (!e) continue;
        const OpacityKind kind = opacity_kind(e, answers, sp);
        if (kind == OpacityVisual) {
            vis(e).opacity = asf(opacity);
        } else if (kind == OpacityContainer) {
            container_opacity(e, opacity, sp);
        }
    }
}

// What a walk found for the first element of a layout it walks again and again: the element
// and its kind. An element's class is fixed while it lives and every destruction of an element
// is a change the toolkit counts (tree_generation), so the kind holds for that element while the
// generation it was found in lasts; the holder drops it when the generation moves on. Kinds
// answered by a test outside the image's code are never kept (they are asked every time).
struct KnownKind {
    u32 element;
    OpacityKind kind;
};

// layout_opacity, its first slot's element's kind taken from `first` when the element is the one
// found there before (and kept there when it is new); `trusted` says that the generation `first`
// was found in lasts.
inline void layout_opacity(u32 list, u32 opacity, OpacityAnswer* answers, KnownKind& first, bool trusted,
                           u32 sp) {
    layout(list).opacity = asf(opacity);
    const u32 begin = layout(list).begin;
    for (u32 a = begin; a < layout(list).end; a += sizeof(SharedSlot)) {
        const u32 e = ref<SharedSlot>(a).ptr.obj;
        if (!e) continue;
        OpacityKind kind;
        if (trusted && a == begin && e == first.element) {
            kind = first.kind;
        } else {
            const u32 test = slot_of(e, UiElementSlot::IsA);
            if ((test & ~1u) - g_base >= g_top) {
                kind = ask_opacity_kind(e, sp);
            } else {
                kind = opacity_kind(e, answers, sp);
                if (a == begin) first = {e, kind};
            }
        }
        if (kind == OpacityVisual) {
            vis(e).opacity = asf(opacity);
        } else if (kind == OpacityContainer) {
            container_opacity(e, opacity, sp);
        }
    }
}

// The shift of every point of an element (shift x and y as float bits).
inline void shift_points(u32 element, u32 x, u32 y) {
    const auto& e = el(element);
    for (u32 a = e.points.begin; a != e.points.end; a += sizeof(LayoutItem)) {
        ref<LayoutItem>(a).shiftX = asf(x);
        ref<LayoutItem>(a).shiftY = asf(y);
    }
}

}  // namespace uielem
