// Re-apply of a GL shadow state: writes the whole recorded state into a GL context through a GL
// interface, in a fixed order. It only writes GL state (and queries what it must restore); the
// shadow does not change, and nothing is cleared.
#include <initializer_list>

#include "game/gldevice/gl_shadow.h"

namespace {

constexpr u32 GL_TEXTURE_2D = 0x0DE1;
constexpr u32 GL_TEXTURE0 = 0x84C0;
// These two errors end loops in the matrix stack replay: underflow tells it the target is down to
// its last entry, overflow that the target has no room for more.
constexpr u32 GL_STACK_OVERFLOW = 0x0503;
constexpr u32 GL_STACK_UNDERFLOW = 0x0504;
constexpr u32 GL_UNPACK_ALIGNMENT = 0x0CF5;
// Stack-depth queries of the three matrix modes.
constexpr u32 kStackDepthQuery[3] = {0x0BA3, 0x0BA4, 0x0BA5};

// One GL call through the target's GlInterface part; arguments past the third go on the stack.
u32 gl(u32 target, GlOp op, std::initializer_list<u32> args, u32 sp) {
    // Zero-filled, so a call with fewer than three arguments still passes defined values. The
    // array holds at most 12 arguments; the longest calls here, the texture image uploads, pass
    // nine.
    u32 a[12] = {};
    u32 n = 0;
    for (u32 v : args) a[n++] = v;
    const u32 slot = gl_iface_slot(op);
    if (n <= 3) return lo32(vcall(target, slot, a[0], a[1], a[2], sp));
    // Arguments from the fourth on are laid out below sp as consecutive words, with the block's
    // start rounded down to 8 bytes. Nine arguments need six words, so sp 0x1000 gives 0xFE8; four
    // arguments need one word, and 0xFFC is rounded down to 0xFF8. The callee must then run with
    // this lower address as its stack pointer, or it would not find them.
    const u32 out = (sp - 4 * (n - 3)) & ~7u;
    for (u32 i = 3; i < n; i++) ref<u32>(out + 4 * (i - 3)) = a[i];
    return lo32(vcall(target, slot, a[0], a[1], a[2], out));
}

// Floats travel as their bit pattern in a u32 argument: 1.0f is passed as 0x3F800000, not
// converted to the integer 1.
u32 f(float v) { return fbits(v); }
u32 fp(const float* v) { return gaddr(v); }

s32 get_integer(u32 target, u32 pname, s32 before, u32 sp) {
    // Seeded with the caller's fallback, so a query that writes nothing answers `before` rather
    // than garbage.
    s32 v[4] = {before, 0, 0, 0};
    gl(target, GLOP_glGetIntegerv, {pname, gaddr(v)}, sp - 16);
    return v[0];
}

void enable(u32 target, u32 cap, bool on, u32 sp) {
    gl(target, on ? GLOP_glEnable : GLOP_glDisable, {cap}, sp);
}

// Handle name, or 0 for a null handle.
u32 handle_name(u32 handle) { return handle ? ref<TextureHandle>(handle).name : 0; }

// Bounds a loop by both the recorded entries and what the target reports: 8 records against 6
// reported gives 6, 2 against 8 gives 2. The negative test comes first because the cast would turn
// -1 into a huge count. A query that falls back to 0 makes the caller apply no entries.
u32 count_limit(u32 records, s32 reported) {
    return reported < 0 ? 0 : u32(reported) < records ? u32(reported) : records;
}

// Recreates one recorded texture under its GL name on the active unit, then puts back the unpack
// alignment, the binding and the previously bound texture's parameters, so the caller's settings
// survive each upload.
void apply_texture(u32 target, u32 handle, u32 sp) {
    const u32 texture = ref<TextureHandle>(handle).contents.obj;
    // A handle without contents makes no GL call at all; its name is not even bound.
    if (!texture) return;
    const s32 a = get_integer(target, GL_UNPACK_ALIGNMENT, 0, sp);
    // GL pads each source row to this alignment, so the copies must be read with the value
    // recorded beside them. A row of 9 bytes occupies 12 at alignment 4 but 9 at alignment 1; the
    // wrong value would skew the image.
    gl(target, GLOP_glPixelStorei, {GL_UNPACK_ALIGNMENT, ref<ShadowTexture>(texture).level0.unpack_alignment},
       sp);
    // Read before the bind below, so these values belong to the texture bound on entry, not to the
    // one being uploaded.
    s32 saved[SHADOW_TEX_PARAMS] = {};
    for (u32 i = 0; i < SHADOW_TEX_PARAMS; i++)
        gl(target, GLOP_glGetTexParameteriv, {GL_TEXTURE_2D, kShadowTexParams[i], gaddr(&saved[i])}, sp - 32);
    const s32 b = get_integer(target, 0x8069, 0, sp);
    // Binding a name the context has not used yet creates its texture object, so the recorded
    // names carry over without being generated first.
    gl(target, GLOP_glBindTexture, {GL_TEXTURE_2D, ref<TextureHandle>(handle).name}, sp);
    const auto& r = ref<ShadowTexture>(texture);
    // Paired by index with kShadowTexParams, so the two orders must match. The parameters go in
    // before the images because generate_mipmap has to be in force when level 0 arrives; recorded
    // levels uploaded afterwards replace the generated ones.
    const u32 params[SHADOW_TEX_PARAMS] = {r.mag_filter, r.min_filter, r.wrap_s, r.wrap_t, r.generate_mipmap};
    for (u32 i = 0; i < SHADOW_TEX_PARAMS; i++)
        gl(target, GLOP_glTexParameteri, {GL_TEXTURE_2D, kShadowTexParams[i], params[i]}, sp);
    if (r.kind == TEXTURE_STORED_LEVELS) {
        for (u32 l = 0; l < ptr_array_count(r.levels); l++) {
            const u32 copy = ptr_array_at(r.levels, l);
            // An empty slot is skipped but still counts as a level, since the slot index is the GL
            // level number.
            if (!copy) continue;
            // Level sizes are halved from level 0 and held at 1 or more: a 64x16 texture has 2x0
            // at level 5, which is sent as 2x1.
            u32 w = r.level0.width >> l, h = r.level0.height >> l;
            gl(target, GLOP_glTexImage2D,
               {GL_TEXTURE_2D, l, r.level0.format, w ? w : 1, h ? h : 1, 0, r.level0.format, r.level0.type,
                copy},
               sp);
        }
    } else if (r.kind == TEXTURE_STORED_COMPRESSED) {
        const u32 head = texture + offsetof(ShadowTexture, images);
        // Entries are replayed in list order, because a partial update needs its level to exist
        // already and later updates must land on top of earlier ones.
        for (u32 n = ref<ListHead>(head).next; n != head; n = ref<ListNode>(n).next) {
            const u32 image = ref<ListNode>(n).value;
            if (!image) continue;
            const auto& im = ref<ShadowTextureImage>(image);
            // Any entry kind other than IMAGE_WHOLE is sent as a partial update, the only form
            // that uses the offsets.
            if (im.entry_kind == IMAGE_WHOLE)
                gl(target, GLOP_glCompressedTexImage2D,
                   {GL_TEXTURE_2D, u32(im.level), im.format, u32(im.width), u32(im.height), 0, im.image_size,
                    im.data},
                   sp);
            else
                gl(target, GLOP_glCompressedTexSubImage2D,
                   {GL_TEXTURE_2D, u32(im.level), u32(im.x_offset), u32(im.y_offset), u32(im.width),
                    u32(im.height), im.format, im.image_size, im.data},
                   sp);
        }
    }
    // The old binding must return before the parameters are written; in the reverse order the
    // saved values would overwrite those just given to the uploaded texture.
    gl(target, GLOP_glBindTexture, {GL_TEXTURE_2D, u32(b)}, sp);
    for (u32 i = 0; i < SHADOW_TEX_PARAMS; i++)
        gl(target, GLOP_glTexParameteri, {GL_TEXTURE_2D, kShadowTexParams[i], u32(saved[i])}, sp);
    gl(target, GLOP_glPixelStorei, {GL_UNPACK_ALIGNMENT, u32(a)}, sp);
}

}  // namespace

// Apply light (light record, target, light enum).
GUEST_FN(f_003ce158) {
    const auto& l = ref<ShadowLight>(r0);
    const u32 t = r1, id = r2;
    // `id` names both the capability to switch and the light whose parameters follow. Vectors are
    // passed by address, single values as float bits.
    enable(t, id, l.enabled, sp);
    gl(t, GLOP_glLightfv, {id, 0x1200, fp(l.ambient)}, sp);
    gl(t, GLOP_glLightfv, {id, 0x1201, fp(l.diffuse)}, sp);
    gl(t, GLOP_glLightfv, {id, 0x1202, fp(l.specular)}, sp);
    gl(t, GLOP_glLightfv, {id, 0x1600, fp(l.emission_slot)}, sp);
    gl(t, GLOP_glLightfv, {id, 0x1203, fp(l.position)}, sp);
    gl(t, GLOP_glLightfv, {id, 0x1204, fp(l.spot_direction)}, sp);
    gl(t, GLOP_glLightf, {id, 0x1205, f(l.spot_exponent)}, sp);
    gl(t, GLOP_glLightf, {id, 0x1206, f(l.spot_cutoff)}, sp);
    gl(t, GLOP_glLightf, {id, 0x1207, f(l.constant_attenuation)}, sp);
    gl(t, GLOP_glLightf, {id, 0x1208, f(l.linear_attenuation)}, sp);
    gl(t, GLOP_glLightf, {id, 0x1209, f(l.quadratic_attenuation)}, sp);
    return ret(r0);
}

// Apply matrix stack (stack, target, matrix mode): the GL stack popped to one entry, then the
// recorded matrices loaded and pushed bottom first.
GUEST_FN(f_003ce420) {
    const u32 t = r1, mode = r2;
    // Every matrix call below acts on the current mode, so the mode in force on entry is kept and
    // put back at the end.
    const s32 saved_mode = get_integer(t, 0x0BA0, 0, sp);
    gl(t, GLOP_glMatrixMode, {mode}, sp);
    // The subtraction is unsigned, so a mode below 0x1700 wraps to a large number and fails the
    // test just like one above the range. Mode 0x1701 picks index 1, 0x0BA4. For any other mode
    // the query is 0 and nothing is popped.
    const u32 query = mode - 0x1700 < 3 ? kStackDepthQuery[mode - 0x1700] : 0;
    if (query) {
        const s32 depth = get_integer(t, query, 0, sp);
        // The last entry of a GL stack cannot be popped. With a depth of 3, two pops succeed and
        // the third raises underflow, which glGetError reads and clears before the loop ends.
        for (s32 i = 0; i < depth; i++) {
            gl(t, GLOP_glPopMatrix, {}, sp);
            if (gl(t, GLOP_glGetError, {}, sp) == GL_STACK_UNDERFLOW) break;
        }
    }
    const u32 head = r0 + offsetof(MatrixStack, entries);
    // The first node is the top, so walking prev starts at the bottom. For a list C, B, A the
    // calls are load A, push, load B, push, load C, which leaves depth 3 with C on top. An empty
    // list loads nothing and keeps the one entry GL still holds.
    for (u32 n = ref<ListHead>(head).prev; n != head; n = ref<ListNode>(n).prev) {
        gl(t, GLOP_glLoadMatrixf, {ref<ListNode>(n).value}, sp);
        // A push duplicates the current matrix and the next load overwrites the duplicate. The top
        // entry gets no push, or the stack would end one entry too deep.
        if (ref<ListNode>(n).prev != head) gl(t, GLOP_glPushMatrix, {}, sp);
        // On a target with a shallower stack the replay stops at the failed push: with room for
        // two entries, A and B are kept and C is never loaded.
        if (gl(t, GLOP_glGetError, {}, sp) == GL_STACK_OVERFLOW) break;
    }
    gl(t, GLOP_glMatrixMode, {u32(saved_mode)}, sp);
    return ret(r0);
}

// Apply texture unit (unit record, target, unit enum, texture-contents flag; stack: matrix-stacks
// flag).
GUEST_FN(f_003ce644) {
    const auto& u = ref<ShadowTextureUnit>(r0);
    const u32 t = r1, unit = r2;
    // `contents` decides how bound_texture is read, as a handle address or as a plain GL name, so
    // it must match the mask the record was kept under.
    const bool contents = r3 != 0, stacks = stack_arg(sp, 0) != 0;
    // Both unit selectors are saved because GL keeps them apart: the active unit governs the
    // binding, environment and texture matrix, the client unit the coordinate array. Each falls
    // back to unit 0 if the query writes nothing.
    const s32 a = get_integer(t, 0x84E0, GL_TEXTURE0, sp);
    gl(t, GLOP_glActiveTexture, {unit}, sp);
    const s32 c = get_integer(t, 0x84E1, GL_TEXTURE0, sp);
    gl(t, GLOP_glClientActiveTexture, {unit}, sp);
    gl(t, GLOP_glBindTexture, {GL_TEXTURE_2D, contents ? handle_name(u.bound_texture) : u.bound_texture}, sp);
    gl(t, u.tex_coord_array_enabled ? GLOP_glEnableClientState : GLOP_glDisableClientState, {0x8078}, sp);
    gl(t, GLOP_glTexCoordPointer,
       {u32(u.tex_coord_array.size), u.tex_coord_array.type, u32(u.tex_coord_array.stride),
        u.tex_coord_array.pointer},
       sp);
    // The current coordinate names its unit explicitly and so does not depend on either selector.
    gl(t, GLOP_glMultiTexCoord4f,
       {unit, f(u.current_tex_coord[0]), f(u.current_tex_coord[1]), f(u.current_tex_coord[2]),
        f(u.current_tex_coord[3])},
       sp);
    gl(t, GLOP_glTexEnvi, {0x8861, 0x8862, u.coord_replace}, sp);
    gl(t, GLOP_glTexEnvi, {0x2300, 0x2200, u.env_mode}, sp);
    gl(t, GLOP_glTexEnvfv, {0x2300, 0x2201, fp(u.env_color)}, sp);
    gl(t, GLOP_glTexEnvi, {0x2300, 0x8571, u.combine_rgb}, sp);
    gl(t, GLOP_glTexEnvi, {0x2300, 0x8572, u.combine_alpha}, sp);
    gl(t, GLOP_glTexEnvf, {0x2300, 0x8573, f(u.rgb_scale)}, sp);
    gl(t, GLOP_glTexEnvf, {0x2300, 0x0D1C, f(u.alpha_scale)}, sp);
    // The enums of each group are consecutive, so entry i uses base + i; operand_rgb[2] goes to
    // 0x8592.
    for (u32 i = 0; i < 3; i++) gl(t, GLOP_glTexEnvi, {0x2300, 0x8590 + i, u.operand_rgb[i]}, sp);
    for (u32 i = 0; i < 3; i++) gl(t, GLOP_glTexEnvi, {0x2300, 0x8598 + i, u.operand_alpha[i]}, sp);
    for (u32 i = 0; i < 3; i++) gl(t, GLOP_glTexEnvi, {0x2300, 0x8580 + i, u.source_rgb[i]}, sp);
    for (u32 i = 0; i < 3; i++) gl(t, GLOP_glTexEnvi, {0x2300, 0x8588 + i, u.source_alpha[i]}, sp);
    // The texture matrix stack belongs to the active unit, so this has to run before that selector
    // is put back.
    if (stacks && u.texture_matrix) f_003ce420(u.texture_matrix, t, 0x1702, 0, sp);
    const s32 n = get_integer(t, 0x84E2, 0, sp);
    // A saved selector is reused only if it lies within the n units the target reports. With n of
    // 2, 0x84C0 and 0x84C1 pass and 0x84C2 falls back to unit 0; with n of 0 both selectors fall
    // back.
    auto accepted = [&](s32 e) { return e >= s32(GL_TEXTURE0) && e < s32(GL_TEXTURE0) + n; };
    gl(t, GLOP_glActiveTexture, {accepted(a) ? u32(a) : GL_TEXTURE0}, sp);
    gl(t, GLOP_glClientActiveTexture, {accepted(c) ? u32(c) : GL_TEXTURE0}, sp);
    return ret(r0);
}

// Apply shadow (shadow, target GL interface).
GUEST_FN(f_003d7bf4) {
    const u32 t = r1;
    const auto& s = shadow_at(r0);
    // The mask selects which sections run, and also tells whether the bound texture and buffer
    // fields hold handle addresses or plain GL names. State outside the optional parts is written
    // whatever the mask.
    const u32 m = s.part_mask;
    for (u32 i = 0; i < SHADOW_CAPS; i++) enable(t, kShadowCaps[i], s.caps[i], sp);
    gl(t, GLOP_glAlphaFunc, {s.alpha_func, f(s.alpha_ref)}, sp);
    gl(t, GLOP_glBlendFunc, {s.blend_src, s.blend_dst}, sp);
    gl(t, GLOP_glCullFace, {s.cull_face_mode}, sp);
    gl(t, GLOP_glFrontFace, {s.front_face}, sp);
    gl(t, GLOP_glClearColor,
       {f(s.clear_color[0]), f(s.clear_color[1]), f(s.clear_color[2]), f(s.clear_color[3])}, sp);
    gl(t, GLOP_glClearDepthf, {f(s.clear_depth)}, sp);
    gl(t, GLOP_glClearStencil, {u32(s.clear_stencil)}, sp);
    if (m & SHADOW_CLIP_PLANES) {
        // Planes beyond the target's limit are dropped. A null record is skipped without shifting
        // the rest, as the index is also the plane number.
        const u32 n = count_limit(ptr_array_count(s.clip_planes), get_integer(t, 0x0D32, 0, sp));
        for (u32 i = 0; i < n; i++) {
            const u32 p = ptr_array_at(s.clip_planes, i);
            if (!p) continue;
            enable(t, 0x3000 + i, ref<ShadowClipPlane>(p).enabled, sp);
            gl(t, GLOP_glClipPlanef, {0x3000 + i, fp(ref<ShadowClipPlane>(p).equation)}, sp);
        }
    }
    gl(t, GLOP_glColor4f,
       {f(s.current_color[0]), f(s.current_color[1]), f(s.current_color[2]), f(s.current_color[3])}, sp);
    gl(t, GLOP_glColorMask, {s.color_mask[0], s.color_mask[1], s.color_mask[2], s.color_mask[3]}, sp);
    gl(t, GLOP_glDepthFunc, {s.depth_func}, sp);
    gl(t, GLOP_glDepthMask, {s.depth_mask}, sp);
    gl(t, GLOP_glDepthRangef, {f(s.depth_near), f(s.depth_far)}, sp);
    gl(t, GLOP_glFogf, {0x0B65, f(s.fog_mode)}, sp);
    gl(t, GLOP_glFogf, {0x0B62, f(s.fog_density)}, sp);
    gl(t, GLOP_glFogf, {0x0B63, f(s.fog_start)}, sp);
    gl(t, GLOP_glFogf, {0x0B64, f(s.fog_end)}, sp);
    gl(t, GLOP_glFogfv, {0x0B66, fp(s.fog_color)}, sp);
    for (u32 i = 0; i < SHADOW_HINTS; i++) gl(t, GLOP_glHint, {kShadowHints[i], s.hints[i]}, sp);
    gl(t, GLOP_glLightModelfv, {0x0B53, fp(s.light_model_ambient)}, sp);
    gl(t, GLOP_glLightModelf, {0x0B52, f(s.light_model_two_side)}, sp);
    gl(t, GLOP_glLineWidth, {f(s.line_width)}, sp);
    if (m & SHADOW_LIGHTS) {
        const u32 n = count_limit(ptr_array_count(s.lights), get_integer(t, 0x0D31, 0, sp));
        for (u32 i = 0; i < n; i++)
            if (const u32 p = ptr_array_at(s.lights, i)) f_003ce158(p, t, 0x4000 + i, 0, sp);
    }
    gl(t, GLOP_glLogicOp, {s.logic_op}, sp);
    if (s.material) {
        const auto& mat = ref<ShadowMaterial>(s.material);
        gl(t, GLOP_glMaterialfv, {0x0408, 0x1200, fp(mat.ambient)}, sp);
        gl(t, GLOP_glMaterialfv, {0x0408, 0x1201, fp(mat.diffuse)}, sp);
        gl(t, GLOP_glMaterialfv, {0x0408, 0x1202, fp(mat.specular)}, sp);
        gl(t, GLOP_glMaterialfv, {0x0408, 0x1600, fp(mat.emission)}, sp);
        gl(t, GLOP_glMaterialf, {0x0408, 0x1601, f(mat.shininess)}, sp);
    }
    // Set before the stacks because the stack replay saves and restores the current mode, so this
    // value survives it and the texture matrices applied later.
    gl(t, GLOP_glMatrixMode, {s.matrix_mode}, sp);
    if (m & SHADOW_MATRIX_STACKS) {
        if (s.modelview_stack) f_003ce420(s.modelview_stack, t, 0x1700, 0, sp);
        if (s.projection_stack) f_003ce420(s.projection_stack, t, 0x1701, 0, sp);
    }
    gl(t, GLOP_glNormal3f, {f(s.current_normal[0]), f(s.current_normal[1]), f(s.current_normal[2])}, sp);
    gl(t, GLOP_glPixelStorei, {0x0D05, u32(s.pack_alignment)}, sp);
    // Texture uploads further down change this setting temporarily but restore it each time, so
    // the recorded value is still in force at the end.
    gl(t, GLOP_glPixelStorei, {0x0CF5, u32(s.unpack_alignment)}, sp);
    gl(t, GLOP_glPointParameterf, {0x8126, f(s.point_size_min)}, sp);
    gl(t, GLOP_glPointParameterf, {0x8127, f(s.point_size_max)}, sp);
    gl(t, GLOP_glPointParameterf, {0x8128, f(s.point_fade_threshold)}, sp);
    gl(t, GLOP_glPointParameterfv, {0x8129, fp(s.point_distance_attenuation)}, sp);
    gl(t, GLOP_glPointSize, {f(s.point_size)}, sp);
    gl(t, GLOP_glPolygonOffset, {f(s.polygon_offset_factor), f(s.polygon_offset_units)}, sp);
    gl(t, GLOP_glSampleCoverage, {f(s.sample_coverage_value), s.sample_coverage_invert}, sp);
    // Without a recorded box the target keeps its own scissor; the viewport below follows the same
    // rule.
    if (s.scissor_box_set)
        gl(t, GLOP_glScissor,
           {u32(s.scissor_box[0]), u32(s.scissor_box[1]), u32(s.scissor_box[2]), u32(s.scissor_box[3])}, sp);
    gl(t, GLOP_glShadeModel, {s.shade_model}, sp);
    gl(t, GLOP_glStencilFunc, {s.stencil_func, u32(s.stencil_ref), s.stencil_value_mask}, sp);
    gl(t, GLOP_glStencilMask, {s.stencil_write_mask}, sp);
    gl(t, GLOP_glStencilOp, {s.stencil_fail, s.stencil_depth_fail, s.stencil_depth_pass}, sp);
    if (s.viewport_set)
        gl(t, GLOP_glViewport,
           {u32(s.viewport[0]), u32(s.viewport[1]), u32(s.viewport[2]), u32(s.viewport[3])}, sp);
    // A zero pointer leaves the target's own array pointer in place. This holds for the four
    // arrays here, while their enable switches are written regardless.
    if (s.vertex_array.pointer)
        gl(t, GLOP_glVertexPointer,
           {u32(s.vertex_array.size), s.vertex_array.type, u32(s.vertex_array.stride),
            s.vertex_array.pointer},
           sp);
    if (s.color_array.pointer)
        gl(t, GLOP_glColorPointer,
           {u32(s.color_array.size), s.color_array.type, u32(s.color_array.stride), s.color_array.pointer},
           sp);
    if (s.normal_array.pointer)
        gl(t, GLOP_glNormalPointer, {s.normal_array.type, u32(s.normal_array.stride), s.normal_array.pointer},
           sp);
    if (s.point_size_array.pointer)
        gl(t, GLOP_glPointSizePointerOES,
           {s.point_size_array.type, u32(s.point_size_array.stride), s.point_size_array.pointer}, sp);
    for (u32 i = 0; i < SHADOW_ARRAYS; i++)
        gl(t, s.array_enabled[i] ? GLOP_glEnableClientState : GLOP_glDisableClientState, {kShadowArrays[i]},
           sp);
    // Uploads run on unit 0 with texture 0 bound, so that is the texture whose binding and
    // parameters apply_texture saves and restores around each one. They come before the units,
    // which then bind the finished textures by name.
    if (m & SHADOW_TEXTURE_CONTENTS) {
        gl(t, GLOP_glActiveTexture, {GL_TEXTURE0}, sp);
        gl(t, GLOP_glClientActiveTexture, {GL_TEXTURE0}, sp);
        gl(t, GLOP_glBindTexture, {GL_TEXTURE_2D, 0}, sp);
        const u32 head = r0 + offsetof(GlShadowState, textures);
        for (u32 n = ref<ListHead>(head).next; n != head; n = ref<ListNode>(n).next)
            if (const u32 handle = ref<ListNode>(n).value) apply_texture(t, handle, sp);
    }
    // The default parameters belong to texture 0. This must precede the unit loop, since binding 0
    // here afterwards would undo the binding recorded for unit 0.
    gl(t, GLOP_glActiveTexture, {GL_TEXTURE0}, sp);
    gl(t, GLOP_glBindTexture, {GL_TEXTURE_2D, 0}, sp);
    for (u32 i = 0; i < SHADOW_TEX_PARAMS; i++)
        gl(t, GLOP_glTexParameteri, {GL_TEXTURE_2D, kShadowTexParams[i], s.default_texture_params[i]}, sp);
    s32 n = get_integer(t, 0x84E2, 0, sp);
    if (m & SHADOW_TEXTURE_UNITS) {
        // From here n also limits the selectors checked below: with 8 units reported but 2
        // recorded, n is 2 and a recorded active unit of 0x84C2 is refused.
        n = s32(count_limit(ptr_array_count(s.texture_units), n));
        for (s32 i = 0; i < n; i++) {
            const u32 p = ptr_array_at(s.texture_units, u32(i));
            if (!p) continue;
            // The matrix flag is the callee's fifth argument and goes on the stack, so the call
            // must be given st.sp rather than sp.
            StackArgs st(sp, {(m & SHADOW_MATRIX_STACKS) ? 1u : 0u});
            f_003ce644(p, t, GL_TEXTURE0 + u32(i), (m & SHADOW_TEXTURE_CONTENTS) ? 1 : 0, st.sp);
        }
    }
    auto accepted = [&](u32 e) { return e >= GL_TEXTURE0 && e < GL_TEXTURE0 + u32(n < 0 ? 0 : n); };
    // A refused value needs no fallback here because unit 0 was selected above and each unit call
    // returns to it. The client selector has no such guarantee when texture contents are not kept,
    // so it is always written.
    if (accepted(s.active_texture)) gl(t, GLOP_glActiveTexture, {s.active_texture}, sp);
    gl(t, GLOP_glClientActiveTexture,
       {accepted(s.client_active_texture) ? s.client_active_texture : GL_TEXTURE0}, sp);
    if (m & SHADOW_BUFFER_CONTENTS) {
        const u32 head = r0 + offsetof(GlShadowState, buffers);
        for (u32 node = ref<ListHead>(head).next; node != head; node = ref<ListNode>(node).next) {
            const u32 handle = ref<ListNode>(node).value;
            if (!handle) continue;
            const u32 b = ref<BufferHandle>(handle).contents.obj;
            // The array buffer binding is kept around each upload, so filling one buffer does not
            // leave it bound.
            const s32 c = get_integer(t, 0x8894, 0, sp);
            gl(t, GLOP_glBindBuffer, {0x8892, ref<BufferHandle>(handle).name}, sp);
            // A handle without contents has its name bound but gets no storage. A record whose
            // data is 0 still gets a store of its size, which GL leaves with undefined contents.
            if (b)
                gl(t, GLOP_glBufferData,
                   {0x8892, ref<ShadowBuffer>(b).size, ref<ShadowBuffer>(b).data, ref<ShadowBuffer>(b).usage},
                   sp);
            gl(t, GLOP_glBindBuffer, {0x8892, u32(c)}, sp);
        }
        // With contents kept, these fields hold handle addresses. handle_name reads them through
        // TextureHandle, which works for buffers because the name is the first word of both handle
        // types; a null handle unbinds.
        gl(t, GLOP_glBindBuffer, {0x8892, handle_name(s.bound_array_buffer)}, sp);
        gl(t, GLOP_glBindBuffer, {0x8893, handle_name(s.bound_element_array_buffer)}, sp);
    } else {
        gl(t, GLOP_glBindBuffer, {0x8892, s.bound_array_buffer}, sp);
        gl(t, GLOP_glBindBuffer, {0x8893, s.bound_element_array_buffer}, sp);
    }
    return ret(r0);
}
