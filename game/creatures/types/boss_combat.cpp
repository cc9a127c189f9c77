// The boss creature's fight: its frame update (attack windows read from the playing clip's named
// ranges, the melee sweep of two rig bodies, the head turning, the second model shown under a
// clip prefix), the weak points that aiming and explosions target, the redirection of hits and
// the four camera modes that hand the view between the player and the creature.
#include <cmath>
#include <cstddef>
#include <cstring>

#include "game/behaviour/behaviour_layout.h"
#include "game/camera/view/camera_layout.h"
#include "game/creatures/creature_layout.h"
#include "game/creatures/creature_support.h"
#include "game/creatures/projectiles/projectile_layout.h"
#include "game/creatures/ragdoll/hit_record.h"
#include "game/creatures/ragdoll/ragdoll_rig.h"
#include "game/creatures/types/boss_layout.h"
#include "game/entities/entity_support.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/body_adapter.h"
#include "game/world/physics/physics_records.h"
#include "game/world/physics/world_adapter.h"
#include "guest_data.h"
#include "protos.h"

namespace {

using namespace creature;

BossCreature& B(u32 c) { return ref<BossCreature>(c); }

// Tuning words.
constexpr u32 kAttack1Damage = 496, kAttack23Damage = 497, kAttack4Damage = 498, kAttack5Damage = 499,
              kAttackOtherDamage = 500, kReachDistance = 834, kWeakPointView = 835;
// Library data: the clip ranges of the attack windows and the head turns, the weak points, the
// clip prefix that shows the second model, and the sweep's and the turn's constants.
constexpr char16_t kAttackRanges[5][16] = {u"attack_1", u"attack_2", u"attack_3", u"attack_4", u"attack_5"};
constexpr char16_t kTurnAimA[] = u"turn_aim", kTurnAimB[] = u"turn_aim_mirror", kTurnRestA[] = u"turn_rest",
                   kTurnRestB[] = u"turn_rest_mirror";
constexpr char16_t kPoint8[] = u"weak_point_8", kPoint9[] = u"weak_point_9", kPoint10[] = u"weak_point_10";
constexpr char16_t kExtraClipPrefix[] = u"heavy_extra_";
constexpr float kRestAngle = 0.0f, kAngleFactor = 1.0f;
constexpr float kClosestHitFraction = 1.0f, kAllowedPenetration = 0.0f;
constexpr s32 kSweepGroup = 1024, kSweepMask = 320;
constexpr u32 kSweepBodyA = 10, kSweepBodyB = 11, kFollowPart = 11;
constexpr u32 kAttackFlags[6] = {0, 4, 8, 16, 4, 4};
// World state bits: the creature holds the view; an aim point on a weak point.
constexpr u32 kViewHeld = 1024, kAimOnWeakPoint = 16;
// The clip player's mode for the second model.
constexpr u32 kExtraClipMode = 16;

u32 holder(u32 self) { return B(self).base.base.model.ptr.obj; }
u32 main_player(u32 self) {
    const u32 h = holder(self);
    return h ? ref<ModelHolder>(h).player.ptr.obj : 0;
}
u32 find_node(u32 self, const char16_t* name, u32 sp) {
    const u32 h = holder(self);
    if (!h) return 0;
    cu::LocalText n(name, sp);
    return lo32(f_0005984c(h, n.addr(), 1, 0, sp));
}
bool node_position(u32 self, const char16_t* name, GuestVector& out, u32 sp) {
    const u32 node = find_node(self, name, sp);
    if (!node) return false;
    // Relative to the scene the model stands in.
    f_0005af7c(gaddr(&out), holder(self), node, 0, sp);
    return true;
}
float distance_sq(const float* a, const float* b) {
    float d = 0.0f;
    for (int k = 0; k < 3; k++) d += (a[k] - b[k]) * (a[k] - b[k]);
    return d;
}
u32 target_of(u32 self, u32 sp) { return lo32(f_00177ff8(self, 0, 0, 0, sp)); }
const float* position_of(u32 e, u32 sp) {
    return ptr<float>(lo32(vcall(e, EntitySlot::GetPosition, 0, 0, 0, sp)));
}
u32 camera_of(u32 self) {
    const u32 world = B(self).base.base.world;
    return world ? ref<GameWorld>(world).gameCamera.ptr.obj : 0;
}
bool range_active(u32 player, const char16_t* name, u32 sp) {
    if (!player) return false;
    cu::LocalText n(name, sp);
    return yes(f_0005216c(player, n.addr(), 0, 0, sp));
}

// The rig body of `index`, or 0.
u32 rig_body(u32 self, u32 index) {
    const u32 rig = B(self).base.base.ragdoll;
    if (!rig) return 0;
    const RagdollRig& r = ref<RagdollRig>(rig);
    if (!r.bodies || index >= r.bodyCount) return 0;
    const u32 body = ref<u32>(r.bodies + 4 * index);
    return body ? ref<RagdollBody>(body).rigidBody : 0;
}

void clear_hits(u32 self, u32 sp) {
    BossCreature& b = B(self);
    for (u32 e = b.sweepHits[0]; e && e < b.sweepHits[1]; e += kSweepEntryBytes)
        shared_release(ref<SweepHit>(e).entity.ptr, sp);
    B(self).sweepHits[1] = B(self).sweepHits[0];
}

}  // namespace

// The sweep's result callback: {table, closest hit fraction, group, mask, boss}.
struct BossSweepCallback {
    ConvexResultRecord base;
    u32 boss;
};
GUEST_TABLE(vt_BossSweepCallback, 0, f_00161f3c, 0, f_00162a74);

// Deleting destructor (callback).
GUEST_FN(f_00161f3c) {
    cu::global_delete(r0, sp);
    return ret(r0);
}

// Vector insert (hit list, position, entry): the entry goes in at the position; a full list
// doubles its storage, starting at one entry.
GUEST_FN(f_001624b0) {
    u32* v = ptr<u32>(r0);
    const u32 count = (v[1] - v[0]) / kSweepEntryBytes;
    const u32 index = r1 ? (r1 - v[0]) / kSweepEntryBytes : count;
    const SweepHit entry = ref<SweepHit>(r2);
    if (v[1] == v[2]) {
        const u32 capacity = (v[2] - v[0]) / kSweepEntryBytes;
        const u32 grown = capacity ? 2 * capacity : 1;
        const u32 storage = cu::global_new(grown * kSweepEntryBytes, sp);
        if (!storage) return ret(0);
        if (count) std::memcpy(ptr<void>(storage), ptr<void>(v[0]), count * kSweepEntryBytes);
        if (v[0]) cu::global_delete(v[0], sp);
        v = ptr<u32>(r0);
        v[0] = storage;
        v[1] = storage + count * kSweepEntryBytes;
        v[2] = storage + grown * kSweepEntryBytes;
    }
    const u32 at = v[0] + index * kSweepEntryBytes;
    std::memmove(ptr<void>(at + kSweepEntryBytes), ptr<void>(at), (count - index) * kSweepEntryBytes);
    ref<SweepHit>(at) = entry;
    v[1] += kSweepEntryBytes;
    return ret(at);
}

// Hit-list add (boss, entity): the entity's handle from the world's list, processed 0; an entity
// the list does not hold is not added.
GUEST_FN(f_001628d0) {
    const u32 self = r0;
    SweepHit entry{};
    f_00224750(gaddr(&entry.entity), B(self).base.base.world, r1, 0, sp);
    if (!entry.entity.ptr.obj) {
        shared_release(entry.entity.ptr, sp);
        return ret(0);
    }
    if (!lo32(f_001624b0(self + offsetof(BossCreature, sweepHits), 0, gaddr(&entry), 0, sp)))
        shared_release(entry.entity.ptr, sp);
    return ret(1);
}

// Add single result (callback, local result, normal in world space) -> the hit fraction; the
// closest fraction is left as it was, so every touched object is reported.
GUEST_FN(f_00162a74) {
    const BossSweepCallback& cb = ref<BossSweepCallback>(r0);
    const LocalConvexResultRecord& hit = ref<LocalConvexResultRecord>(r1);
    if (hit.hitCollisionObject) {
        if (const u32 tag = body_owner_record(hit.hitCollisionObject))
            if (const u32 entity = lo32(f_001a35a0(tag, 0, 0, 0, sp))) f_001628d0(cb.boss, entity, 0, 0, sp);
    }
    return retf(hit.hitFraction);
}

// MeleeSweep (boss): both bodies sweep from where they were to where they are; every entity
// touched takes one hit of the window per entry.
GUEST_FN(f_00162d34) {
    const u32 self = r0;
    clear_hits(self, sp);
    const u32 world = B(self).base.base.world;
    const u32 physics = world ? ref<GameWorld>(world).physicsWorld : 0;
    const u32 offsets[2] = {offsetof(BossCreature, sweepPrevA), offsetof(BossCreature, sweepPrevB)};
    const u32 indices[2] = {kSweepBodyA, kSweepBodyB};
    for (int k = 0; k < 2; k++) {
        const u32 body = rig_body(self, indices[k]);
        if (!body) continue;
        alignas(16) GuestTransform now{}, before{};
        body_transform(body, gaddr(&now));
        std::memcpy(&before, ptr<void>(self + offsets[k]), sizeof before);
        std::memcpy(ptr<void>(self + offsets[k]), &now, sizeof now);
        if (!physics) continue;
        BossSweepCallback cb{{gaddr(vt_BossSweepCallback), kClosestHitFraction, kSweepGroup, kSweepMask},
                             self};
        const u32 shape = gaddr(collision_object_of(body)->getCollisionShape());
        world_convex_sweep(physics, shape, gaddr(&before), gaddr(&now), gaddr(&cb), kAllowedPenetration, sp);
    }
    const s32 kind = B(self).attackKind;
    for (u32 i = 0;; i++) {
        const u32 begin = B(self).sweepHits[0];
        if (!begin || begin + i * kSweepEntryBytes >= B(self).sweepHits[1]) break;
        SweepHit& e = ref<SweepHit>(begin + i * kSweepEntryBytes);
        if (e.processed) continue;
        e.processed = 1;
        if (kind < 1 || kind > 5) continue;
        const u32 entity = e.entity.ptr.obj;
        const u32 own[6] = {
            0, kAttack1Damage, kAttack23Damage, kAttack23Damage, kAttack4Damage, kAttack5Damage};
        const bool direct = yes(vcall(entity, ReceiverSlot::AcceptsDirectDamage, 0, 0, 0, sp));
        const float amount = tuning_float(direct ? own[kind] : kAttackOtherDamage, sp);
        HitRecord h{};
        f_0011de28(gaddr(&h), 0, 0, 0, sp);
        f_0011e078(gaddr(&h), self, fbits(amount), kAttackFlags[kind], sp);
        vcall(entity, EntitySlot::TakeHit, gaddr(&h), 0, 0, sp);
    }
    clear_hits(self, sp);
    return ret(self);
}

// Aim (boss, dt): the head's heading to the target becomes the track's target; the track steps.
GUEST_FN(f_00161e84) {
    const u32 self = r0;
    const u32 target = target_of(self, sp);
    BossCreature& b = B(self);
    if (!target || !b.headNode || !holder(self)) return ret(self);
    alignas(16) GuestTransform from{};
    GuestVector head{};
    f_0005af7c(gaddr(&head), holder(self), b.headNode, 0, sp);
    from.rows[0][0] = from.rows[1][1] = from.rows[2][2] = 1.0f;
    std::memcpy(from.origin, head.v, sizeof from.origin);
    const float heading = asf(lo32(f_0017adb8(gaddr(&from), gaddr(position_of(target, sp)), 0, 0, sp)));
    ref<float>(self + offsetof(BossCreature, turnTrack) + 8) = heading;
    f_000580a8(self + offsetof(BossCreature, turnTrack), r1, 0, 0, sp);
    return ret(self);
}

namespace {
// A rotation about the second axis as a node's general transform (column-major).
void set_turn(u32 node, float angle, u32 sp) {
    if (!node) return;
    const float c = std::cos(angle), s = std::sin(angle);
    alignas(16) float m[16] = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
    f_0036c5f4(node, gaddr(m), 0, 0, sp);
}
}  // namespace

// Apply (boss): the head turns by the track's angle; its mirror by the negated angle, or not.
GUEST_FN(f_00162bfc) {
    const u32 self = r0;
    const float angle = ref<float>(self + offsetof(BossCreature, turnTrack) + 4) * kAngleFactor;
    set_turn(B(self).headNode, angle, sp);
    set_turn(B(self).headNodeMirror, B(self).mirrorTurn ? -angle : 0.0f, sp);
    return ret(self);
}

// World-entity clearing (mode, world): entities of the world that answer either class query
// with the mode, other than type 24, are removed. The list is visited by index over the count
// it had at the start.
GUEST_FN(f_00161aa0) {
    const u32 mode = r0, world = r1;
    if (!world) return ret(0);
    const u32 count = cu::slot_vector_size(ref<GameWorld>(world).allEntities);
    auto asks = [&](u32 e, u32 slot) {
        // A class without the query has nothing to answer.
        if (!ref<u32>(ref<Entity>(e).vtable + 4 * slot)) return false;
        return yes(vcall(e, slot, mode, world, 0, sp));
    };
    for (u32 i = 0; i < count; i++) {
        const ObjectVector& all = ref<GameWorld>(world).allEntities;
        if (i >= cu::slot_vector_size(all)) break;
        const u32 e = cu::slot_at(all, i).ptr.obj;
        if (!e || ref<Entity>(e).typeId == 24) continue;
        if (asks(e, EntitySlot::SpawnModeQuery) || asks(e, EntitySlot::CarryQuery))
            vcall(e, EntitySlot::Remove, mode, 0, 0, sp);
    }
    return ret(0);
}

// SetCameraMode (boss, mode).
GUEST_FN(f_00161c90) {
    const u32 self = r0;
    const s32 mode = s32(r1);
    const s32 old = B(self).cameraMode;
    B(self).cameraMode = mode;
    const u32 world = B(self).base.base.world;
    const u32 camera = camera_of(self);
    const u32 player = target_of(self, sp);
    switch (mode) {
        case BossCamera::PlayerView:
            if (world) f_0021b774(world, kViewHeld, 0, 0, sp);
            if (player) f_0019329c(player, 0, 0, 0, sp);
            if (camera) f_0003ffc8(camera, 2, 0, 0, sp);
            break;
        case BossCamera::Returning:
            if (world) f_0021b774(world, kViewHeld, 0, 0, sp);
            if (camera) f_0003ddb4(camera, 2, 1500, 0, sp);
            break;
        case BossCamera::Entering:
            f_00161aa0(1, world, 0, 0, sp);
            if (world) f_0021b798(world, kViewHeld, 0, 0, sp);
            if (player) f_0019852c(player, 0, 0, 0, sp);
            if (camera) f_0003ddb4(camera, u32(-1), 1500, 0, sp);
            break;
        default:
            f_00161aa0(u32(mode), world, 0, 0, sp);
            if (world) f_0021b798(world, kViewHeld, 0, 0, sp);
            if (old != BossCamera::Entering && !B(self).cameraAlt && player) f_0019852c(player, 0, 0, 0, sp);
            if (camera) {
                // The level's own field of view.
                if (const u32 level = world ? ref<GameWorld>(world).levelMode.ptr.obj : 0)
                    f_0003dd48(camera, lo32(vcall(level, LEVEL_MODE_FIELD_OF_VIEW, 0, 0, 0, sp)), 0, 0, sp);
                f_0003ffc8(camera, u32(-1), 0, 0, sp);
            }
            break;
    }
    return ret(self);
}

// Camera follow-up (boss): an ended blend completes the entering or the return; the creature's
// views follow the view node.
GUEST_FN(f_00161dd8) {
    const u32 self = r0;
    const u32 camera = camera_of(self);
    if (!camera) return ret(self);
    const s32 mode = B(self).cameraMode;
    if (mode == BossCamera::Entering && !yes(f_0003cd88(camera, 0, 0, 0, sp)))
        f_00161c90(self, BossCamera::CreatureView, 0, 0, sp);
    else if (mode == BossCamera::Returning && !yes(f_0003cd88(camera, 0, 0, 0, sp)))
        f_00161c90(self, BossCamera::PlayerView, 0, 0, sp);
    const s32 now = B(self).cameraMode;
    if (now != BossCamera::CreatureView && now != BossCamera::Entering) return ret(self);
    const u32 node = B(self).cameraAlt ? B(self).viewNodeB : B(self).viewNodeA;
    const u32 rig = ref<GameCamera>(camera).current.ptr.obj;
    if (!node || !holder(self) || !rig) return ret(self);
    alignas(16) GuestTransform t{};
    f_0005c244(gaddr(&t), holder(self), node, 0, sp);
    f_000408c4(rig, gaddr(&t), 0, 0, sp);
    return ret(self);
}

// HitNotify (boss, hit): no severed part leaves as an entity; a severed weak point keeps its
// node; a player hit goes to the chosen aim point's part.
GUEST_FN(f_00161f50) {
    HitRecord& h = ref<HitRecord>(r1);
    h.flags |= 0x200;
    if (h.part == 8 || h.part == 9) h.flags |= 0x100;
    if (B(r0).aimZone != -1 && h.event_type == HIT_KIND_PLAYER) h.part = B(r0).aimZone;
    return ret(r0);
}

// ChooseAimPoint (boss): in phase 3 the weak point in reach and in the target's view, else the
// creature's own position.
GUEST_FN(f_00165878) {
    const u32 self = r0;
    const u32 target = target_of(self, sp);
    s32 part = -1;
    GuestVector at{};
    if (B(self).phase == 3 && target) {
        const float reach = tuning_float(kReachDistance, sp);
        const float view = tuning_float(kWeakPointView, sp);
        for (auto [name, p] : {std::pair<const char16_t*, s32>{kPoint9, 9}, {kPoint8, 8}}) {
            GuestVector point{};
            if (!node_position(self, name, point, sp)) continue;
            if (distance_sq(point.v, position_of(target, sp)) > reach * reach) continue;
            if (!yes(f_0017e3d4(target, gaddr(&point), fbits(view), 0, sp))) continue;
            part = p;
            at = point;
            break;
        }
    }
    BossCreature& b = B(self);
    if (part >= 0) {
        std::memcpy(b.aimPoint, at.v, sizeof b.aimPoint);
        b.aimZone = part;
        if (b.base.base.world) f_0021b798(b.base.base.world, kAimOnWeakPoint, 0, 0, sp);
    } else {
        std::memcpy(B(self).aimPoint, position_of(self, sp), sizeof b.aimPoint);
        B(self).aimZone = -1;
    }
    return ret(self);
}

// RedirectHitToWeakPoint (boss, hit): an area hit whose radius covers a weak point of the phase
// is taken again on that part.
GUEST_FN(f_001661f8) {
    const u32 self = r0;
    const HitRecord& h = ref<HitRecord>(r1);
    const s32 phase = B(self).phase;
    std::pair<const char16_t*, s32> candidates[2] = {{nullptr, -1}, {nullptr, -1}};
    if (phase == 3) {
        candidates[0] = {kPoint9, 9};
        candidates[1] = {kPoint8, 8};
    } else if (phase == 4) {
        candidates[0] = {kPoint10, 10};
    } else {
        return ret(self);
    }
    for (const auto& [name, part] : candidates) {
        if (!name) continue;
        GuestVector point{};
        if (!node_position(self, name, point, sp)) continue;
        if (distance_sq(point.v, h.point) > h.radius * h.radius) continue;
        HitRecord copy = h;
        copy.part = part;
        vcall(self, CreatureEntitySlot::TakePartHit, gaddr(&copy), 0, 0, sp);
        break;
    }
    return ret(self);
}

// Per-frame update (boss, dt).
GUEST_FN(f_00165b7c) {
    const u32 self = r0, dt = r1;
    if (!B(self).awake) return ret(self);
    f_0016e8b8(self, dt, 0, 0, sp);
    BossCreature& b = B(self);
    const u32 h = holder(self);
    if (b.mountGroup && b.mountNode && h)
        f_0005901c(b.mountGroup, b.mountNode, ref<ModelHolder>(h).node, 0, sp);
    f_00063f38(self + offsetof(BossCreature, animA), dt, 0, 0, sp);
    f_00063f38(self + offsetof(BossCreature, animB), dt, 0, 0, sp);
    f_000644f4(self + offsetof(BossCreature, trackA), dt, 0, 0, sp);
    f_000644f4(self + offsetof(BossCreature, trackB), dt, 0, 0, sp);
    // The flash runs over the flash mesh's texture; a model without one has no flash to run.
    if (ref<u32>(self + offsetof(BossCreature, flashTrack)))
        f_00065200(self + offsetof(BossCreature, flashTrack), dt, 0, 0, sp);
    f_00161dd8(self, 0, 0, 0, sp);
    if (B(self).base.base.flags & 0x1) return ret(self);
    f_0016c7d0(self, dt, 0, 0, sp);
    const u32 player = main_player(self);
    s32 kind = 0;
    for (s32 k = 0; k < 5 && !kind; k++)
        if (range_active(player, kAttackRanges[k], sp)) kind = k + 1;
    if (kind != B(self).attackKind) {
        B(self).attackKind = kind;
        clear_hits(self, sp);
        if (kind) {
            const u32 a = rig_body(self, kSweepBodyA), c = rig_body(self, kSweepBodyB);
            if (a) body_transform(a, self + offsetof(BossCreature, sweepPrevA));
            if (c) body_transform(c, self + offsetof(BossCreature, sweepPrevB));
        }
    }
    if (const u32 rig = B(self).base.base.ragdoll) f_00112b7c(rig, kFollowPart, kind ? 1 : 0, 0, sp);
    if (kind) f_00162d34(self, 0, 0, 0, sp);
    const u32 track = self + offsetof(BossCreature, turnTrack);
    if (range_active(player, kTurnAimA, sp)) {
        B(self).mirrorTurn = 0;
        f_00161e84(self, dt, 0, 0, sp);
    } else if (range_active(player, kTurnAimB, sp)) {
        B(self).mirrorTurn = 1;
        f_00161e84(self, dt, 0, 0, sp);
    } else if (range_active(player, kTurnRestA, sp) || range_active(player, kTurnRestB, sp)) {
        B(self).mirrorTurn = range_active(player, kTurnRestA, sp) ? 0 : 1;
        ref<float>(track + 8) = kRestAngle;
        f_000580a8(track, dt, 0, 0, sp);
    }
    f_00162bfc(self, 0, 0, 0, sp);
    boss::follow_extra_clip(self, player, gaddr(kExtraClipPrefix), kExtraClipMode, sp);
    if (const u32 rig = B(self).base.base.ragdoll) f_0011426c(rig, 1, 0, 0, sp);
    return ret(self);
}

namespace boss {
void stop_turning(u32 body) {
    GuestVector zero{{0.0f, 0.0f, 0.0f, 0.0f}};
    body_set_angular_factor(body, gaddr(&zero));
}
}  // namespace boss
