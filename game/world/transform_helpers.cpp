// Conversions between a scene node's translation and orientation and the physics transform
// layout (three basis rows of four floats, then the origin), the pixel-area camera of the 2D
// drawing code, and the call that makes sure the sound manager exists.
#include <btBulletDynamicsCommon.h>

#include "game/core/sync_types.h"
#include "game/scene/scene_types.h"
#include "game/world/physics/physics_records.h"
#include "game/world/world_constants.h"
#include "guest.h"
#include "protos.h"

namespace {

constexpr u32 CAMERA_SIZE = 412;

// The node's orientation quaternion (x, y, z, w) turned into the basis rows of `out`.
void basis_from_node(u32 out, u32 node, u32 sp) {
    alignas(16) float q[4];
    f_0036bb00(node, gaddr(q), 0, 0, sp);
    f_00103068(out, gaddr(q), 0, 0, sp);
}

void set_node_translation(u32 node, const float* p, u32 sp) {
    f_0036bc00(node, fbits(p[0]), fbits(p[1]), fbits(p[2]), sp);
}
void set_node_orientation(u32 node, const float* q, u32 sp) {
    StackArgs st(sp, {fbits(q[3])});
    f_0036bb24(node, fbits(q[0]), fbits(q[1]), fbits(q[2]), st.sp);
}
// The quaternion of a physics transform's basis. Only the basis rows are read: some callers
// hand a bare 3x4 basis without an origin after it.
void basis_quaternion(u32 xf, float q[4]) {
    const float* m = ptr<float>(xf);
    const btMatrix3x3 basis(m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]);
    btQuaternion r;
    basis.getRotation(r);
    q[0] = r.x(), q[1] = r.y(), q[2] = r.z(), q[3] = r.w();
}

// Pixel size scaled to the layout's units, as an unsigned count: NaN or not above 0 gives 0,
// 2^32 and above the largest count.
u32 scaled_size(u32 n, u32 sp) {
    const float v = asf(lo32(f_0021b350(fbits(float(n)), 0, 0, 0, sp)));
    if (!(v > 0.0f)) return 0;
    if (v >= 4294967296.0f) return 0xFFFFFFFFu;
    return u32(v);
}

}  // namespace

// Basis of a physics transform from a node's orientation (out, node).
GUEST_FN(f_00230cf0) {
    basis_from_node(r0, r1, sp);
    return ret(r0);
}

// A node's translation as a vector (out, node).
GUEST_FN(f_00230d40) {
    f_0036bac8(r1, r0, 0, 0, sp);
    ref<float>(r0 + 12) = world_k::VECTOR_W;
    return ret(r0);
}

// A whole physics transform from a node (out, node).
GUEST_FN(f_00230d88) {
    basis_from_node(r0, r1, sp);
    auto& xf = ref<GuestTransform>(r0);
    f_0036bac8(r1, gaddr(xf.origin), 0, 0, sp);
    xf.origin[3] = world_k::VECTOR_W;
    return ret(r0);
}

// Place a node (node, position float[3], quaternion float[4]).
GUEST_FN(f_00230e14) {
    set_node_translation(r0, ptr<float>(r1), sp);
    set_node_orientation(r0, ptr<float>(r2), sp);
    return ret(r0);
}

// Place a node at a physics transform (node, transform).
GUEST_FN(f_00231374) {
    float q[4];
    basis_quaternion(r1, q);
    set_node_translation(r0, ref<GuestTransform>(r1).origin, sp);
    set_node_orientation(r0, q, sp);
    return ret(r0);
}

// Place a node at a position with the orientation of a physics transform (node, position,
// transform).
GUEST_FN(f_00231320) {
    float q[4];
    basis_quaternion(r2, q);
    set_node_translation(r0, ptr<float>(r1), sp);
    set_node_orientation(r0, q, sp);
    return ret(r0);
}

// A camera for drawing in a w x h pixel area (counted reference out, w, h): a generic projection
// that maps pixel (0, 0) to the top left corner and (w, h) to the bottom right. When the camera
// cannot be allocated the reference is left null and nothing else happens.
GUEST_FN(f_0023105c) {
    using namespace world_k;
    const float w = float(r1), h = float(r2);
    const float o = CAMERA_ZERO, one = CAMERA_ONE;
    float ortho[16] = {2 * one / w,
                       o,
                       o,
                       o,
                       o,
                       2 * one / h,
                       o,
                       o,
                       o,
                       o,
                       CAMERA_FLIP,
                       o,
                       -(w + o) * one / w,
                       -(h + o) * one / h,
                       CAMERA_DEPTH,
                       one};
    float frame[16] = {one, o, o, o, o, CAMERA_FLIP, o, o, o, o, one, o, o, o, o, one};
    f_00230f80(gaddr(frame), gaddr(ortho), 0, 0, sp);
    ref<u32>(r0) = 0;
    const u32 camera = scene::allocate_object(CAMERA_SIZE, sp);
    if (!camera) return ret(r0);
    f_00361be4(camera, 0, 0, 0, sp);
    ref<u32>(r0) = camera;
    scene::add_ref(camera, sp);
    f_00361c3c(camera, gaddr(frame), 0, 0, sp);
    return ret(r0);
}

// The pixel-area camera for a display area given in pixels, in the layout's units (reference out,
// w, h).
GUEST_FN(f_002311ac) { return f_0023105c(r0, scaled_size(r1, sp), scaled_size(r2, sp), r3, sp); }

// Make sure the sound manager exists.
GUEST_FN(f_002309ec) {
    const u32 manager = lo32(f_001c97e8(0, 0, 0, 0, sp));
    f_001c8690(manager, 0, 0, 0, sp);
    return ret(r0);
}
