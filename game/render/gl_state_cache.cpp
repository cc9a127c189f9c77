// The GL state cache device: wraps one GlInterface, remembers the last value passed for a small
// set of states and drops calls that would not change them; everything else is forwarded.
#include <cmath>
#include <cstring>

#include "game/gldevice/gl_ops.h"
#include "game/render/render3d_types.h"
#include "guest_data.h"

// Puts the device operations in slot order and carries them out over the GL interface held in
// `gl`. Construction fills the remembered values partly by querying GL and partly by assuming its
// start-up defaults, so that interface has to be able to answer by then. A caching setter compares
// its arguments with the remembered ones, answers 0 on a match, and otherwise stores the new value
// before passing the call on. The remembered values match GL as long as state changes go through
// this object. After changes made elsewhere, f_0037543c re-reads what can be queried and puts the
// rest back to the assumed defaults.
GUEST_TABLE(vt_GlStateCache, f_003756b8, f_00375990, f_00375434, f_00374b18, f_00375154, f_00374a30,
            f_00374a5c, f_00374a78, f_00374ac0, f_00374aa4, f_00374b34, f_00374c34, f_00374cdc, f_00374ddc,
            f_00374adc, f_00374e84, f_00374f04, f_00374eb0, f_003752a0, f_00375254, f_00374f58, f_00374fdc,
            f_00374ff8, f_00375014, f_00375030, f_0037504c, f_00375068, f_00375094, f_003750c8, f_003750e4,
            f_00375100, f_0037511c, f_00375148, f_0037514c, f_00375150, f_00375170, f_003751bc, f_003751ec,
            f_00375378, f_003753a4, f_003753d0, f_0037543c, f_0037562c, f_003752f4, f_0037534c);

namespace {

// The initial alpha reference and polygon offset: GL's own default.
constexpr float INITIAL_FLOAT_STATE = 0.0f;
constexpr u32 GL_TRUE_ANSWER = 1;

GlStateCache& cache(u32 a) { return ref<GlStateCache>(a); }

// Calls GL operation `op` of the wrapped interface with the arguments after `this`; those past the
// third are found on the caller's stack, where the device operation received them.
u64 forward(u32 self, GlOp op, u32 a1 = 0, u32 a2 = 0, u32 a3 = 0, u32 sp = 0) {
    // Goes straight to the wrapped interface, so nothing is compared or remembered here; a caching
    // caller updates its own field. `sp` matters once an operation has more than three arguments:
    // glTexImage2D takes nine, so six of them are read from the stack.
    return vcall(cache(self).gl, gl_iface_slot(op), a1, a2, a3, sp);
}

s32 query_int(u32 self, u32 pname, u32 sp) {
    // Starts at zero, so a query that writes nothing is answered as 0.
    s32 v[4] = {};
    forward(self, GLOP_glGetIntegerv, pname, gaddr(v), 0, sp);
    return v[0];
}

// Finds the flag that remembers a capability. Null means the capability is not tracked, and the
// enable and disable operations then forward the call every time. TEXTURE_2D is such a case: GL
// keeps that switch per texture unit, which one flag could not hold.
u8* cap_flag(GlStateCache& c, u32 cap) {
    switch (cap) {
        case gl::BLEND:
            return &c.blend_on;
        case gl::FOG:
            return &c.fog_on;
        case gl::DEPTH_TEST:
            return &c.depth_test_on;
        case gl::CULL_FACE:
            return &c.cull_face_on;
        case gl::POLYGON_OFFSET_FILL:
            return &c.polygon_offset_fill_on;
        case gl::ALPHA_TEST:
            return &c.alpha_test_on;
        default:
            return nullptr;
    }
}

// The client-array counterpart of cap_flag, with null again meaning "forward without remembering".
// The texture coordinate array falls there, since GL keeps its switch per client texture unit.
u8* array_flag(GlStateCache& c, u32 array) {
    switch (array) {
        case gl::NORMAL_ARRAY:
            return &c.normal_array_on;
        case gl::COLOR_ARRAY:
            return &c.color_array_on;
        case gl::VERTEX_ARRAY:
            return &c.vertex_array_on;
        default:
            return nullptr;
    }
}

// Re-reads the states the cache can query; answers whether fog is enabled.
bool read_queried_state(u32 self, u32 sp) {
    GlStateCache& c = cache(self);
    s32 v[4] = {};
    // The queries use the wrapped interface and not this object's own getIntegerv, which would
    // answer the framebuffer binding from the very field being refreshed. `gl` must therefore be
    // set before this runs.
    forward(self, GLOP_glGetIntegerv, gl::VIEWPORT, gaddr(v), 0, sp);
    for (int i = 0; i < 4; i++) c.viewport[i] = v[i];
    c.active_texture = query_int(self, gl::ACTIVE_TEXTURE, sp);
    c.client_active_texture = query_int(self, gl::CLIENT_ACTIVE_TEXTURE, sp);
    // The array flags are kept as exactly 0 or 1, because the enable and disable operations
    // compare them with those two values.
    c.normal_array_on = lo32(forward(self, GLOP_glIsEnabled, gl::NORMAL_ARRAY, 0, 0, sp)) == 1;
    c.color_array_on = lo32(forward(self, GLOP_glIsEnabled, gl::COLOR_ARRAY, 0, 0, sp)) == 1;
    c.vertex_array_on = lo32(forward(self, GLOP_glIsEnabled, gl::VERTEX_ARRAY, 0, 0, sp)) == 1;
    c.matrix_mode = query_int(self, gl::MATRIX_MODE, sp);
    c.framebuffer_binding = query_int(self, gl::FRAMEBUFFER_BINDING, sp);
    // Just the low byte of the answer counts for blending and fog, and any non-zero byte becomes
    // 1.
    c.blend_on = u8(lo32(forward(self, GLOP_glIsEnabled, gl::BLEND, 0, 0, sp)) & 0xFF) != 0;
    c.fog_on = u8(lo32(forward(self, GLOP_glIsEnabled, gl::FOG, 0, 0, sp)) & 0xFF) != 0;
    return c.fog_on != 0;
}

// Writes the remembered values alone and sends nothing to GL: a setter called afterwards with one
// of these defaults is dropped. The fields set here and those set by read_queried_state do not
// overlap, so the two may run in either order.
void reset_unqueried_state(GlStateCache& c) {
    c.depth_test_on = c.cull_face_on = c.polygon_offset_fill_on = c.alpha_test_on = 0;
    c.blend_src = s32(gl::ONE);
    c.blend_dst = s32(gl::ZERO);
    c.depth_mask = 1;
    c.color_mask_rgb = c.color_mask_alpha = 1;
    c.alpha_func = s32(gl::ALWAYS);
    c.alpha_ref = INITIAL_FLOAT_STATE;
    c.shade_model = s32(gl::SMOOTH);
    // Zero is neither a cull face mode nor a winding in GL, so the first real value given for this
    // field or for front_face differs from it and is forwarded.
    c.cull_face_mode = 0;
    c.front_face = 0;
    c.polygon_offset_factor = c.polygon_offset_units = INITIAL_FLOAT_STATE;
}

// Drops a call whose single value equals the remembered one.
u64 cached_value(u32 self, s32& field, u32 value, GlOp op, u32 sp) {
    // The field is a reference into the cache, so the store below is what makes the next identical
    // call a no-op. With 5 remembered, passing 5 answers 0 at once, while passing 6 stores 6 and
    // then calls GL.
    if (field == s32(value)) return ret(0);
    field = s32(value);
    return forward(self, op, value, 0, 0, sp);
}

// The program-wide extension string, read on first use.
u32 g_extensions;

}  // namespace

// ---- creation and destruction ----

// Construct (cache, GlInterface).
GUEST_FN(f_003756e0) {
    GlStateCache& c = cache(r0);
    // Clearing comes first, and `gl` is set before the states are read, because read_queried_state
    // calls through it.
    std::memset(&c, 0, sizeof c);
    c.vtable = gaddr(vt_GlStateCache);
    c.gl = r1;
    reset_unqueried_state(c);
    read_queried_state(r0, sp);
    return ret(r0);
}
// Create (GlInterface): a new cache from the default allocator, or null.
GUEST_FN(f_00375944) {
    // The object comes back raw, so it goes through the constructor, whose answer is the object's
    // own address.
    const u32 obj = scene::allocate_object(sizeof(GlStateCache), sp);
    if (!obj) return ret(0);
    return f_003756e0(obj, r0, 0, 0, sp);
}
// Frees nothing: the wrapped interface is left as it is, so its lifetime is up to whoever supplied
// it.
GUEST_FN(f_003756b8) { return ret(r0); }
// Destroys the object and then gives its memory back; the address answered is no longer usable as
// a cache.
GUEST_FN(f_00375990) {
    f_003756b8(r0, 0, 0, 0, sp);
    scene::global_delete(r0, sp);
    return ret(r0);
}

// ---- forwarded operations ----

GUEST_FN(f_00375154) { return forward(r0, GLOP_glPixelStorei, r1, r2, 0, sp); }
// Texture bindings are not remembered, so a repeated bind of the same name still reaches GL.
GUEST_FN(f_00374a5c) { return forward(r0, GLOP_glBindTexture, r1, r2, 0, sp); }
GUEST_FN(f_00374ac0) { return forward(r0, GLOP_glGenTextures, r1, r2, 0, sp); }
GUEST_FN(f_00374aa4) { return forward(r0, GLOP_glDeleteTextures, r1, r2, 0, sp); }
// Pixel uploads take more arguments than the registers hold. Passing the caller's `sp` unchanged
// leaves the rest where the wrapped operation looks for them, which works because the registers
// are not shifted either.
GUEST_FN(f_00374f04) { return forward(r0, GLOP_glTexSubImage2D, r1, r2, r3, sp); }
GUEST_FN(f_00374eb0) { return forward(r0, GLOP_glTexImage2D, r1, r2, r3, sp); }
GUEST_FN(f_003752a0) { return forward(r0, GLOP_glCompressedTexSubImage2D, r1, r2, r3, sp); }
GUEST_FN(f_00375254) { return forward(r0, GLOP_glCompressedTexImage2D, r1, r2, r3, sp); }
GUEST_FN(f_00374fdc) { return forward(r0, GLOP_glBindFramebufferOES, r1, r2, 0, sp); }
GUEST_FN(f_00374ff8) { return forward(r0, GLOP_glBindRenderbufferOES, r1, r2, 0, sp); }
GUEST_FN(f_00375014) { return forward(r0, GLOP_glCheckFramebufferStatusOES, r1, 0, 0, sp); }
GUEST_FN(f_00375030) { return forward(r0, GLOP_glDeleteFramebuffersOES, r1, r2, 0, sp); }
GUEST_FN(f_0037504c) { return forward(r0, GLOP_glDeleteRenderbuffersOES, r1, r2, 0, sp); }
GUEST_FN(f_00375068) { return forward(r0, GLOP_glFramebufferRenderbufferOES, r1, r2, r3, sp); }
GUEST_FN(f_00375094) { return forward(r0, GLOP_glFramebufferTexture2DOES, r1, r2, r3, sp); }
GUEST_FN(f_003750c8) { return forward(r0, GLOP_glGenFramebuffersOES, r1, r2, 0, sp); }
GUEST_FN(f_003750e4) { return forward(r0, GLOP_glGenRenderbuffersOES, r1, r2, 0, sp); }
GUEST_FN(f_00375100) { return forward(r0, GLOP_glGetRenderbufferParameterivOES, r1, r2, r3, sp); }
GUEST_FN(f_0037511c) { return forward(r0, GLOP_glRenderbufferStorageOES, r1, r2, r3, sp); }
// Multisample storage, framebuffer discard and multisample resolve: not used with this device.
GUEST_FN(f_00375148) { return ret(0); }
GUEST_FN(f_0037514c) { return ret(0); }
GUEST_FN(f_00375150) { return ret(0); }
GUEST_FN(f_00374b18) { return forward(r0, GLOP_glGetError, 0, 0, 0, sp); }
// Answers 1 without asking GL and whatever the arguments are.
GUEST_FN(f_00375434) { return ret(GL_TRUE_ANSWER); }

// getIntegerv: the framebuffer binding is answered from the remembered value.
GUEST_FN(f_00374adc) {
    // The answer is the binding read at construction or at the last resynchronization, so it costs
    // no GL query. Other names go to GL.
    if (r1 == gl::FRAMEBUFFER_BINDING) {
        ref<s32>(r2) = cache(r0).framebuffer_binding;
        return ret(0);
    }
    return forward(r0, GLOP_glGetIntegerv, r1, r2, 0, sp);
}

// ---- value caches ----

GUEST_FN(f_00374a30) { return cached_value(r0, cache(r0).active_texture, r1, GLOP_glActiveTexture, sp); }
GUEST_FN(f_00374a78) {
    return cached_value(r0, cache(r0).client_active_texture, r1, GLOP_glClientActiveTexture, sp);
}
GUEST_FN(f_00374e84) { return cached_value(r0, cache(r0).matrix_mode, r1, GLOP_glMatrixMode, sp); }
GUEST_FN(f_0037534c) { return cached_value(r0, cache(r0).shade_model, r1, GLOP_glShadeModel, sp); }
GUEST_FN(f_00375378) { return cached_value(r0, cache(r0).cull_face_mode, r1, GLOP_glCullFace, sp); }
GUEST_FN(f_003753a4) { return cached_value(r0, cache(r0).front_face, r1, GLOP_glFrontFace, sp); }
// The mask is cut to its low byte before it is compared, so stray upper bits cannot cause a
// mismatch: 0x101 counts as 1.
GUEST_FN(f_003751bc) { return cached_value(r0, cache(r0).depth_mask, r1 & 0xFF, GLOP_glDepthMask, sp); }

// Both factors have to match for the call to be dropped. From the initial ONE, ZERO, a call with
// ONE, ONE changes one factor and sends the pair.
GUEST_FN(f_00375170) {
    GlStateCache& c = cache(r0);
    if (c.blend_src == s32(r1) && c.blend_dst == s32(r2)) return ret(0);
    c.blend_src = s32(r1);
    c.blend_dst = s32(r2);
    return forward(r0, GLOP_glBlendFunc, r1, r2, 0, sp);
}

// colorMask(rgb, alpha) -> glColorMask(rgb, rgb, rgb, alpha)
GUEST_FN(f_003751ec) {
    GlStateCache& c = cache(r0);
    const u32 rgb = r1 & 0xFF, alpha = r2 & 0xFF;
    if (c.color_mask_rgb == s32(rgb) && c.color_mask_alpha == s32(alpha)) return ret(0);
    c.color_mask_rgb = s32(rgb);
    c.color_mask_alpha = s32(alpha);
    // glColorMask takes four values and alpha is the fourth, so it needs a stack slot of its own.
    // The caller's stack cannot be reused, since alpha arrived in a register.
    const StackArgs out(sp, {alpha});
    return forward(r0, GLOP_glColorMask, rgb, rgb, rgb, out.sp);
}

// The height is the fourth argument and arrives on the stack. The forward keeps the same `sp`, so
// GL finds it in the same place.
GUEST_FN(f_00374f58) {
    GlStateCache& c = cache(r0);
    const s32 v[4] = {s32(r1), s32(r2), s32(r3), s32(stack_arg(sp, 0))};
    if (std::memcmp(v, c.viewport, sizeof v) == 0) return ret(0);
    std::memcpy(c.viewport, v, sizeof v);
    return forward(r0, GLOP_glViewport, r1, r2, r3, sp);
}

// Float caches: IEEE equality, so a NaN never matches.
GUEST_FN(f_003752f4) {
    GlStateCache& c = cache(r0);
    const float refv = asf(r2);
    // The reference is compared as a float and not by its bits, so -0.0 matches a remembered 0.0
    // and is dropped.
    if (c.alpha_func == s32(r1) && c.alpha_ref == refv) return ret(0);
    c.alpha_func = s32(r1);
    c.alpha_ref = refv;
    return forward(r0, GLOP_glAlphaFunc, r1, r2, 0, sp);
}
// Factor and units travel as raw float bits in the registers: they are decoded for the comparison
// and the original bits are forwarded.
GUEST_FN(f_003753d0) {
    GlStateCache& c = cache(r0);
    const float factor = asf(r1), units = asf(r2);
    if (c.polygon_offset_factor == factor && c.polygon_offset_units == units) return ret(0);
    c.polygon_offset_factor = factor;
    c.polygon_offset_units = units;
    return forward(r0, GLOP_glPolygonOffset, r1, r2, 0, sp);
}

// ---- capability caches ----

GUEST_FN(f_00374cdc) {
    // For a tracked capability the flag is set before GL is called, so a second enable in a row is
    // dropped. An untracked one skips the flag and is always forwarded.
    u8* flag = cap_flag(cache(r0), r1);
    if (flag) {
        if (*flag == 1) return ret(0);
        *flag = 1;
    }
    return forward(r0, GLOP_glEnable, r1, 0, 0, sp);
}
// Mirrors the enable operation through the same flag, so an enable followed by a disable sends
// both calls, and a further disable is dropped.
GUEST_FN(f_00374b34) {
    u8* flag = cap_flag(cache(r0), r1);
    if (flag) {
        if (*flag == 0) return ret(0);
        *flag = 0;
    }
    return forward(r0, GLOP_glDisable, r1, 0, 0, sp);
}
GUEST_FN(f_00374ddc) {
    u8* flag = array_flag(cache(r0), r1);
    if (flag) {
        if (*flag == 1) return ret(0);
        *flag = 1;
    }
    return forward(r0, GLOP_glEnableClientState, r1, 0, 0, sp);
}
GUEST_FN(f_00374c34) {
    u8* flag = array_flag(cache(r0), r1);
    if (flag) {
        if (*flag == 0) return ret(0);
        *flag = 0;
    }
    return forward(r0, GLOP_glDisableClientState, r1, 0, 0, sp);
}

// ---- resynchronize and extensions ----

GUEST_FN(f_0037543c) {
    // Brings the remembered values back in line without changing GL. Because the unqueried fields
    // go back to defaults, GL should hold those defaults when this is called. The answer is
    // whether fog is on.
    GlStateCache& c = cache(r0);
    const bool fog = read_queried_state(r0, sp);
    reset_unqueried_state(c);
    return ret(fog ? 1 : 0);
}

// hasExtension(name): only the first occurrence of the name is examined; it must start the list or
// follow a blank, and be followed by a blank or the end. No extension string answers false.
GUEST_FN(f_0037562c) {
    // The string is asked for directly and not through the wrapped interface. A null answer is not
    // kept, so the next call asks again.
    if (!g_extensions) g_extensions = lo32(imp_glGetString(gl::EXTENSIONS, 0, 0, 0, sp));
    if (!g_extensions || !r1) return ret(0);
    const char* list = ptr<const char>(g_extensions);
    const char* name = ptr<const char>(r1);
    const size_t n = std::strlen(name);
    if (n == 0) return ret(0);
    const char* at = std::strstr(list, name);
    if (!at) return ret(0);
    // The test for the list's start comes first so that the character before the string is not
    // read. Searching "GL_A" in "GL_AB" finds a start, but the following 'B' makes the answer 0.
    const bool starts = at == list || at[-1] == ' ';
    const bool ends = at[n] == ' ' || at[n] == '\0';
    return ret(starts && ends ? 1 : 0);
}
