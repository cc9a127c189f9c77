// Texture draw through the screen camera: one texture drawn as a tiny quad by the 2D renderer
// while the render object looks through the registry's pixel camera, which makes the renderer
// take the texture up; the render object's camera is put back afterwards.
#include <mutex>

#include "game/camera/resources/render_interface.h"
#include "game/camera/resources/resource_types.h"
#include "game/render/renderer2d_types.h"

namespace {

constexpr float QUAD_EXTENT = 0.5f;
constexpr float TEXTURE_EXTENT = 1.0f;

std::mutex g_camera_lock;

// The registry's screen camera, made once for the display's size.
u32 screen_camera(ResourceRegistry& r, u32 sp) {
    std::lock_guard<std::mutex> lock(g_camera_lock);
    if (!r.screenCamera) {
        s32 w = 0, h = 0;
        resources::display_size(w, h, sp);
        u32 camera = 0;
        f_002311ac(gaddr(&camera), u32(w), u32(h), 0, sp);
        r.screenCamera = camera;  // the caller's reference becomes the registry's
    }
    return r.screenCamera;
}

}  // namespace

// (reference to a render object, reference to a Texture2D reference, value)
GUEST_FN(f_00060548) {
    const u32 render = ref<u32>(r0);
    vcall(render, render3d::TAKE_TEXTURE, r1, r2, 0, sp);
    const u32 r2d = lo32(f_00356124(0, 0, 0, 0, sp));
    const bool bound_here = !ref<Renderer2D>(r2d).renderer;
    if (bound_here) f_00356370(r2d, r0, 0, 0, sp);
    f_00354d28(r2d, 0, 0, 0, sp);
    ResourceRegistry& reg = resources::registry(lo32(f_0006030c(0, 0, 0, 0, sp)));
    const u32 camera = screen_camera(reg, sp);
    Transform t;
    f_0036b780(gaddr(&t), 0, 0, 0, sp);
    // The query adds no reference; the setter below would drop the renderer's own.
    const u32 previous = lo32(vcall(render, render3d::GET_CAMERA, gaddr(&t), 0, 0, sp));
    scene::add_ref(previous, sp);
    vcall(render, render3d::SET_CAMERA, camera, 0, 0, sp);
    const u32 texture = ref<u32>(r1);
    StackArgs args(sp, {fbits(QUAD_EXTENT), texture, fbits(0.0f), fbits(0.0f), fbits(TEXTURE_EXTENT),
                        fbits(TEXTURE_EXTENT)});
    f_00356f28(r2d, fbits(0.0f), fbits(0.0f), fbits(QUAD_EXTENT), args.sp);
    vcall(render, render3d::SET_CAMERA, previous, gaddr(&t), 0, sp);
    f_00353c04(r2d, 0, 0, 0, sp);
    if (bound_here) f_00354ec8(r2d, 0, 0, 0, sp);
    scene::release(previous, sp);
    f_0036f3c0(gaddr(&t), 0, 0, 0, sp);
    return ret(0);
}
