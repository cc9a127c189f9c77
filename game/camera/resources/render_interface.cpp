// The render interface's operations over the render object: the renderer's own operations at
// its slots, and the RenderTarget's operations for its targets.
#include "game/camera/resources/render_interface.h"

#include "game/render/render3d_types.h"
#include "game/render/renderer2d_types.h"

namespace {

// createDepthRenderbuffer's two further words: the renderer's factory ignores the first and
// takes the second as its sample count.
constexpr u32 DEPTH_BITS = 16, DEPTH_SAMPLES = 1;

// The viewport last read from the renderer, kept for the callers that copy it.
SharedPtr g_read_viewport{0, 0};

// An operation of the renderer that writes its result through its first argument and takes the
// renderer second.
void call_factory(u32 renderer, u32 slot, u32 out, u32 a, u32 b, u32 sp) {
    call_ind(ref<u32>(ref<u32>(renderer) + 4 * slot), out, renderer, a, b, sp);
}

}  // namespace

namespace render3d {

void set_viewport(u32 renderer, u32 viewport, u32 sp) {
    const u32 t = viewport ? ref<SharedPtr>(viewport).obj : 0;
    if (!t) return;
    // A transform made for a display wider than high holds the turned (logical) size.
    const ScreenTransform& s = ref<ScreenTransform>(t);
    const bool turned = s.rotation == 90 || s.rotation == -90;
    const s32 w = turned ? s.height : s.width, h = turned ? s.width : s.height;
    vcall(renderer, SET_VIEWPORT, 0, 0, u32(w), StackArgs(sp, {u32(h)}).sp);
}

u32 get_viewport(u32 renderer, u32 sp) {
    s32 v[4] = {};
    vcall(renderer, GET_VIEWPORT, gaddr(&v[0]), gaddr(&v[1]), gaddr(&v[2]), StackArgs(sp, {gaddr(&v[3])}).sp);
    SharedPtr made{0, 0};
    f_00352e48(gaddr(&made), u32(v[2]), u32(v[3]), 0, sp);
    SharedPtr old = g_read_viewport;
    g_read_viewport = made;
    if (old.obj || old.ctrl) shared_release(old, sp);
    return gaddr(&g_read_viewport);
}

void set_render_target(u32 renderer, u32 target, u32 sp) { vcall(renderer, BEGIN_FRAME, target, 0, 0, sp); }

void finish_target(u32 renderer, u32 sp) { vcall(renderer, END_FRAME, 0, 0, 0, sp); }

void get_render_target(u32 renderer, u32 out, u32 sp) {
    call_factory(renderer, GET_RENDER_TARGET, out, 0, 0, sp);
}

void create_render_target(u32 renderer, u32 out, u32 sp) {
    call_factory(renderer, CREATE_RENDER_TARGET, out, 0, 0, sp);
}

void create_depth_buffer(u32 renderer, u32 out, s32 width, s32 height, u32 sp) {
    call_factory(renderer, CREATE_DEPTH_BUFFER, out, u32(width), u32(height),
                 StackArgs(sp, {DEPTH_BITS, DEPTH_SAMPLES}).sp);
}

void refresh_texture(u32 renderer, u32 binding, u32 sp) {
    vcall(renderer, RELEASE_TEXTURE, binding, 0, 0, sp);
}

void target_attach_colour(u32 target, u32 texture, u32 sp) {
    if (target) f_0038b218(target, texture, 0, 0, sp);
}

void target_attach_depth(u32 target, u32 depth, u32 sp) {
    if (target) f_0038b52c(target, depth, 0, 0, sp);
}

u32 target_colour_texture(u32 target, u32) { return target ? ref<RenderTarget>(target).texture : 0; }

u32 target_depth_buffer(u32 target, u32) {
    return target ? target + offsetof(RenderTarget, depth_buffer) : 0;
}

bool target_is_valid(u32 target, u32 sp) {
    return target && (lo32(f_0038b46c(target, 0, 0, 0, sp)) & 0xFF) != 0;
}

}  // namespace render3d
