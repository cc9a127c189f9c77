// What connects an entity to the things around it: its name, the group its placement names, the
// world's list of named entities, the zone test, the model node of its state value, forwards to
// its path follower and ragdoll rig, the showing and hitting of ragdoll bones, the area hit an
// explosion hands to every entity in reach, and the rebinding of its model to a level record.
#include "game/entities/entity_support.h"
#include "protos.h"

using ent::E;

namespace {

constexpr u32 kPlayerType = 1;
constexpr u32 kZoneType = 50;
constexpr u32 kAlwaysHitType = 11;
// The world's state-mask bit that puts everybody inside a zone.
constexpr u32 kZoneMaskBit = 1;
// Collision mask of the area hit's sight ray.
constexpr u32 kAreaHitRayMask = 23;
constexpr u32 kPlacementGroupName = 184;
constexpr u32 kLevelModelRecordSlot = 11;
constexpr u32 kModelRecordNode = 12;

// Of a rig's bone record: the first float (positive while active), the two anchor objects and
// the search data that selects the bone's model piece.
constexpr u32 kBoneAnchorA = 16;
constexpr u32 kBoneAnchorB = 20;
constexpr u32 kBoneSearch = 56;
// A hidden bone's first float: not positive, so the bone no longer counts as active.
constexpr float kBoneHidden = -1.0f;
// The hit point between two anchors.
constexpr float kMidpoint = 0.5f;
constexpr float kMidpointW = 0.0f;
constexpr u32 kHitRecordSize = 112;
constexpr u32 kRigHitMode = 1;

void free_collected(ObjectVector& v, u32 sp) { cu::slot_vector_free(v, sp); }

u32 holder_of(u32 e) { return E(e).model.ptr.obj; }

}  // namespace

// Set the name (entity, name): a copy of the text, unless it is the entity's own name.
GUEST_FN(f_00178628) {
    const u32 own = r0 + offsetof(Entity, name);
    if (r1 == own) return ret(r0);
    const WString& from = ref<WString>(r1);
    f_000470b0(own, from.begin, from.end, 0, sp);
    return ret(r0);
}

// Join the group the placement names (entity) -> the group's registration result, 0 when no
// group entity carries the name, the entity itself when there is nothing to join.
GUEST_FN(f_0017863c) {
    const u32 self = r0;
    const u32 placement = E(self).placement.ptr.obj;
    const u32 group_name = placement ? load32(placement + kPlacementGroupName) : 0;
    if (!group_name) return ret(self);
    const u32 group = lo32(f_0021eab0(E(self).world, group_name, 0, 0, sp));
    if (!group) return ret(0);
    return f_001c52ec(group, self, 0, 0, sp);
}

// Register under a name (entity, name, value): the world's shared reference, the name and the
// value go to the world's named-entity list.
GUEST_FN(f_0017867c) {
    const u32 self = r0, name = r1, value = r2;
    const u32 world = E(self).world;
    SharedPtr mine{0, 0};
    f_00224750(gaddr(&mine), world, self, 0, sp);
    f_00228e44(world, gaddr(&mine), name, value, sp);
    shared_release(mine, sp);
    return ret(self);
}

// Zone test (entity) -> 1 inside: the player only by the world's mask; anybody else also inside
// a zone entity that contains its position.
GUEST_FN(f_00178d68) {
    const u32 self = r0;
    const u32 world = E(self).world;
    const bool masked = (lo32(f_0021b4bc(world, kZoneMaskBit, 0, 0, sp)) & 0xFF) != 0;
    if (E(self).typeId == kPlayerType || masked) return ret(masked ? 1 : 0);
    ObjectVector zones{0, 0, 0, 0};
    f_002214ec(world, gaddr(&zones), kZoneType, 0, sp);
    bool inside = false;
    for (u32 i = 0; i < cu::slot_vector_size(zones) && !inside; i++) {
        const u32 zone = cu::slot_at(zones, i).ptr.obj;
        if (!zone || !(lo32(vcall(zone, EntitySlot::IsA, ZONE_CLASS_ID, 0, 0, sp)) & 0xFF)) continue;
        const u32 where = lo32(vcall(self, EntitySlot::GetPosition, 0, 0, 0, sp));
        inside = (lo32(f_00136ef4(zone, where, 0, 0, sp)) & 0xFF) != 0;
    }
    free_collected(zones, sp);
    return ret(inside ? 1 : 0);
}

// The model node of the state value (entity) -> node or 0.
GUEST_FN(f_00178f34) {
    const u32 holder = holder_of(r0);
    if (!holder) return ret(0);
    return ret(lo32(f_00059890(holder, u32(E(r0).stateValue), 0, 0, sp)));
}

// Path follower operation (entity, a, b, c) -> its result, 0 without a follower.
GUEST_FN(f_00179134) {
    const u32 follower = E(r0).pathFollower;
    if (!follower) return ret(0);
    return f_0011f6f4(follower, r1, r2, r3, sp);
}

// Ragdoll rig operations (entity, a, b, c) and the bone-active test (entity, bone).
GUEST_FN(f_00179144) { return f_00113668(E(r0).ragdoll, r1, r2, r3, sp); }
GUEST_FN(f_0017914c) { return f_00114dec(E(r0).ragdoll, r1, r2, r3, sp); }
GUEST_FN(f_00179154) { return f_00112bf0(E(r0).ragdoll, r1, 0, 0, sp); }

// Show or hide a bone's model piece (entity, bone, on); a hidden bone stops counting as active.
GUEST_FN(f_0017915c) {
    const u32 self = r0, on = r2;
    const u32 bone = lo32(f_00112c24(E(self).ragdoll, r1, 0, 0, sp));
    if (!on) ref<float>(bone) = kBoneHidden;
    const u32 holder = holder_of(self);
    const u32 node = holder ? lo32(f_00059e34(holder, bone + kBoneSearch, 0, 0, sp)) : 0;
    if (node) f_0036abd8(node, on, 0, 0, sp);
    return ret(self);
}

// Hit a ragdoll bone (entity, bone, word a, word b; stack: flag bits): a hit from the world's
// target at the bone's anchor (the middle of its two anchors when it has a second one).
GUEST_FN(f_0017acd4) {
    const u32 self = r0, a = r2, b = r3;
    const u32 bits = load32(sp);
    const u32 rig = E(self).ragdoll;
    const u32 bone = lo32(f_00112c24(rig, r1, 0, 0, sp));
    const u32 anchor = load32(bone + kBoneAnchorA);
    GuestVector p{};
    f_00231528(gaddr(&p), anchor, 0, 0, sp);
    if (const u32 second = load32(bone + kBoneAnchorB)) {
        GuestVector q{};
        f_00231528(gaddr(&q), second, 0, 0, sp);
        for (int i = 0; i < 3; i++) p.v[i] = (p.v[i] + q.v[i]) * kMidpoint;
        p.v[3] = kMidpointW;
    }
    alignas(8) u8 hit[kHitRecordSize] = {};
    f_0011de28(gaddr(hit), 0, 0, 0, sp);
    const u32 source = lo32(f_00177ff8(self, 0, 0, 0, sp));
    f_0011e1a0(gaddr(hit), source, anchor, gaddr(&p), StackArgs(sp, {a, b}).sp);
    f_0011e300(gaddr(hit), bits, 1, 0, sp);
    f_00114650(rig, gaddr(hit), kRigHitMode, 0, sp);
    return ret(self);
}

// Area hit (source object, hit record): every bodied entity strictly within the hit's radius of
// its point takes the hit when nothing blocks the line from it to the point; type 11 always.
GUEST_FN(f_0017ab80) {
    const u32 hit = r1;
    const u32 world = load32(r0 + 16);
    const u32 point = hit + 20;
    const float radius = ref<float>(hit + 88);
    ObjectVector reached{0, 0, 0, 0};
    f_00221278(world, gaddr(&reached), point, fbits(radius), sp);
    for (u32 i = 0; i < cu::slot_vector_size(reached); i++) {
        const u32 e = cu::slot_at(reached, i).ptr.obj;
        if (!e) continue;
        if (E(e).typeId != kAlwaysHitType) {
            GuestVector from = ent::position(e, sp);
            GuestVector to = ref<GuestVector>(point);
            const bool clear = (lo32(f_0021c7d0(world, gaddr(&from), gaddr(&to), 0,
                                                StackArgs(sp, {kAreaHitRayMask, 0}).sp)) &
                                0xFF) != 0;
            if (!clear) continue;
        }
        vcall(e, EntitySlot::TakeHit, hit, 0, 0, sp);
    }
    free_collected(reached, sp);
    return ret(r0);
}

// The named-resource registry.
GUEST_FN(f_00179208) { return f_0006030c(0, 0, 0, 0, sp); }

// Rebind the model (entity, a, b) to the model record the level object gives for (a, b).
GUEST_FN(f_0017920c) {
    const u32 self = r0;
    const u32 level = ref<GameWorld>(E(self).world).levelMode.ptr.obj;
    if (!level) return ret(self);
    const u32 record = lo32(vcall(level, kLevelModelRecordSlot, r1, r2, 0, sp));
    const u32 holder = holder_of(self);
    if (!record || !holder) return ret(self);
    f_0005aaac(holder, record + kModelRecordNode, ref<ModelHolder>(holder).node, 0, sp);
    return ret(self);
}
