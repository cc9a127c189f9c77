// Layout points of elements: access to the point vector, the shared shift, the insertion with
// growth, the one- and two-point tests, the base rectangle, the base point test and the base
// reset.
#include <cmath>
#include <cstring>

#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/ui_toolkit/elements/ui_element_walks.h"
#include "guest_data.h"
#include "protos.h"

using namespace uielem;

namespace {
constexpr u32 ITEM = sizeof(LayoutItem);
}

// The point vector (element): one entry for the tree builder, one for the screens.
GUEST_FN(f_00316b74) { return ret(r0 + offsetof(UiElement, points)); }
GUEST_FN(f_00316b6c) { return ret(r0 + offsetof(UiElement, points)); }

// Point i (element, i).
GUEST_FN(f_00317170) { return ret(el(r0).points.begin + ITEM * r1); }

// The shift of every point (element, shift x, shift y).
GUEST_FN(f_00317040) {
    shift_points(r0, r1, r2);
    return ret(r0);
}

// The shift of point 0 (element).
GUEST_FN(f_00316b84) { return ret(fbits(point(el(r0), 0).shiftX)); }
GUEST_FN(f_00316b90) { return ret(fbits(point(el(r0), 0).shiftY)); }

// Exactly one point, exactly two points (element).
GUEST_FN(f_003155cc) { return ret(point_count(el(r0)) == 1 ? 1 : 0); }
GUEST_FN(f_00315600) { return ret(point_count(el(r0)) == 2 ? 1 : 0); }

// Insert a point (point vector, position, record) before the position. A full vector moves to
// storage twice its used size (one point when empty); when that allocation fails nothing changes.
GUEST_FN(f_00316c70) {
    auto& v = ref<LayoutPoints>(r0);
    const LayoutItem item = ref<LayoutItem>(r2);  // the record may lie inside the vector
    const u32 pos = r1;
    if (v.end != v.cap) {
        std::memmove(ptr<void>(pos + ITEM), ptr<void>(pos), v.end - pos);
        ref<LayoutItem>(pos) = item;
        v.end += ITEM;
        return ret(r0);
    }
    const u32 used = v.end - v.begin;
    const u32 bytes = used ? 2 * used : ITEM;
    const u32 fresh = lo32(f_0027e7c4(bytes, 0, 0, 0, StackArgs(sp, {0, 0}).sp));
    if (!fresh) return ret(r0);
    const u32 before = pos - v.begin;
    if (before) std::memcpy(ptr<void>(fresh), ptr<void>(v.begin), before);
    ref<LayoutItem>(fresh + before) = item;
    if (used - before) std::memcpy(ptr<void>(fresh + before + ITEM), ptr<void>(pos), used - before);
    global_free(v.begin, sp);
    v.begin = fresh;
    v.end = fresh + used + ITEM;
    v.cap = fresh + bytes;
    return ret(r0);
}

// Base rectangle (result, element, parent x, parent y, parent width; stack: parent height).
GUEST_FN(f_00317498) {
    auto* out = ptr<float>(r0);
    const auto& e = el(r1);
    const float px = asf(r2), py = asf(r3), pw = asf(stack_arg(sp, 0)), ph = asf(stack_arg(sp, 1));
    const u32 n = point_count(e);
    if (n == 0) {
        out[0] = out[1] = out[2] = out[3] = uidata::kEmptySize;
    } else if (n == 1) {
        out[0] = int_corner(point_x(point(e, 0), px, pw));
        out[1] = int_corner(point_y(point(e, 0), py, ph));
        out[2] = out[3] = uidata::kEmptySize;
    } else {
        const Corners c = corners(e, px, py, pw, ph);
        out[0] = c.left < c.right ? c.left : c.right;
        out[1] = c.top < c.bottom ? c.top : c.bottom;
        out[2] = std::fabs(c.right - c.left);
        out[3] = std::fabs(c.bottom - c.top);
    }
    return ret(r0);
}

// Base point test (element, parent x, parent y, parent width; stack: parent height, point x,
// point y): inside the element's rectangle, left and top edges included, right and bottom not.
GUEST_FN(f_003170a8) {
    if (point_count(el(r0)) != 2) return ret(0);
    float rect[4];
    call_ind(slot_of(r0, UiElementSlot::Rectangle), gaddr(rect), r0, r1, r2,
             StackArgs(sp, {r3, stack_arg(sp, 0)}).sp);
    const float dx = asf(stack_arg(sp, 1)) - rect[0];
    if (!(dx >= 0.0f && dx < rect[2])) return ret(0);
    const float dy = asf(stack_arg(sp, 2)) - rect[1];
    if (!(dy >= 0.0f && dy < rect[3])) return ret(0);
    return ret(1);
}

// Base reset (element, a, b): shifts, callback, pivot and visibility back to their starting values.
GUEST_FN(f_00317240) {
    auto& e = el(r0);
    for (u32 a = e.points.begin; a != e.points.end; a += ITEM) {
        ref<LayoutItem>(a).shiftX = uidata::kResetShift;
        ref<LayoutItem>(a).shiftY = uidata::kResetShift;
    }
    callback_destroy(e.callback, sp);
    e.pivotY = uidata::kResetPivot;
    e.pivotX = uidata::kResetPivot;
    e.visible = e.defaultVisible;
    return ret(r0);
}
