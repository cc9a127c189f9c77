// The GL state tracker: construction with its limits record and texture list, reset of the state
// records, restore into a fresh GL context, and destruction.
#include "game/gldevice/gl_tracker.h"

#include <cstring>

#include "game/core/sync_types.h"
#include "game/gldevice/gl_tracker_internal.h"

namespace {

// The TrackerCapabilities enums, in record order.
constexpr u32 kLimitCaps[22] = {0x0BC0, 0x0BE2, 0x0BF2, 0x0B57, 0x0B44, 0x0B71, 0x0BD0, 0x0B60,
                                0x0B50, 0x0B20, 0x809D, 0x0BA1, 0x0B10, 0x8861, 0x8037, 0x803A,
                                0x809E, 0x809F, 0x80A0, 0x0C11, 0x0B90, 0x0DE1};

u32 heap_block(u32 size, u32 sp) { return lo32(f_0027e858(size, 0, 0, 0, sp)); }
// Accepts 0, so the release code can pass fields whose allocation failed or was never made.
void heap_free(u32 block, u32 sp) {
    if (block) f_0027e660(block, 0, 0, 0, sp);
}

// The result starts at 0 because GL leaves the variable untouched when a query fails. A negative
// answer also becomes 0, since callers use the value as a loop bound and to compute allocation
// sizes.
s32 gl_integer(u32 pname, u32 sp) {
    s32 v = 0;
    imp_glGetIntegerv(pname, gaddr(&v), 0, 0, sp);
    return v < 0 ? 0 : v;
}

// An array of `count` blocks of `size` bytes after the header {size, count}; the field points
// past the header.
u32 counted_blocks(u32 size, s32 count, u32 sp) {
    // Eight light records of 116 bytes take 8 * 116 + 8 = 936 bytes, and the caller gets the
    // address 8 bytes in. A count of 0 still allocates the header, so the field is nonzero even
    // though it has no elements.
    const u32 block = heap_block(size * u32(count) + 8, sp);
    if (!block) return 0;
    ref<u32>(block) = size;
    ref<u32>(block + 4) = u32(count);
    return block + 8;
}

// The heap knows the block by its start, so the 8 header bytes skipped by counted_blocks are taken
// off again. A field of 0 must be caught first, or the subtraction would turn it into a bogus
// address.
void free_counted_blocks(u32 field, u32 sp) {
    if (field) heap_free(field - 8, sp);
}

}  // namespace

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// An entry's position is its slot in the tracker's caps array. The first 22 entries equal
// kLimitCaps; the last three are GL_LIGHT0, GL_LIGHT1 and GL_CLIP_PLANE0, so no other light or
// clip plane has its enable replayed from here.
const u32 kTrackerCaps[TRACKER_CAPS] = {
    0x0BC0, 0x0BE2, 0x0BF2, 0x0B57, 0x0B44, 0x0B71, 0x0BD0, 0x0B60, 0x0B50, 0x0B20, 0x809D, 0x0BA1, 0x0B10,
    0x8861, 0x8037, 0x803A, 0x809E, 0x809F, 0x80A0, 0x0C11, 0x0B90, 0x0DE1, 0x4000, 0x4001, 0x3000};
// Row order of tex_env and tex_env_set: row 0 belongs to GL_TEXTURE_ENV, row 1 to the point sprite
// target.
const u32 kTexEnvTargets[2] = {0x2300, 0x8861};
// Column order of tex_env and tex_env_set. f_003ccb60 turns a parameter name into a position here
// and reapply_tex_env goes the other way, so reordering this table changes what stored values
// mean.
const u32 kTexEnvParams[TEXENV_SLOTS] = {0x2200, 0x8571, 0x8572, 0x8580, 0x8581, 0x8582,
                                         0x8588, 0x8589, 0x858A, 0x8590, 0x8591, 0x8592,
                                         0x8598, 0x8599, 0x859A, 0x8573, 0x0D1C, 0x8862};
// Minification filter, magnification filter, wrap S, wrap T and mipmap generation, in that order.
// kTexParamDefaults and the params array of every image record follow it.
const u32 kTexParamNames[TEX_PARAMS] = {0x2801, 0x2800, 0x2802, 0x2803, 0x8191};
// GL's own initial texture parameters: the values a tracker starts from.
const float kTexParamDefaults[TEX_PARAMS] = {float(0x2702), float(0x2601), float(0x2901), float(0x2901), 0};

GlStateTracker& tracker_at(u32 a) { return ref<GlStateTracker>(a); }

// Slot of a texture environment parameter, or 35.
GUEST_FN(f_003ccb60) {
    for (u32 i = 0; i < TEXENV_SLOTS; i++)
        if (kTexEnvParams[i] == r0) return ret(i);
    // This result is not a slot, so a caller must test for it before using it as a column index.
    return ret(TEXENV_NO_SLOT);
}

// Fill the capabilities record (record).
GUEST_FN(f_003cf17c) {
    auto& c = ref<TrackerCapabilities>(r0);
    // 0x0D32 is GL_MAX_CLIP_PLANES and 0x0D31 below is GL_MAX_LIGHTS. One byte is reserved per
    // plane and per light; a count of 0 allocates nothing and leaves the pointer 0.
    c.clip_plane_count = gl_integer(0x0D32, sp);
    c.clip_plane_bytes = c.clip_plane_count ? heap_block(u32(c.clip_plane_count), sp) : 0;
    c.light_count = gl_integer(0x0D31, sp);
    c.light_bytes = c.light_count ? heap_block(u32(c.light_count), sp) : 0;
    // Copies 22 words, 88 bytes, so the record's caps field must be at least that large.
    std::memcpy(c.caps, kLimitCaps, sizeof kLimitCaps);
    return ret(r0);
}

// Fill the limits record (record).
GUEST_FN(f_003cf2a8) {
    // The counts are asked of GL, so a context must be current when this runs. They also size the
    // blocks and steer the release in f_003d596c, so they must not change in between.
    auto& l = ref<TrackerLimits>(r0);
    l.clip_plane_count = gl_integer(0x0D32, sp);
    // Clip planes use two levels: a table of 4-byte addresses, each pointing to its own 16-byte
    // block. Lights and texture units instead get one contiguous block with a header.
    l.clip_plane_blocks = l.clip_plane_count ? heap_block(4 * u32(l.clip_plane_count), sp) : 0;
    if (l.clip_plane_blocks)
        for (s32 i = 0; i < l.clip_plane_count; i++)
            ref<u32>(l.clip_plane_blocks + 4 * i) = heap_block(16, sp);
    l.light_count = gl_integer(0x0D31, sp);
    l.light_blocks = counted_blocks(116, l.light_count, sp);
    l.texture_unit_count = gl_integer(0x84E2, sp);
    l.texture_unit_blocks = counted_blocks(92, l.texture_unit_count, sp);
    l.capabilities = lo32(f_0027e8e8(sizeof(TrackerCapabilities), 0, 0, 0, sp));
    if (l.capabilities) f_003cf17c(l.capabilities, 0, 0, 0, sp);
    // Iterates by reference so that the allocated addresses land in the record itself.
    for (u32& b : l.blocks68) b = lo32(f_0027e8e8(68, 0, 0, 0, sp));
    return ret(r0);
}

// Release the limits record (record).
GUEST_FN(f_003d596c) {
    auto& l = ref<TrackerLimits>(r0);
    // The plane blocks go first because their addresses are found only in the table, which is
    // freed further down.
    if (l.clip_plane_blocks)
        for (s32 i = 0; i < l.clip_plane_count; i++) heap_free(ref<u32>(l.clip_plane_blocks + 4 * i), sp);
    free_counted_blocks(l.texture_unit_blocks, sp);
    if (l.capabilities) {
        // The record holds the sole pointers to its two byte blocks used here, so those are freed
        // before the record.
        auto& c = ref<TrackerCapabilities>(l.capabilities);
        heap_free(c.clip_plane_bytes, sp);
        heap_free(c.light_bytes, sp);
        f_0027e660(l.capabilities, 0, 0, 0, sp);
    }
    for (u32 b : l.blocks68) heap_free(b, sp);
    heap_free(l.clip_plane_blocks, sp);
    free_counted_blocks(l.light_blocks, sp);
    // Clearing the pointers makes a second release of the same record free nothing. The counts
    // keep their values.
    l.clip_plane_blocks = l.light_blocks = l.texture_unit_blocks = l.capabilities = 0;
    l.blocks68[0] = l.blocks68[1] = 0;
    return ret(r0);
}

// Reset the state records (tracker). The texture environment, the texture parameters and the
// clip planes start unset as well, so a restore issues only what was asked for.
GUEST_FN(f_003cccfc) {
    // Only the set flags of these records are cleared; their old values stay behind and are
    // ignored, because f_003d04ac tests the flag before it issues a call.
    auto& t = tracker_at(r0);
    t.alpha_func.set = t.clear_color.set = t.clear_depth.set = 0;
    for (auto& p : t.clip_planes) p.set = 0;
    t.color.set = t.depth_range.set = 0;
    t.fog.set = t.light_model.set = 0;
    for (auto& l : t.lights) l.set = 0;
    t.line_width.set = 0;
    for (auto& m : t.materials) m.set = 0;
    t.point_parameter.set = t.point_size.set = t.polygon_offset.set = 0;
    t.blend_func.set = t.cull_face.set = t.depth_func.set = t.depth_mask.set = t.front_face.set = 0;
    t.hint.set = t.logic_op.set = t.scissor.set = t.shade_model.set = t.active_texture.set = 0;
    t.clear.set = t.stencil_func.set = t.stencil_mask.set = t.stencil_op.set = 0;
    // Capabilities have no set flag: 0 means disabled, and a restore issues glDisable for it.
    // After a reset, a restore therefore turns off every capability in kTrackerCaps.
    std::memset(t.caps, 0, sizeof t.caps);
    t.viewport_set = 0;
    // Matrices have no set flag either. A restore loads all of them, so they need a usable value
    // from the start.
    for (auto& m : t.matrices) std::memcpy(m, kIdentity, sizeof m);
    t.matrix_mode = GL_MODELVIEW;
    std::memset(t.tex_env, 0, sizeof t.tex_env);
    std::memset(t.tex_env_set, 0, sizeof t.tex_env_set);
    // The values take GL's defaults while their flags are cleared on the next line, so a restore
    // sends none of them until a flag is set.
    std::memcpy(t.tex_params, kTexParamDefaults, sizeof t.tex_params);
    std::memset(t.tex_params_set, 0, sizeof t.tex_params_set);
    return ret(r0);
}

// Create the texture list (tracker): the head through the texture allocator.
GUEST_FN(f_003d9478) {
    auto& t = tracker_at(r0);
    // An allocator already stored in the tracker is kept, which is why the constructor zeroes the
    // field before calling this.
    if (!t.texture_allocator) t.texture_allocator = lo32(f_0027e560(0, 0, 0, 0, sp));
    const u32 allocator = t.texture_allocator;
    const u32 head = gallocator_aligned(allocator, sizeof(TrackedTexture), 0, 0, 4, 0, sp);
    // The head is a full texture record that stands for no texture; its cleared next link means an
    // empty list. If its allocation fails, texture_head becomes 0, which record creation, restore
    // and release all check for.
    if (head) {
        auto& h = ref<TrackedTexture>(head);
        std::memset(&h, 0, sizeof h);
        h.allocator = allocator;
    }
    auto& after = tracker_at(r0);
    after.bound_texture = 0;
    after.texture_head = head;
    return ret(r0);
}

// Create a texture record (head, GL name) at the end of the list; 0 when allocation fails.
GUEST_FN(f_003d1e60) {
    if (!r0) return ret(0);
    // Walks to the end so that records stay in creation order, the order in which a restore
    // re-creates them. Existing names are not looked for, so two calls with one name make two
    // records.
    u32 last = r0;
    while (ref<TrackedTexture>(last).next) last = ref<TrackedTexture>(last).next;
    u32 allocator = ref<TrackedTexture>(r0).allocator;
    if (!allocator) allocator = lo32(f_0027e560(0, 0, 0, 0, sp));
    const u32 rec = gallocator_aligned(allocator, sizeof(TrackedTexture), 0, 0, 4, 0, sp);
    if (!rec) return ret(0);
    auto& t = ref<TrackedTexture>(rec);
    // Zeroing ends the list at this record and gives it an empty image range. The previous record
    // is linked to it only once its fields are filled.
    std::memset(&t, 0, sizeof t);
    t.name = r1;
    t.prev = last;
    t.allocator = allocator;
    ref<TrackedTexture>(last).next = rec;
    return ret(rec);
}

// Construct (object).
GUEST_FN(f_003d9518) {
    // The tables are installed and f_003cbff8 runs before the three vtable words are written, so
    // the tracker's own vtables are the ones left in place.
    gl_backend_install_tables(r0);
    f_003cbff8(r0, 0, 0, 0, sp);
    auto& p = ref<GlDeviceParts>(r0);
    p.vtable = gaddr(vt_GlStateTracker);
    p.aux_vtable = gaddr(vt_GlStateTrackerAux);
    p.iface_vtable = gaddr(vt_GlStateTrackerGl);
    f_003cf2a8(gaddr(&tracker_at(r0).limits), 0, 0, 0, sp);
    auto& t = tracker_at(r0);
    t.restored = 1;
    // Must come before f_003d9478, which would take a leftover nonzero word for a valid allocator.
    t.texture_head = t.bound_texture = t.cleared_word = t.texture_allocator = 0;
    f_003cccfc(r0, 0, 0, 0, sp);
    auto& u = tracker_at(r0);
    // f_003cccfc does not touch the client array flags, so a later reset leaves them as they are.
    std::memset(u.client_arrays, 0, sizeof u.client_arrays);
    // Records that reset leaves alone start unset too.
    u.pixel_store.set = 0;
    u.tex_param_target = 0x0DE1;
    f_003d9478(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Clear the restored flag (tracker).
GUEST_FN(f_003ccce8) {
    // The flag stays 0 until f_003d12f8 has replayed everything and sets it again.
    tracker_at(r0).restored = 0;
    return ret(r0);
}

namespace {

// A parameter record through its scalar or vector entry point; `first` is the light or face
// argument of the entry points that take one.
void gl_param(const ParamRecord& r, fn_t scalar, fn_t vector, u32 first, bool has_first, u32 sp) {
    // A record holds a single parameter name, so it leads to at most one GL call, and one that was
    // never set leads to none.
    if (!r.set) return;
    if (has_first) {
        // Vector parameters go by the address of the values. Scalars pass the bits of values[0],
        // because this calling convention carries floats in integer registers.
        if (r.vector)
            vector(first, r.pname, gaddr(r.values), 0, sp);
        else
            scalar(first, r.pname, fbits(r.values[0]), 0, sp);
    } else {
        if (r.vector)
            vector(r.pname, gaddr(r.values), 0, 0, sp);
        else
            scalar(r.pname, fbits(r.values[0]), 0, 0, sp);
    }
}

}  // namespace

// Re-apply the state records (tracker) straight to GL. The last clear is not re-issued: a
// restore must not clear the new context.
GUEST_FN(f_003d04ac) {
    auto& t = tracker_at(r0);
    // Every capability is issued one way or the other, so the outcome does not depend on what the
    // context had enabled.
    for (u32 i = 0; i < TRACKER_CAPS; i++) {
        if (t.caps[i])
            imp_glEnable(kTrackerCaps[i], 0, 0, 0, sp);
        else
            imp_glDisable(kTrackerCaps[i], 0, 0, 0, sp);
    }
    if (t.alpha_func.set) imp_glAlphaFunc(t.alpha_func.func, fbits(t.alpha_func.ref), 0, 0, sp);
    if (t.clear_color.set) {
        const float* c = t.clear_color.rgba;
        imp_glClearColor(fbits(c[0]), fbits(c[1]), fbits(c[2]), fbits(c[3]), sp);
    }
    if (t.clear_depth.set) imp_glClearDepthf(fbits(t.clear_depth.depth), 0, 0, 0, sp);
    // GL transforms clip planes and light positions by the modelview matrix current at the call.
    // They are sent before the matrices are loaded below, when a fresh context still has the
    // identity, so moving either step changes the result.
    for (u32 i = 0; i < TRACKER_CLIP_PLANES; i++)
        if (t.clip_planes[i].set) imp_glClipPlanef(0x3000 + i, gaddr(t.clip_planes[i].equation), 0, 0, sp);
    if (t.color.set) {
        const float* c = t.color.rgba;
        imp_glColor4f(fbits(c[0]), fbits(c[1]), fbits(c[2]), fbits(c[3]), sp);
    }
    if (t.depth_range.set)
        imp_glDepthRangef(fbits(t.depth_range.near_far[0]), fbits(t.depth_range.near_far[1]), 0, 0, sp);
    gl_param(t.fog, imp_glFogf, imp_glFogfv, 0, false, sp);
    // Selects the unit that the texture matrix load below and the later glTexEnvf calls act on, so
    // it has to precede them.
    if (t.active_texture.set) imp_glActiveTexture(t.active_texture.v[0], 0, 0, 0, sp);
    gl_param(t.light_model, imp_glLightModelf, imp_glLightModelfv, 0, false, sp);
    for (u32 i = 0; i < TRACKER_LIGHTS; i++)
        gl_param(tracker_at(r0).lights[i], imp_glLightf, imp_glLightfv, 0x4000 + i, true, sp);
    auto& u = tracker_at(r0);
    if (u.line_width.set) imp_glLineWidth(fbits(u.line_width.width), 0, 0, 0, sp);
    // GL_FRONT, GL_BACK and GL_FRONT_AND_BACK. The combined record goes last, so for the same
    // parameter it overrides the two single-face ones.
    const u32 faces[3] = {0x0404, 0x0405, 0x0408};
    for (u32 i = 0; i < 3; i++)
        gl_param(u.materials[i], imp_glMaterialf, imp_glMaterialfv, faces[i], true, sp);
    gl_param(u.point_parameter, imp_glPointParameterf, imp_glPointParameterfv, 0, false, sp);
    if (u.point_size.set) imp_glPointSize(fbits(u.point_size.size), 0, 0, 0, sp);
    if (u.polygon_offset.set)
        imp_glPolygonOffset(fbits(u.polygon_offset.factor), fbits(u.polygon_offset.units), 0, 0, sp);
    if (u.blend_func.set) imp_glBlendFunc(u.blend_func.v[0], u.blend_func.v[1], 0, 0, sp);
    if (u.cull_face.set) imp_glCullFace(u.cull_face.v[0], 0, 0, 0, sp);
    if (u.depth_func.set) imp_glDepthFunc(u.depth_func.v[0], 0, 0, 0, sp);
    if (u.depth_mask.set) imp_glDepthMask(u.depth_mask.flag, 0, 0, 0, sp);
    if (u.front_face.set) imp_glFrontFace(u.front_face.v[0], 0, 0, 0, sp);
    if (u.hint.set) imp_glHint(u.hint.v[0], u.hint.v[1], 0, 0, sp);
    if (u.logic_op.set) imp_glLogicOp(u.logic_op.v[0], 0, 0, 0, sp);
    // The box is kept signed, as GL allows a negative origin; the casts pass the same bits on.
    if (u.scissor.set) {
        const s32* s = u.scissor.v;
        imp_glScissor(u32(s[0]), u32(s[1]), u32(s[2]), u32(s[3]), sp);
    }
    if (u.shade_model.set) imp_glShadeModel(u.shade_model.v[0], 0, 0, 0, sp);
    if (u.stencil_func.set)
        imp_glStencilFunc(u.stencil_func.v[0], u.stencil_func.v[1], u.stencil_func.v[2], 0, sp);
    if (u.stencil_mask.set) imp_glStencilMask(u.stencil_mask.v[0], 0, 0, 0, sp);
    if (u.stencil_op.set) imp_glStencilOp(u.stencil_op.v[0], u.stencil_op.v[1], u.stencil_op.v[2], 0, sp);
    // Without a recorded viewport the one the context started with is left alone.
    if (u.viewport_set) {
        const s32* v = u.viewport;
        imp_glViewport(u32(v[0]), u32(v[1]), u32(v[2]), u32(v[3]), sp);
    }
    // GL_MODELVIEW, GL_PROJECTION and GL_TEXTURE are the consecutive values 0x1700 to 0x1702, so
    // adding m selects the mode for matrices[m].
    for (u32 m = 0; m < 3; m++) {
        imp_glMatrixMode(GL_MODELVIEW + m, 0, 0, 0, sp);
        imp_glLoadMatrixf(gaddr(tracker_at(r0).matrices[m]), 0, 0, 0, sp);
    }
    // The loop leaves GL_TEXTURE as the mode, so the recorded mode is put back last.
    imp_glMatrixMode(tracker_at(r0).matrix_mode, 0, 0, 0, sp);
    return ret(r0);
}

namespace {

// Sends the entries whose flag is set, with the row giving the target and the column the
// parameter. GL applies them to the active texture unit.
void reapply_tex_env(u32 tracker, u32 sp) {
    for (u32 r = 0; r < 2; r++)
        for (u32 s = 0; s < TEXENV_SLOTS; s++) {
            const auto& t = tracker_at(tracker);
            if (t.tex_env_set[r][s])
                imp_glTexEnvf(kTexEnvTargets[r], kTexEnvParams[s], fbits(t.tex_env[r][s]), 0, sp);
        }
}

}  // namespace

// Re-create one texture (tracker, record): a new GL name, then every image bound, parameterised
// and uploaded again in upload order.
GUEST_FN(f_003d1090) {
    const u32 rec = r1;
    // GL takes texture names by array, so the record's name field serves as an array of one.
    // glGenTextures writes the new name straight into the record, and the binds below read it from
    // there.
    const u32 name_word = gaddr(&ref<TrackedTexture>(rec).name);
    // A GLboolean is one byte, so the rest of the returned word is masked off. The delete is
    // issued only for a name the current context knows.
    if (lo32(vcall(r0, gl_main_slot(GLOP_glIsTexture), ref<u32>(name_word), 0, 0, sp)) & 0xFF)
        imp_glDeleteTextures(1, name_word, 0, 0, sp);
    imp_glGenTextures(1, name_word, 0, 0, sp);
    const auto& t = ref<TrackedTexture>(rec);
    // The array holds 4-byte addresses of image records from begin up to, but not including, end.
    // A texture without images gets a new name but is never bound here.
    for (u32 p = t.images_begin; p < ref<TrackedTexture>(rec).images_end; p += 4) {
        const auto& im = ref<TrackedTextureImage>(ref<u32>(p));
        imp_glBindTexture(im.target, ref<u32>(name_word), 0, 0, sp);
        // Parameters are stored as floats and truncated to integers for glTexParameteri: 9986.0
        // becomes 0x2702. They precede the upload because mipmap generation has to be switched on
        // before level 0 arrives.
        for (u32 k = 0; k < TEX_PARAMS; k++)
            imp_glTexParameteri(im.target, kTexParamNames[k], u32(arm_f2iz(im.params[k])), 0, sp);
        // An image without kept data has had its parameters applied but is not uploaded.
        if (!im.data) continue;
        if (im.compressed) {
            // Four arguments travel in registers and the rest on the stack. The compressed call
            // takes a byte size where the plain one below takes format and type.
            StackArgs st(sp, {u32(im.height), u32(im.border), im.size, im.data});
            imp_glCompressedTexImage2D(im.target, u32(im.level), u32(im.internal_format), u32(im.width),
                                       st.sp);
        } else {
            StackArgs st(sp, {u32(im.height), u32(im.border), im.format, im.type, im.data});
            imp_glTexImage2D(im.target, u32(im.level), u32(im.internal_format), u32(im.width), st.sp);
        }
    }
    return ret(r0);
}

// Restore (tracker, event id, event record): everything recorded, into the current GL context.
GUEST_FN(f_003d12f8) {
    f_003d04ac(r0, 0, 0, 0, sp);
    // Color, normal, point size, texture coordinate and vertex arrays: the index order of
    // client_arrays. Just the enable state is replayed here; array pointers are not.
    const u32 arrays[5] = {0x8076, 0x8075, 0x8B9C, 0x8078, 0x8074};
    for (u32 i = 0; i < 5; i++) {
        if (tracker_at(r0).client_arrays[i])
            imp_glEnableClientState(arrays[i], 0, 0, 0, sp);
        else
            imp_glDisableClientState(arrays[i], 0, 0, 0, sp);
    }
    reapply_tex_env(r0, sp);
    // The walk starts after the head, which stands for no texture. A missing head gives an empty
    // walk.
    const u32 head = tracker_at(r0).texture_head;
    for (u32 rec = head ? ref<TrackedTexture>(head).next : 0; rec; rec = ref<TrackedTexture>(rec).next)
        f_003d1090(r0, rec, 0, 0, sp);
    for (u32 k = 0; k < TEX_PARAMS; k++) {
        const auto& t = tracker_at(r0);
        if (t.tex_params_set[k])
            imp_glTexParameterf(0x0DE1, kTexParamNames[k], fbits(t.tex_params[k]), 0, sp);
    }
    reapply_tex_env(r0, sp);
    // Set last, once all calls have been issued.
    tracker_at(r0).restored = 1;
    return ret(r0);
}

// Frees a texture record's images and image array, then the record through its allocator.
void tracker_free_texture(u32 tracker, u32 rec, u32 sp) {
    // The caller must unlink the record first, as the neighbours' links are not touched. Pixel
    // data goes back to the heap, image records to the tracker's texture allocator and the record
    // to its own allocator. The GL name is not deleted.
    auto& t = ref<TrackedTexture>(rec);
    for (u32 p = t.images_begin; p < ref<TrackedTexture>(rec).images_end; p += 4) {
        const u32 image = ref<u32>(p);
        heap_free(ref<TrackedTextureImage>(image).data, sp);
        gallocator_free(tracker_at(tracker).texture_allocator, image, 0, sp);
    }
    auto& u = ref<TrackedTexture>(rec);
    if (u.images_begin) f_0027e660(u.images_begin, 0, 0, 0, sp);
    u.images_begin = u.images_end = u.images_cap = 0;
    gallocator_free(u.allocator, rec, 0, sp);
}

// Release the texture list (tracker).
GUEST_FN(f_003dba9c) {
    const u32 head = tracker_at(r0).texture_head;
    if (head) {
        // Takes the first record off the list before freeing it, so the head never points at freed
        // memory. With head, A, B the first round leaves head, B with B's prev set to the head,
        // and the second leaves the head alone.
        while (u32 rec = ref<TrackedTexture>(head).next) {
            auto& t = ref<TrackedTexture>(rec);
            ref<TrackedTexture>(head).next = t.next;
            if (t.next) ref<TrackedTexture>(t.next).prev = head;
            tracker_free_texture(r0, rec, sp);
        }
        // The head goes last because the loop works through it, and the allocator field is cleared
        // only after this call has used it.
        gallocator_free(tracker_at(r0).texture_allocator, head, 0, sp);
    }
    auto& t = tracker_at(r0);
    t.texture_head = 0;
    t.texture_allocator = 0;
    t.bound_texture = 0;
    return ret(r0);
}
// Second entry point with the same behaviour; all arguments are handed through.
GUEST_FN(f_003d1d78) { return f_003dba9c(r0, r1, r2, r3, sp); }

// Destructor (tracker).
GUEST_FN(f_003dbb74) {
    // Puts the tracker's own vtables back before tearing down, as a C++ destructor does. The
    // texture list and the limits contents are released, but the object's memory stays with the
    // caller.
    auto& p = ref<GlDeviceParts>(r0);
    p.vtable = gaddr(vt_GlStateTracker);
    p.aux_vtable = gaddr(vt_GlStateTrackerAux);
    p.iface_vtable = gaddr(vt_GlStateTrackerGl);
    f_003dba9c(r0, 0, 0, 0, sp);
    f_003d596c(gaddr(&tracker_at(r0).limits), 0, 0, 0, sp);
    return ret(r0);
}
// Entered with the address of an embedded interface part, so the fixed offset is taken off to get
// back to the start of the tracker. The next entry does the same for the aux part.
GUEST_FN(f_003dbb64) { return f_003dbb74(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
GUEST_FN(f_003dbb6c) { return f_003dbb74(r0 - GL_AUX_OFFSET, r1, r2, r3, sp); }

// Deleting destructor (tracker).
GUEST_FN(f_003dbbc4) {
    f_003dbb74(r0, 0, 0, 0, sp);
    // The first word is switched to the backend's table after the tracker's destructor has run and
    // before the memory is freed. The address returned afterwards must not be dereferenced.
    ref<u32>(r0) = gaddr(vt_GlFunctionTableBackend);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
