// The player-node rig of the play camera modes: it follows a named locator node of the player's
// model through two fixed local offsets (turned by the player's pitch between them) and looks one
// unit along the result's -z axis; its collision probe keeps the eye in front of obstacles.
#include "game/camera/rigs/player_node_rig.h"

#include <algorithm>

#include "game/camera/view/view_vectors.h"
#include "game/player/player_layout.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/shape_adapter.h"
#include "game/world/physics/world_adapter.h"
#include "guest_data.h"
#include "protos.h"

namespace {

using namespace camview;

// Library constants of the update: the zero and one words, the pivot offset (o1x, 0, o1z), the
// eye offset and the factor of the player's pitch.
constexpr float kZ = 0.0f;
constexpr float kOne = 1.0f;
constexpr float kPivot[3] = {0.35f, kZ, 0.0f};
constexpr float kEyeOffset[3] = {0.0f, 0.4f, 2.6f};
// The player's view pitch is in degrees; the rotation takes radians.
constexpr float kPitchFactor = 3.14159265f / 180.0f;

// Tuning record fields of the probe.
constexpr u32 TUNING_PROBE_SWEEP = 496;
constexpr u32 TUNING_PROBE_RADIUS = 500;
constexpr u32 TUNING_PROBE_MIN_FRACTION = 504;

PlayerNodeRig& at(u32 rig) { return ref<PlayerNodeRig>(rig); }

btMatrix3x3 basis_of(const GuestTransform& t) {
    btMatrix3x3 m;
    for (int i = 0; i < 3; i++) m[i].setValue(t.rows[i][0], t.rows[i][1], t.rows[i][2]);
    return m;
}
void set_basis(GuestTransform& t, const btMatrix3x3& m) {
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) t.rows[i][j] = m[i].m_floats[j];
}

// origin += basis . offset, then basis := basis x extra (the physics library's 3x3 product).
void move_along(GuestTransform& t, const float* offset, const btMatrix3x3& extra) {
    const Vec4 d = apply_direction(t, offset[0], offset[1], offset[2], kZ);
    t.origin[0] += d.x;
    t.origin[1] += d.y;
    t.origin[2] += d.z;
    set_basis(t, basis_of(t) * extra);
}

btMatrix3x3 identity() { return btMatrix3x3(kOne, kZ, kZ, kZ, kOne, kZ, kZ, kZ, kOne); }

Vec4 between(const Vec4& s, const Vec4& e, float f) {
    return {s.x + (e.x - s.x) * f, s.y + (e.y - s.y) * f, s.z + (e.z - s.z) * f, e.w};
}

void release_node(PlayerNodeRig& r, u32 sp) {
    if (r.node) f_0003da64(r.node, 0, 0, 0, sp);
    r.node = 0;
}

}  // namespace

Vec4 camera_probe(u32 physics_world, const Vec4& start, const Vec4& wanted, const GuestTransform& start_basis,
                  const GuestTransform& end_basis, const CameraProbeSettings& settings, u32 sp) {
    if (settings.sweep) {
        alignas(PHYSICS_SHAPE_ALIGN) u8 memory[PHYSICS_SPHERE_SIZE];
        const u32 shape = sphere_shape_construct(gaddr(memory), settings.radius);
        GuestTransform from = start_basis, to = end_basis;
        from.origin[0] = start.x, from.origin[1] = start.y, from.origin[2] = start.z,
        from.origin[3] = start.w;
        to.origin[0] = wanted.x, to.origin[1] = wanted.y, to.origin[2] = wanted.z, to.origin[3] = wanted.w;
        ClosestConvexResultRecord record{};
        record.base = {gaddr(vt_ClosestConvexResultCallback), kOne, CAMERA_PROBE_GROUP, CAMERA_PROBE_MASK};
        record.convexFromWorld = {{start.x, start.y, start.z, start.w}};
        record.convexToWorld = {{wanted.x, wanted.y, wanted.z, wanted.w}};
        world_convex_sweep(physics_world, shape, gaddr(&from), gaddr(&to), gaddr(&record), kZ, sp);
        shape_destruct(shape);
        if (record.base.closestHitFraction < kOne)
            return between(start, wanted, std::max(record.base.closestHitFraction, settings.minFraction));
        return wanted;
    }
    RayResultRecord record{};
    record.vtable = gaddr(vt_ClosestRayResultCallback);
    record.closestHitFraction = kOne;
    record.collisionFilterGroup = CAMERA_PROBE_GROUP;
    record.collisionFilterMask = CAMERA_PROBE_MASK;
    record.rayFromWorld = {{start.x, start.y, start.z, start.w}};
    record.rayToWorld = {{wanted.x, wanted.y, wanted.z, wanted.w}};
    f_0023e12c(physics_world, gaddr(&record.rayFromWorld), gaddr(&record.rayToWorld), gaddr(&record), sp);
    if (record.collisionObject)
        return between(start, wanted, std::max(record.closestHitFraction, settings.minFraction));
    return wanted;
}

CameraProbeSettings camera_probe_settings(u32 sp) {
    const u32 tuning = lo32(f_0022f7b8(0, 0, 0, 0, sp));
    return {ref<u8>(tuning + TUNING_PROBE_SWEEP) != 0, ref<float>(tuning + TUNING_PROBE_RADIUS),
            ref<float>(tuning + TUNING_PROBE_MIN_FRACTION)};
}

GUEST_TABLE(vt_PlayerNodeRig, f_00041160, f_00041104, f_0004044c, f_000411b4, f_000410ac, f_000410d8,
            f_00040c68, f_00040460);

// Constructor (rig, owning game world, node name).
GUEST_FN(f_00041000) {
    auto& r = at(r0);
    r.base.vtable = gaddr(vt_PlayerNodeRig);
    r.base.view.eye = {kZ, kZ, kZ, kZ};
    r.base.view.target = {kZ, kZ, kOne, kZ};
    r.base.view.up = {kZ, kOne, kZ, kZ};
    r.world = r1;
    const auto& name = ref<WString>(r2);
    r.name.alloc[0] = name.alloc[0];
    r.name.alloc[1] = name.alloc[1];
    f_0003dbb0(gaddr(&r.name), name.begin, name.end, 0, sp);
    auto& s = at(r0);
    s.node = 0;
    s.probe = 1;
    s.pitchFollow = 1;
    s.flipUp = 0;
    return ret(r0);
}

// Forget the node (rig): enter and exit; the next update looks it up again.
GUEST_FN(f_000410ac) {
    release_node(at(r0), sp);
    return ret(r0);
}
GUEST_FN(f_000410d8) {
    release_node(at(r0), sp);
    return ret(r0);
}

GUEST_FN(f_00040c60) {
    at(r0).flipUp = u8(r1);
    return ret(r0);
}
GUEST_FN(f_00040c68) { return ret(1); }

// Destructor (rig) and its deleting form.
GUEST_FN(f_00041160) {
    auto& r = at(r0);
    r.base.vtable = gaddr(vt_PlayerNodeRig);
    release_node(r, sp);
    f_00048dc4(gaddr(&at(r0).name), 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00041104) {
    f_00041160(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Update (rig, time step): the time step is not used. Without a player, a model or the named
// node the view stays as it was.
GUEST_FN(f_000411b4) {
    const u32 player = ref<GameWorld>(at(r0).world).target.ptr.obj;
    if (!player) return ret(r0);
    const u32 holder = ref<Entity>(player).model.ptr.obj;
    if (!holder) return ret(r0);
    if (!at(r0).node) {
        const u32 node = lo32(f_0005984c(holder, gaddr(&at(r0).name), 1, 0, sp));
        if (!node) return ret(r0);
        vcall(node, 3, 0, 0, 0, sp);
        at(r0).node = node;
    }

    GuestTransform t;
    f_0005c244(gaddr(&t), holder, at(r0).node, 0, sp);
    move_along(t, kPivot, identity());
    const GuestTransform pivot = t;
    if (at(r0).pitchFollow) {
        btMatrix3x3 pitch;
        pitch.setEulerZYX(-(ref<Player>(player).viewPitch * kPitchFactor), kZ, kZ);
        const float none[3] = {kZ, kZ, kZ};
        move_along(t, none, pitch);
    }
    move_along(t, kEyeOffset, identity());
    Vec4 eye = {t.origin[0], t.origin[1], t.origin[2], t.origin[3]};

    if (at(r0).probe) {
        const float px = ptr<float>(lo32(vcall(player, EntitySlot::GetPosition, 0, 0, 0, sp)))[0];
        const float pz = ptr<float>(lo32(vcall(player, EntitySlot::GetPosition, 0, 0, 0, sp)))[2];
        const Vec4 start = {px, pivot.origin[1], pz, kZ};
        const u32 physics = ref<GameWorld>(at(r0).world).physicsWorld;
        eye = camera_probe(physics, start, eye, pivot, t, camera_probe_settings(sp), sp);
        eye.w = t.origin[3];
    }

    auto& r = at(r0);
    r.base.view.eye = eye;
    const Vec4 ahead = apply_direction(t, kZ, kZ, -kOne, kZ);
    r.base.view.target = {eye.x + ahead.x, eye.y + ahead.y, eye.z + ahead.z, kZ};
    r.base.view.up = apply_direction(t, kZ, kOne, kZ, kZ);
    if (r.flipUp) {
        r.base.view.up.x = -r.base.view.up.x;
        r.base.view.up.y = -r.base.view.up.y;
        r.base.view.up.z = -r.base.view.up.z;
    }
    return ret(r0);
}
