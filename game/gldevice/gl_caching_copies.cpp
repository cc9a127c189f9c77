// The caching GL device's entry points that keep copied contents and matrix stacks current:
// buffer and texture sub-data, the matrix operations (the recorded top follows GL's current
// matrix), and the draws with their listener events.
#include <cstring>

#include "game/gldevice/gl_caching_internal.h"

namespace {

constexpr u32 GL_ARRAY_BUFFER = 0x8892;
constexpr u32 GL_ELEMENT_ARRAY_BUFFER = 0x8893;

// After a matrix operation: the recorded top takes GL's current matrix, then (5, 1).
u64 refresh_matrix(u32 device, u32 sp) {
    u32 query = 0;
    if (const u32 stack = cache_current_stack(device, &query))
        if (const u32 top = matrix_stack_top(stack)) cache_inner(device, GLOP_glGetFloatv, query, top, 0, sp);
    cache_notify(device, EVENT_MATRIX, 1, sp);
    return 0;
}

u64 matrix_op(u32 device, GlOp op, u32 a1, u32 a2, u32 a3, u32 sp) {
    cache_inner(device, op, a1, a2, a3, sp);
    return refresh_matrix(device, sp);
}

u64 draw_events(u32 device, u32 mode, u32 count, u32 sp) {
    cache_notify(device, EVENT_DRAW, 1, sp);
    if (mode == 0) cache_notify(device, 1, count, sp);
    if (mode >= 1 && mode <= 3) cache_notify(device, 2, count, sp);
    if (mode >= 4 && mode <= 6) cache_notify(device, 3, count, sp);
    return 0;
}

}  // namespace

// glBufferSubData (device, target, offset, size; stack: data): into the bound buffer's copy when
// the range lies inside it.
GUEST_FN(f_003cedd0) {
    const u32 data = stack_arg(sp, 0);
    if (cache_keeps(r0, SHADOW_BUFFER_CONTENTS) && (r1 == GL_ARRAY_BUFFER || r1 == GL_ELEMENT_ARRAY_BUFFER)) {
        const auto& s = cache_shadow(r0);
        const u32 handle = r1 == GL_ARRAY_BUFFER ? s.bound_array_buffer : s.bound_element_array_buffer;
        const u32 buffer = handle ? ref<BufferHandle>(handle).contents.obj : 0;
        if (buffer && data) {
            const auto& b = ref<ShadowBuffer>(buffer);
            const s32 offset = s32(r2), size = s32(r3);
            if (b.data && offset >= 0 && size >= 0 && u64(u32(offset)) + u32(size) <= b.size)
                std::memcpy(ptr<void>(b.data + u32(offset)), ptr<void>(data), u32(size));
        }
    }
    cache_inner(r0, GLOP_glBufferSubData, r1, r2, r3, sp);
    return ret(0);
}

// glTexSubImage2D (device, target, level, x; stack: y, width, height, format, type, pixels):
// into the bound texture's stored level (refused when out of its bounds or of another format).
GUEST_FN(f_003da178) {
    if (const u32 unit = cache_active_unit(r0); unit && cache_keeps(r0, SHADOW_TEXTURE_CONTENTS)) {
        const u32 handle = ref<ShadowTextureUnit>(unit).bound_texture;
        const u32 texture = handle ? ref<TextureHandle>(handle).contents.obj : 0;
        if (texture && ref<ShadowTexture>(texture).kind == TEXTURE_STORED_LEVELS) {
            StackArgs st(sp, {stack_arg(sp, 1), stack_arg(sp, 2), stack_arg(sp, 3), stack_arg(sp, 4),
                              stack_arg(sp, 5), u32(cache_shadow(r0).unpack_alignment)});
            f_003d95ac(texture, r2, r3, stack_arg(sp, 0), st.sp);
        }
    }
    cache_forward(r0, GLOP_glTexSubImage2D, EVENT_TEXTURE_UPLOAD, r1, r2, r3, sp);
    return ret(0);
}

// glPushMatrix (device): the recorded stack gets a copy of its top.
GUEST_FN(f_003da294) {
    cache_inner(r0, GLOP_glPushMatrix, 0, 0, 0, sp);
    u32 query = 0;
    if (const u32 stack = cache_current_stack(r0, &query))
        if (const u32 top = matrix_stack_top(stack)) {
            float copy[16];
            std::memcpy(copy, ptr<void>(top), sizeof copy);
            f_003d6e10(stack, gaddr(copy), 0, 0, sp);
        }
    cache_notify(r0, EVENT_MATRIX, 1, sp);
    return ret(0);
}

// The matrix operations whose result GL computes: forwarded, then the recorded top refreshed.
GUEST_FN(f_003da36c) { return matrix_op(r0, GLOP_glLoadIdentity, r1, r2, r3, sp); }
GUEST_FN(f_003da46c) { return matrix_op(r0, GLOP_glMultMatrixf, r1, r2, r3, sp); }
GUEST_FN(f_003da56c) { return matrix_op(r0, GLOP_glLoadMatrixf, r1, r2, r3, sp); }
GUEST_FN(f_003da66c) { return matrix_op(r0, GLOP_glTranslatef, r1, r2, r3, sp); }
GUEST_FN(f_003da76c) { return matrix_op(r0, GLOP_glScalef, r1, r2, r3, sp); }
GUEST_FN(f_003da86c) { return matrix_op(r0, GLOP_glRotatef, r1, r2, r3, sp); }
GUEST_FN(f_003da97c) { return matrix_op(r0, GLOP_glOrthof, r1, r2, r3, sp); }
GUEST_FN(f_003dabd0) { return matrix_op(r0, GLOP_glFrustumf, r1, r2, r3, sp); }

// glDrawArrays (device, mode, first, count) and glDrawElements (device, mode, count, type;
// stack: indices).
GUEST_FN(f_003daa9c) {
    cache_inner(r0, GLOP_glDrawArrays, r1, r2, r3, sp);
    return draw_events(r0, r1, r3, sp);
}
GUEST_FN(f_003dad3c) {
    cache_inner(r0, GLOP_glDrawElements, r1, r2, r3, sp);
    return draw_events(r0, r1, r2, sp);
}
