// Render-to-texture: a render target of the 3D render interface whose colour buffer is a
// Texture2D over an RGBA Image2D (with an optional depth buffer). The owner sets the size,
// creates the texture once and captures into it: the content is rendered with the target bound
// and the pixels are read back from GL into the image. Also the 2D drawing of an object's content
// through a parallel camera mapped to its pixels.
#include "game/camera/resources/render_texture.h"

#include "game/camera/resources/render_interface.h"
#include "game/camera/utility_support.h"
#include "game/render/render3d_types.h"
#include "guest_data.h"

GUEST_TABLE(vt_RenderTexture, f_00055cfc, f_00055d74, f_0005f790, f_0005f794);
GUEST_TABLE(vt_RenderTextureSibling, f_00055d34, f_00055d74, f_0005f790, f_0005f794);

namespace {

constexpr u32 IMAGE_RGBA = 100;
constexpr u32 FILTER_BASE_LEVEL = 208, FILTER_LINEAR = 209;
constexpr u32 GL_UNPACK_ALIGNMENT = 0x0CF5, GL_RGBA = 0x1908, GL_UNSIGNED_BYTE = 0x1401;
constexpr float PIXEL_CENTRE = 0.5f;  // places the parallel camera at the centre of the pixels

RenderTexture& rt(u32 a) { return ref<RenderTexture>(a); }

u32 renderer_of(u32 holder) { return holder ? ref<u32>(holder) : 0; }

// The service object's answer: textures are drawn once through the screen camera when it is
// true; a capture refreshes its texture when it is false (and without a service object).
bool draw_textures_once(u32 sp) {
    const u32 service = lo32(f_00348200(0, 0, 0, 0, sp));
    return service && (lo32(vcall(service, render3d::SERVICE_DRAW_TEXTURES_ONCE, 0, 0, 0, sp)) & 0xFF);
}

void create_depth_buffer(SharedPtr& out, u32 renderer, s32 w, s32 h, u32 sp) {
    render3d::create_depth_buffer(renderer, gaddr(&out), w, h, sp);
}

// A new target from the renderer in the object's member, with the texture (and depth buffer).
void new_target(RenderTexture& t, u32 renderer, u32 texture, const SharedPtr& depth, u32 sp) {
    SharedPtr target{0, 0};
    render3d::create_render_target(renderer, gaddr(&target), sp);
    SharedPtr old = t.target.ptr;
    t.target.ptr = target;
    shared_release(old, sp);
    if (!target.obj) return;
    u32 colour = texture;
    render3d::target_attach_colour(target.obj, gaddr(&colour), sp);
    if (depth.obj) render3d::target_attach_depth(target.obj, gaddr(&depth), sp);
}

u32 target_texture(u32 target, u32 sp) { return render3d::target_colour_texture(target, sp); }

}  // namespace

// construct (object): no size, an empty target
GUEST_FN(f_00055db4) {
    RenderTexture& t = rt(r0);
    t.vtable = gaddr(vt_RenderTexture);
    t.width = t.height = 0;
    cu::shared_empty(t.target.ptr, sp);
    t.target.unused = 0;
    return ret(r0);
}

// destroy (object)
GUEST_FN(f_00055cfc) {
    rt(r0).vtable = gaddr(vt_RenderTexture);
    f_00055c28(r0 + offsetof(RenderTexture, target), 0, 0, 0, sp);
    shared_release(rt(r0).target.ptr, sp);
    return ret(r0);
}

// reset target (shared pointer): a held target swapped for an empty pointer and released
GUEST_FN(f_00055c28) {
    SharedPtr& p = ref<SharedPtr>(r0);
    if (p.obj) cu::shared_reset(p, sp);
    return ret(r0);
}
GUEST_FN(f_00055d6c) { return f_00055c28(r0 + offsetof(RenderTexture, target), 0, 0, 0, sp); }

// destroy and destroy-and-free of the sibling class
GUEST_FN(f_00055d34) {
    rt(r0).vtable = gaddr(vt_RenderTextureSibling);
    f_00055c28(r0 + offsetof(RenderTexture, target), 0, 0, 0, sp);
    shared_release(rt(r0).target.ptr, sp);
    return ret(r0);
}
GUEST_FN(f_00055d74) {
    f_00055d34(r0, 0, 0, 0, sp);
    cu::global_delete(r0, sp);
    return ret(r0);
}

// create the texture (object, renderer holder, with depth, value), then capture once
GUEST_FN(f_00056314) {
    RenderTexture& t = rt(r0);
    const u32 renderer = renderer_of(r1);
    if (!renderer) return ret(r0);
    const s32 w = t.width, h = t.height;
    u32 image = cu::alloc_object(sizeof(Image2D), sp);
    if (!image) return ret(r0);
    f_00363888(image, IMAGE_RGBA, u32(w), u32(h), sp);
    scene::add_ref(image, sp);
    u32 texture = cu::alloc_object(sizeof(Texture2D), sp);
    if (!texture) {
        scene::release(image, sp);
        return ret(r0);
    }
    f_0036b2e0(texture, image, 0, 0, sp);
    scene::add_ref(texture, sp);
    f_0036b0fc(texture, FILTER_BASE_LEVEL, FILTER_LINEAR, 0, sp);
    SharedPtr depth{0, 0};
    cu::shared_empty(depth, sp);
    if (r2 & 0xFF) {
        SharedPtr made{0, 0};
        create_depth_buffer(made, renderer, w, h, sp);
        SharedPtr old = depth;
        depth = made;
        shared_release(old, sp);
    }
    if (draw_textures_once(sp)) f_00060548(r1, gaddr(&texture), r3, 0, sp);
    new_target(t, renderer, texture, depth, sp);
    f_000560e8(r0, r1, 0, 0, sp);
    shared_release(depth, sp);
    scene::release(texture, sp);
    scene::release(image, sp);
    return ret(r0);
}

// capture (object, renderer holder): render into the target and read the pixels back
GUEST_FN(f_000560e8) {
    RenderTexture& t = rt(r0);
    const u32 renderer = renderer_of(r1);
    if (!renderer) return ret(r0);
    f_0035409c(lo32(f_00356124(0, 0, 0, 0, sp)), 0, 0, 0, sp);
    SharedPtr saved_target{0, 0};
    render3d::get_render_target(renderer, gaddr(&saved_target), sp);
    SharedPtr saved_viewport{0, 0};
    if (const u32 current = render3d::get_viewport(renderer, sp)) shared_copy(saved_viewport, ref<SharedPtr>(current));
    if (t.target.ptr.obj && !render3d::target_is_valid(t.target.ptr.obj, sp)) f_00055e58(r0, r1, 0, 0, sp);
    render3d::set_render_target(renderer, gaddr(&t.target.ptr), sp);
    SharedPtr viewport{0, 0};
    f_00352e48(gaddr(&viewport), u32(t.width), u32(t.height), 0, sp);
    render3d::set_viewport(renderer, gaddr(&viewport), sp);
    shared_release(viewport, sp);
    vcall(r0, RENDER_TEXTURE_SLOT_RENDER, r1, 0, 0, sp);
    const u32 texture = t.target.ptr.obj ? target_texture(t.target.ptr.obj, sp) : 0;
    const u32 image = texture ? lo32(f_0036b0b8(texture, 0, 0, 0, sp)) : 0;
    const u32 pixels = image ? lo32(f_0036300c(image, 0, 0, 0, sp)) : 0;
    if (pixels) {
        // The image's own size: an owner that changed the size after creating the texture does
        // not make the read overrun the image.
        const Image2D& i = ref<Image2D>(image);
        imp_glPixelStorei(GL_UNPACK_ALIGNMENT, 4, 0, 0, sp);
        imp_glReadPixels(0, 0, u32(i.width), u32(i.height),
                         StackArgs(sp, {GL_RGBA, GL_UNSIGNED_BYTE, pixels}).sp);
        if (!draw_textures_once(sp)) render3d::refresh_texture(renderer, i.binding, sp);
    }
    render3d::finish_target(renderer, sp);
    render3d::set_viewport(renderer, gaddr(&saved_viewport), sp);
    render3d::set_render_target(renderer, gaddr(&saved_target), sp);
    shared_release(saved_viewport, sp);
    shared_release(saved_target, sp);
    return ret(r0);
}

// recreate the target (object, renderer holder) around the existing texture
GUEST_FN(f_00055e58) {
    RenderTexture& t = rt(r0);
    const u32 renderer = renderer_of(r1);
    const u32 old_target = t.target.ptr.obj;
    const u32 texture = old_target ? target_texture(old_target, sp) : 0;
    if (!texture) return ret(r0);
    scene::add_ref(texture, sp);
    const u32 image = lo32(f_0036b0b8(texture, 0, 0, 0, sp));
    scene::add_ref(image, sp);
    SharedPtr depth{0, 0};
    if (const u32 held = render3d::target_depth_buffer(old_target, sp))
        shared_copy(depth, ref<SharedPtr>(held));
    if (depth.obj) {
        SharedPtr made{0, 0};
        create_depth_buffer(made, renderer, t.width, t.height, sp);
        SharedPtr old = depth;
        depth = made;
        shared_release(old, sp);
    }
    u32 held_texture = texture;
    if (draw_textures_once(sp)) f_00060548(r1, gaddr(&held_texture), 0, 0, sp);
    new_target(t, renderer, texture, depth, sp);
    shared_release(depth, sp);
    scene::release(image, sp);
    scene::release(texture, sp);
    return ret(r0);
}

// draw the 2D content (object, renderer holder, value) through a camera mapped to its pixels
GUEST_FN(f_00055804) {
    RenderTexture& t = rt(r0);
    const u32 renderer = renderer_of(r1);
    // The query adds no reference; the setter below would drop the renderer's own.
    const u32 previous = lo32(vcall(renderer, render3d::GET_CAMERA, 0, 0, 0, sp));
    scene::add_ref(previous, sp);
    const u32 camera = cu::alloc_object(sizeof(Camera), sp);
    if (camera) {
        f_00361be4(camera, 0, 0, 0, sp);
        scene::add_ref(camera, sp);
        const float w = float(t.width), h = float(t.height);
        f_0036193c(camera, fbits(h), fbits(w / h), fbits(-1.0f), StackArgs(sp, {fbits(1.0f)}).sp);
        Transform m;
        f_0036b780(gaddr(&m), 0, 0, 0, sp);
        f_0036b4d8(gaddr(&m), fbits(w * PIXEL_CENTRE), fbits(h * PIXEL_CENTRE), fbits(PIXEL_CENTRE), sp);
        f_0036b7bc(gaddr(&m), fbits(1.0f), fbits(-1.0f), fbits(1.0f), sp);
        vcall(renderer, render3d::SET_CAMERA, camera, gaddr(&m), 0, sp);
        const u32 r2d = lo32(f_00356124(0, 0, 0, 0, sp));
        f_00356370(r2d, r1, 0, 0, sp);
        vcall(r0, RENDER_TEXTURE_SLOT_DRAW_2D, r2d, 0, 0, sp);
        f_0035409c(r2d, 0, 0, 0, sp);
        f_00354ec8(r2d, 0, 0, 0, sp);
        f_0036f3c0(gaddr(&m), 0, 0, 0, sp);
    }
    vcall(renderer, render3d::SET_CAMERA, previous, 0, 0, sp);
    scene::release(camera, sp);
    scene::release(previous, sp);
    return ret(r0);
}
