// The GL entry points the state tracker records: each keeps what restore needs and calls GL.
#include <cstring>

#include "game/core/sync_types.h"
#include "game/gldevice/gl_tracker_internal.h"

namespace {

// Records GL state calls in the tracker that arrives in r0 and forwards them to the real driver.
// Plain state and parameter entries write the record first, then call GL. Matrix operations whose
// result depends on the current matrix run in GL first and are then read back into the mirror
// selected by the recorded matrix mode. Texture entries work on the record last bound: binding
// stores its address, uploads append image copies to it and deletion clears it. An upload also
// takes a snapshot of the tracker-wide texture parameters, so parameters set later do not reach
// images already kept.
constexpr u32 GL_TEXTURE_2D = 0x0DE1;

// Sets a record's set byte and values.
template <class R, class... V>
void put(R& r, V... v) {
    r.set = 1;
    // The fold over the comma operator runs left to right, so the values land in v in argument
    // order: three stencil arguments fill v[0], v[1] and v[2]. The count is not checked, so a
    // caller must not pass more values than v holds.
    u32 i = 0;
    ((r.v[i++] = v), ...);
}

// The number of values a vector parameter has; the vector entry points read no more.
u32 fog_values(u32 pname) { return pname == 0x0B66 ? 4 : 1; }
u32 light_model_values(u32 pname) { return pname == 0x0B53 ? 4 : 1; }
u32 light_values(u32 pname) {
    // Ambient, diffuse, specular and position (0x1200 to 0x1203) have four components and the spot
    // direction (0x1204) has three. Other names count as one float, so the recorder does not read
    // past a single value supplied by the caller.
    if (pname >= 0x1200 && pname <= 0x1203) return 4;
    return pname == 0x1204 ? 3 : 1;
}
u32 material_values(u32 pname) {
    // 0x1601, the shininess, lies between the two four-component names 0x1600 and 0x1602 but is a
    // single value, which is why this is not a range test.
    if ((pname >= 0x1200 && pname <= 0x1202) || pname == 0x1600 || pname == 0x1602) return 4;
    return 1;
}
u32 point_parameter_values(u32 pname) { return pname == 0x8129 ? 3 : 1; }

void record_scalar(ParamRecord& r, u32 pname, u32 value) {
    r.set = 1;
    // The vector flag tells which kind of entry point filled the record. A record holds one
    // parameter, so the next call replaces it whatever its pname.
    r.vector = 0;
    r.pname = pname;
    // Float arguments arrive as bit patterns in integer registers, so asf is used and not a
    // numeric cast: 0x3F800000 is recorded as 1.0.
    r.values[0] = asf(value);
    r.values[1] = r.values[2] = r.values[3] = 0;
}

void record_vector(ParamRecord& r, u32 pname, u32 params, u32 count) {
    // A null pointer leaves the earlier record untouched; the entry points still forward the call
    // to GL.
    if (!params) return;
    r.set = 1;
    r.vector = 1;
    r.pname = pname;
    // Only count floats are read from the caller and the rest are zeroed, so nothing from an
    // earlier, longer parameter survives. A spot direction with count 3 ends with values[3] = 0.
    for (u32 i = 0; i < 4; i++) r.values[i] = i < count ? ref<float>(params + 4 * i) : 0;
}

// The material record of a face: front, back, or front and back for anything else.
u32 material_index(u32 face) { return face == 0x0404 ? 0 : face == 0x0405 ? 1 : 2; }

// Index of a capability in the tracker's table, or -1.
s32 cap_index(u32 cap) {
    // The position found here is also the index into the tracker's caps array, so the two must
    // keep the same order.
    for (u32 i = 0; i < TRACKER_CAPS; i++)
        if (kTrackerCaps[i] == cap) return s32(i);
    return -1;
}

// The mirror of the recorded matrix mode re-read from GL (nothing for another mode).
void reread(u32 tracker, u32 sp) {
    const u32 mode = tracker_at(tracker).matrix_mode;
    // This range check also guards the index into matrices, because the mode is recorded without
    // validation.
    if (mode < GL_MODELVIEW || mode > GL_MODELVIEW + 2) return;
    // The matrix query names follow the same order as the modes, 0x0B5A lower: 0x1700 gives 0x0BA6
    // (modelview), 0x1701 gives 0x0BA7 (projection) and 0x1702 gives 0x0BA8 (texture). GL writes
    // the sixteen floats straight into the mirror.
    imp_glGetFloatv(mode - 0x0B5A, gaddr(tracker_at(tracker).matrices[mode - GL_MODELVIEW]), 0, 0, sp);
}

void record_tex_env(u32 tracker, u32 target, u32 pname, float value) {
    // The texture environment target takes row 0 and the point sprite target row 1. The value 2
    // marks any other target and is rejected below.
    const u32 r = target == 0x2300 ? 0 : target == 0x8861 ? 1 : 2;
    const u32 slot = lo32(f_003ccb60(pname, 0, 0, 0, 0));
    // The slot lookup can return a value outside the table, such as TEXENV_NO_SLOT (35), so this
    // check must come before both array writes.
    if (r > 1 || slot >= TEXENV_SLOTS) return;
    auto& t = tracker_at(tracker);
    t.tex_env[r][slot] = value;
    t.tex_env_set[r][slot] = 1;
}

void record_tex_param(u32 tracker, u32 target, u32 pname, float value) {
    auto& t = tracker_at(tracker);
    // The target is remembered even when the parameter name matches none of the table entries.
    t.tex_param_target = target;
    for (u32 k = 0; k < TEX_PARAMS; k++)
        if (kTexParamNames[k] == pname) {
            // Values are held once per tracker, not per texture; keep_image copies the whole array
            // into each new image record. The order of kTexParamNames therefore fixes the meaning
            // of each entry.
            t.tex_params[k] = value;
            t.tex_params_set[k] = 1;
        }
}

s32 client_array_index(u32 array) {
    // This order is the layout of client_arrays (colour, normal, point size, texture coordinate,
    // vertex); changing one without the other would record the wrong array.
    const u32 arrays[5] = {0x8076, 0x8075, 0x8B9C, 0x8078, 0x8074};
    for (u32 i = 0; i < 5; i++)
        if (arrays[i] == array) return s32(i);
    return -1;
}

// Bytes per pixel of an uncompressed image (0 for an unknown format or type).
u32 bytes_per_pixel(u32 format, u32 type) {
    static const u32 components[5] = {1, 3, 4, 1, 2};
    // Formats run from GL_ALPHA (0x1906) to GL_LUMINANCE_ALPHA (0x190A). GL_RGBA is 0x1908, so
    // index 2 gives 4 components: 4 bytes per pixel as unsigned bytes and 16 as floats.
    const u32 c = format >= 0x1906 && format <= 0x190A ? components[format - 0x1906] : 0;
    switch (type) {
        case 0x1400:
        case 0x1401:
            return c;
        case 0x1402:
        case 0x1403:
            return 2 * c;
        case 0x1406:
        case 0x140C:
            return 4 * c;
        case 0x8033:
        case 0x8034:
        case 0x8363:
            // Packed types hold a whole pixel in one 16-bit value, so the component count plays no
            // part.
            return 2;
        default:
            return 0;
    }
}

// The largest image copy the tracker keeps.
constexpr u64 MAX_IMAGE_BYTES = 256u << 20;

// Carries the arguments of one upload to keep_image. The data address still belongs to the caller
// and is only read. Entry points zero-initialise the structure, so a compressed upload leaves
// format and type at 0.
struct Upload {
    u32 target;
    s32 level, internal_format, width, height, border;
    u32 format, type;
    u32 size;
    u32 data;
    bool compressed;
};

// Appends an image record with a copy of the data to the bound texture.
void keep_image(u32 tracker, const Upload& u, u32 sp) {
    const u32 bound = tracker_at(tracker).bound_texture;
    // Without a bound record there is nothing to attach the image to, so the upload reaches GL but
    // is not kept.
    if (!bound) return;
    const u32 allocator = tracker_at(tracker).texture_allocator;
    const u32 image = gallocator_aligned(allocator, sizeof(TrackedTextureImage), 0, 0, 4, 0, sp);
    if (!image) return;
    auto& im = ref<TrackedTextureImage>(image);
    // Clearing first leaves data at 0, which is how a record without pixels is marked.
    std::memset(&im, 0, sizeof im);
    im.target = u.target;
    im.level = u.level;
    im.internal_format = u.internal_format;
    im.width = u.width;
    im.height = u.height;
    im.border = u.border;
    im.format = u.format;
    im.type = u.type;
    im.compressed = u.compressed;
    im.size = u.size;
    if (u.data && u.size) {
        const u32 copy = lo32(f_0027e858(u.size, 0, 0, 0, sp));
        if (copy) std::memcpy(ptr<void>(copy), ptr<void>(u.data), u.size);
        // When the copy cannot be allocated the record is still appended with data 0 while size
        // keeps the requested length. Test data, not size, before using the pixels.
        ref<TrackedTextureImage>(image).data = copy;
    }
    // Freezes the parameters as they stand at upload time.
    std::memcpy(ref<TrackedTextureImage>(image).params, tracker_at(tracker).tex_params, sizeof im.params);
    // Append, doubling the array when full.
    auto& t = ref<TrackedTexture>(bound);
    if (t.images_end == t.images_cap) {
        const u32 count = (t.images_end - t.images_begin) / 4;
        // Capacity goes 1, 2, 4, 8. With two images in a full array, count is 2 and capacity 4, so
        // 16 bytes are requested.
        const u32 capacity = count ? 2 * count : 1;
        const u32 grown = lo32(f_0027e8e8(4 * capacity, 0, 0, 0, sp));
        auto& g = ref<TrackedTexture>(bound);
        if (!grown) {
            // The old array has not been touched yet, so on failure only the new image and its
            // pixel copy have to be given back. The copy goes first, as its address is stored in
            // the record.
            f_0027e660(ref<TrackedTextureImage>(image).data, 0, 0, 0, sp);
            gallocator_free(allocator, image, 0, sp);
            return;
        }
        // Pointers are copied before the old array is released; the image records themselves do
        // not move.
        if (count) std::memcpy(ptr<void>(grown), ptr<void>(g.images_begin), 4 * count);
        if (g.images_begin) f_0027e660(g.images_begin, 0, 0, 0, sp);
        g.images_begin = grown;
        g.images_end = grown + 4 * count;
        g.images_cap = grown + 4 * capacity;
    }
    auto& a = ref<TrackedTexture>(bound);
    // The record takes ownership of the image here. An earlier image of the same level is not
    // looked for, so repeated uploads add further entries.
    ref<u32>(a.images_end) = image;
    a.images_end += 4;
}

}  // namespace

// ---- capabilities; a capability the tracker does not know is passed on and not recorded ----
GUEST_FN(f_003cf43c) {
    const s32 i = cap_index(r1);
    if (i >= 0) tracker_at(r0).caps[i] = 1;
    return imp_glEnable(r1, 0, 0, 0, sp);
}
GUEST_FN(f_003cf3cc) {
    const s32 i = cap_index(r1);
    if (i >= 0) tracker_at(r0).caps[i] = 0;
    return imp_glDisable(r1, 0, 0, 0, sp);
}

// ---- plain state records ----
GUEST_FN(f_003cf7fc) {
    auto& t = tracker_at(r0);
    t.viewport_set = 1;
    t.viewport[0] = s32(r1);
    t.viewport[1] = s32(r2);
    t.viewport[2] = s32(r3);
    // The tracker occupies r0, leaving three registers for GL arguments; the fourth comes from the
    // stack. gl_direct forwards all four.
    t.viewport[3] = s32(stack_arg(sp, 0));
    return gl_direct<imp_glViewport, 4>(r1, r2, r3, sp);
}
GUEST_FN(f_003cf858) {
    put(tracker_at(r0).stencil_op, r1, r2, r3);
    return imp_glStencilOp(r1, r2, r3, 0, sp);
}
GUEST_FN(f_003cf8b8) {
    put(tracker_at(r0).stencil_mask, r1);
    return imp_glStencilMask(r1, 0, 0, 0, sp);
}
GUEST_FN(f_003cf8f4) {
    put(tracker_at(r0).stencil_func, r1, r2, r3);
    return imp_glStencilFunc(r1, r2, r3, 0, sp);
}
GUEST_FN(f_003cf954) {
    put(tracker_at(r0).shade_model, r1);
    return imp_glShadeModel(r1, 0, 0, 0, sp);
}
GUEST_FN(f_003cf990) {
    put(tracker_at(r0).scissor, s32(r1), s32(r2), s32(r3), s32(stack_arg(sp, 0)));
    return gl_direct<imp_glScissor, 4>(r1, r2, r3, sp);
}
GUEST_FN(f_003cfa04) {
    put(tracker_at(r0).pixel_store, r1, r2);
    return imp_glPixelStorei(r1, r2, 0, 0, sp);
}
GUEST_FN(f_003cfa54) {
    put(tracker_at(r0).logic_op, r1);
    return imp_glLogicOp(r1, 0, 0, 0, sp);
}
GUEST_FN(f_003cfa90) {
    put(tracker_at(r0).hint, r1, r2);
    return imp_glHint(r1, r2, 0, 0, sp);
}
GUEST_FN(f_003cfae0) {
    put(tracker_at(r0).front_face, r1);
    return imp_glFrontFace(r1, 0, 0, 0, sp);
}
GUEST_FN(f_003cfb1c) {
    auto& t = tracker_at(r0);
    t.depth_mask.set = 1;
    // Only the low byte is recorded, matching the one-byte GLboolean, while GL receives the whole
    // register.
    t.depth_mask.flag = u8(r1);
    return imp_glDepthMask(r1, 0, 0, 0, sp);
}
GUEST_FN(f_003cfb58) {
    put(tracker_at(r0).depth_func, r1);
    return imp_glDepthFunc(r1, 0, 0, 0, sp);
}
GUEST_FN(f_003cfb94) {
    put(tracker_at(r0).cull_face, r1);
    return imp_glCullFace(r1, 0, 0, 0, sp);
}
GUEST_FN(f_003cfbd0) {
    put(tracker_at(r0).blend_func, r1, r2);
    return imp_glBlendFunc(r1, r2, 0, 0, sp);
}
GUEST_FN(f_003cfc20) {
    auto& t = tracker_at(r0);
    t.polygon_offset.set = 1;
    t.polygon_offset.factor = asf(r1);
    t.polygon_offset.units = asf(r2);
    return imp_glPolygonOffset(r1, r2, 0, 0, sp);
}
GUEST_FN(f_003cfc74) {
    auto& t = tracker_at(r0);
    t.point_size.set = 1;
    t.point_size.size = asf(r1);
    return imp_glPointSize(r1, 0, 0, 0, sp);
}
GUEST_FN(f_003cffa8) {
    auto& t = tracker_at(r0);
    t.line_width.set = 1;
    t.line_width.width = asf(r1);
    return imp_glLineWidth(r1, 0, 0, 0, sp);
}
GUEST_FN(f_003d0158) {
    put(tracker_at(r0).clear, r1);
    return imp_glClear(r1, 0, 0, 0, sp);
}
GUEST_FN(f_003d0194) {
    put(tracker_at(r0).active_texture, r1);
    return imp_glActiveTexture(r1, 0, 0, 0, sp);
}
GUEST_FN(f_003d02fc) {
    auto& t = tracker_at(r0);
    t.depth_range.set = 1;
    t.depth_range.near_far[0] = asf(r1);
    t.depth_range.near_far[1] = asf(r2);
    return imp_glDepthRangef(r1, r2, 0, 0, sp);
}
GUEST_FN(f_003d0338) {
    auto& t = tracker_at(r0);
    t.color.set = 1;
    const u32 a = stack_arg(sp, 0);
    t.color.rgba[0] = asf(r1);
    t.color.rgba[1] = asf(r2);
    t.color.rgba[2] = asf(r3);
    t.color.rgba[3] = asf(a);
    return gl_direct<imp_glColor4f, 4>(r1, r2, r3, sp);
}
GUEST_FN(f_003d0404) {
    auto& t = tracker_at(r0);
    t.clear_depth.set = 1;
    t.clear_depth.depth = asf(r1);
    return imp_glClearDepthf(r1, 0, 0, 0, sp);
}
GUEST_FN(f_003d0430) {
    auto& t = tracker_at(r0);
    t.clear_color.set = 1;
    const u32 a = stack_arg(sp, 0);
    t.clear_color.rgba[0] = asf(r1);
    t.clear_color.rgba[1] = asf(r2);
    t.clear_color.rgba[2] = asf(r3);
    t.clear_color.rgba[3] = asf(a);
    return gl_direct<imp_glClearColor, 4>(r1, r2, r3, sp);
}
GUEST_FN(f_003d048c) {
    auto& t = tracker_at(r0);
    t.alpha_func.set = 1;
    t.alpha_func.func = r1;
    t.alpha_func.ref = asf(r2);
    return imp_glAlphaFunc(r1, r2, 0, 0, sp);
}
// glClipPlanef (plane, equation): planes 0 to 5 recorded.
GUEST_FN(f_003d0394) {
    // The subtraction is unsigned, so a name below 0x3000 wraps to a huge index and fails the
    // single range test. 0x3005 gives 5, the last plane kept.
    const u32 i = r1 - 0x3000;
    if (i < TRACKER_CLIP_PLANES && r2) {
        auto& p = tracker_at(r0).clip_planes[i];
        p.set = 1;
        std::memcpy(p.equation, ptr<void>(r2), sizeof p.equation);
    }
    return imp_glClipPlanef(r1, r2, 0, 0, sp);
}

// ---- parameter records ----
GUEST_FN(f_003d02b8) {
    record_scalar(tracker_at(r0).fog, r1, r2);
    return imp_glFogf(r1, r2, 0, 0, sp);
}
GUEST_FN(f_003d024c) {
    record_vector(tracker_at(r0).fog, r1, r2, fog_values(r1));
    return imp_glFogfv(r1, r2, 0, 0, sp);
}
GUEST_FN(f_003d0114) {
    record_scalar(tracker_at(r0).light_model, r1, r2);
    return imp_glLightModelf(r1, r2, 0, 0, sp);
}
GUEST_FN(f_003d00a8) {
    record_vector(tracker_at(r0).light_model, r1, r2, light_model_values(r1));
    return imp_glLightModelfv(r1, r2, 0, 0, sp);
}
GUEST_FN(f_003d0058) {
    // Light names start at 0x4000, so 0x4002 selects lights[2]; a lower name wraps round and is
    // forwarded without being recorded.
    const u32 i = r1 - 0x4000;
    if (i < TRACKER_LIGHTS) record_scalar(tracker_at(r0).lights[i], r2, r3);
    return imp_glLightf(r1, r2, r3, 0, sp);
}
GUEST_FN(f_003cffe0) {
    const u32 i = r1 - 0x4000;
    if (i < TRACKER_LIGHTS) record_vector(tracker_at(r0).lights[i], r2, r3, light_values(r2));
    return imp_glLightfv(r1, r2, r3, 0, sp);
}
GUEST_FN(f_003cfe9c) {
    record_scalar(tracker_at(r0).materials[material_index(r1)], r2, r3);
    return imp_glMaterialf(r1, r2, r3, 0, sp);
}
GUEST_FN(f_003cfdb8) {
    record_vector(tracker_at(r0).materials[material_index(r1)], r2, r3, material_values(r2));
    return imp_glMaterialfv(r1, r2, r3, 0, sp);
}
GUEST_FN(f_003cfd5c) {
    record_scalar(tracker_at(r0).point_parameter, r1, r2);
    return imp_glPointParameterf(r1, r2, 0, 0, sp);
}
GUEST_FN(f_003cfcac) {
    record_vector(tracker_at(r0).point_parameter, r1, r2, point_parameter_values(r1));
    return imp_glPointParameterfv(r1, r2, 0, 0, sp);
}

// ---- matrices ----
GUEST_FN(f_003cf764) {
    tracker_at(r0).matrix_mode = r1;
    return imp_glMatrixMode(r1, 0, 0, 0, sp);
}
GUEST_FN(f_003cf508) {
    const u64 r = imp_glPushMatrix(0, 0, 0, 0, sp);
    reread(r0, sp);
    return r;
}
GUEST_FN(f_003cf4b8) {
    // The tracker keeps only the current matrices, not the stacks beneath them, so the matrix
    // uncovered by the pop can only come from GL. Reading before the pop would keep the discarded
    // one.
    const u64 r = imp_glPopMatrix(0, 0, 0, 0, sp);
    reread(r0, sp);
    return r;
}
GUEST_FN(f_003cf550) {
    // The mirror is read back and not multiplied here, so it holds GL's own result, but each such
    // call costs a query.
    const u64 r = imp_glTranslatef(r1, r2, r3, 0, sp);
    reread(r0, sp);
    return r;
}
GUEST_FN(f_003cf5b0) {
    const u64 r = imp_glScalef(r1, r2, r3, 0, sp);
    reread(r0, sp);
    return r;
}
GUEST_FN(f_003cf610) {
    const u64 r = gl_direct<imp_glRotatef, 4>(r1, r2, r3, sp);
    reread(r0, sp);
    return r;
}
GUEST_FN(f_003cf678) {
    const u64 r = imp_glMultMatrixf(r1, 0, 0, 0, sp);
    reread(r0, sp);
    return r;
}
// glOrthof: the mirror re-read through the tracker's own glGetFloatv entry.
GUEST_FN(f_003cf6c8) {
    const u64 r = gl_direct<imp_glOrthof, 6>(r1, r2, r3, sp);
    const u32 mode = tracker_at(r0).matrix_mode;
    if (mode >= GL_MODELVIEW && mode <= GL_MODELVIEW + 2)
        vcall(r0, gl_main_slot(GLOP_glGetFloatv), mode - 0x0B5A,
              gaddr(tracker_at(r0).matrices[mode - GL_MODELVIEW]), 0, sp);
    return r;
}
// glFrustumf: the projection mirror, whatever the mode.
GUEST_FN(f_003d01d0) {
    const u64 r = gl_direct<imp_glFrustumf, 6>(r1, r2, r3, sp);
    imp_glGetFloatv(0x0BA7, gaddr(tracker_at(r0).matrices[1]), 0, 0, sp);
    return r;
}
GUEST_FN(f_003cf790) {
    const u32 mode = tracker_at(r0).matrix_mode;
    if (mode >= GL_MODELVIEW && mode <= GL_MODELVIEW + 2)
        std::memcpy(tracker_at(r0).matrices[mode - GL_MODELVIEW], kIdentity, sizeof kIdentity);
    return imp_glLoadIdentity(0, 0, 0, 0, sp);
}
GUEST_FN(f_003cff34) {
    const u32 mode = tracker_at(r0).matrix_mode;
    // A null matrix leaves the mirror as it was, and so does a mode outside the three mirrored
    // ones.
    if (r1 && mode >= GL_MODELVIEW && mode <= GL_MODELVIEW + 2)
        std::memcpy(tracker_at(r0).matrices[mode - GL_MODELVIEW], ptr<void>(r1), 64);
    return imp_glLoadMatrixf(r1, 0, 0, 0, sp);
}

// ---- texture environment and parameters (GL first; values kept unscaled as floats) ----
GUEST_FN(f_003d2310) {
    const u64 r = imp_glTexEnvi(r1, r2, r3, 0, sp);
    // The integer is converted numerically, unlike the float entry points: GL_REPLACE (0x1E01) is
    // recorded as 7681.0.
    record_tex_env(r0, r1, r2, float(s32(r3)));
    return r;
}
GUEST_FN(f_003d2298) {
    const u64 r = imp_glTexEnvx(r1, r2, r3, 0, sp);
    record_tex_env(r0, r1, r2, float(s32(r3)));
    return r;
}
GUEST_FN(f_003d2388) {
    const u64 r = imp_glTexEnviv(r1, r2, r3, 0, sp);
    // Only the first element of the caller's array is recorded.
    if (r3) record_tex_env(r0, r1, r2, float(ref<s32>(r3)));
    return r;
}
GUEST_FN(f_003d2400) {
    const u64 r = imp_glTexEnvxv(r1, r2, r3, 0, sp);
    if (r3) record_tex_env(r0, r1, r2, float(ref<s32>(r3)));
    return r;
}
GUEST_FN(f_003d55cc) {
    const u64 r = imp_glTexParameteri(r1, r2, r3, 0, sp);
    record_tex_param(r0, r1, r2, float(s32(r3)));
    return r;
}
GUEST_FN(f_003d5808) {
    const u64 r = imp_glTexParameterx(r1, r2, r3, 0, sp);
    record_tex_param(r0, r1, r2, float(s32(r3)));
    return r;
}
GUEST_FN(f_003d569c) {
    const u64 r = imp_glTexParameteriv(r1, r2, r3, 0, sp);
    if (r3) record_tex_param(r0, r1, r2, float(ref<s32>(r3)));
    return r;
}
GUEST_FN(f_003d54fc) {
    const u64 r = imp_glTexParameterxv(r1, r2, r3, 0, sp);
    if (r3) record_tex_param(r0, r1, r2, float(ref<s32>(r3)));
    return r;
}

// ---- client arrays: another array is not passed on ----
GUEST_FN(f_003d58d8) {
    const s32 i = client_array_index(r1);
    if (i < 0) return ret(0);
    tracker_at(r0).client_arrays[i] = 1;
    return imp_glEnableClientState(r1, 0, 0, 0, sp);
}
GUEST_FN(f_003d576c) {
    const s32 i = client_array_index(r1);
    if (i < 0) return ret(0);
    tracker_at(r0).client_arrays[i] = 0;
    return imp_glDisableClientState(r1, 0, 0, 0, sp);
}

// ---- texture objects: callers hold record addresses ----
// glGenTextures (n, names).
GUEST_FN(f_003d5ac4) {
    const s32 n = s32(r1);
    if (!r2 || n <= 0) return ret(0);
    const u32 allocator = tracker_at(r0).texture_allocator;
    // The block holds the count followed by the names, so three textures need 16 bytes. The names
    // go here because the caller's array receives record addresses in their place.
    const u32 block = allocator ? gallocator_allocate(allocator, 4 * u32(n) + 4, 0, 0, sp) : 0;
    if (!block) {
        // On failure the outputs are zeroed, so the caller never reads stale values as record
        // addresses.
        for (s32 i = 0; i < n; i++) ref<u32>(r2 + 4 * i) = 0;
        return ret(0);
    }
    ref<u32>(block) = u32(n);
    imp_glGenTextures(u32(n), block + 4, 0, 0, sp);
    for (s32 i = 0; i < n; i++)
        ref<u32>(r2 + 4 * i) =
            lo32(f_003d1e60(tracker_at(r0).texture_head, ref<u32>(block + 4 + 4 * i), 0, 0, sp));
    gallocator_free(allocator, block, 0, sp);
    return ret(0);
}

// glBindTexture (target, record).
GUEST_FN(f_003d106c) {
    if (!r2) return imp_glBindTexture(r1, 0, 0, 0, sp);
    // Image uploads and sub-image updates find their target through this address, so r2 must be a
    // live texture record here.
    tracker_at(r0).bound_texture = r2;
    return imp_glBindTexture(r1, ref<TrackedTexture>(r2).name, 0, 0, sp);
}

// glDeleteTextures (n, records): each known record unlinked and freed; the binding forgotten.
GUEST_FN(f_003db974) {
    const s32 n = s32(r1);
    if (n <= 0 || !r2) return ret(0);
    for (s32 i = 0; i < n; i++) {
        const u32 rec = ref<u32>(r2 + 4 * i);
        if (!rec) continue;
        const u32 head = tracker_at(r0).texture_head;
        u32 found = 0;
        // The list is searched before rec is dereferenced, since the caller's value may not be a
        // record. The search starts after the head, so the head itself can never be deleted. A
        // record listed twice is found only once, having been unlinked the first time.
        for (u32 p = head ? ref<TrackedTexture>(head).next : 0; p; p = ref<TrackedTexture>(p).next)
            if (p == rec) {
                found = p;
                break;
            }
        if (!found) {
            // Not one of ours: GL gets the value as a name.
            imp_glDeleteTextures(1, r2 + 4 * i, 0, 0, sp);
            continue;
        }
        // GL must receive the name while the record still exists, because the pointer passed
        // points into it.
        imp_glDeleteTextures(1, gaddr(&ref<TrackedTexture>(rec).name), 0, 0, sp);
        auto& t = ref<TrackedTexture>(rec);
        if (t.prev) ref<TrackedTexture>(t.prev).next = t.next;
        if (t.next) ref<TrackedTexture>(t.next).prev = t.prev;
        // Clearing the binding makes later uploads return early and not append to freed memory.
        if (tracker_at(r0).bound_texture == rec) tracker_at(r0).bound_texture = 0;
        tracker_free_texture(r0, rec, sp);
    }
    return ret(0);
}

// glTexImage2D (target, level, internal format, width; stack: height, border, format, type, pixels).
GUEST_FN(f_003d6cc4) {
    const u64 r = gl_direct<imp_glTexImage2D, 9>(r1, r2, r3, sp);
    Upload u{};
    u.target = r1;
    u.level = s32(r2);
    u.internal_format = s32(r3);
    // With the tracker in r0, the width is already stack argument 0 and the pixel pointer is
    // argument 5.
    u.width = s32(stack_arg(sp, 0));
    u.height = s32(stack_arg(sp, 1));
    u.border = s32(stack_arg(sp, 2));
    u.format = stack_arg(sp, 3);
    u.type = stack_arg(sp, 4);
    u.data = stack_arg(sp, 5);
    u.compressed = false;
    // The product is computed in 64 bits so that large sizes are not mistaken for small ones:
    // 32768 by 32769 at 4 bytes is 4295098368, which would wrap to 131072 in 32 bits. A 256 by 256
    // image at 4 bytes gives 262144.
    const u64 bytes =
        u.width > 0 && u.height > 0 ? u64(u.width) * u64(u.height) * bytes_per_pixel(u.format, u.type) : 0;
    // Over the limit the size becomes 0: the image is still recorded with its dimensions, but
    // without pixels.
    u.size = bytes <= MAX_IMAGE_BYTES ? u32(bytes) : 0;
    keep_image(r0, u, sp);
    return r;
}

// glCompressedTexImage2D (target, level, internal format, width; stack: height, border, size, data).
GUEST_FN(f_003d6b78) {
    const u64 r = gl_direct<imp_glCompressedTexImage2D, 8>(r1, r2, r3, sp);
    Upload u{};
    u.data = stack_arg(sp, 4);
    // A null pointer leaves no record here, whereas an uncompressed upload without pixels is still
    // recorded.
    if (!u.data) return r;
    u.target = r1;
    u.level = s32(r2);
    u.internal_format = s32(r3);
    u.width = s32(stack_arg(sp, 0));
    u.height = s32(stack_arg(sp, 1));
    u.border = s32(stack_arg(sp, 2));
    const s32 size = s32(stack_arg(sp, 3));
    // The length comes from the caller as a signed value; zero, negative or oversized lengths give
    // a record without a copy.
    u.size = size > 0 && u64(size) <= MAX_IMAGE_BYTES ? u32(size) : 0;
    u.compressed = true;
    keep_image(r0, u, sp);
    return r;
}

// glCompressedTexSubImage2D (target, level, x, y; stack: width, height, format, size, data): the
// rectangle goes into the first kept image of that level when it has the same format and lies
// inside it; anything else is not copied.
GUEST_FN(f_003d6298) {
    const u64 r = gl_direct<imp_glCompressedTexSubImage2D, 9>(r1, r2, r3, sp);
    const u32 data = stack_arg(sp, 5);
    const u32 bound = tracker_at(r0).bound_texture;
    if (!data || !bound) return r;
    const s32 level = s32(r2), x = s32(r3), y = s32(stack_arg(sp, 0));
    const s32 w = s32(stack_arg(sp, 1)), h = s32(stack_arg(sp, 2));
    const u32 format = stack_arg(sp, 3);
    const auto& t = ref<TrackedTexture>(bound);
    for (u32 p = t.images_begin; p < t.images_end; p += 4) {
        const auto& im = ref<TrackedTextureImage>(ref<u32>(p));
        if (im.level != level) continue;
        const u32 bpp = bytes_per_pixel(im.format, im.type);
        if (!bpp || !im.data || im.compressed || format != im.format) return r;
        // The sums are 64-bit so that an offset near the 32-bit limit cannot wrap and pass.
        // Together with the data check above this keeps the row copies within the kept image.
        if (x < 0 || y < 0 || w < 0 || h < 0 || s64(x) + w > im.width || s64(y) + h > im.height) return r;
        const u32 row = u32(w) * bpp;
        for (s32 k = 0; k < h; k++)
            std::memcpy(ptr<void>(im.data + (u32(y + k) * u32(im.width) + u32(x)) * bpp),
                        ptr<void>(data + u32(k) * row), row);
        return r;
    }
    return r;
}
