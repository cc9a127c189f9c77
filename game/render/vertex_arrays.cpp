// Vertex arrays of a draw and CPU skinning: GL's vertex, normal and colour arrays pointed at a
// vertex buffer's arrays, and for skinned meshes the positions (and texture coordinates marked for
// it) deformed by the bone matrices into client-side float arrays.
#include <cstring>

#include "game/render/render3d_types.h"

namespace {

// 16-bit weights are divided by Kw; a 16-bit weight of 0 reads as Kz.
constexpr float WEIGHT_SCALE_KW = 65535.0f;
constexpr float ZERO_WEIGHT_KZ = 0.0f;
// w of deformed points and of deformed directions.
constexpr float POINT_W = 1.0f;
constexpr float DIRECTION_W = 0.0f;
// De-quantisation of direction inputs by component type.
constexpr float BYTE_DIRECTION_SCALE = 1.0f / 127.0f;
constexpr float SHORT_DIRECTION_SCALE = 1.0f / 32767.0f;

// The deformation kind kept in an array's last word: 1 like positions, 2 like directions.
s32 deformation_kind(u32 array) { return s32(ref<VertexArray>(array).unused); }

u32 element_bytes(s32 type) {
    switch (type) {
        case COMPONENT_BYTE:
            return 1;
        case COMPONENT_SHORT:
        case COMPONENT_HALF:
            return 2;
        default:
            return 4;
    }
}

// The parameters of one deformed range.
struct SkinRange {
    u32 out;             // first output float
    s32 out_components;  // output floats per vertex
    u32 input;           // VertexArray
    s32 first, count;
    float scale;
    float bias[3];
};

// Reads one vertex as floats (up to four components).
void read_vertex(u32 array, s32 index, float* v) {
    v[0] = v[1] = v[2] = v[3] = 0;
    f_0036d610(array, u32(index), 1, gaddr(v), 0);
}

bool read_weights(const GlesRenderer& r, s32 vertex, s32 bones, float* w, u32 sp) {
    const VertexArray& wa = ref<VertexArray>(r.bone_weights);
    if (wa.component_type == COMPONENT_SHORT) {
        u16 raw[4] = {};
        f_0036d258(r.bone_weights, u32(vertex), 1, gaddr(raw), sp);
        for (s32 k = 0; k < bones; k++) w[k] = raw[k] ? float(raw[k]) / WEIGHT_SCALE_KW : ZERO_WEIGHT_KZ;
        return true;
    }
    if (wa.component_type == COMPONENT_FLOAT) {
        float raw[4] = {};
        f_0036d610(r.bone_weights, u32(vertex), 1, gaddr(raw), sp);
        for (s32 k = 0; k < bones; k++) w[k] = raw[k];
        return true;
    }
    return false;
}

// Deforms one vertex range; `points` picks the position or the direction form.
void skin_range(u32 self, const SkinRange& range, bool points, u32 sp) {
    GlesRenderer& r = render::renderer(self);
    if (range.count <= 0 || !r.bone_indices || !r.bone_weights || !range.input) return;
    const s32 in_type = ref<VertexArray>(range.input).component_type;
    const s32 w_type = ref<VertexArray>(r.bone_weights).component_type;
    const bool in_ok =
        in_type == COMPONENT_SHORT || in_type == COMPONENT_FLOAT || (!points && in_type == COMPONENT_BYTE);
    if (!in_ok || (w_type != COMPONENT_SHORT && w_type != COMPONENT_FLOAT)) return;
    const s32 bones = ref<VertexArray>(r.bone_indices).component_count;
    if (bones < 1 || bones > 4) return;
    u32 out = range.out;
    for (s32 i = range.first; i < range.first + range.count; i++) {
        u8 index_bytes[4] = {};
        f_0036d198(r.bone_indices, u32(i), 1, gaddr(index_bytes), sp);
        float weights[4] = {};
        read_weights(r, i, bones, weights, sp);
        float v[4];
        read_vertex(range.input, i, v);
        float in[4];
        if (points) {
            for (int k = 0; k < 3; k++) in[k] = v[k] * range.scale + range.bias[k];
            in[3] = POINT_W;
        } else {
            const float q = in_type == COMPONENT_BYTE    ? BYTE_DIRECTION_SCALE
                            : in_type == COMPONENT_SHORT ? SHORT_DIRECTION_SCALE
                                                         : 1.0f;
            for (int k = 0; k < 3; k++) in[k] = v[k] * q;
            in[3] = DIRECTION_W;
        }
        u32 idx[4] = {index_bytes[0], index_bytes[1], index_bytes[2], index_bytes[3]};
        const StackArgs args(sp, {gaddr(idx), gaddr(weights), gaddr(in), u32(range.out_components)});
        f_0037641c(u32(bones), out, r.bone_state, 0, args.sp);
        out += 4 * u32(range.out_components);
    }
}

// The ranges to deform: the index buffer's list, or every vertex of the array.
template <class F>
void for_each_range(const GlesRenderer& r, s32 vertex_count, F f) {
    if (r.bone_ranges) {
        const IndexBuffer& ib = ref<IndexBuffer>(r.bone_ranges);
        if (ib.ranges_end > ib.ranges_begin) {
            for (u32 p = ib.ranges_begin; p < ib.ranges_end; p += sizeof(DrawRange)) {
                DrawRange d = ref<DrawRange>(p);
                // Ranges come from model files: keep them inside the array.
                if (d.first < 0 || d.first >= vertex_count) continue;
                if (d.count > vertex_count - d.first) d.count = vertex_count - d.first;
                f(d.first, d.count);
            }
            return;
        }
    }
    f(0, vertex_count);
}

}  // namespace

// blendVertex(boneCount, output, boneState; indices, weights, vertex, output components on the
// stack): the weighted sum of the vertex transformed by each bone, up to the first zero weight.
// Only as many floats as the output has components (at most three) are written.
GUEST_FN(f_0037641c) {
    const s32 bones = s32(r0);
    const u32* idx = ptr<u32>(stack_arg(sp, 0));
    const float* w = ptr<float>(stack_arg(sp, 1));
    const float* v = ptr<float>(stack_arg(sp, 2));
    const s32 out_components = s32(stack_arg(sp, 3));
    float sum[3] = {0, 0, 0};
    const WordVector& matrices = ref<WordVector>(r2);
    const u32 bone_count = r2 ? (matrices.end - matrices.begin) / sizeof(Transform) : 0;
    for (s32 k = 0; k < bones && k < 4; k++) {
        if (w[k] == 0.0f) break;
        if (idx[k] >= bone_count) continue;  // a bone index outside the skeleton moves nothing
        float t[4] = {v[0], v[1], v[2], v[3]};
        f_0036b580(matrices.begin + sizeof(Transform) * idx[k], gaddr(t), 0, 0, sp);
        for (int c = 0; c < 3; c++) sum[c] += w[k] * t[c];
    }
    float* out = ptr<float>(r1);
    for (s32 c = 0; c < 3 && c < out_components; c++) out[c] = sum[c];
    return ret(0);
}

// skinRangeAsPoints(renderer, range record)
GUEST_FN(f_00378994) {
    skin_range(r0, ref<SkinRange>(r1), true, sp);
    return ret(0);
}
// skinRangeAsDirections(renderer, range record)
GUEST_FN(f_003791cc) {
    skin_range(r0, ref<SkinRange>(r1), false, sp);
    return ret(0);
}

// skinPositions(renderer, vertexBuffer, boneRanges)
GUEST_FN(f_00378f44) {
    GlesRenderer& r = render::renderer(r0);
    float sb[4] = {1, 0, 0, 0};
    const u32 positions = lo32(f_0036e1fc(r1, gaddr(sb), 0, 0, sp));
    if (!positions) return ret(0);
    const VertexArray& p = ref<VertexArray>(positions);
    const s32 n = p.vertex_count * p.component_count;
    if (n <= 0) return ret(0);
    if (!r.deformed_positions || ref<DataBuffer>(r.deformed_positions).capacity < 4 * n) {
        if (r.deformed_positions) scene::release(r.deformed_positions, sp);
        r.deformed_positions = lo32(f_00387bf8(u32(4 * n), 0, 0, 0, sp));
        if (!r.deformed_positions) return ret(0);
        ref<ByteDataBuffer>(r.deformed_positions).order = g_current_byte_order;
        scene::add_ref(r.deformed_positions, sp);
    }
    const u32 buffer = r.deformed_positions;
    f_00387a74(buffer, u32(n), 0, 0, sp);
    f_00387a84(buffer, 0, 0, 0, sp);
    r.mapped_positions = lo32(vcall(buffer, BUFFER_SLOT_DATA, 0, 0, 0, sp));
    if (!r.mapped_positions) return ret(0);
    r.bone_ranges = r2;
    const s32 comps = p.component_count;
    for_each_range(r, p.vertex_count, [&](s32 first, s32 count) {
        SkinRange range{r.mapped_positions + 4 * u32(first * comps),
                        comps,
                        positions,
                        first,
                        count,
                        sb[0],
                        {sb[1], sb[2], sb[3]}};
        f_00378994(r0, gaddr(&range), 0, 0, sp);
    });
    vcall(buffer, BUFFER_SLOT_SYNC, 0, 0, 0, sp);
    f_00387a84(buffer, 0, 0, 0, sp);
    imp_glVertexPointer(u32(comps), gl::FLOAT, 0, r.mapped_positions, sp);
    vcall(buffer, BUFFER_SLOT_SYNC, 0, 0, 0, sp);
    return ret(0);
}

// scratchFor(renderer, array, &fresh) -> the scratch floats, sized for the array
GUEST_FN(f_0037a8d8) {
    GlesRenderer& r = render::renderer(r0);
    const VertexArray& a = ref<VertexArray>(r1);
    const u32 want =
        u32(a.vertex_count > 0 && a.component_count > 0 ? a.vertex_count * a.component_count : 0);
    FloatScratch& s = r.deform_scratch;
    if ((s.end - s.begin) / 4 != want) {
        if ((s.cap - s.begin) / 4 < want) {
            const u32 block = scene::global_new(4 * want, sp);
            if (!block) return ret(0);
            if (s.begin) scene::global_delete(s.begin, sp);
            s.begin = block;
            s.cap = block + 4 * want;
        }
        s.end = s.begin + 4 * want;
    }
    if (r2) ref<u8>(r2) = 1;
    return ret(s.begin);
}

// deformArray(renderer, array, scaleBias) -> the deformed copy of a texture-coordinate array
GUEST_FN(f_0037aa60) {
    GlesRenderer& r = render::renderer(r0);
    u8 fresh = 0;
    const u32 data = lo32(f_0037a8d8(r0, r1, gaddr(&fresh), 0, sp));
    if (!data) return ret(0);
    r.mapped_positions = data;
    const VertexArray& a = ref<VertexArray>(r1);
    const float* sb = ptr<float>(r2);
    const bool points = deformation_kind(r1) != 2;
    const s32 comps = a.component_count;
    for_each_range(r, a.vertex_count, [&](s32 first, s32 count) {
        SkinRange range{data + 4 * u32(first * comps),
                        comps,
                        r1,
                        first,
                        count,
                        sb ? sb[0] : 1.0f,
                        {sb ? sb[1] : 0.0f, sb ? sb[2] : 0.0f, sb ? sb[3] : 0.0f}};
        if (points)
            f_00378994(r0, gaddr(&range), 0, 0, sp);
        else
            f_003791cc(r0, gaddr(&range), 0, 0, sp);
    });
    return ret(data);
}

namespace render {
u32 gl_type_of(u32 array) {
    switch (ref<VertexArray>(array).component_type) {
        case COMPONENT_BYTE:
            return gl::BYTE;
        case COMPONENT_SHORT:
            return gl::SHORT;
        case COMPONENT_FIXED:
            return gl::FIXED;
        default:
            return gl::FLOAT;
    }
}
u32 gl_stride_of(u32 array) {
    const VertexArray& a = ref<VertexArray>(array);
    return u32(a.stride) * element_bytes(a.component_type);
}
bool is_deformed(u32 array) { return deformation_kind(array) == 1 || deformation_kind(array) == 2; }
}  // namespace render

// setVertexArrays(renderer, vertexBuffer, boneRanges, appearance)
GUEST_FN(f_0037b4b8) {
    GlesRenderer& r = render::renderer(r0);
    const u32 vb = r1;
    const u32 d = r.device;
    if (r.deformed_draw) {
        f_00378f44(r0, vb, r2, 0, sp);
    } else {
        if (vb == r.current_vertex_buffer) return ret(0);
        const u32 positions = lo32(f_0036e1fc(vb, 0, 0, 0, sp));
        if (positions) {
            const VertexArray& p = ref<VertexArray>(positions);
            imp_glVertexPointer(u32(p.component_count), render::gl_type_of(positions),
                                render::gl_stride_of(positions), lo32(f_0036d4f4(positions, 0, 0, 0, sp)),
                                sp);
        }
        const VertexBuffer& v = ref<VertexBuffer>(vb);
        if (v.normals_used) {
            if (v.normals) {
                render::dcall(d, dev::ENABLE_CLIENT_STATE, gl::NORMAL_ARRAY, 0, 0, sp);
                imp_glNormalPointer(render::gl_type_of(v.normals), render::gl_stride_of(v.normals),
                                    lo32(f_0036d4f4(v.normals, 0, 0, 0, sp)), 0, sp);
            } else {
                render::dcall(d, dev::DISABLE_CLIENT_STATE, gl::NORMAL_ARRAY, 0, 0, sp);
            }
        }
    }
    if (vb != r.current_vertex_buffer) {
        r.arrays_changed = 1;
        const u32 colours = ref<VertexBuffer>(vb).colours;
        if (colours) {
            render::dcall(d, dev::ENABLE_CLIENT_STATE, gl::COLOR_ARRAY, 0, 0, sp);
            // Colour bytes are unsigned.
            const u32 type = ref<VertexArray>(colours).component_type == COMPONENT_BYTE
                                 ? gl::UNSIGNED_BYTE
                                 : render::gl_type_of(colours);
            imp_glColorPointer(u32(ref<VertexArray>(colours).component_count), type,
                               render::gl_stride_of(colours), lo32(f_0036d4f4(colours, 0, 0, 0, sp)), sp);
        } else {
            render::dcall(d, dev::DISABLE_CLIENT_STATE, gl::COLOR_ARRAY, 0, 0, sp);
        }
        r.current_vertex_buffer = vb;
    }
    return ret(0);
}
