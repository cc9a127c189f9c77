// The image element (type 377010): the texture definition of its image name, drawn over the
// rectangle of its first two layout points (reversed corners mirror it) with the element's blend
// mode, drawing colour and transform; its point test and size queries. An element with fewer than
// two points (outside input) draws and measures nothing.
#include <cmath>

#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "guest_data.h"
#include "protos.h"

using namespace uielem;

GUEST_TABLE(vt_UiImageElement, f_003224c8, f_003229b0, f_00322934, f_003226e0, f_00316b68, f_00316b64,
            f_00316b68, f_00322a24, f_00322518, f_00322628, f_00322684, f_0037cf08, f_00317498, f_003155cc,
            f_00315600, f_00317240, f_00316b64, f_0037cf88, f_0037cf10);

GUEST_FN(f_003224c8) {
    return ret(r1 == UiType::Element || r1 == UiType::Visual || r1 == UiType::ImageBase || r1 == UiType::Image
                   ? 1
                   : 0);
}

// Constructor (element, image name).
GUEST_FN(f_0032290c) {
    f_0037d150(r0, r1, 0, 0, sp);
    el(r0).vtable = gaddr(vt_UiImageElement);
    return ret(r0);
}

// Destructor and deleting form.
GUEST_FN(f_003229b0) { return f_0037d078(r0, 0, 0, 0, sp); }
GUEST_FN(f_00322934) {
    f_003229b0(r0, 0, 0, 0, sp);
    global_free(r0, sp);
    return ret(r0);
}

// Width (element, parent x, parent width) and height (element, parent y, parent height): the
// integer corner differences, negative for reversed corners.
GUEST_FN(f_00322628) {
    const auto& e = el(r0);
    if (point_count(e) < 2) return retf(uidata::kEmptySize);
    const float px = asf(r1), pw = asf(r2);
    return retf(int_corner(point_x(point(e, 1), px, pw)) - int_corner(point_x(point(e, 0), px, pw)));
}
GUEST_FN(f_00322684) {
    const auto& e = el(r0);
    if (point_count(e) < 2) return retf(uidata::kEmptySize);
    const float py = asf(r1), ph = asf(r2);
    return retf(int_corner(point_y(point(e, 1), py, ph)) - int_corner(point_y(point(e, 0), py, ph)));
}

// Point test (element, x, y, width; stack: height, point x, point y): inside the normalised
// rectangle, every edge included.
GUEST_FN(f_00322518) {
    const auto& e = el(r0);
    if (point_count(e) < 2) return ret(0);
    const Corners c = corners(e, asf(r1), asf(r2), asf(r3), asf(stack_arg(sp, 0)));
    float left = c.left, top = c.top, w = c.right - c.left, h = c.bottom - c.top;
    if (w < 0.0f) {
        left += w;
        w = -w;
    }
    if (h < 0.0f) {
        top += h;
        h = -h;
    }
    const float qx = asf(stack_arg(sp, 1)), qy = asf(stack_arg(sp, 2));
    return ret(left <= qx && qx <= left + w && top <= qy && qy <= top + h ? 1 : 0);
}

// Draw pass (element, renderer, texture-set entry, x; stack: y, width, height, pass mask).
GUEST_FN(f_003226e0) {
    if (!(stack_arg(sp, 3) & UI_PASS_IMAGES)) return ret(r0);
    ui_log_channel(sp);
    const auto& img = ref<UiImageBase>(r0);
    const auto& e = img.visual.base;
    if (point_count(e) < 2) return ret(r0);
    SharedPtr def{0, 0};
    f_0035a77c(gaddr(&def), r2 ? ref<SharedPtr>(r2).obj : 0, gaddr(&img.imageName), 0, sp);
    if (!def.obj) {
        shared_release(def, sp);
        return ret(r0);
    }
    const Corners c =
        corners(e, asf(r3), asf(stack_arg(sp, 0)), asf(stack_arg(sp, 1)), asf(stack_arg(sp, 2)));
    const u32 renderer = r1;
    f_00355924(renderer, 0, 0, 0, sp);
    f_00353c14(renderer, u32(img.visual.blend), 0, 0, sp);
    f_00353d90(renderer, lo32(f_0031567c(r0, 0, 0, 0, sp)), 0, 0, sp);
    f_00354d28(renderer, 0, 0, 0, sp);
    if (e.transform) {
        const float w = std::fabs(c.right - c.left), h = std::fabs(c.bottom - c.top);
        const float cx = (c.left < c.right ? c.left : c.right) + e.pivotX * w;
        const float cy = (c.top < c.bottom ? c.top : c.bottom) + e.pivotY * h;
        f_00354530(renderer, fbits(cx), fbits(cy), fbits(0.0f), sp);
        f_00354610(renderer, fbits(e.rotation), 0, 0, sp);
        f_003545a0(renderer, fbits(e.scaleX), fbits(e.scaleY), fbits(1.0f), sp);
        f_00354530(renderer, fbits(-cx), fbits(-cy), fbits(0.0f), sp);
    }
    f_003570f0(renderer, gaddr(&def), fbits(c.left), fbits(c.top),
               StackArgs(sp, {fbits(c.right), fbits(c.bottom)}).sp);
    f_00353c04(renderer, 0, 0, 0, sp);
    f_00354e68(renderer, 0, 0, 0, sp);
    shared_release(def, sp);
    return ret(r0);
}

// Clone (result slot, element).
GUEST_FN(f_00322a24) {
    const u32 n = allocate(UI_IMAGE_SIZE, sp);
    if (n) {
        f_0037cf18(n, 0, 0, 0, sp);
        el(n).vtable = gaddr(vt_UiImageElement);
    }
    SharedPtr result = owning_shared(n, sp);
    if (n) f_0037d1c8(r1, gaddr(&result), 0, 0, sp);
    ref<SharedPtr>(r0) = result;
    return ret(r0);
}
