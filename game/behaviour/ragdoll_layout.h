// The ragdoll body record (100 bytes): one rigid body of a creature's ragdoll rig, tied to one or
// two bone nodes of the model. A body's user-pointer record of kind "part" points here; the rig
// word leads back to the owning creature.
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "game/system/text/wstring.h"
#include "guest.h"

// Pose flags.
constexpr u32 RAGDOLL_POSE_A = 0x1;
constexpr u32 RAGDOLL_POSE_B = 0x2;
constexpr u32 RAGDOLL_POSE_C = 0x4;
// Hit responses.
constexpr s32 RAGDOLL_HIT_APPLIED = 0;
constexpr s32 RAGDOLL_HIT_IGNORED = 1;
constexpr s32 RAGDOLL_HIT_ASK_CREATURE = 2;
// Collision filter of a body at creation.
constexpr s32 RAGDOLL_BODY_GROUP = 256;
constexpr s32 RAGDOLL_BODY_MASK = 48183;

struct RagdollBody {
    u32 rigidBody;          // +0 owned
    SharedSlot shape;       // +4 collision shape; always holds a control block
    u32 nodeA;              // +16 bone node the body follows
    u32 nodeB;              // +20 second bone node, or 0
    s32 response;           // +24 RAGDOLL_HIT_*
    float nodeOffsetA[12];  // +28 three rows of four floats
    u32 nodeOffsetB;        // +76 owned 48-byte block
    u32 rig;                // +80 RagdollRig holding the body
    u32 poseFlags;          // +84
    s32 collisionGroup;     // +88
    s32 collisionMask;      // +92
    float length;           // +96 capsule length
};
static_assert(offsetof(RagdollBody, shape) == 4 && offsetof(RagdollBody, nodeA) == 16 &&
              offsetof(RagdollBody, nodeB) == 20 && offsetof(RagdollBody, response) == 24 &&
              offsetof(RagdollBody, nodeOffsetA) == 28 && offsetof(RagdollBody, nodeOffsetB) == 76);
static_assert(offsetof(RagdollBody, rig) == 80 && offsetof(RagdollBody, poseFlags) == 84 &&
              offsetof(RagdollBody, collisionGroup) == 88 && offsetof(RagdollBody, collisionMask) == 92 &&
              offsetof(RagdollBody, length) == 96);
static_assert(sizeof(RagdollBody) == 100);

// Of a body's user-pointer record of kind "part": the word at this offset of the record's object
// (the ragdoll body) points to the word holding the game object (the rig's owner at rig +0).
constexpr u32 CONTACT_PART_OWNER_OFFSET = offsetof(RagdollBody, rig);

// A part of a ragdoll rig (96 bytes): up to four of its bodies, the part's weights and two names
// (the rig keeps one per part in an array).
struct RagdollPart {
    float weight;       // +0 positive while the part takes hits
    float factor;       // +4
    float weightAgain;  // +8
    u8 active;          // +12
    u8 tuningFlag;      // +13
    u8 pad[2];
    u32 bodies[4];  // +16 RagdollBody pointers
    s32 bodyCount;  // +32 valid entries of `bodies`
    u32 words[4];   // +36
    u32 word52;     // +52
    WString nameA;  // +56
    WString nameB;  // +76
};
static_assert(offsetof(RagdollPart, bodies) == 16 && offsetof(RagdollPart, bodyCount) == 32 &&
              offsetof(RagdollPart, word52) == 52 && offsetof(RagdollPart, nameA) == 56 &&
              offsetof(RagdollPart, nameB) == 76);
static_assert(sizeof(RagdollPart) == 96);
