// Composite widgets pass rectangles, events and the containers' two-argument operation on to
// their child widgets; leaf widgets draw their bound or a member element. Beside them the
// measurement and list routines, the one-line accessors and the empty operations of the tables.
#include "game/ui_widgets/widget_layout.h"
#include "protos.h"

namespace {

constexpr u32 ELEMENT_DRAW = 3;  // UiElement: draw (renderer, argument, r3; stack: three words, alpha)
constexpr u32 VISIBLE = 84;
constexpr u32 OPAQUE = 255;

u32 child(u32 w, u32 offset) { return ref<u32>(w + offset); }

void store_rect(u32 w, u32 x, u32 y, u32 width, u32 height) {
    float* r = ref<WidgetBase>(w).parent;
    r[0] = asf(x);
    r[1] = asf(y);
    r[2] = asf(width);
    r[3] = asf(height);
}

// SetRect of one child with the caller's four values; a missing child is passed over.
uint64_t set_rect(u32 c, u32 x, u32 y, u32 width, u32 sp, uint64_t otherwise) {
    if (!c) return otherwise;
    return vcall(c, WidgetSlot::SetRect, x, y, width, StackArgs(sp, {stack_arg(sp, 0)}).sp);
}

// The child widgets of a vector of element references {begin, end} at `offset`.
template <typename F>
uint64_t each_child(u32 w, u32 offset, uint64_t result, F f) {
    const u32 begin = ref<u32>(w + offset), end = ref<u32>(w + offset + 4);
    for (u32 e = begin; e < end; e += sizeof(ElementRef))
        if (const u32 c = ref<u32>(e)) result = f(c);
    return result;
}

// Draws an element with the caller's renderer, argument and three stack words, fully opaque.
uint64_t draw_element(u32 e, u32 r1, u32 r2, u32 r3, u32 sp) {
    if (!e) return ret(0);
    StackArgs st(sp, {stack_arg(sp, 0), stack_arg(sp, 1), stack_arg(sp, 2), OPAQUE});
    return vcall(e, ELEMENT_DRAW, r1, r2, r3, st.sp);
}

}  // namespace

// SetRect of a pair of children (+88, +100) after storing the rectangle.
GUEST_FN(f_000d71b8) {
    store_rect(r0, r1, r2, r3, stack_arg(sp, 0));
    uint64_t r = set_rect(child(r0, 88), r1, r2, r3, sp, ret(r0, r1));
    return set_rect(child(r0, 100), r1, r2, r3, sp, r);
}

// SetRect of the one child at +124 after storing the rectangle.
GUEST_FN(f_000d7514) {
    store_rect(r0, r1, r2, r3, stack_arg(sp, 0));
    return set_rect(child(r0, 124), r1, r2, r3, sp, ret(r0, r1));
}

// SetRect of every child of the vector +96 (the widget keeps no rectangle of its own).
GUEST_FN(f_000d75b0) {
    return each_child(r0, 96, ret(r0, r1), [&](u32 c) { return set_rect(c, r1, r2, r3, sp, 0); });
}

// HandleEvent of a pair of children: the first that consumes the event wins; nothing when disabled.
GUEST_FN(f_000d72fc) {
    if (!ref<WidgetBase>(r0).enabled) return ret(0);
    for (u32 offset : {88u, 100u}) {
        const u32 c = child(r0, offset);
        if (c && (lo32(vcall(c, WidgetSlot::HandleEvent, r1, 0, 0, sp)) & 0xFF)) return ret(1);
    }
    return ret(0);
}

// HandleEvent of the children of the vector +92 in order, up to the first that consumes it; a
// tick's elapsed time is added to +120 in every case.
GUEST_FN(f_000d76c8) {
    u32 consumed = 0;
    const u32 begin = ref<u32>(r0 + 92), end = ref<u32>(r0 + 96);
    for (u32 e = begin; e < end && !consumed; e += sizeof(ElementRef))
        if (const u32 c = ref<u32>(e))
            consumed = lo32(vcall(c, WidgetSlot::HandleEvent, r1, 0, 0, sp)) & 0xFF;
    const UiInputEvent& ev = ref<UiInputEvent>(r1);
    if (ev.kind == UiEventKind::Tick) ref<s32>(r0 + 120) += ev.x;
    return ret(consumed);
}

// Slot 9 of the child at +124, and of every child of the vectors +92 and +96.
GUEST_FN(f_000d7470) {
    const u32 c = child(r0, 124);
    return c ? vcall(c, WidgetSlot::PassedOn, r1, r2, 0, sp) : ret(r0, r1);
}
GUEST_FN(f_000d748c) {
    return each_child(r0, 92, ret(r0, r1),
                      [&](u32 c) { return vcall(c, WidgetSlot::PassedOn, r1, r2, 0, sp); });
}
GUEST_FN(f_000d7614) {
    return each_child(r0, 96, ret(r0, r1),
                      [&](u32 c) { return vcall(c, WidgetSlot::PassedOn, r1, r2, 0, sp); });
}

// HandleEvent of a multi-line text: the list object at +112 takes the event; never consumed.
GUEST_FN(f_000da120) {
    f_000fa66c(child(r0, 112), r1, 0, 0, sp);
    return ret(0);
}

// Draw of a multi-line text: the element at +112 draws over the record 208 bytes into the object
// at +100, then the list draws its lines with the caller's arguments.
GUEST_FN(f_000da0b8) {
    const u32 e = child(r0, 112);
    const u32 holder = child(r0, 100);
    if (e && holder) vcall(e, ELEMENT_DRAW, holder + 208, r2, r3, sp);  // leaves the stack words alone
    return f_000f9c4c(e, r1, r2, r3, sp);
}

// Draw of the bound element.
GUEST_FN(f_000d773c) { return draw_element(ref<WidgetBase>(r0).container.ptr.obj, r1, r2, r3, sp); }

// Draw of the element at +92, which is visible only while it is drawn.
GUEST_FN(f_000d7550) {
    const u32 e = child(r0, 92);
    if (!e) return ret(0);
    ref<u8>(e + VISIBLE) = 1;
    const uint64_t r = draw_element(e, r1, r2, r3, sp);
    ref<u8>(e + VISIBLE) = 0;
    return r;
}

// Width of the text element at +104, with a margin of 100 pixels.
GUEST_FN(f_000db944) {
    const u32 e = child(r0, 104);
    const u32 width = e ? lo32(f_003353e4(e, 0, 0, 0, sp)) : 0;
    return ret(width + 100);
}

// Number of element references in a vector {begin, end}.
GUEST_FN(f_000d7b8c) {
    const s32 bytes = s32(ref<u32>(r0 + 4) - ref<u32>(r0));
    return ret(u32(bytes / s32(sizeof(ElementRef))));
}

// A truth value for a pointer (out, pointer*): {tag, 0} with a fixed non-zero tag when the pointer
// is set, {0, 0} otherwise.
GUEST_FN(f_000d7bb4) {
    static u32 kTrueTag;
    ref<u32>(r0) = ref<u32>(r1) ? gaddr(&kTrueTag) : 0;
    ref<u32>(r0 + 4) = 0;
    return ret(r0);
}

// Three words into a record (out, a, b, c).
GUEST_FN(f_000d7c50) {
    ref<u32>(r0) = r1;
    ref<u32>(r0 + 4) = r2;
    ref<u32>(r0 + 8) = r3;
    return ret(r0, r1);
}

GUEST_FN(f_000d76ac) { return ret(ref<u32>(r0 + 256) == 0 ? 1 : 0, r1); }
GUEST_FN(f_000d76bc) { return ref<u32>(r0 + 256) = 3, ret(r0, r1); }
GUEST_FN(f_000d7780) { return ret(3 * ref<u32>(r0 + 112), r1); }
GUEST_FN(f_000d778c) { return ret(ref<u32>(r0 + 116), r1); }
GUEST_FN(f_000d79b0) { return ret(r1 != 1 ? 1 : 0, r1); }
GUEST_FN(f_000d7ae4) { return ret(0, r1); }
GUEST_FN(f_000d7c48) { return ret(ref<u32>(r0), r1); }
GUEST_FN(f_000d7da8) { return ret(ref<u32>(r0), r1); }
GUEST_FN(f_000d7db0) { return ret(ref<u32>(r0), r1); }

// Operations that do nothing; each fills its own table entry.
GUEST_FN(f_000d7364) { return ret(r0, r1); }
GUEST_FN(f_000d7650) { return ret(r0, r1); }
GUEST_FN(f_000d7d58) { return ret(r0, r1); }
GUEST_FN(f_000d7da4) { return ret(r0, r1); }
GUEST_FN(f_000d7db8) { return ret(r0, r1); }
GUEST_FN(f_000d8188) { return ret(r0, r1); }
GUEST_FN(f_000d818c) { return ret(r0, r1); }
GUEST_FN(f_000d8190) { return ret(r0, r1); }
GUEST_FN(f_000d8194) { return ret(r0, r1); }
GUEST_FN(f_000d8198) { return ret(r0, r1); }
GUEST_FN(f_000d819c) { return ret(r0, r1); }
GUEST_FN(f_000d81a0) { return ret(r0, r1); }
GUEST_FN(f_000d81a4) { return ret(r0, r1); }
GUEST_FN(f_000d81a8) { return ret(r0, r1); }
GUEST_FN(f_000d81ac) { return ret(r0, r1); }
GUEST_FN(f_000d81b0) { return ret(r0, r1); }
GUEST_FN(f_000d81b4) { return ret(r0, r1); }
GUEST_FN(f_000d81b8) { return ret(r0, r1); }
GUEST_FN(f_000d81bc) { return ret(r0, r1); }
GUEST_FN(f_000d81c0) { return ret(r0, r1); }
GUEST_FN(f_000d81c4) { return ret(r0, r1); }
GUEST_FN(f_000d81c8) { return ret(r0, r1); }
GUEST_FN(f_000d81cc) { return ret(r0, r1); }
GUEST_FN(f_000d81d0) { return ret(r0, r1); }
GUEST_FN(f_000d81d4) { return ret(r0, r1); }
GUEST_FN(f_000d81d8) { return ret(r0, r1); }
GUEST_FN(f_000d81dc) { return ret(r0, r1); }
GUEST_FN(f_000d81e0) { return ret(r0, r1); }
GUEST_FN(f_000d81e4) { return ret(r0, r1); }
GUEST_FN(f_000d81e8) { return ret(r0, r1); }
GUEST_FN(f_000d81ec) { return ret(r0, r1); }
GUEST_FN(f_000d81f0) { return ret(r0, r1); }
GUEST_FN(f_000d81f4) { return ret(r0, r1); }
GUEST_FN(f_000d81f8) { return ret(r0, r1); }
GUEST_FN(f_000d81fc) { return ret(r0, r1); }
GUEST_FN(f_000d8200) { return ret(r0, r1); }
GUEST_FN(f_000d8204) { return ret(r0, r1); }
GUEST_FN(f_000d8208) { return ret(r0, r1); }
GUEST_FN(f_000d820c) { return ret(r0, r1); }
GUEST_FN(f_000d8810) { return ret(r0, r1); }
