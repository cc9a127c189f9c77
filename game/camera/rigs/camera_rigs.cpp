// The simple camera rigs: the rig base's operations, the fixed rig that keeps whatever view is
// written into it, the hold rig that takes over the camera's view when entered, the node-follow
// rig that looks along an object's -z axis, the weapon-aim rig that follows the player with the
// offsets its weapon supplies, and the view set from a rigid transform.
#include <algorithm>
#include <cmath>

#include "game/camera/rigs/player_node_rig.h"
#include "game/camera/view/view_vectors.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/body_adapter.h"
#include "guest_data.h"
#include "protos.h"

namespace {

using namespace camview;

// Library constants of the rigs: the zero-like and one-like words of the base view, the zero of
// the transform views, and the w word the weapon-aim rig gives its vectors.
constexpr float kZero = 0.0f;
constexpr float kOne = 1.0f;
constexpr float kViewW = 0.0f;
// Half a degree in radians: the camera's field of view is its full vertical angle in degrees.
constexpr float kHalfDegree = 3.14159265f / 360.0f;

// The weapon-aim rig's offsets in the player's frame (the player faces along its +z, its right is
// -x; its origin is the body's centre) until a weapon supplies a view: an eye over the right
// shoulder at head height, close behind the head, looking level ahead past the weapon.
constexpr Vec4 kAimEye = {-0.45f, 0.85f, -1.2f, 0.0f};
constexpr Vec4 kAimTarget = {-0.25f, 0.65f, 6.0f, 0.0f};
constexpr Vec4 kAimUp = {0.0f, 1.0f, 0.0f, 0.0f};

// Weapon slots the aim rig calls.
constexpr u32 WEAPON_SLOT_SUPPLIES_VIEW = 125;  // (weapon, time step, word) -> byte
constexpr u32 WEAPON_SLOT_CAMERA_VIEW = 126;    // (weapon, eye out, target out, up out; stack: variant)

CameraRig& rig_at(u32 rig) { return ref<CameraRig>(rig); }

void base_view(CameraRig& r) {
    r.view.eye = {kZero, kZero, kZero, kZero};
    r.view.target = {kZero, kZero, kOne, kZero};
    r.view.up = {kZero, kOne, kZero, kZero};
}

// The view from a rigid transform: eye at the given point, one unit ahead along the transform's
// -z axis as the target, its y axis as up.
void view_from_transform(CameraRig& r, const GuestTransform& t, const Vec4& eye) {
    r.view.eye = eye;
    r.view.target = apply_point(t, kZero, kZero, -kOne, kZero);
    r.view.up = apply_direction(t, kZero, kOne, kZero, kZero);
}

u64 delete_rig(u32 rig, u32 sp) {
    f_0027e660(rig, 0, 0, 0, sp);
    return ret(rig);
}

u32 player_of(u32 world) { return ref<GameWorld>(world).target.ptr.obj; }

// How far the world camera's near plane reaches from the eye: to its corners, further than the
// near distance itself, and further still in a wide window. 0 without a camera.
float near_plane_reach(u32 world) {
    const u32 camera = ref<GameWorld>(world).gameCamera.ptr.obj;
    if (!camera) return kZero;
    const GameCamera& c = ref<GameCamera>(camera);
    const float half_height = c.nearDistance * std::tan(c.fieldOfView * kHalfDegree);
    const float half_width = half_height * c.aspect;
    const float reach =
        std::sqrt(c.nearDistance * c.nearDistance + half_height * half_height + half_width * half_width);
    return std::isfinite(reach) ? reach : kZero;
}

}  // namespace

// Rig tables: 0 destructor, 1 deleting destructor, 2 (unused), 3 update, 4 enter, 5 exit,
// 6 moves-with-player query, 7 shift.
GUEST_TABLE(vt_FixedRig, f_00040630, f_00040680, f_00040630, f_00040634, f_00040638, f_00040758, f_00040628,
            f_00040460);
GUEST_TABLE(vt_HoldRig, f_00040630, f_00040694, f_00040630, f_00040634, f_0004063c, f_00040758, f_00040628,
            f_00040460);
GUEST_TABLE(vt_NodeFollowRig, f_000404cc, f_000404d0, f_000404cc, f_00040544, f_00040450, f_00040454,
            f_00040458, f_00040460);
GUEST_TABLE(vt_WeaponAimRig, f_000419e4, f_000419e8, f_000419e4, f_00041b08, f_00040450, f_00040454,
            f_000419dc, f_00040460);

// ---- constructors ----

GUEST_FN(f_000406a8) {
    auto& r = ref<FixedRig>(r0);
    r.base.vtable = gaddr(vt_FixedRig);
    base_view(r.base);
    r.movesWithPlayer = 0;
    return ret(r0);
}

GUEST_FN(f_00040700) {
    f_000406a8(r0, 0, 0, 0, sp);
    rig_at(r0).vtable = gaddr(vt_HoldRig);
    return ret(r0);
}

GUEST_FN(f_000404e4) {
    auto& r = ref<NodeFollowRig>(r0);
    r.base.vtable = gaddr(vt_NodeFollowRig);
    base_view(r.base);
    r.followed = 0;
    return ret(r0);
}

// Weapon-aim rig (rig, game world, variant flag).
GUEST_FN(f_000419fc) {
    auto& r = ref<WeaponAimRig>(r0);
    r.base.vtable = gaddr(vt_WeaponAimRig);
    base_view(r.base);
    r.world = r1;
    r.localEye = kAimEye;
    r.localTarget = kAimTarget;
    r.localUp = kAimUp;
    r.variant = u8(r2);
    return ret(r0);
}

// ---- base operations ----

GUEST_FN(f_0004044c) { return ret(r0); }
GUEST_FN(f_00040450) { return ret(r0); }
GUEST_FN(f_00040454) { return ret(r0); }
GUEST_FN(f_00040458) { return ret(0); }

// Shift (rig, displacement): eye and target move along; up is a direction and stays.
GUEST_FN(f_00040460) {
    auto& v = rig_at(r0).view;
    const auto& d = ref<Vec4>(r1);
    v.eye.x += d.x;
    v.eye.y += d.y;
    v.eye.z += d.z;
    v.target.x += d.x;
    v.target.y += d.y;
    v.target.z += d.z;
    return ret(r0);
}

// View from a transform (rig, rigid transform): the eye at the transform's origin.
GUEST_FN(f_000408c4) {
    const auto& t = ref<GuestTransform>(r1);
    view_from_transform(rig_at(r0), t, apply_point(t, kZero, kZero, kZero, kZero));
    return ret(r0);
}

// ---- fixed and hold rigs ----

GUEST_FN(f_00040628) { return ret(ref<FixedRig>(r0).movesWithPlayer); }
GUEST_FN(f_00040630) { return ret(r0); }
GUEST_FN(f_00040634) { return ret(r0); }
GUEST_FN(f_00040638) { return ret(r0); }
GUEST_FN(f_00040758) { return ret(r0); }
GUEST_FN(f_00040680) { return delete_rig(r0, sp); }
GUEST_FN(f_00040694) { return delete_rig(r0, sp); }

// Hold rig enter (rig, camera): the camera's current view becomes the rig's.
GUEST_FN(f_0004063c) {
    rig_at(r0).view = ref<GameCamera>(r1).view;
    return ret(r0);
}

// ---- node-follow rig ----

// Set the followed object (rig, object or 0).
GUEST_FN(f_000404c4) {
    ref<NodeFollowRig>(r0).followed = r1;
    return ret(r0);
}

// Update (rig, time step): one unit ahead along the followed object's -z axis, from its origin.
GUEST_FN(f_00040544) {
    const u32 followed = ref<NodeFollowRig>(r0).followed;
    if (!followed) return ret(r0);
    GuestTransform t;
    f_00230630(gaddr(&t), followed, 0, 0, sp);
    view_from_transform(rig_at(r0), t, {t.origin[0], t.origin[1], t.origin[2], t.origin[3]});
    return ret(r0);
}

GUEST_FN(f_000404cc) { return ret(r0); }
GUEST_FN(f_000404d0) { return delete_rig(r0, sp); }

// ---- weapon-aim rig ----

// Update (rig, time step, word for the weapon): the weapon, when it supplies a view, gives the
// eye, target and up in level coordinates, kept in the player's frame; the view then follows the
// player with the offsets kept last, its eye held in front of the walls by the play views' probe.
// Without a player, or without a body to place it, the view stays; without a weapon the kept
// offsets serve.
GUEST_FN(f_00041b08) {
    auto& r = ref<WeaponAimRig>(r0);
    const u32 player = player_of(r.world);
    if (!player) return ret(r0);
    const u32 body = ref<Entity>(player).body.ptr.obj;
    if (!body) return ret(r0);
    GuestTransform world_pose;
    body_transform(body, gaddr(&world_pose));

    const u32 weapon = lo32(f_0018733c(player, 0, 0, 0, sp));
    if (weapon && (lo32(vcall(weapon, WEAPON_SLOT_SUPPLIES_VIEW, r1, r2, 0, sp)) & 0xFF)) {
        const StackArgs rest(sp, {u32(s32(s8(r.variant)))});
        vcall(weapon, WEAPON_SLOT_CAMERA_VIEW, gaddr(&r.localEye), gaddr(&r.localTarget), gaddr(&r.localUp),
              rest.sp);
        GuestTransform inverse;
        transform_out(gaddr(&inverse), transform_in(gaddr(&world_pose)).inverse());
        auto& w = ref<WeaponAimRig>(r0);
        w.localEye = apply_point(inverse, w.localEye.x, w.localEye.y, w.localEye.z, kViewW);
        w.localTarget = apply_point(inverse, w.localTarget.x, w.localTarget.y, w.localTarget.z, kViewW);
        w.localUp = apply_direction(inverse, w.localUp.x, w.localUp.y, w.localUp.z, kViewW);
    }
    auto& w = ref<WeaponAimRig>(r0);
    Vec4 eye = apply_point(world_pose, w.localEye.x, w.localEye.y, w.localEye.z, kViewW);
    Vec4 target = apply_point(world_pose, w.localTarget.x, w.localTarget.y, w.localTarget.z, kViewW);
    // The eye keeps out of the walls as the play views' does: the probe from the player's axis at
    // the eye's height to the eye pulls it in front of what lies between, and the target moves with
    // it, so that the view keeps its direction. This view comes close beside the player: its swept
    // sphere holds the camera's whole near plane, whose corners a wall nearer than them would cut
    // open at the view's edge.
    if (const u32 physics = ref<GameWorld>(w.world).physicsWorld) {
        CameraProbeSettings settings = camera_probe_settings(sp);
        settings.radius = std::max(settings.radius, near_plane_reach(w.world));
        const Vec4 start{world_pose.origin[0], eye.y, world_pose.origin[2], kViewW};
        const Vec4 probed = camera_probe(physics, start, eye, world_pose, world_pose, settings, sp);
        target.x += probed.x - eye.x, target.y += probed.y - eye.y, target.z += probed.z - eye.z;
        eye = probed;
    }
    auto& v = ref<WeaponAimRig>(r0);
    v.base.view.eye = eye;
    v.base.view.target = target;
    v.base.view.up = apply_direction(world_pose, v.localUp.x, v.localUp.y, v.localUp.z, kViewW);
    return ret(r0);
}

GUEST_FN(f_000419dc) { return ret(1); }
GUEST_FN(f_000419e4) { return ret(r0); }
GUEST_FN(f_000419e8) { return delete_rig(r0, sp); }
