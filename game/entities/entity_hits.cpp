// The base response of an entity to a hit (an area hit spread over the bodies of its ragdoll
// with a distance falloff), entering and leaving slow motion (the body's velocity and gravity
// rescaled), and the item drop at the entity's emit point.
#include <cmath>
#include <cstring>

#include "game/entities/entity_support.h"
#include "game/entities/entity_type_names.h"
#include "game/world/physics/body_adapter.h"
#include "protos.h"

using ent::E;
using ent::tuning;

namespace {

// Of a HitRecord.
constexpr u32 kHitBody = 8;
constexpr u32 kHitCentre = 20;
constexpr u32 kHitKind = 84;
constexpr u32 kHitRadius = 88;
constexpr u32 kHitValue = 92;
constexpr u32 kHitAmountA = 96;
constexpr u32 kHitAmountB = 100;
constexpr u32 kHitFlags = 104;
constexpr u32 kHitRecordSize = 112;
constexpr s32 kKindArea = 4;
constexpr s32 kKindSpecial = 5;
constexpr u32 kFlagAskExcluded = 0x2;
constexpr u32 kFlagScaleB = 0x20;
constexpr u32 kFlagScaleA = 0x40;
constexpr u32 kFlagRefused = 0x800;

// Of a ragdoll rig and its bone records.
constexpr u32 kRigBoneCount = 32;
constexpr u32 kBoneBodies = 16;
constexpr u32 kBoneBodyCount = 32;
constexpr u32 kBodyNodeA = 16;
constexpr u32 kBodyNodeB = 20;

// Largest distance ratio that still takes an area hit (and the value the ratio is taken from).
constexpr float kFalloffMax = 1.0f;
// The middle of a body's two nodes.
constexpr float kMidpoint = 0.5f;
// The y component of the body's Y axis from which the normal gravity comes back on leaving
// slow motion for an entity that asks for upright exits.
constexpr float kUprightGravityMin = 0.7f;

// Of the tuning record.
constexpr u32 kTuningSlowGravity = 260;
constexpr u32 kTuningSlowVelocity = 268;
constexpr u32 kTuningGravityY = 1044;

// The object an animation player animates.
constexpr u32 kPlayerRoot = 48;

constexpr u32 kItemType = 67;
constexpr u32 kItemClassId = 882016;

bool yes(uint64_t r) { return (lo32(r) & 0xFF) != 0; }

GuestVector node_position(u32 node, u32 sp) {
    GuestVector p{};
    f_00231528(gaddr(&p), node, 0, 0, sp);
    return p;
}

void set_gravity(u32 self, float y, u32 sp) {
    GuestVector g{{0, y, 0, 0}};
    vcall(self, EntitySlot::SetGravity, gaddr(&g), 0, 0, sp);
}

// The body's velocity times a factor as the entity's new velocity; nothing without a body.
void scale_velocity(u32 self, float factor, u32 sp) {
    const u32 body = E(self).body.ptr.obj;
    if (!body) return;
    GuestVector v{};
    body_linear_velocity(body, gaddr(&v));
    for (int i = 0; i < 3; i++) v.v[i] *= factor;
    vcall(self, EntitySlot::SetLinearVelocity, gaddr(&v), 0, 0, sp);
}

bool in_zone(u32 self, u32 sp) { return yes(f_00178d68(self, 0, 0, 0, sp)); }

// One bone's bodies under an area hit: the first body in reach takes it.
void area_hit_bone(u32 self, u32 rig, u32 hit, u32 bone, u32 sp) {
    const float radius = ref<float>(hit + kHitRadius);
    const GuestVector centre = ref<GuestVector>(hit + kHitCentre);
    const u32 count = load32(bone + kBoneBodyCount);
    for (u32 j = 0; j < count; j++) {
        const u32 body = load32(bone + kBoneBodies + 4 * j);
        if (!body) continue;
        GuestVector p = node_position(load32(body + kBodyNodeA), sp);
        if (const u32 second = load32(body + kBodyNodeB)) {
            const GuestVector q = node_position(second, sp);
            for (int i = 0; i < 3; i++) p.v[i] = (p.v[i] + q.v[i]) * kMidpoint;
        }
        GuestVector d{{p.v[0] - centre.v[0], p.v[1] - centre.v[1], p.v[2] - centre.v[2], 0}};
        const float length = std::sqrt(d.v[0] * d.v[0] + d.v[1] * d.v[1] + d.v[2] * d.v[2]);
        const float ratio = length / radius;
        if (!(ratio >= 0.0f && ratio <= kFalloffMax)) continue;
        alignas(8) u8 copy[kHitRecordSize];
        std::memcpy(copy, ptr<void>(hit), kHitRecordSize);
        const u32 c = gaddr(copy);
        ref<u32>(c + kHitBody) = body;
        const float falloff = kFalloffMax - ratio;
        const u32 flags = load32(c + kHitFlags);
        if (flags & kFlagScaleB) ref<float>(c + kHitAmountB) *= falloff;
        if (flags & kFlagScaleA) ref<float>(c + kHitAmountA) *= falloff;
        if (!yes(vcall(self, EntitySlot::BodyHit, c, 0, 0, sp)) && ref<s32>(c + kHitKind) == kKindArea)
            ref<u32>(c + kHitFlags) |= kFlagRefused;
        // A body at the very centre has no direction of its own: it is pushed along none.
        GuestVector dir{};
        if (length > 0.0f)
            for (int i = 0; i < 3; i++) dir.v[i] = d.v[i] / length;
        f_00114650(rig, c, gaddr(&dir), 0, sp);
        return;
    }
}

}  // namespace

// Base hit response (entity, HitRecord, argument).
GUEST_FN(f_0017b988) {
    const u32 self = r0, hit = r1, arg = r2;
    const s32 kind = ref<s32>(hit + kHitKind);
    if (kind == kKindSpecial) {
        vcall(self, EntitySlot::SpecialHit, load32(hit + kHitValue), arg, 0, sp);
        vcall(self, EntitySlot::HitFallback, hit, arg, 0, sp);
        return ret(self);
    }
    const u32 rig = E(self).ragdoll;
    // A record that names a struck body goes to the ragdoll; an entity without one has no bodies
    // to push and answers the hit as a direct one.
    if (load32(hit + kHitBody) && rig) {
        f_00114650(rig, hit, load32(hit + kHitBody), 0, sp);
        return ret(self);
    }
    if (ref<float>(hit + kHitRadius) > 0.0f && rig) {
        if (kind == kKindArea) E(self).flags |= EF_AREA_HIT;
        const bool ask = (load32(hit + kHitFlags) & kFlagAskExcluded) != 0;
        for (u32 i = 0; i < load32(rig + kRigBoneCount); i++) {
            if (ask && yes(vcall(self, EntitySlot::BoneExcluded, i, 0, 0, sp))) continue;
            if (!yes(vcall(self, EntitySlot::BoneHittable, i, 0, 0, sp))) continue;
            area_hit_bone(self, rig, hit, lo32(f_00112c24(rig, i, 0, 0, sp)), sp);
        }
        E(self).flags &= ~EF_AREA_HIT;
        return ret(self);
    }
    if (!yes(vcall(self, EntitySlot::DirectHit, hit, 0, 0, sp)))
        vcall(self, EntitySlot::HitFallback, hit, 0, 0, sp);
    return ret(self);
}

// Enter slow motion (entity, time ms, argument) -> the entity's consent.
GUEST_FN(f_0017b87c) {
    const u32 self = r0;
    const uint64_t allowed = vcall(self, EntitySlot::SlowMotionAllowed, r1, r2, 0, sp);
    if (!yes(allowed)) return ret(lo32(allowed) & 0xFF);
    E(self).slowMotionTime = s32(r1);
    if (E(self).flags & EF_SLOW_MOTION) return ret(1);
    E(self).flags |= EF_SLOW_MOTION;
    if (!in_zone(self, sp))
        set_gravity(self, tuning(kTuningSlowGravity, sp) * tuning(kTuningGravityY, sp), sp);
    scale_velocity(self, tuning(kTuningSlowVelocity, sp), sp);
    vcall(self, EntitySlot::SlowMotionChanged, 1, 0, 0, sp);
    return ret(1);
}

// Leave slow motion (entity).
GUEST_FN(f_0017ea9c) {
    const u32 self = r0;
    if (!(E(self).flags & EF_SLOW_MOTION)) return ret(self);
    E(self).flags &= ~EF_SLOW_MOTION;
    E(self).slowMotionTime = 0;
    if (!in_zone(self, sp)) {
        bool restore = true;
        if (yes(vcall(self, EntitySlot::BoolQuery12, 0, 0, 0, sp))) {
            GuestTransform pose{};
            if (const u32 body = E(self).body.ptr.obj) body_transform(body, gaddr(&pose));
            restore = pose.rows[1][1] >= kUprightGravityMin;
        }
        if (restore) set_gravity(self, tuning(kTuningGravityY, sp), sp);
    }
    // A zero factor would turn the velocity into infinities: the velocity is then left alone.
    const float factor = tuning(kTuningSlowVelocity, sp);
    if (factor != 0.0f) scale_velocity(self, 1.0f / factor, sp);
    vcall(self, EntitySlot::SlowMotionChanged, 0, 0, 0, sp);
    return ret(self);
}

// Item drop (entity, item kind or -1, capped-drop flag).
GUEST_FN(f_0017c508) {
    const u32 self = r0, kind = r1, capped = r2;
    if (s32(kind) == -1) return ret(self);
    const u32 world = E(self).world;
    const u32 holder = E(self).model.ptr.obj;
    cu::LocalText name(entity_types::kEmitNodeName, sp);
    u32 node = holder ? lo32(f_00059758(holder, name.addr(), 0, 0, sp)) : 0;
    if (!node && holder) {
        const u32 player = ref<ModelHolder>(holder).player.ptr.obj;
        const u32 bound = player ? load32(player + kPlayerRoot) : 0;
        if (bound) node = lo32(f_00058e54(name.addr(), bound, 1, 0, sp));
    }
    GuestVector at{};
    if (node)
        f_00058f3c(gaddr(&at), node, ref<GameWorld>(world).sceneWorld, 0, sp);
    else
        at = ent::position(self, sp);
    GuestVector up{{0, 1, 0, 0}};
    if (const u32 body = E(self).body.ptr.obj) {
        GuestTransform pose{};
        body_transform(body, gaddr(&pose));
        up = {{pose.rows[0][1], pose.rows[1][1], pose.rows[2][1], 0}};
    }
    u32 handle[4] = {};
    f_002262cc(gaddr(handle), world, kItemType, gaddr(&at), StackArgs(sp, {gaddr(&up)}).sp);
    SharedPtr& spawned = ref<SharedPtr>(gaddr(handle));
    SharedPtr item{0, 0};
    if (spawned.obj && yes(vcall(spawned.obj, EntitySlot::IsA, kItemClassId, 0, 0, sp)))
        shared_copy(item, spawned);
    // Nothing spawned, or not an item: there is nothing to give the kind to.
    if (item.obj) {
        f_0012f7d8(item.obj, kind, 0, 0, sp);
        if (E(self).typeId == 9 || E(self).typeId == 10) f_0017c39c(item.obj, self, 0, 0, sp);
        if (capped) f_0012f6b4(item.obj, 0, 0, 0, sp);
    }
    shared_release(item, sp);
    shared_release(spawned, sp);
    return ret(self);
}

GUEST_FN(f_0017c780) { return f_0017c508(r0, r1, 0, 0, sp); }
GUEST_FN(f_0017c788) { return f_0017c508(r0, r1, 1, 0, sp); }
