// The container element (type 377011): a child layout shown inside the rectangle of the
// container's first two points (widened by an extra size), with the container's transform and clip
// object; its point test, sizes, reset, copy, clone and the private copy of its layout. A
// container with fewer than two points (outside input) draws nothing and contains no point.
#include "game/render/renderer2d_types.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "guest_data.h"
#include "protos.h"

using namespace uielem;

namespace {

UiContainer& box(u32 a) { return ref<UiContainer>(a); }

// Both draw passes (container, renderer, pass-through word, x; stack: y, width, height, pass
// mask): the child layout's pass over the container's rectangle.
void draw(u32 c, fn_t layout_pass, u32 renderer, u32 entry, u32 x_bits, u32 sp) {
    const auto& x = box(c);
    if (point_count(x.base) < 2) return;
    const Corners k =
        corners(x.base, asf(x_bits), asf(stack_arg(sp, 0)), asf(stack_arg(sp, 1)), asf(stack_arg(sp, 2)));
    const float w = (k.right - k.left) + x.extraWidth, h = (k.bottom - k.top) + x.extraHeight;
    f_00355924(renderer, 0, 0, 0, sp);
    f_00354d28(renderer, 0, 0, 0, sp);
    if (x.base.transform) {
        const float cx = k.left + x.base.pivotX * w, cy = k.top + x.base.pivotY * h;
        f_00354530(renderer, fbits(cx), fbits(cy), fbits(0.0f), sp);
        f_00354610(renderer, fbits(x.base.rotation), 0, 0, sp);
        f_003545a0(renderer, fbits(x.base.scaleX), fbits(x.base.scaleY), fbits(1.0f), sp);
        f_00354530(renderer, fbits(-cx), fbits(-cy), fbits(0.0f), sp);
    }
    install_clip(renderer, x.base.clip.ptr, sp);
    if (x.layout.ptr.obj)
        layout_pass(x.layout.ptr.obj, renderer, entry, fbits(k.left),
                    StackArgs(sp, {fbits(k.top), fbits(w), fbits(h), stack_arg(sp, 3)}).sp);
    if (x.base.crop || x.base.clip.ptr.obj)
        f_00322f34(top_state(renderer) + offsetof(Renderer2DState, filter), 0, 0, 0, sp);
    f_00353c04(renderer, 0, 0, 0, sp);
    f_00354e68(renderer, 0, 0, 0, sp);
}

}  // namespace

GUEST_TABLE(vt_UiContainer, f_00322bc0, f_00322dac, f_00323504, f_00323008, f_003232c8, f_00316b64,
            f_00316b68, f_0032353c, f_00322bec, f_00322cf4, f_00322d50, f_00316b64, f_00317498, f_003155cc,
            f_00315600, f_00322ddc, f_00316b64, f_00316b9c, f_00316b64);

GUEST_FN(f_00322bc0) { return ret(r1 == UiType::Element || r1 == UiType::Container ? 1 : 0); }

// Constructor (container, address of the child layout pointer).
GUEST_FN(f_00322ecc) {
    f_00316f08(r0, 0, 0, 0, sp);
    auto& x = box(r0);
    x.base.vtable = gaddr(vt_UiContainer);
    tree_changed();
    shared_copy(x.layout.ptr, ref<SharedPtr>(r1));
    x.extraHeight = x.extraWidth = uidata::kContainerExtra;
    return ret(r0);
}

// Destructor and deleting form.
GUEST_FN(f_00322dac) {
    box(r0).base.vtable = gaddr(vt_UiContainer);
    shared_release(box(r0).layout.ptr, sp);
    return f_003158b4(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00323504) {
    f_00322dac(r0, 0, 0, 0, sp);
    global_free(r0, sp);
    return ret(r0);
}

GUEST_FN(f_00323008) {
    draw(r0, f_003198d8, r1, r2, r3, sp);
    return ret(r0);
}
GUEST_FN(f_003232c8) {
    draw(r0, f_00319984, r1, r2, r3, sp);
    return ret(r0);
}

// Reset (container, a, b): the base reset and the extra size.
GUEST_FN(f_00322ddc) {
    f_00317240(r0, r1, r2, 0, sp);
    box(r0).extraWidth = box(r0).extraHeight = uidata::kContainerExtra;
    return ret(r0);
}

// Point test (container, x, y, width; stack: height, point x, point y): every bound inclusive, the
// extra size on the right and bottom; a reversed rectangle is not normalised.
GUEST_FN(f_00322bec) {
    const auto& x = box(r0);
    if (point_count(x.base) < 2) return ret(0);
    const Corners k = corners(x.base, asf(r1), asf(r2), asf(r3), asf(stack_arg(sp, 0)));
    const float qx = asf(stack_arg(sp, 1)), qy = asf(stack_arg(sp, 2));
    return ret(k.left <= qx && qx <= k.right + x.extraWidth && k.top <= qy && qy <= k.bottom + x.extraHeight
                   ? 1
                   : 0);
}

// Width (container, parent x, parent width) and height (container, parent y, parent height).
GUEST_FN(f_00322cf4) {
    const auto& e = box(r0).base;
    if (point_count(e) < 2) return retf(uidata::kEmptySize);
    return retf(int_corner(point_x(point(e, 1), asf(r1), asf(r2))) -
                int_corner(point_x(point(e, 0), asf(r1), asf(r2))));
}
GUEST_FN(f_00322d50) {
    const auto& e = box(r0).base;
    if (point_count(e) < 2) return retf(uidata::kEmptySize);
    return retf(int_corner(point_y(point(e, 1), asf(r1), asf(r2))) -
                int_corner(point_y(point(e, 0), asf(r1), asf(r2))));
}

// Copy into (source container, target SharedPtr): the element state, the shared child layout and
// the extra size.
GUEST_FN(f_00322dfc) {
    f_003172fc(r0, r1, 0, 0, sp);
    const u32 t = ref<SharedPtr>(r1).obj;
    if (!t || t == r0) return ret(r0);
    tree_changed();
    assign_shared(box(t).layout.ptr, box(r0).layout.ptr, sp);
    box(t).extraHeight = box(r0).extraHeight;
    box(t).extraWidth = box(r0).extraWidth;
    return ret(r0);
}

// The container's layout replaced by a deep copy of it (container).
GUEST_FN(f_00323244) {
    auto& x = box(r0);
    if (!x.layout.ptr.obj) return ret(r0);
    SharedPtr copy{0, 0};
    f_00319f38(gaddr(&copy), x.layout.ptr.obj, 0, 0, sp);
    if (copy.obj && copy.obj != x.layout.ptr.obj) {
        tree_changed();
        SharedPtr old = x.layout.ptr;
        shared_copy(x.layout.ptr, copy);
        shared_release(old, sp);
    }
    shared_release(copy, sp);
    return ret(r0);
}

// Clone (result slot, container): the new container takes the source's layout and the source a
// deep copy of it, so the two trees are independent.
GUEST_FN(f_0032353c) {
    const u32 n = allocate(UI_CONTAINER_SIZE, sp);
    if (n) {
        f_00316f08(n, 0, 0, 0, sp);
        box(n).base.vtable = gaddr(vt_UiContainer);
        box(n).layout.ptr = empty_shared(sp);
        box(n).extraHeight = box(n).extraWidth = uidata::kContainerExtra;
    }
    SharedPtr result = owning_shared(n, sp);
    if (n) {
        f_00322dfc(r1, gaddr(&result), 0, 0, sp);
        f_00323244(r1, 0, 0, 0, sp);
    }
    ref<SharedPtr>(r0) = result;
    return ret(r0);
}

// Empties the clip slot of the renderer's top state (address of the slot).
GUEST_FN(f_00322f34) {
    empty_slot(ref<SharedPtr>(r0), sp);
    return ret(r0);
}
