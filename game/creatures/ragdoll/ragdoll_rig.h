// A creature's ragdoll rig: kinematic rigid bodies standing for the parts of its animated model
// (capsules between two named nodes, spheres at one node), point-to-point joints between them and
// the parts that carry health. The body and part records are game/behaviour/ragdoll_layout.h's.
//
// Other names of the part fields there: weight = health, factor = rootShare, weightAgain =
// severLoss, tuningFlag = severedMode, words = joints, word52 = jointCount, nameA = partName,
// nameB = labelNodeName.
#pragma once

#include <cstddef>

#include "game/behaviour/ragdoll_layout.h"
#include "game/entities/entity_layout.h"
#include "guest.h"

struct RagdollRig {
    u32 owner;        // +0 Entity
    u32 joints;       // +4 count-prefixed array of RagdollJoint pointers, or 0
    u32 jointCount;   // +8
    u32 jointsAdded;  // +12
    u32 bodies;       // +16 count-prefixed array of RagdollBody pointers
    u32 bodyCount;    // +20
    u32 bodiesAdded;  // +24
    u32 parts;        // +28 count-prefixed array of RagdollPart records
    u32 partCount;    // +32
};
static_assert(offsetof(RagdollRig, bodies) == 16 && offsetof(RagdollRig, partCount) == 32);
static_assert(sizeof(RagdollRig) == 36);

struct RagdollJoint {
    u32 bodyA;       // RagdollBody
    u32 bodyB;       // RagdollBody
    u32 constraint;  // owned point-to-point constraint
    u32 rig;
};
static_assert(sizeof(RagdollJoint) == 16);

// The user pointer of a ragdoll body's rigid body: {1, the RagdollBody, 0}.
constexpr u32 BODY_TAG_RAGDOLL = 1;

// Collision filter that switches a body off (it stays in the world and collides with nothing).
constexpr s32 RAGDOLL_OFF_GROUP = 0, RAGDOLL_OFF_MASK = 0;

namespace ragdoll {

// The length table: one row per creature class (class type number - 24), one slot per body.
constexpr u32 LENGTH_ROWS = 13, LENGTH_SLOTS = 32;
// The `length` of a body whose shape is not a capsule.
constexpr float OTHER_SHAPE_LENGTH = 0.0f;

inline RagdollBody* body_at(const RagdollRig& rig, u32 i) {
    const u32 b = ref<u32>(rig.bodies + 4 * i);
    return b ? ptr<RagdollBody>(b) : nullptr;
}
inline RagdollPart& part_at(const RagdollRig& rig, u32 i) {
    return ref<RagdollPart>(rig.parts + u32(sizeof(RagdollPart)) * i);
}
// A count-prefixed array of `n` null pointers from the default allocator, or 0 (also for n 0).
u32 pointer_array(u32 n, u32 sp);
// The physics world of the rig's owner's game world.
u32 physics_world(const RagdollRig& rig);

// The row of the owner's class (its ClassTypeId - 24), or -1 outside the table.
s32 length_row(const RagdollRig& rig, u32 sp);
// When the owner's row is recorded, gives every capsule its recorded length; otherwise records
// every body's length in it (a body slot past the row's 32 is neither recorded nor applied).
void record_or_apply_lengths(RagdollRig& rig, u32 sp);
// Forgets every recorded row.
void reset_length_table();

}  // namespace ragdoll

// Operations of the rig's owner (an Entity) and of a hit's rating object that the rig calls. The
// class type is the entity's kind code.
namespace RigOwnerSlot {
enum : u32 {
    ClassTypeId = EntitySlot::KindCode,  // (this) -> int, the lowest type id of the owner's class
    IsAlive = EntitySlot::IsAlive,       // (this) -> bool
    AbsorbHit = EntitySlot::DirectHit,   // (this, HitRecord, 0) -> bool: true absorbs the hit
    AcceptBodyHit = 63,                  // (this, RagdollBody, HitRecord) -> bool
    TakePartHit = 64,                    // (this, HitRecord located to a part, attacker)
    // Of the record's rating object, a weapon: its damage rule (the weapon's GetIntStat),
    // (this, HitRecord) -> unsigned amount.
    DamageForHit = 110,
};
}  // namespace RigOwnerSlot
