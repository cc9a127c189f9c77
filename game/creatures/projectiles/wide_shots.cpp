// The wide shots (types 59 and 60): they cover an area across their flight line. Type 59 grows
// wider as it flies and sweeps four thin boxes at the corners of a square around its line; type
// 60 takes its width from the firing weapon's level and sweeps one box. Both fade out over the
// end of their lifetime and push ragdoll bodies inward.
#include <btBulletDynamicsCommon.h>

#include <cmath>

#include "game/camera/animation_layout.h"
#include "game/camera/utility_support.h"
#include "game/creatures/projectiles/projectile_layout.h"
#include "game/creatures/ragdoll/ragdoll_rig.h"
#include "game/creatures/types_b/types_b_support.h"
#include "game/player/weapons/weapon_layout.h"
#include "game/scene/scene_types.h"
#include "game/world/collision_shapes.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/body_adapter.h"
#include "game/world/physics/physics_records.h"
#include "game/world/physics/shape_adapter.h"
#include "game/world/physics/world_adapter.h"
#include "protos.h"

namespace {

Projectile& P(u32 self) { return ref<Projectile>(self); }

constexpr u32 kWord59Stretch = 692, kWord59HalfWidth = 693, kWord59Growth = 694, kWord59Fade = 691;
constexpr u32 kWord60Width = 709, kWord60Fade = 708;
constexpr float kOne = 1.0f, kZero = 0.0f;                  // k1, k3 (and k24: the base width, full fraction)
constexpr float kFadeLow = 0.0f, kFadeHigh = 1.0f;          // k4, k5
constexpr float kForward = 0.0f;                            // k6: offset along the flight axis
constexpr float kCornerStep = 90.0f, kCornerStart = 45.0f;  // k7, k8 (degrees)
constexpr float kDegrees = 0.017453292f;                    // k9
constexpr float kBoxThin = 0.05f;                           // k13, k14, k22, k23
constexpr float kLevelStep = 0.25f, kLevelBase = 1.0f, kLevelScale = 1.0f;  // k15, k16, k17
constexpr float kNodeScale = 1.0f;                                          // k18
constexpr float kSideOffset = 0.0f, kCrossOffset = 0.0f;                    // k20, k19
constexpr float kNormalW = 0.0f;
constexpr u32 kBody9 = 9;
constexpr char16_t kWidthNode[] = u"shot60_width";
// Corner signs of the four boxes of type 59.
constexpr float kCorners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};

using ctb::tuning_word;
u32 tuning(u32 word, u32 sp) { return tuning_word(word, sp); }
float tuning_f(u32 word, u32 sp) { return asf(tuning(word, sp)); }

u32 physics_world(u32 self) {
    const u32 world = P(self).base.world;
    return world ? ref<GameWorld>(world).physicsWorld : 0;
}
btTransform body_pose(u32 self) {
    const u32 body = P(self).base.body.ptr.obj;
    if (!body) return btTransform::getIdentity();
    alignas(16) GuestTransform t{};
    body_transform(body, gaddr(&t));
    return transform_in(gaddr(&t));
}
u32 holder_of(u32 self) { return P(self).base.model.ptr.obj; }
u32 root_of(u32 self) {
    const u32 h = holder_of(self);
    return h ? ref<ModelHolder>(h).node : 0;
}
s32 age(u32 self) { return s32(P(self).base.timeA); }

// One box sweep between the two points moved by the offset; a hit goes to OnHit.
void sweep_box(u32 self, const btVector3& half, const btMatrix3x3& orientation, const btVector3& offset,
               u32 from, u32 to, u32 sp) {
    const u32 world = physics_world(self);
    if (!world) return;
    alignas(16) u8 memory[sizeof(btBoxShape)];
    GuestVector h{{half.x(), half.y(), half.z(), 0.0f}};
    const u32 shape = box_shape_construct(gaddr(memory), gaddr(&h));
    const btVector3 a = btVector3(ptr<float>(from)[0], ptr<float>(from)[1], ptr<float>(from)[2]) + offset;
    const btVector3 b = btVector3(ptr<float>(to)[0], ptr<float>(to)[1], ptr<float>(to)[2]) + offset;
    alignas(16) GuestTransform ta{}, tb{};
    transform_out(gaddr(&ta), btTransform(orientation, a));
    transform_out(gaddr(&tb), btTransform(orientation, b));
    ClosestConvexResultRecord record{};
    const Projectile& p = P(self);
    record.base = {gaddr(vt_ClosestConvexResultCallback), kOne, p.base.collisionGroup, p.base.collisionMask};
    record.convexFromWorld = {{a.x(), a.y(), a.z(), 0.0f}};
    record.convexToWorld = {{b.x(), b.y(), b.z(), 0.0f}};
    world_convex_sweep(world, shape, gaddr(&ta), gaddr(&tb), gaddr(&record), 0.0f, sp);
    shape_destruct(shape);
    if (record.base.closestHitFraction < kOne && record.hitCollisionObject) {
        const u32 tag = body_owner_record(record.hitCollisionObject);
        if (tag)  // a body the game did not tag is not a target
            vcall(self, ProjectileSlot::OnHit, tag, gaddr(&record.hitPointWorld),
                  gaddr(&record.hitNormalWorld), sp);
    }
}

// The fade over the end of the lifetime.
float fade(u32 self, u32 word, u32 sp) {
    return float(P(self).lifetimeMs - age(self)) / float(s32(tuning(word, sp)));
}

// Ragdoll hit of both types (this, body, point, normal): inward, except for body 9 of types
// 34-36, which keeps the surface normal.
u64 hit_ragdoll(u32 self, u32 body, u32 point, u32 normal, u32 sp) {
    if (!body || !ref<RagdollBody>(body).rig) return ret(0);
    const u32 rig = ref<RagdollBody>(body).rig;
    const u32 owner = ref<RagdollRig>(rig).owner;
    const u32 type = owner ? ref<Entity>(owner).typeId : 0;
    if (type >= 34 && type <= 36 && lo32(f_00112c18(rig, kBody9, 0, 0, sp)) == body)
        return f_00173e14(self, body, point, normal, sp);
    const float* n = ptr<float>(normal);
    GuestVector reversed{{-n[0], -n[1], -n[2], kNormalW}};
    return f_00173e14(self, body, point, gaddr(&reversed), sp);
}

}  // namespace

GUEST_FN(f_0017532c) { return hit_ragdoll(r0, r1, r2, r3, sp); }
GUEST_FN(f_00175cfc) { return hit_ragdoll(r0, r1, r2, r3, sp); }

// Type 60's animation start: the entity's one-time activation.
GUEST_FN(f_00176064) { return f_0017dfdc(r0, r1, r2, r3, sp); }

// Type 59 model update: along the flight, stretched by the distance flown and widened by it.
GUEST_FN(f_001753e4) {
    const u32 self = r0;
    const Projectile& p = P(self);
    const float* pos = ptr<float>(lo32(vcall(self, EntitySlot::GetPosition, 0, 0, 0, sp)));
    const float length = tuning_f(kWord59Stretch, sp) * p.distance;
    const float width = kOne + tuning_f(kWord59Growth, sp) * p.distance;
    if (const u32 root = root_of(self)) {
        const btMatrix3x3 basis = body_pose(self).getBasis();
        alignas(8) Transform r{}, t{};
        f_0036b780(gaddr(&r), 0, 0, 0, sp);
        f_0036b780(gaddr(&t), 0, 0, 0, sp);
        // The body's basis rows become the columns (column-major storage: column c at 4c).
        for (int c = 0; c < 3; c++)
            for (int row = 0; row < 3; row++) r.m[4 * c + row] = basis[c][row];
        r.m[3] = r.m[7] = r.m[11] = r.m[12] = r.m[13] = r.m[14] = kZero;
        r.m[15] = kOne;
        f_0036b4d8(gaddr(&t), fbits(pos[0]), fbits(pos[1]), fbits(pos[2]), sp);
        f_0036b7b0(gaddr(&t), gaddr(&r), 0, 0, sp);
        f_0036b7bc(gaddr(&t), fbits(width), fbits(width), fbits(length), sp);
        f_0036c4e4(root, gaddr(&t), 0, 0, sp);
        f_00368574(root, u32(age(self)), 0, 0, sp);
    }
    float f = fade(self, kWord59Fade, sp);
    if (f < kZero)
        f = kZero;
    else if (f >= kOne)
        f = kOne;
    if (const u32 holder = holder_of(self)) f_00059c74(holder, fbits(f), 0, 0, sp);
    return ret(0);
}

// Type 60 model update: the animation and the fade.
GUEST_FN(f_00175db4) {
    const u32 self = r0;
    if (const u32 root = root_of(self)) f_00368574(root, u32(age(self)), 0, 0, sp);
    float f = fade(self, kWord60Fade, sp);
    if (f < kFadeLow)
        f = kFadeLow;
    else if (f > kFadeHigh)
        f = kFadeHigh;
    if (const u32 holder = holder_of(self)) f_00059c74(holder, fbits(f), 0, 0, sp);
    return ret(0);
}

// Type 59 collision test (this, from, to): four boxes at the corners of a square around the line.
GUEST_FN(f_00175838) {
    const u32 self = r0;
    const btMatrix3x3 basis = body_pose(self).getBasis();
    for (int i = 0; i < 4; i++) {
        const float width = kOne + tuning_f(kWord59Growth, sp) * P(self).distance;
        const float h = width * tuning_f(kWord59HalfWidth, sp);
        const btVector3 offset = basis.getColumn(0) * (kCorners[i][0] * h) +
                                 basis.getColumn(1) * (kCorners[i][1] * h) + basis.getColumn(2) * kForward;
        const float angle = (float(i) * kCornerStep - kCornerStart) * kDegrees;
        const btQuaternion q(btVector3(0.0f, 0.0f, 1.0f), angle);
        sweep_box(self, btVector3(h, kBoxThin, kBoxThin), basis * btMatrix3x3(q), offset, r1, r2, sp);
    }
    return ret(0);
}

// Type 60 collision test (this, from, to): one box as wide as the weapon's level makes it.
GUEST_FN(f_0017612c) {
    const u32 self = r0;
    // A shot without its weapon takes level 0.
    const u32 owner = P(self).base.owner.ptr.obj;
    const u32 level = owner ? u32(ref<Weapon>(owner).levels[0]) : 0;
    const float factor = (float(level) * kLevelStep + kLevelBase) * kLevelScale;
    const float width = tuning_f(kWord60Width, sp) * factor;
    if (const u32 holder = holder_of(self)) {
        cu::LocalText name(kWidthNode, sp);
        if (const u32 node = lo32(f_0005984c(holder, name.addr(), 1, 0, sp)))
            f_0036bb94(node, fbits(factor), fbits(kNodeScale), fbits(kNodeScale), sp);
    }
    const btMatrix3x3 basis = body_pose(self).getBasis();
    const btVector3 offset = basis * btVector3(kSideOffset * width, kCrossOffset, kCrossOffset);
    sweep_box(self, btVector3(width, kBoxThin, kBoxThin), basis, offset, r1, r2, sp);
    return ret(0);
}
