// Render targets: an off-screen framebuffer with a colour attachment (renderbuffer or texture) and
// an optional depth renderbuffer, the resolve of a multisampled target, and the GL renderbuffers
// they attach. Every GL call goes through the device the target was made with.
#include "game/render/render3d_types.h"
#include "guest_data.h"

GUEST_TABLE(vt_RenderTarget, f_0038ae54, f_0038b1a0, f_0038ae20, f_0038b6b4);
// Slots 2 and 3 of this table are the width and height queries that renderbuffer_size calls. The
// same slots in the RenderTarget table merely return the object, so a size must be asked of a
// renderbuffer, not of a target.
GUEST_TABLE(vt_GlRenderbuffer, f_00375ad8, f_00375bd0, f_00375b18, f_00375b74);
// The device interface's own table (its destructor only resets the table).
GUEST_TABLE(vt_GlDeviceInterface, f_0038b69c, f_0038b6bc, f_0038b6b8, f_0038b6d0);

namespace {

RenderTarget& target(u32 a) { return ref<RenderTarget>(a); }

// No provider counts as no support. Only the low byte of the provider's answer is tested, so the
// upper bits of the returned word have no effect.
bool framebuffers_supported(u32 sp) {
    const u32 provider = lo32(f_00348200(0, 0, 0, 0, sp));
    return provider && (lo32(vcall(provider, 9, 0, 0, 0, sp)) & 0xFF) != 0;
}

// Binds the target's framebuffer for the length of the object and binds the previous one again.
struct BindingScope {
    u32 device;
    s32 saved = 0;
    u32 sp;
    // The current binding must be read before the target's framebuffer replaces it, or the
    // destructor would bind the target again. The device is copied, so the destructor does not
    // need the target.
    BindingScope(const RenderTarget& t, u32 sp_) : device(t.device), sp(sp_) {
        render::dcall(device, dev::GET_INTEGERV, gl::FRAMEBUFFER_BINDING, gaddr(&saved), 0, sp);
        render::dcall(device, dev::BIND_FRAMEBUFFER, gl::FRAMEBUFFER, t.framebuffer, 0, sp);
    }
    ~BindingScope() { render::dcall(device, dev::BIND_FRAMEBUFFER, gl::FRAMEBUFFER, u32(saved), 0, sp); }
};

s32 renderbuffer_size(u32 buffer, u32 slot, u32 sp) { return s32(lo32(vcall(buffer, slot, 0, 0, 0, sp))); }

// The field is cleared before the release, so the target no longer points at the texture while its
// reference is being given up.
void drop_texture(RenderTarget& t, u32 sp) {
    const u32 old = t.texture;
    t.texture = 0;
    if (old) scene::release(old, sp);
}

// Storing the texture already held returns early and leaves its reference count alone.
void store_texture(RenderTarget& t, u32 texture, u32 sp) {
    if (texture == t.texture) return;
    scene::counted_store(t.texture, texture, sp);
}

}  // namespace

// ---- GlRenderbuffer ----

GUEST_FN(f_00375abc) {
    // Takes over a GL name that was generated beforehand; from here on the object's destructor is
    // what deletes it, through the same device.
    GlRenderbuffer& b = ref<GlRenderbuffer>(r0);
    b.vtable = gaddr(vt_GlRenderbuffer);
    b.device = r1;
    b.name = r2;
    return ret(r0);
}
GUEST_FN(f_00375ad8) {
    GlRenderbuffer& b = ref<GlRenderbuffer>(r0);
    render::dcall(b.device, dev::DELETE_RENDERBUFFERS, 1, gaddr(&b.name), 0, sp);
    return ret(r0);
}
GUEST_FN(f_00375bd0) {
    f_00375ad8(r0, 0, 0, 0, sp);
    scene::global_delete(r0, sp);
    return ret(r0);
}
namespace {
// GL answers such queries for the bound renderbuffer, so this binds the object first and leaves it
// bound. The value starts at 0, which is the answer if the query writes nothing.
u64 renderbuffer_parameter(u32 obj, u32 pname, u32 sp) {
    GlRenderbuffer& b = ref<GlRenderbuffer>(obj);
    s32 value = 0;
    render::dcall(b.device, dev::BIND_RENDERBUFFER, gl::RENDERBUFFER, b.name, 0, sp);
    render::dcall(b.device, dev::GET_RENDERBUFFER_PARAMETERIV, gl::RENDERBUFFER, pname, gaddr(&value), sp);
    return ret(u32(value));
}
}  // namespace
GUEST_FN(f_00375b18) { return renderbuffer_parameter(r0, gl::RENDERBUFFER_WIDTH, sp); }
GUEST_FN(f_00375b74) { return renderbuffer_parameter(r0, gl::RENDERBUFFER_HEIGHT, sp); }

// ---- RenderTarget ----

// construct(target, device)
GUEST_FN(f_0038b048) {
    // Support is decided once here, and the attach methods, the completeness check and the
    // destructor follow the stored flag. Both buffers start as empty shares, so they can be
    // released later whether or not anything was attached. Without support the framebuffer name
    // stays 0.
    RenderTarget& t = target(r0);
    t.vtable = gaddr(vt_RenderTarget);
    t.device = r1;
    t.texture = 0;
    t.colour_buffer = render::fresh_shared(sp);
    t.depth_buffer = render::fresh_shared(sp);
    t.supported = framebuffers_supported(sp) ? 1 : 0;
    t.framebuffer = 0;
    if (t.supported) render::dcall(r1, dev::GEN_FRAMEBUFFERS, 1, gaddr(&t.framebuffer), 0, sp);
    return ret(r0);
}

GUEST_FN(f_0038ae54) {
    RenderTarget& t = target(r0);
    // A framebuffer name was generated only if the flag was set, so only then is there one to
    // delete. It goes before the attachments it refers to are released.
    if (t.supported) render::dcall(t.device, dev::DELETE_FRAMEBUFFERS, 1, gaddr(&t.framebuffer), 0, sp);
    shared_release(t.depth_buffer, sp);
    shared_release(t.colour_buffer, sp);
    drop_texture(t, sp);
    return ret(r0);
}
GUEST_FN(f_0038b1a0) {
    // The destructor reads the object's fields, so it has to run before the memory is freed.
    f_0038ae54(r0, 0, 0, 0, sp);
    scene::global_delete(r0, sp);
    return ret(r0);
}

// attachColourBuffer(target, renderbuffer SharedPtr)
GUEST_FN(f_0038aed8) {
    RenderTarget& t = target(r0);
    if (!t.supported) return ret(0);
    const SharedPtr& buffer = ref<SharedPtr>(r1);
    // The scope restores the previous binding on return, after the attachment and the size reads
    // are done.
    BindingScope scope(t, sp);
    render::shared_assign(t.colour_buffer, buffer, sp);
    // The colour attachment is either a renderbuffer or a texture, so taking a renderbuffer gives
    // up the texture.
    drop_texture(t, sp);
    const u32 rb = t.colour_buffer.obj;
    // The device call carries three arguments in registers, and the fourth, the renderbuffer name,
    // goes on the stack. An empty pointer passes name 0, which detaches; width and height then
    // keep their last values.
    render::dcall(t.device, dev::FRAMEBUFFER_RENDERBUFFER, gl::FRAMEBUFFER, gl::COLOR_ATTACHMENT0,
                  gl::RENDERBUFFER, StackArgs(sp, {rb ? ref<GlRenderbuffer>(rb).name : 0}).sp);
    if (rb) {
        t.width = renderbuffer_size(rb, RENDER_TARGET_SLOT_WIDTH, sp);
        t.height = renderbuffer_size(rb, RENDER_TARGET_SLOT_HEIGHT, sp);
    }
    return ret(0);
}

// attachDepthBuffer(target, renderbuffer SharedPtr)
GUEST_FN(f_0038b52c) {
    RenderTarget& t = target(r0);
    if (!t.supported) return ret(0);
    const SharedPtr& buffer = ref<SharedPtr>(r1);
    BindingScope scope(t, sp);
    render::shared_assign(t.depth_buffer, buffer, sp);
    const u32 rb = t.depth_buffer.obj;
    render::dcall(t.device, dev::FRAMEBUFFER_RENDERBUFFER, gl::FRAMEBUFFER, gl::DEPTH_ATTACHMENT,
                  gl::RENDERBUFFER, StackArgs(sp, {rb ? ref<GlRenderbuffer>(rb).name : 0}).sp);
    // Depth sets the size only while there is no colour attachment. With a 256 x 256 colour buffer
    // in place, attaching depth leaves 256 x 256; a colour buffer attached after depth overwrites
    // the size.
    if (rb && !t.texture && !t.colour_buffer.obj) {
        t.width = renderbuffer_size(rb, RENDER_TARGET_SLOT_WIDTH, sp);
        t.height = renderbuffer_size(rb, RENDER_TARGET_SLOT_HEIGHT, sp);
    }
    return ret(0);
}

// attachTexture(target, pointer to a Texture2D pointer)
GUEST_FN(f_0038b218) {
    RenderTarget& t = target(r0);
    const u32 texture = ref<u32>(r1);
    const u32 image = texture ? ref<Texture2D>(texture).image : 0;
    // Without framebuffer support the texture and its size are still recorded, but no GL call is
    // made.
    if (!t.supported) {
        store_texture(t, texture, sp);
        if (image) {
            t.width = ref<Image2D>(image).width;
            t.height = ref<Image2D>(image).height;
        }
        return ret(0);
    }
    BindingScope scope(t, sp);
    const u32 record = image ? ref<Image2D>(image).binding : 0;
    // The GL name comes from the image's binding record. A null texture, an image without a record
    // or a missing image all give 0, which detaches the colour attachment.
    const u32 name = record ? ref<GlTextureRecord>(record).name : 0;
    store_texture(t, texture, sp);
    // The reverse of attaching a colour buffer: the renderbuffer share is dropped and replaced by
    // an empty one, so the field stays releasable.
    if (t.colour_buffer.obj) {
        shared_release(t.colour_buffer, sp);
        t.colour_buffer = render::fresh_shared(sp);
    }
    render::dcall(t.device, dev::FRAMEBUFFER_TEXTURE_2D, gl::FRAMEBUFFER, gl::COLOR_ATTACHMENT0,
                  gl::TEXTURE_2D, StackArgs(sp, {name, 0}).sp);
    if (image) {
        t.width = ref<Image2D>(image).width;
        t.height = ref<Image2D>(image).height;
    }
    return ret(0);
}

GUEST_FN(f_0038b46c) {
    RenderTarget& t = target(r0);
    // An unsupported target reports itself complete, as there is no framebuffer to check.
    if (!t.supported) return ret(1);
    u32 status;
    {
        // The inner block ends the scope, and so restores the binding, before the status is
        // compared.
        BindingScope scope(t, sp);
        status = render::dcall(t.device, dev::CHECK_FRAMEBUFFER_STATUS, gl::FRAMEBUFFER, 0, 0, sp);
    }
    return ret(status == gl::FRAMEBUFFER_COMPLETE ? 1 : 0);
}

// resolveInto(target, pointer to the other target's pointer)
GUEST_FN(f_0038ad68) {
    RenderTarget& t = target(r0);
    const u32 other = ref<u32>(r1);
    if (!t.supported || !other) return ret(0);
    // This target is the source of the resolve and the other one the destination.
    render::dcall(t.device, dev::BIND_FRAMEBUFFER, gl::READ_FRAMEBUFFER, t.framebuffer, 0, sp);
    render::dcall(t.device, dev::BIND_FRAMEBUFFER, gl::DRAW_FRAMEBUFFER, target(other).framebuffer, 0, sp);
    render::dcall(t.device, dev::RESOLVE_MULTISAMPLE, 0, 0, 0, sp);
    // The discard must follow the resolve, since it lets GL throw away this target's colour and
    // depth contents; they cannot be relied on afterwards.
    const u32 attachments[2] = {gl::COLOR_ATTACHMENT0, gl::DEPTH_ATTACHMENT};
    render::dcall(t.device, dev::DISCARD_FRAMEBUFFER, gl::READ_FRAMEBUFFER, 2, gaddr(attachments), sp);
    return ret(0);
}

// ---- trivial members ----

GUEST_FN(f_0038b69c) {
    ref<u32>(r0) = gaddr(vt_GlDeviceInterface);
    return ret(r0);
}
GUEST_FN(f_0038aec4) {
    scene::global_delete(r0, sp);
    return ret(r0);
}
GUEST_FN(f_0038b6bc) {
    scene::global_delete(r0, sp);
    return ret(r0);
}
GUEST_FN(f_0038ae20) { return ret(r0); }
GUEST_FN(f_0038b6b4) { return ret(r0); }
GUEST_FN(f_0038b6b8) { return ret(r0); }
GUEST_FN(f_0038b6d0) { return ret(r0); }
// An owner's reset: destroys the owned object through its deleting destructor, then clears it.
GUEST_FN(f_0038ae24) {
    const u32 owned = ref<u32>(r0);
    // Slot 1 is the deleting destructor in the tables above, so this both destroys and frees the
    // object. A null field is skipped.
    if (owned) vcall(owned, 1, 0, 0, 0, sp);
    ref<u32>(r0) = 0;
    return ret(r0);
}

// ---- factories of the renderer ----

namespace {
void make_renderbuffer(u32 out, u32 renderer, u32 width, u32 height, u32 samples, u32 format, u32 sp) {
    const u32 device = render::renderer(renderer).device;
    u32 name = 0;
    render::dcall(device, dev::GEN_RENDERBUFFERS, 1, gaddr(&name), 0, sp);
    render::dcall(device, dev::BIND_RENDERBUFFER, gl::RENDERBUFFER, name, 0, sp);
    // The signed comparison sends 0, 1 and negative counts to plain storage; a count of 4 takes
    // the multisample call. Storage applies to the renderbuffer bound just before.
    if (s32(samples) <= 1)
        render::dcall(device, dev::RENDERBUFFER_STORAGE, gl::RENDERBUFFER, format, width,
                      StackArgs(sp, {height}).sp);
    else
        render::dcall(device, dev::RENDERBUFFER_STORAGE_MULTISAMPLE, gl::RENDERBUFFER, samples, format,
                      StackArgs(sp, {width, height}).sp);
    u32 obj = scene::allocate_object(sizeof(GlRenderbuffer), sp);
    if (obj) f_00375abc(obj, device, name, 0, sp);
    // The control block disposes of the object through its deleting destructor, so dropping the
    // last share also deletes the GL name.
    ref<SharedPtr>(out) = render::owning_shared(obj, sp);
}
}  // namespace

// createColourRenderbuffer(out, renderer, width, height; samples on the stack)
GUEST_FN(f_00375fe0) {
    make_renderbuffer(r0, r1, r2, r3, stack_arg(sp, 0), gl::RGBA8, sp);
    return ret(r0);
}
// createDepthRenderbuffer(out, renderer, width, height; ignored word, samples on the stack)
GUEST_FN(f_00378808) {
    // Samples are the second stack word here, index 1, whereas the colour factory reads index 0.
    make_renderbuffer(r0, r1, r2, r3, stack_arg(sp, 1), gl::DEPTH_COMPONENT16, sp);
    return ret(r0);
}
// createRenderTarget(out, renderer)
GUEST_FN(f_00376180) {
    u32 obj = scene::allocate_object(sizeof(RenderTarget), sp);
    // The target takes the renderer's device, the same one its renderbuffers are created with, so
    // their names belong together.
    if (obj) f_0038b048(obj, render::renderer(r1).device, 0, 0, sp);
    ref<SharedPtr>(r0) = render::owning_shared(obj, sp);
    return ret(r0);
}
