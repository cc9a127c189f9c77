// Mesh bounds and skinned-position baking: the axis-aligned box of a mesh's positions, the boxes
// of every mesh below a node merged in a reference node's coordinates, and the conversion of a
// skinned mesh's positions into plain floats with its scale and bias applied.
#include <cmath>

#include "game/camera/scenegraph/search_predicates.h"
#include "game/scene/counted_arrays.h"
#include "guest_data.h"

GUEST_TABLE(vt_MeasureMeshBox, f_0005b424, f_000582c4, f_0005859c);
GUEST_TABLE(vt_BakeSkinnedPositions, f_0005ba30, f_000582c8, f_000585b0);

namespace {

constexpr float BOX_W = 0.0f;        // fourth component of a mesh's own box
constexpr float HALF = 0.5f;         // centre and half-extent factor
constexpr float EXTENT_PAD = 0.0f;   // added to every half-extent; fourth component of merged boxes
constexpr float PLAIN_SCALE = 1.0f;  // the scale of positions that need no baking
constexpr float BAKED_BIAS = 0.0f;

struct BoxPredicate {
    u32 vtable;
    u8 has_box;
    u8 pad[3];
    u32 min;  // Point4
    u32 max;
    u32 reference;  // Node or null
};

struct Positions {
    u32 array = 0;
    float scale = 1.0f;
    float bias[3] = {0, 0, 0};
};

// The positions of a mesh's vertex buffer with their scale and bias; false without them.
bool positions_of(u32 mesh, Positions& p, u32 sp) {
    const u32 vb = lo32(f_00365b64(mesh, 0, 0, 0, sp));
    if (!vb) return false;
    float sb[4];
    p.array = lo32(f_0036e1fc(vb, gaddr(sb), 0, 0, sp));
    p.scale = sb[0];
    for (int i = 0; i < 3; i++) p.bias[i] = sb[1 + i];
    return p.array != 0;
}

// The box of a mesh's positions; false for a mesh that cannot be measured (no vertex buffer or
// positions, or fewer than three components per vertex).
bool mesh_box(u32 mesh, float min[4], float max[4], u32 sp) {
    Positions p;
    if (!positions_of(mesh, p, sp)) return false;
    const VertexArray& array = ref<VertexArray>(p.array);
    const s32 c = array.component_count;
    if (c < 3) return false;
    const u32 vb = lo32(f_00365b64(mesh, 0, 0, 0, sp));
    s32 n = ref<VertexBuffer>(vb).vertex_count;
    if (n > array.vertex_count) n = array.vertex_count;
    for (int i = 0; i < 4; i++) min[i] = max[i] = BOX_W;
    if (n <= 0) return true;
    CountedArray values{};
    f_00057128(gaddr(&values), u32(n * c), 0, 0, sp);
    const u32 data = scene::counted_data(gaddr(&values));
    if (data) {
        f_0036d990(p.array, 0, u32(n), gaddr(&values), sp);
        for (s32 v = 0; v < n; v++) {
            const float* q = ptr<float>(data) + v * c;
            const float x[3] = {q[0] * p.scale + p.bias[0], q[1] * p.scale + p.bias[1],
                                q[2] * p.scale + p.bias[2]};
            for (int i = 0; i < 3; i++) {
                if (v == 0 || x[i] < min[i]) min[i] = x[i];
                if (v == 0 || x[i] > max[i]) max[i] = x[i];
            }
        }
    }
    f_000572bc(gaddr(&values), 0, 0, 0, sp);
    return data != 0;
}

}  // namespace

// mesh box (out minimum, out maximum, mesh): unchanged for a mesh that cannot be measured
GUEST_FN(f_0005b014) {
    float min[4], max[4];
    if (mesh_box(r2, min, max, sp)) {
        for (int i = 0; i < 4; i++) {
            ptr<float>(r0)[i] = min[i];
            ptr<float>(r1)[i] = max[i];
        }
    }
    return ret(r0);
}

// box test (predicate, node, flag): a mesh's box, carried into the reference's coordinates,
// merged into the caller's
GUEST_FN(f_0005b424) {
    BoxPredicate& p = ref<BoxPredicate>(r0);
    if (!r1 || !scenegraph::is_class(r1, CLASS_MESH, sp)) return ret(0);
    float min[4], max[4];
    if (!mesh_box(r1, min, max, sp)) return ret(0);
    if (p.reference) {
        Transform t;
        f_0036b780(gaddr(&t), 0, 0, 0, sp);
        f_00367d28(r1, p.reference, gaddr(&t), 0, sp);
        const float* m = t.m;
        float c[3], e[3];
        for (int i = 0; i < 3; i++) {
            c[i] = (min[i] + max[i]) * HALF;
            e[i] = (max[i] - min[i]) * HALF + EXTENT_PAD;
        }
        for (int i = 0; i < 3; i++) {
            const float centre = m[i] * c[0] + m[4 + i] * c[1] + m[8 + i] * c[2] + m[12 + i];
            const float half =
                std::fabs(m[i]) * e[0] + std::fabs(m[4 + i]) * e[1] + std::fabs(m[8 + i]) * e[2];
            min[i] = centre - half;
            max[i] = centre + half;
        }
        min[3] = max[3] = EXTENT_PAD;
        f_0036f3c0(gaddr(&t), 0, 0, 0, sp);
    }
    float* out_min = ptr<float>(p.min);
    float* out_max = ptr<float>(p.max);
    if (!p.has_box) {
        p.has_box = 1;
        for (int i = 0; i < 4; i++) {
            out_min[i] = min[i];
            out_max[i] = max[i];
        }
    }
    for (int i = 0; i < 4; i++) {
        out_min[i] = std::fmin(out_min[i], std::fmin(min[i], max[i]));
        out_max[i] = std::fmax(out_max[i], std::fmax(min[i], max[i]));
    }
    return ret(0);
}

// bounds (out minimum, out maximum, root, reference) -> the search result
GUEST_FN(f_00058b94) {
    BoxPredicate p{gaddr(vt_MeasureMeshBox), 0, {}, r0, r1, r3};
    return ret(u32(run_search(gaddr(&p), r2, 1, sp)));
}

// bake (skinned mesh): positions as floats with scale 1 and a zero bias
GUEST_FN(f_0005b7e0) {
    const u32 mesh = r0;
    f_00369a90(mesh, 0, 0, 0, sp);
    Positions p;
    if (!positions_of(mesh, p, sp)) return ret(r0);
    const VertexArray& array = ref<VertexArray>(p.array);
    if (array.component_count != 3) return ret(r0);
    if (array.component_type == COMPONENT_FLOAT && p.scale == PLAIN_SCALE && p.bias[0] == 0.0f &&
        p.bias[1] == 0.0f && p.bias[2] == 0.0f)
        return ret(r0);
    const s32 n = array.vertex_count;
    if (n <= 0) return ret(r0);
    CountedArray values{};
    f_00057128(gaddr(&values), u32(3 * n), 0, 0, sp);
    const u32 data = scene::counted_data(gaddr(&values));
    const u32 baked = data ? scene::allocate_object(sizeof(VertexArray), sp) : 0;
    if (baked) {
        f_0036d990(p.array, 0, u32(n), gaddr(&values), sp);
        for (s32 i = 0; i < 3 * n; i++) ptr<float>(data)[i] = ptr<float>(data)[i] * p.scale + p.bias[i % 3];
        f_0036e0d0(baked, u32(n), 3, u32(COMPONENT_FLOAT), sp);
        scene::add_ref(baked, sp);
        f_0036dc6c(baked, 0, u32(n), gaddr(&values), sp);
        const float bias[3] = {BAKED_BIAS, BAKED_BIAS, BAKED_BIAS};
        const u32 vb = lo32(f_00365b64(mesh, 0, 0, 0, sp));
        f_0036ea98(vb, baked, fbits(1.0f), 0, StackArgs(sp, {gaddr(bias)}).sp);
        scene::release(baked, sp);
    }
    f_000572bc(gaddr(&values), 0, 0, 0, sp);
    return ret(r0);
}

// baking test (predicate, node, flag): skinned meshes
GUEST_FN(f_0005ba30) {
    if (r1 && scenegraph::is_class(r1, CLASS_SKINNED_MESH, sp)) f_0005b7e0(r1, 0, 0, 0, sp);
    return ret(0);
}
