// Transform nodes: the placement (translation, rotation, scale) of mesh instances for the instance
// passes, with lazily rebuilt local and world matrices.
#include <cstring>

#include "game/render/render3d_types.h"

namespace {
// The last row of the local matrix: 0 under the scaled rotation columns, 1 under the translation.
constexpr float K0 = 0.0f;
constexpr float K1 = 1.0f;

TransformNode& tnode(u32 a) { return ref<TransformNode>(a); }
}  // namespace

// updateLocal(node)
GUEST_FN(f_0038b6d4) {
    TransformNode& n = tnode(r0);
    if (!n.local_dirty) return ret(0);
    float r[16];
    for (int i = 0; i < 16; i++) r[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    f_0036b420(gaddr(r), gaddr(n.rotation), 0, 0, sp);
    float* m = n.local_matrix;
    for (int c = 0; c < 3; c++) {
        for (int k = 0; k < 3; k++) m[4 * c + k] = r[4 * c + k] * n.scale[c];
        m[4 * c + 3] = n.scale[c] * K0;
    }
    m[12] = n.translation[0];
    m[13] = n.translation[1];
    m[14] = n.translation[2];
    m[15] = K1;
    n.local_dirty = 0;
    return ret(0);
}

// updateWorld(node)
GUEST_FN(f_0038b7c4) {
    TransformNode& n = tnode(r0);
    if (n.local_dirty) f_0038b6d4(r0, 0, 0, 0, sp);
    if (!n.absolute && n.parent) {
        if (tnode(n.parent).world_dirty) f_0038b7c4(n.parent, 0, 0, 0, sp);
        f_00056a48(gaddr(n.world_matrix), gaddr(tnode(n.parent).world_matrix), gaddr(n.local_matrix), 0, sp);
    } else {
        std::memcpy(n.world_matrix, n.local_matrix, 64);
    }
    n.world_dirty = 0;
    return ret(0);
}

// getWorldMatrix(node) -> the 16 floats of the world matrix
GUEST_FN(f_0038b8f4) {
    if (tnode(r0).world_dirty) f_0038b7c4(r0, 0, 0, 0, sp);
    return ret(r0 + offsetof(TransformNode, world_matrix));
}
