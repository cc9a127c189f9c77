// The element base classes: UiElement (type 377000: layout points, transform, clip object, name,
// value, visibility, callback) and UiVisualElement (377001: blend mode, opacity, colour, tint),
// their constructors, destructors, copies of the shared state, the drawing colour, the base of the
// texture-set-resolving draw and the emptying of a shared pointer slot.
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "guest_data.h"
#include "protos.h"

using namespace uielem;

// Element tables. Slots the base classes leave open hold their empty operations.
GUEST_TABLE(vt_UiElement, f_00316b4c, f_00317180, f_00317224, f_00316b64, f_00316b68, f_00316b64, f_00316b68,
            f_00316b64, f_003170a8, f_00316b64, f_00316b64, f_00316b64, f_00317498, f_003155cc, f_00315600,
            f_00317240, f_00316b64, f_00316b9c, f_00316b64);
GUEST_TABLE(vt_UiVisualElement, f_00315634, f_00315964, f_0031598c, f_00316b64, f_00316b68, f_00316b64,
            f_00316b68, f_00316b64, f_003170a8, f_00316b64, f_00316b64, f_00316b64, f_00317498, f_003155cc,
            f_00315600, f_00317240, f_00316b64, f_00316b9c, f_00316b64);

namespace {

u64 answer(bool b) { return ret(b ? 1 : 0); }

void destroy_element(u32 e, u32 sp) {
    auto& x = el(e);
    tree_changed();
    x.vtable = gaddr(vt_UiElement);
    callback_destroy(x.callback, sp);
    wstring_free(x.name, sp);
    shared_release(x.clip.ptr, sp);
    global_free(x.points.begin, sp);
}

}  // namespace

GUEST_FN(f_00316b4c) { return answer(r1 == UiType::Element); }
GUEST_FN(f_00315634) { return answer(r1 == UiType::Element || r1 == UiType::Visual); }

// UiElement constructor (element).
GUEST_FN(f_00316f08) {
    auto& x = el(r0);
    x.vtable = gaddr(vt_UiElement);
    x.points = {0, 0, 0};
    x.pivotX = x.pivotY = uidata::kPivot;
    x.rotation = uidata::kRotation;
    x.scaleX = x.scaleY = uidata::kScale;
    x.transform = 0;
    x.clip.ptr = empty_shared(sp);
    x.crop = 0;
    wstring_init(x.name, sp);
    x.value = 0;
    x.visible = 1;
    x.defaultVisible = 1;
    x.callback = {0, {0, 0, 0}};
    x.word104 = -1;
    return ret(r0);
}

// UiVisualElement constructor (element).
GUEST_FN(f_003157b0) {
    f_00316f08(r0, 0, 0, 0, sp);
    auto& v = vis(r0);
    v.base.vtable = gaddr(vt_UiVisualElement);
    v.blend = 64;
    v.opacity = uidata::kOpacity;
    v.colour = 0xFFFFFFFFu;
    v.tint = 0xFFFFFFFFu;
    return ret(r0);
}

// UiElement destructor body (two copies) and the deleting form.
GUEST_FN(f_00317180) {
    destroy_element(r0, sp);
    return ret(r0);
}
GUEST_FN(f_003158b4) {
    destroy_element(r0, sp);
    return ret(r0);
}
GUEST_FN(f_00317224) {
    destroy_element(r0, sp);
    global_free(r0, sp);
    return ret(r0);
}

// UiVisualElement destructor and deleting form.
GUEST_FN(f_00315964) {
    el(r0).vtable = gaddr(vt_UiVisualElement);
    destroy_element(r0, sp);
    return ret(r0);
}
GUEST_FN(f_0031598c) {
    f_00315964(r0, 0, 0, 0, sp);
    global_free(r0, sp);
    return ret(r0);
}

// Name: its address; assignment (element, WString).
GUEST_FN(f_00316b7c) { return ret(r0 + offsetof(UiElement, name)); }
GUEST_FN(f_003172e8) {
    tree_changed();
    wstring_assign(el(r0).name, ref<WString>(r1), sp);
    return ret(r0);
}

// Copy of the shared state (source element, target SharedPtr): points, transform, clip, crop,
// name, visibility and value. The callback and word +104 stay the target's own.
GUEST_FN(f_003172fc) {
    const u32 t = ref<SharedPtr>(r1).obj;
    if (!t || t == r0) return ret(r0);
    const auto& s = el(r0);
    auto& d = el(t);
    d.points.end = d.points.begin;
    for (u32 i = 0; i < point_count(s); i++) {
        const LayoutItem item = point(s, i);
        f_00316c70(t + offsetof(UiElement, points), d.points.end, gaddr(&item), 0, sp);
    }
    d.pivotX = s.pivotX;
    d.pivotY = s.pivotY;
    d.rotation = s.rotation;
    d.scaleX = s.scaleX;
    d.scaleY = s.scaleY;
    d.transform = s.transform;
    if (d.clip.ptr.obj != s.clip.ptr.obj) {
        SharedPtr old = d.clip.ptr;
        shared_copy(d.clip.ptr, s.clip.ptr);
        shared_release(old, sp);
    }
    d.crop = s.crop;
    tree_changed();
    wstring_assign(d.name, s.name, sp);
    d.visible = s.visible;
    d.value = s.value;
    d.defaultVisible = s.defaultVisible;
    return ret(r0);
}

// The same for visual elements: blend mode, colour and opacity after the base state.
GUEST_FN(f_0031573c) {
    f_003172fc(r0, r1, 0, 0, sp);
    const u32 t = ref<SharedPtr>(r1).obj;
    if (!t || t == r0) return ret(r0);
    vis(t).blend = vis(r0).blend;
    vis(t).colour = vis(r0).colour;
    vis(t).opacity = vis(r0).opacity;
    return ret(r0);
}

// Colour (element, ARGB) and its alpha byte alone (element, alpha).
GUEST_FN(f_00315660) {
    vis(r0).colour = r1;
    return ret(r0);
}
GUEST_FN(f_00315668) {
    auto& v = vis(r0);
    v.colour = (v.colour & 0x00FFFFFFu) | (r1 << 24);
    return ret(r0);
}

// Drawing colour (element): colour times tint per channel (divided by the channel divisor), alpha
// times opacity; every channel converted to unsigned and cut to its 8 bits (an alpha above 255
// wraps).
GUEST_FN(f_0031567c) {
    const auto& v = vis(r0);
    const u32 c = v.colour, t = v.tint;
    const float e = uidata::kChannelDivisor;
    const u32 blue = to_unsigned(float(c & 0xFF) * float(t & 0xFF) / e);
    const u32 green = to_unsigned(float((c >> 8) & 0xFF) * float((t >> 8) & 0xFF) / e);
    const u32 red = to_unsigned(float((c >> 16) & 0xFF) * float((t >> 16) & 0xFF) / e);
    const u32 alpha = to_unsigned(float(c >> 24) * v.opacity);
    return ret((alpha << 24) | ((red << 16) & 0xFF0000) | ((green << 8) & 0xFF00) | (blue & 0xFF));
}

// Base form of the texture-set-resolving draw (element, renderer, list, x; stack: y, width,
// height, pass mask): the element's own draw with an empty texture-set entry.
GUEST_FN(f_00316b9c) {
    SharedPtr entry = empty_shared(sp);
    StackArgs out(sp, {stack_arg(sp, 0), stack_arg(sp, 1), stack_arg(sp, 2), stack_arg(sp, 3)});
    vcall(r0, UiElementSlot::Draw, r1, gaddr(&entry), r3, out.sp);
    shared_release(entry, sp);
    return ret(r0);
}

// Empties a shared pointer slot (slot address).
GUEST_FN(f_00315d14) {
    tree_changed();
    empty_slot(ref<SharedPtr>(r0), sp);
    return ret(r0);
}

// The base classes' two empty operations.
GUEST_FN(f_00316b64) { return ret(r0, r1); }
GUEST_FN(f_00316b68) { return ret(r0, r1); }
