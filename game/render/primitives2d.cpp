// Drawing primitives of the 2D renderer: image frames (whole, at a point, or a pixel region of
// them), textured rectangles, filled and outlined rectangles, and lines of the current width
// with an optional arrowhead. Each sets its own textures and hands four corners to the
// transform-and-append step of the batch.
//
// A zero-length line and a frame whose texture has no image (or an empty one) draw nothing.
#include <cmath>

#include "game/render/renderer2d_types.h"
#include "game/scene/scene_types.h"
#include "guest_data.h"
#include "host.h"
#include "protos.h"

namespace {

// Values of the primitives' constant pool.
constexpr float kLineHalf = 0.5f;       // K: half-width factor and thin-line offset
constexpr float kThinLine = 1.5f;       // T: lines thinner than this move to pixel centres
constexpr float kArrowBack = 3.0f;      // A1
constexpr float kArrowSide = -3.0f;     // A2
constexpr float kOutlineExtend = 1.0f;  // k: the top edge reaches the last pixel of the right edge
constexpr float kTexelNumerator = 1.0f;
constexpr float kPlainTexCoords[8] = {0, 0, 0, 1, 1, 1, 1, 0};

const Renderer2DState& current_state(u32 r) {
    return ref<Renderer2DState>(ref<Renderer2D>(r).states.end - sizeof(Renderer2DState));
}

void set_textures(u32 r, u32 t0, u32 t1, u32 sp) { f_00354664(r, t0, t1, 0, sp); }

void quad(u32 r, float x0, float y0, float x1, float y1, const float (&tex)[8], u32 sp) {
    const float corners[8] = {x0, y0, x0, y1, x1, y1, x1, y0};
    f_003566a4(r, gaddr(corners), gaddr(tex), 0, sp);
}

void frame_quad(u32 r, const ImageFrame& f, float x0, float y0, float x1, float y1, u32 sp) {
    const float tex[8] = {f.u0, f.v0, f.u0, f.v1, f.u1, f.v1, f.u1, f.v0};
    quad(r, x0, y0, x1, y1, tex, sp);
}

void line(u32 r, float x0, float y0, float x1, float y1, bool arrow, u32 sp) {
    set_textures(r, 0, 0, sp);
    const float w = current_state(r).line_width;
    if (kThinLine > w) {
        x0 += kLineHalf;
        y0 += kLineHalf;
        x1 += kLineHalf;
        y1 += kLineHalf;
    }
    const float dx = x1 - x0, dy = y1 - y0;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 0) || !std::isfinite(length)) {
        tr("render2d: zero-length line skipped");
        return;
    }
    const float s = kLineHalf * w / length;
    const float nx = -dy * s, ny = dx * s;
    if (arrow) {
        x1 -= kArrowBack * ny;
        y1 -= kArrowSide * nx;
    }
    const float band[8] = {x0 + nx, y0 + ny, x0 - nx, y0 - ny, x1 - nx, y1 - ny, x1 + nx, y1 + ny};
    f_003566a4(r, gaddr(band), gaddr(kPlainTexCoords), 0, sp);
    if (arrow) {
        const float head[8] = {x1,
                               y1,
                               x1 + kArrowBack * nx,
                               y1 + kArrowBack * ny,
                               x1 + kArrowBack * ny,
                               y1 + kArrowSide * nx,
                               x1 - kArrowBack * nx,
                               y1 - kArrowBack * ny};
        f_003566a4(r, gaddr(head), gaddr(kPlainTexCoords), 0, sp);
    }
}

}  // namespace

// Trim (frame, pointers to x0, y0, x1, y1).
GUEST_FN(f_00353c3c) {
    const auto& f = ref<ImageFrame>(r0);
    float& x0 = ref<float>(r1);
    float& y0 = ref<float>(r2);
    float& x1 = ref<float>(r3);
    float& y1 = ref<float>(stack_arg(sp, 0));
    const float right = float(f.width - f.trim_x - f.trim_width);
    const float bottom = float(f.height - f.trim_y - f.trim_height);
    if (x1 > x0) {
        x0 = x0 + float(f.trim_x);
        x1 = x1 - right;
    } else {
        x0 = x0 - float(f.trim_x);
        x1 = x1 + right;
    }
    if (y1 > y0) {
        y0 = y0 + float(f.trim_y);
        y1 = y1 - bottom;
    } else {
        y0 = y0 - float(f.trim_y);
        y1 = y1 + bottom;
    }
    return ret(r0);
}

// Frame into a rectangle (renderer2d, pointer to the frame word, x0, y0; x1, y1 on the stack).
GUEST_FN(f_003570f0) {
    const u32 frame = ref<u32>(r1);
    if (!frame) return ret(r0);
    const auto& f = ref<ImageFrame>(frame);
    float x0 = asf(r2), y0 = asf(r3), x1 = asf(stack_arg(sp, 0)), y1 = asf(stack_arg(sp, 1));
    f_00353c3c(frame, gaddr(&x0), gaddr(&y0), gaddr(&x1), StackArgs(sp, {gaddr(&y1)}).sp);
    set_textures(r0, f.texture, 0, sp);
    frame_quad(r0, f, x0, y0, x1, y1, sp);
    return ret(r0);
}

// Frame at its full size (renderer2d, pointer to the frame word, x, y).
GUEST_FN(f_003571bc) {
    const u32 frame = ref<u32>(r1);
    if (!frame) return ret(r0);
    const auto& f = ref<ImageFrame>(frame);
    const float x = asf(r2), y = asf(r3);
    const float x1 = x + float(f.width), y1 = y + float(f.height);
    return f_003570f0(r0, r1, r2, r3, StackArgs(sp, {fbits(x1), fbits(y1)}).sp);
}

// Pixel region of a frame (renderer2d, pointer to the frame word, x0, y0; x1, y1, px0, py0, px1,
// py1 on the stack).
GUEST_FN(f_00356fc0) {
    const u32 frame = ref<u32>(r1);
    if (!frame) return ret(r0);
    const auto& f = ref<ImageFrame>(frame);
    const u32 image = f.texture ? lo32(f_0036b0b8(f.texture, 0, 0, 0, sp)) : 0;
    const s32 iw = image ? s32(lo32(f_0036308c(image, 0, 0, 0, sp))) : 0;
    const s32 ih = image ? s32(lo32(f_00363094(image, 0, 0, 0, sp))) : 0;
    if (iw <= 0 || ih <= 0) {
        tr("render2d: frame region without an image skipped");
        return ret(r0);
    }
    float x0 = asf(r2), y0 = asf(r3), x1 = asf(stack_arg(sp, 0)), y1 = asf(stack_arg(sp, 1));
    const float px0 = asf(stack_arg(sp, 2)), py0 = asf(stack_arg(sp, 3));
    const float px1 = asf(stack_arg(sp, 4)), py1 = asf(stack_arg(sp, 5));
    f_00353c3c(frame, gaddr(&x0), gaddr(&y0), gaddr(&x1), StackArgs(sp, {gaddr(&y1)}).sp);
    set_textures(r0, f.texture, 0, sp);
    const float kx = kTexelNumerator / float(iw), ky = kTexelNumerator / float(ih);
    const float ua = f.u0 + px0 * kx, ub = f.u0 + px1 * kx;
    const float va = f.v0 - py0 * ky, vb = f.v0 - py1 * ky;
    const float tex[8] = {ua, va, ua, vb, ub, vb, ub, va};
    quad(r0, x0, y0, x1, y1, tex, sp);
    return ret(r0);
}

// Textured rectangle (renderer2d, x0, y0, x1; y1, texture, u0, v0, u1, v1 on the stack).
GUEST_FN(f_00356f28) {
    const float x0 = asf(r1), y0 = asf(r2), x1 = asf(r3), y1 = asf(stack_arg(sp, 0));
    const u32 texture = stack_arg(sp, 1);
    const float u0 = asf(stack_arg(sp, 2)), v0 = asf(stack_arg(sp, 3));
    const float u1 = asf(stack_arg(sp, 4)), v1 = asf(stack_arg(sp, 5));
    set_textures(r0, texture, 0, sp);
    const float tex[8] = {u0, v1, u0, v0, u1, v0, u1, v1};
    quad(r0, x0, y0, x1, y1, tex, sp);
    return ret(r0);
}

// Filled rectangle (renderer2d, x0, y0, x1; y1 on the stack).
GUEST_FN(f_003571fc) {
    set_textures(r0, 0, 0, sp);
    quad(r0, asf(r1), asf(r2), asf(r3), asf(stack_arg(sp, 0)), kPlainTexCoords, sp);
    return ret(r0);
}

// Filled integer rectangle (renderer2d, pointer to x, y, width, height).
GUEST_FN(f_00357524) {
    const auto& rc = ref<TextRect>(r1);
    const float x1 = float(s32(u32(rc.x) + u32(rc.width))), y1 = float(s32(u32(rc.y) + u32(rc.height)));
    return f_003571fc(r0, fbits(float(rc.x)), fbits(float(rc.y)), fbits(x1), StackArgs(sp, {fbits(y1)}).sp);
}

// Line (renderer2d, x0, y0, x1; y1 and the arrowhead flag byte on the stack).
GUEST_FN(f_00357270) {
    line(r0, asf(r1), asf(r2), asf(r3), asf(stack_arg(sp, 0)), u8(stack_arg(sp, 1)) != 0, sp);
    return ret(r0);
}

// Line without arrowhead (renderer2d, x0, y0, x1; y1 on the stack).
GUEST_FN(f_003573ec) {
    line(r0, asf(r1), asf(r2), asf(r3), asf(stack_arg(sp, 0)), false, sp);
    return ret(r0);
}

// Rectangle outline (renderer2d, x0, y0, x1; y1 on the stack): left, bottom, right, then top.
GUEST_FN(f_00357410) {
    const float x0 = asf(r1), y0 = asf(r2), x1 = asf(r3), y1 = asf(stack_arg(sp, 0));
    line(r0, x0, y0, x0, y1, false, sp);
    line(r0, x0, y1, x1, y1, false, sp);
    line(r0, x1, y0, x1, y1, false, sp);
    line(r0, x0, y0, x1 + kOutlineExtend, y0, false, sp);
    return ret(r0);
}

// Integer rectangle outline (renderer2d, pointer to x, y, width, height).
GUEST_FN(f_003574c8) {
    const auto& rc = ref<TextRect>(r1);
    const float x1 = float(s32(u32(rc.x) + u32(rc.width))), y1 = float(s32(u32(rc.y) + u32(rc.height)));
    return f_00357410(r0, fbits(float(rc.x)), fbits(float(rc.y)), fbits(x1), StackArgs(sp, {fbits(y1)}).sp);
}
