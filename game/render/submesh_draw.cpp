// Drawing one submesh: the model-view matrix, vertex arrays, material colour, the appearance's
// compositing mode, polygon mode and fog (skipped when already applied), the texture units and
// the draw calls.
#include "game/render/render3d_types.h"
#include "game/scene/counted_arrays.h"

namespace {

// Fog colour bytes to GL colour components.
constexpr float FOG_COLOUR_SCALE = 1.0f / 255.0f;

// Codes carried by a polygon mode, a fog or an index buffer. The functions below map them to GL
// values, and a code not listed here falls to a default: no culling, counter-clockwise winding, no
// fog, points.
constexpr s32 CULL_BACK = 160, CULL_FRONT = 161;
constexpr s32 WINDING_CW = 169;
constexpr s32 FOG_EXPONENTIAL = 80, FOG_LINEAR = 81;
constexpr s32 KIND_TRIANGLES = 8, KIND_LINES = 9;

struct BlendPair {
    u32 src, dst;
};
// Blending modes 64 to 87; {0, 0} marks blending off.
constexpr BlendPair kBlendTable[24] = {
    {gl::SRC_ALPHA, gl::ONE_MINUS_SRC_ALPHA},  // 64 ALPHA
    {gl::SRC_ALPHA, gl::ONE},                  // 65 ALPHA_ADD
    {gl::DST_COLOR, gl::ZERO},                 // 66 MODULATE
    {gl::DST_COLOR, gl::SRC_COLOR},            // 67 MODULATE_X2
    {0, 0},                                    // 68 REPLACE
    {gl::ONE, gl::ONE},
    {gl::ZERO, gl::SRC_ALPHA},
    {gl::ONE, gl::ONE_MINUS_SRC_ALPHA},
    {0, 0},
    {0, 0},
    {0, 0},
    {0, 0},
    {0, 0},
    {0, 0},
    {0, 0},
    {0, 0},  // 72-79
    {gl::DST_COLOR, gl::ONE_MINUS_SRC_ALPHA},
    {gl::DST_COLOR, gl::ONE},
    {gl::SRC_COLOR, gl::ONE_MINUS_SRC_COLOR},
    {gl::SRC_COLOR, gl::ONE},
    {gl::ONE_MINUS_DST_COLOR, gl::ONE_MINUS_SRC_COLOR},
    {gl::ONE, gl::ONE_MINUS_SRC_COLOR},
    {gl::ONE_MINUS_SRC_ALPHA, gl::SRC_ALPHA},
    {gl::ONE_MINUS_SRC_ALPHA, gl::ONE},
};

// The index is mode - 64, so 65 reads entry 1 and gives SRC_ALPHA, ONE. Both factors must be zero
// to mean no blending, because gl::ZERO is itself 0: mode 70 has a zero source factor and still
// blends. A mode outside the range leaves `out` as it was.
bool blend_pair(s32 mode, BlendPair& out) {
    if (mode < 64 || mode > 87) return false;
    out = kBlendTable[mode - 64];
    return out.src != 0 || out.dst != 0;
}

// The GL and device calls take 32-bit words, so a float travels as its bit pattern; `fr` does the
// reverse on the low word of a 64-bit result.
u32 f(float v) { return fbits(v); }
float fr(u64 r) { return asf(lo32(r)); }

void draw_elements(u32 mode, s32 count, u32 indices, u32 sp) {
    imp_glDrawElements(mode, u32(count), gl::UNSIGNED_SHORT, indices, sp);
}

}  // namespace

// applyCompositingMode(renderer, compositingMode or null)
GUEST_FN(f_003766a4) {
    const u32 d = render::renderer(r0).device;
    // A null mode sets fixed values for the same six states the path below sets, so nothing of the
    // mode applied before survives: depth test and all writes on; alpha test, polygon offset and
    // blending off.
    if (!r1) {
        render::dev_disable(d, gl::ALPHA_TEST, sp);
        render::dev_disable(d, gl::POLYGON_OFFSET_FILL, sp);
        render::dev_enable(d, gl::DEPTH_TEST, sp);
        render::dcall(d, dev::DEPTH_MASK, 1, 0, 0, sp);
        render::dcall(d, dev::COLOR_MASK, 1, 1, 0, sp);
        render::dev_disable(d, gl::BLEND, sp);
        return ret(0);
    }
    const CompositingMode& cm = ref<CompositingMode>(r1);
    const float threshold = fr(f_00361ebc(r1, 0, 0, 0, sp));
    // With a threshold of 0 every fragment would pass GEQUAL, so the test is switched off instead.
    if (threshold != 0.0f) {
        render::dcall(d, dev::ALPHA_FUNC, gl::GEQUAL, f(threshold), 0, sp);
        render::dev_enable(d, gl::ALPHA_TEST, sp);
    } else {
        render::dev_disable(d, gl::ALPHA_TEST, sp);
    }
    render::dcall(d, dev::COLOR_MASK, cm.colour_write ? 1 : 0, cm.alpha_write ? 1 : 0, 0, sp);
    const float factor = fr(f_00361f24(r1, 0, 0, 0, sp));
    const float units = fr(f_00361f40(r1, 0, 0, 0, sp));
    if (factor != 0.0f || units != 0.0f) {
        render::dcall(d, dev::POLYGON_OFFSET, f(factor), f(units), 0, sp);
        render::dev_enable(d, gl::POLYGON_OFFSET_FILL, sp);
    } else {
        render::dev_disable(d, gl::POLYGON_OFFSET_FILL, sp);
    }
    if (cm.depth_test)
        render::dev_enable(d, gl::DEPTH_TEST, sp);
    else
        render::dev_disable(d, gl::DEPTH_TEST, sp);
    // GL writes no depth while the depth test is disabled, so this mask has an effect just for
    // modes that also set depth_test.
    render::dcall(d, dev::DEPTH_MASK, cm.depth_write ? 1 : 0, 0, 0, sp);
    BlendPair p{};
    if (blend_pair(cm.blending, p)) {
        render::dcall(d, dev::BLEND_FUNC, p.src, p.dst, 0, sp);
        render::dev_enable(d, gl::BLEND, sp);
    } else {
        render::dev_disable(d, gl::BLEND, sp);
    }
    return ret(0);
}

// applyPolygonMode(renderer, polygonMode or null)
GUEST_FN(f_00375d90) {
    const u32 d = render::renderer(r0).device;
    // Without a polygon mode, back faces are culled and counter-clockwise faces count as front.
    if (!r1) {
        render::dev_enable(d, gl::CULL_FACE, sp);
        render::dcall(d, dev::CULL_FACE, gl::BACK, 0, 0, sp);
        render::dcall(d, dev::FRONT_FACE, gl::CCW, 0, 0, sp);
        return ret(0);
    }
    const PolygonMode& pm = ref<PolygonMode>(r1);
    if (pm.culling == CULL_BACK || pm.culling == CULL_FRONT) {
        render::dev_enable(d, gl::CULL_FACE, sp);
        render::dcall(d, dev::CULL_FACE, pm.culling == CULL_BACK ? gl::BACK : gl::FRONT, 0, 0, sp);
    } else {
        render::dev_disable(d, gl::CULL_FACE, sp);
    }
    render::dcall(d, dev::FRONT_FACE, pm.winding == WINDING_CW ? gl::CW : gl::CCW, 0, 0, sp);
    return ret(0);
}

// applyFog(renderer, fog or null)
GUEST_FN(f_00376544) {
    const u32 d = render::renderer(r0).device;
    // A null fog gives mode 0, which matches neither known mode and so ends in fog being disabled.
    const s32 mode = r1 ? s32(lo32(f_00362194(r1, 0, 0, 0, sp))) : 0;
    if (mode != FOG_EXPONENTIAL && mode != FOG_LINEAR) {
        render::dev_disable(d, gl::FOG, sp);
        return ret(0);
    }
    render::dev_enable(d, gl::FOG, sp);
    if (mode == FOG_LINEAR) {
        imp_glFogx(gl::FOG_MODE, gl::LINEAR, 0, 0, sp);
        imp_glFogf(gl::FOG_START, lo32(f_0036219c(r1, 0, 0, 0, sp)), 0, 0, sp);
        imp_glFogf(gl::FOG_END, lo32(f_0036218c(r1, 0, 0, 0, sp)), 0, 0, sp);
    } else {
        imp_glFogx(gl::FOG_MODE, gl::EXP, 0, 0, sp);
        imp_glFogf(gl::FOG_DENSITY, lo32(f_00362184(r1, 0, 0, 0, sp)), 0, 0, sp);
    }
    // The colour is packed as alpha, red, green, blue from the top byte down, while GL wants alpha
    // last: 0x80FF4000 becomes 1.0, 0.251, 0.0, 0.502.
    const u32 c = lo32(f_0036217c(r1, 0, 0, 0, sp));
    const float colour[4] = {float((c >> 16) & 255) * FOG_COLOUR_SCALE,
                             float((c >> 8) & 255) * FOG_COLOUR_SCALE, float(c & 255) * FOG_COLOUR_SCALE,
                             float(c >> 24) * FOG_COLOUR_SCALE};
    imp_glFogfv(gl::FOG_COLOR, gaddr(colour), 0, 0, sp);
    return ret(0);
}

// drawPrimitives(renderer, indexBuffer)
GUEST_FN(f_0037625c) {
    SceneRenderer& s = ref<SceneRenderer>(r0);
    // A budget of 0 means nothing more is drawn. A negative one means no limit, since the code
    // below lowers it just while it is above zero.
    if (!r1 || s.draw_budget == 0) return ret(0);
    const IndexBuffer& ib = ref<IndexBuffer>(r1);
    const u32 index_data = scene::counted_data(r1 + offsetof(IndexBuffer, indices));
    // The element count lies in the word before the array's data; an absent array counts as 0
    // indices.
    const u32 index_count = index_data ? ref<u32>(index_data - 4) : 0;
    // A negative first_index says that the buffer lists its indices; otherwise the vertices are
    // consecutive, starting at first_index.
    const bool explicit_indices = ib.first_index < 0;
    const s32 strips = ib.strip_lengths.count;
    const u32 lengths = scene::counted_data(r1 + offsetof(IndexBuffer, strip_lengths));
    if (strips > 0 && lengths) {
        const u32 mode = ib.primitive_type == KIND_TRIANGLES ? gl::TRIANGLE_STRIP
                         : ib.primitive_type == KIND_LINES   ? gl::LINE_STRIP
                                                             : gl::POINTS;
        // `offset` counts indices, not bytes, and `first` counts vertices. Listed strips of 5 and
        // 4 start at indices 0 and 5, the second at byte 10 of the data.
        u32 offset = 0;
        s32 first = ib.first_index;
        for (s32 i = 0; i < strips; i++) {
            const u32 len = ref<u16>(lengths + 2 * u32(i));
            if (explicit_indices) {
                // Index data comes from model files: a strip past the indices is not drawn.
                if (offset + len <= index_count) draw_elements(mode, s32(len), index_data + 2 * offset, sp);
                // The offset moves on for a skipped strip too, so once one strip runs past the
                // indices, the later ones are skipped as well.
                offset += len;
            } else {
                imp_glDrawArrays(mode, u32(first), len, 0, sp);
                first += s32(len);
            }
        }
        // The budget is checked before the strips, not between them: with 3 left and 5 strips, all
        // 5 are drawn. The result stops at 0 because a negative value would lift the limit.
        if (s.draw_budget > 0) s.draw_budget = s.draw_budget - strips > 0 ? s.draw_budget - strips : 0;
        return ret(0);
    }
    u32 mode;
    s32 count;
    if (ib.primitive_type == KIND_TRIANGLES) {
        mode = gl::TRIANGLES;
        count = 3 * ib.primitive_count;
    } else if (ib.primitive_type == KIND_LINES) {
        mode = gl::LINES;
        count = 2 * ib.primitive_count;
    } else {
        mode = gl::POINTS;
        count = ib.primitive_count;
    }
    if (explicit_indices) {
        // Ten triangles ask for 30 indices; if the buffer holds 28, 28 are passed and GL ignores
        // the incomplete last triangle. With no index data the count becomes 0.
        if (count > s32(index_count)) count = s32(index_count);
        draw_elements(mode, count, index_data, sp);
    } else {
        imp_glDrawArrays(mode, u32(ib.first_index), u32(count), 0, sp);
    }
    if (s.draw_budget > 0) s.draw_budget -= 1;
    return ret(0);
}

// drawSubmeshCommon(renderer, vertexBuffer, indexBuffer, appearance; alpha, colourFactors on the stack)
GUEST_FN(f_0037b700) {
    GlesRenderer& r = render::renderer(r0);
    const u32 vb = r1, ib = r2;
    const u32 alpha = stack_arg(sp, 0), factors = stack_arg(sp, 1);
    // A draw without positions has nothing to draw from.
    if (!vb || !lo32(f_0036e1fc(vb, 0, 0, 0, sp))) return ret(0);
    f_00376da8(r0, vb, 0, 0, sp);
    // The index buffer is handed over for deformed draws alone. The flag is read here and again in
    // the texture coordinate set-up, so the entry points below set it before calling.
    f_0037b4b8(r0, vb, r.deformed_draw ? ib : 0, r3, sp);
    f_0037a2f4(r0, vb, r3, factors, StackArgs(sp, {alpha}).sp);
    // The two calls above receive the appearance as given, possibly null; from here on the default
    // one stands in for it.
    const u32 a = r3 ? r3 : r.default_appearance;
    // States are compared by address at two levels: a repeated appearance skips the whole block,
    // and two appearances sharing a mode skip that mode. Code that changes these GL states
    // elsewhere must also make the current_* fields differ, or the next draw will not restore
    // them.
    if (a != r.current_appearance) {
        if (a) {
            const Appearance& app = ref<Appearance>(a);
            if (app.base.compositing_mode != r.current_compositing_mode) {
                f_003766a4(r0, app.base.compositing_mode, 0, 0, sp);
                r.current_compositing_mode = app.base.compositing_mode;
            }
            if (app.base.polygon_mode != r.current_polygon_mode) {
                f_00375d90(r0, app.base.polygon_mode, 0, 0, sp);
                r.current_polygon_mode = app.base.polygon_mode;
            }
            // An appearance without fog takes the renderer's default; if that is null too,
            // f_00376544 disables fog.
            const u32 fog = app.fog ? app.fog : r.default_fog;
            if (fog != r.current_fog) {
                f_00376544(r0, fog, 0, 0, sp);
                r.current_fog = fog;
            }
        }
        r.current_appearance = a;
    }
    f_0037b2c4(r0, a, vb, 0, sp);
    f_0037625c(r0, ib, 0, 0, sp);
    const VertexBuffer& v = ref<VertexBuffer>(vb);
    // The normal array does not stay enabled past this draw, so a following buffer without normals
    // does not make GL read this one's.
    if (v.normals_used && v.normals)
        render::dcall(r.device, dev::DISABLE_CLIENT_STATE, gl::NORMAL_ARRAY, 0, 0, sp);
    // Cleared after the texture units have read it: clearing it earlier would keep units with an
    // unchanged texture from taking the new coordinate arrays.
    r.arrays_changed = 0;
    return ret(0);
}

// drawSubmesh(renderer, vertexBuffer, indexBuffer, appearance; alpha, colourFactors)
GUEST_FN(f_0037b8b8) {
    // Drops the flag that an earlier skinned draw may have left set. The stack is passed on as it
    // is, because alpha and the colour factors already lie where the common draw reads them.
    render::renderer(r0).deformed_draw = 0;
    return f_0037b700(r0, r1, r2, r3, sp);
}

// drawSkinnedSubmesh(renderer, vertexBuffer, skinA, skinB; boneState, indexBuffer, appearance,
// alpha, colourFactors)
GUEST_FN(f_0037b830) {
    GlesRenderer& r = render::renderer(r0);
    r.bone_indices = lo32(f_0036e298(r1, 0, 0, 0, sp));
    r.bone_weights = lo32(f_0036e2a0(r1, 0, 0, 0, sp));
    r.bone_state = stack_arg(sp, 0);
    r.deformed_draw = 1;
    // The common draw expects alpha and the colour factors in stack places 0 and 1, but here they
    // arrive in 3 and 4, behind the bone state, index buffer and appearance, so a new argument
    // block is built.
    const StackArgs out(sp, {stack_arg(sp, 3), stack_arg(sp, 4)});
    return f_0037b700(r0, r1, stack_arg(sp, 1), stack_arg(sp, 2), out.sp);
}
