// The caching GL device's state entry points that record their arguments in the shadow before
// forwarding: capabilities' companions, colours, depth, fog, lights, material, client arrays,
// stencil, scissor and viewport. Each then tells the listeners (8, 1).
#include <cstring>

#include "game/gldevice/gl_caching_internal.h"

namespace {

// The shadow, or null for a device without one.
GlShadowState* sh(u32 device) { return cache_at(device).shadow ? &cache_shadow(device) : nullptr; }

u64 state(u32 device, GlOp op, u32 a1, u32 a2, u32 a3, u32 sp) {
    return cache_forward(device, op, EVENT_STATE, a1, a2, a3, sp);
}

void copy_floats(float* dst, u32 src, u32 n) {
    if (src) std::memcpy(dst, ptr<void>(src), 4 * n);
}

// The light record of `light`, or 0 when lights are not kept or it lies outside the array.
u32 light_record(u32 device, u32 light) {
    if (!cache_keeps(device, SHADOW_LIGHTS)) return 0;
    return ptr_array_get(cache_shadow(device).lights, light - 0x4000);
}

void point_parameter(GlShadowState& s, u32 pname, float v) {
    if (pname == 0x8126) s.point_size_min = v;
    if (pname == 0x8127) s.point_size_max = v;
    if (pname == 0x8128) s.point_fade_threshold = v;
}

// The flag of a client array: the four of the shadow, or the client-active unit's texture
// coordinates.
void client_state(u32 device, u32 array, u8 on) {
    GlShadowState* s = sh(device);
    if (!s) return;
    for (u32 i = 0; i < SHADOW_ARRAYS; i++)
        if (kShadowArrays[i] == array) s->array_enabled[i] = on;
    if (array == 0x8078)
        if (const u32 unit = cache_client_active_unit(device))
            ref<ShadowTextureUnit>(unit).tex_coord_array_enabled = on;
}

}  // namespace

// glAlphaFunc (func, ref)
GUEST_FN(f_003d362c) {
    if (auto* s = sh(r0)) s->alpha_func = r1, s->alpha_ref = asf(r2);
    return state(r0, GLOP_glAlphaFunc, r1, r2, r3, sp);
}
// glClearColor (r, g, b; stack: a)
GUEST_FN(f_003d3dc4) {
    if (auto* s = sh(r0)) {
        s->clear_color[0] = asf(r1);
        s->clear_color[1] = asf(r2);
        s->clear_color[2] = asf(r3);
        s->clear_color[3] = asf(stack_arg(sp, 0));
    }
    return state(r0, GLOP_glClearColor, r1, r2, r3, sp);
}
// glClearDepthf (depth)
GUEST_FN(f_003d2dc4) {
    if (auto* s = sh(r0)) s->clear_depth = asf(r1);
    return state(r0, GLOP_glClearDepthf, r1, r2, r3, sp);
}
// glClipPlanef (plane, equation): a plane outside the shadow's records is only forwarded.
GUEST_FN(f_003d41b0) {
    if (auto* s = sh(r0))
        if (const u32 p = ptr_array_get(s->clip_planes, r1 - 0x3000))
            copy_floats(ref<ShadowClipPlane>(p).equation, r2, 4);
    return state(r0, GLOP_glClipPlanef, r1, r2, r3, sp);
}
// glColor4f (r, g, b; stack: a)
GUEST_FN(f_003d3edc) {
    if (auto* s = sh(r0)) {
        s->current_color[0] = asf(r1);
        s->current_color[1] = asf(r2);
        s->current_color[2] = asf(r3);
        s->current_color[3] = asf(stack_arg(sp, 0));
    }
    return state(r0, GLOP_glColor4f, r1, r2, r3, sp);
}
// glDepthRangef (near, far)
GUEST_FN(f_003d3704) {
    if (auto* s = sh(r0)) s->depth_near = asf(r1), s->depth_far = asf(r2);
    return state(r0, GLOP_glDepthRangef, r1, r2, r3, sp);
}
// glFogf (pname, value)
GUEST_FN(f_003d4590) {
    if (auto* s = sh(r0)) {
        const float v = asf(r2);
        if (r1 == 0x0B65) s->fog_mode = v;
        if (r1 == 0x0B62) s->fog_density = v;
        if (r1 == 0x0B63) s->fog_start = v;
        if (r1 == 0x0B64) s->fog_end = v;
    }
    return state(r0, GLOP_glFogf, r1, r2, r3, sp);
}
// glFogfv (pname, values): the colour only.
GUEST_FN(f_003d42fc) {
    if (auto* s = sh(r0))
        if (r1 == 0x0B66) copy_floats(s->fog_color, r2, 4);
    return state(r0, GLOP_glFogfv, r1, r2, r3, sp);
}
// glLightModelf (pname, value): two-sided lighting only.
GUEST_FN(f_003d3b20) {
    if (auto* s = sh(r0))
        if (r1 == 0x0B52) s->light_model_two_side = asf(r2);
    return state(r0, GLOP_glLightModelf, r1, r2, r3, sp);
}
// glLightModelfv (pname, values): the ambient colour only.
GUEST_FN(f_003d4260) {
    if (auto* s = sh(r0))
        if (r1 == 0x0B53) copy_floats(s->light_model_ambient, r2, 4);
    return state(r0, GLOP_glLightModelfv, r1, r2, r3, sp);
}
// glLightf (light, pname, value) and glLightfv (light, pname, values): a light outside the
// shadow's records (none at all when GL reports no lights) is only forwarded.
GUEST_FN(f_003d44ec) {
    // Only the five one-value parameters: a vector name would read past the one value.
    if (const u32 l = light_record(r0, r1); l && r2 >= 0x1205 && r2 <= 0x1209) {
        float v = asf(r3);
        f_003cdfa4(l, r2, gaddr(&v), 0, sp);
    }
    return state(r0, GLOP_glLightf, r1, r2, r3, sp);
}
GUEST_FN(f_003d4448) {
    if (const u32 l = light_record(r0, r1))
        if (r3) f_003cdfa4(l, r2, r3, 0, sp);
    return state(r0, GLOP_glLightfv, r1, r2, r3, sp);
}
// glLineWidth (width)
GUEST_FN(f_003d2e28) {
    if (auto* s = sh(r0)) s->line_width = asf(r1);
    return state(r0, GLOP_glLineWidth, r1, r2, r3, sp);
}
// glMaterialf (face, pname, value) and glMaterialfv (face, pname, values): one record for both
// faces.
GUEST_FN(f_003d3c18) {
    if (auto* s = sh(r0))
        if (s->material) {
            float v = asf(r3);
            // Only shininess takes one value; the colours need four and are left alone.
            if (r2 == 0x1601) f_003ce2fc(s->material, r2, gaddr(&v), 0, sp);
        }
    return state(r0, GLOP_glMaterialf, r1, r2, r3, sp);
}
GUEST_FN(f_003d3b90) {
    if (auto* s = sh(r0))
        if (s->material && r3) f_003ce2fc(s->material, r2, r3, 0, sp);
    return state(r0, GLOP_glMaterialfv, r1, r2, r3, sp);
}
// glNormal3f (x, y, z)
GUEST_FN(f_003d3a38) {
    if (auto* s = sh(r0)) {
        s->current_normal[0] = asf(r1);
        s->current_normal[1] = asf(r2);
        s->current_normal[2] = asf(r3);
    }
    return state(r0, GLOP_glNormal3f, r1, r2, r3, sp);
}
// glPointParameterf (pname, value) and glPointParameterfv (pname, values).
GUEST_FN(f_003d4398) {
    if (auto* s = sh(r0)) point_parameter(*s, r1, asf(r2));
    return state(r0, GLOP_glPointParameterf, r1, r2, r3, sp);
}
GUEST_FN(f_003d4940) {
    if (auto* s = sh(r0))
        if (r2) {
            if (r1 == 0x8129)
                copy_floats(s->point_distance_attenuation, r2, 3);
            else
                point_parameter(*s, r1, ref<float>(r2));
        }
    return state(r0, GLOP_glPointParameterfv, r1, r2, r3, sp);
}
// glPointSize (size)
GUEST_FN(f_003d2e8c) {
    if (auto* s = sh(r0)) s->point_size = asf(r1);
    return state(r0, GLOP_glPointSize, r1, r2, r3, sp);
}
// glPolygonOffset (factor, units)
GUEST_FN(f_003d3698) {
    if (auto* s = sh(r0)) s->polygon_offset_factor = asf(r1), s->polygon_offset_units = asf(r2);
    return state(r0, GLOP_glPolygonOffset, r1, r2, r3, sp);
}
// glActiveTexture (unit)
GUEST_FN(f_003d2ef0) {
    if (auto* s = sh(r0)) s->active_texture = r1;
    return state(r0, GLOP_glActiveTexture, r1, r2, r3, sp);
}
// glBlendFunc (src, dst)
GUEST_FN(f_003d35c0) {
    if (auto* s = sh(r0)) s->blend_src = r1, s->blend_dst = r2;
    return state(r0, GLOP_glBlendFunc, r1, r2, r3, sp);
}
// glClearStencil (value)
GUEST_FN(f_003d2944) {
    if (auto* s = sh(r0)) s->clear_stencil = s32(r1);
    return state(r0, GLOP_glClearStencil, r1, r2, r3, sp);
}
// glClientActiveTexture (unit)
GUEST_FN(f_003d29a8) {
    if (auto* s = sh(r0)) s->client_active_texture = r1;
    return state(r0, GLOP_glClientActiveTexture, r1, r2, r3, sp);
}
// glColorMask (r, g, b; stack: a)
GUEST_FN(f_003d3e50) {
    if (auto* s = sh(r0)) {
        s->color_mask[0] = u8(r1);
        s->color_mask[1] = u8(r2);
        s->color_mask[2] = u8(r3);
        s->color_mask[3] = u8(stack_arg(sp, 0));
    }
    return state(r0, GLOP_glColorMask, r1, r2, r3, sp);
}
// glColorPointer (size, type, stride; stack: pointer)
GUEST_FN(f_003d3cac) {
    if (auto* s = sh(r0)) s->color_array = {s32(r1), r2, s32(r3), stack_arg(sp, 0)};
    return state(r0, GLOP_glColorPointer, r1, r2, r3, sp);
}
// glCullFace (mode)
GUEST_FN(f_003d2a68) {
    if (auto* s = sh(r0)) s->cull_face_mode = r1;
    return state(r0, GLOP_glCullFace, r1, r2, r3, sp);
}
// glDepthFunc (func)
GUEST_FN(f_003d2acc) {
    if (auto* s = sh(r0)) s->depth_func = r1;
    return state(r0, GLOP_glDepthFunc, r1, r2, r3, sp);
}
// glDepthMask (flag)
GUEST_FN(f_003d2b30) {
    if (auto* s = sh(r0)) s->depth_mask = u8(r1);
    return state(r0, GLOP_glDepthMask, r1, r2, r3, sp);
}
// glDisableClientState, glEnableClientState (array)
GUEST_FN(f_003d4718) {
    client_state(r0, r1, 0);
    return state(r0, GLOP_glDisableClientState, r1, r2, r3, sp);
}
GUEST_FN(f_003d482c) {
    client_state(r0, r1, 1);
    return state(r0, GLOP_glEnableClientState, r1, r2, r3, sp);
}
// glFrontFace (mode)
GUEST_FN(f_003d2ca8) {
    if (auto* s = sh(r0)) s->front_face = r1;
    return state(r0, GLOP_glFrontFace, r1, r2, r3, sp);
}
// glLogicOp (op)
GUEST_FN(f_003d2644) {
    if (auto* s = sh(r0)) s->logic_op = r1;
    return state(r0, GLOP_glLogicOp, r1, r2, r3, sp);
}
// glMatrixMode (mode)
GUEST_FN(f_003d26a8) {
    if (auto* s = sh(r0)) s->matrix_mode = r1;
    return state(r0, GLOP_glMatrixMode, r1, r2, r3, sp);
}
// glNormalPointer (type, stride, pointer)
GUEST_FN(f_003d3aac) {
    if (auto* s = sh(r0)) s->normal_array = {r1, s32(r2), r3};
    return state(r0, GLOP_glNormalPointer, r1, r2, r3, sp);
}
// glSampleCoverage (value, invert)
GUEST_FN(f_003d3410) {
    if (auto* s = sh(r0)) s->sample_coverage_value = asf(r1), s->sample_coverage_invert = u8(r2);
    return state(r0, GLOP_glSampleCoverage, r1, r2, r3, sp);
}
// glScissor (x, y, width; stack: height)
GUEST_FN(f_003d4080) {
    if (auto* s = sh(r0)) {
        s->scissor_box[0] = s32(r1);
        s->scissor_box[1] = s32(r2);
        s->scissor_box[2] = s32(r3);
        s->scissor_box[3] = s32(stack_arg(sp, 0));
        s->scissor_box_set = 1;
    }
    return state(r0, GLOP_glScissor, r1, r2, r3, sp);
}
// glShadeModel (mode)
GUEST_FN(f_003d287c) {
    if (auto* s = sh(r0)) s->shade_model = r1;
    return state(r0, GLOP_glShadeModel, r1, r2, r3, sp);
}
// glStencilFunc (func, ref, mask)
GUEST_FN(f_003d38dc) {
    if (auto* s = sh(r0)) s->stencil_func = r1, s->stencil_ref = s32(r2), s->stencil_value_mask = r3;
    return state(r0, GLOP_glStencilFunc, r1, r2, r3, sp);
}
// glStencilMask (mask)
GUEST_FN(f_003d28e0) {
    if (auto* s = sh(r0)) s->stencil_write_mask = r1;
    return state(r0, GLOP_glStencilMask, r1, r2, r3, sp);
}
// glStencilOp (fail, depth fail, depth pass)
GUEST_FN(f_003d3950) {
    if (auto* s = sh(r0)) s->stencil_fail = r1, s->stencil_depth_fail = r2, s->stencil_depth_pass = r3;
    return state(r0, GLOP_glStencilOp, r1, r2, r3, sp);
}
// glTexCoordPointer (size, type, stride; stack: pointer): the client-active unit's array; a unit
// outside the shadow's records is only forwarded.
GUEST_FN(f_003d463c) {
    if (const u32 unit = cache_client_active_unit(r0))
        ref<ShadowTextureUnit>(unit).tex_coord_array = {s32(r1), r2, s32(r3), stack_arg(sp, 0)};
    return state(r0, GLOP_glTexCoordPointer, r1, r2, r3, sp);
}
// glVertexPointer (size, type, stride; stack: pointer)
GUEST_FN(f_003d3f68) {
    if (auto* s = sh(r0)) s->vertex_array = {s32(r1), r2, s32(r3), stack_arg(sp, 0)};
    return state(r0, GLOP_glVertexPointer, r1, r2, r3, sp);
}
// glViewport (x, y, width; stack: height)
GUEST_FN(f_003d4118) {
    if (auto* s = sh(r0)) {
        s->viewport[0] = s32(r1);
        s->viewport[1] = s32(r2);
        s->viewport[2] = s32(r3);
        s->viewport[3] = s32(stack_arg(sp, 0));
        s->viewport_set = 1;
    }
    return state(r0, GLOP_glViewport, r1, r2, r3, sp);
}
// glPointSizePointerOES (type, stride, pointer)
GUEST_FN(f_003d39c4) {
    if (auto* s = sh(r0)) s->point_size_array = {r1, s32(r2), r3};
    return state(r0, GLOP_glPointSizePointerOES, r1, r2, r3, sp);
}
