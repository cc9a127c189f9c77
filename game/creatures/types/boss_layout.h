// The boss creature (type 24): its object after the creature base, shared by its units (the
// class and its phases; its frame update, melee sweep, head turning, weak points and camera).
#pragma once

#include <cstddef>

#include "game/camera/animation_layout.h"
#include "game/creatures/creature_layout.h"
#include "game/entities/entity_layout.h"

struct BossCreature {
    Creature base;
    float sweepPrevA[16];  // +436 rig body 10 at the previous sweep step
    float sweepPrevB[16];  // +500 rig body 11
    u8 awake;              // +564
    u8 pad0[3];
    u32 headNode, headNodeMirror;  // +568
    u32 viewNodeA, viewNodeB;      // +576
    s32 phase;                     // +584
    u8 mirrorTurn;                 // +588
    u8 pad1[3];
    u8 turnTrack[16];        // +592 approach value: table, current, target, rate
    u32 mountNode;           // +608
    u32 mountGroup;          // +612
    u8 flashTrack[20];       // +616 texture scroller
    u8 animA[28];            // +636 smoothed followers of the mounted meshes' translation
    u8 animB[28];            // +664
    u8 trackA[44];           // +692 delayed followers of their orientation
    u8 trackB[44];           // +736
    ModelHolder extraModel;  // +780
    u32 extraNode;           // +848
    s32 attackKind;          // +852
    u32 sweepHits[3];        // +856 begin, end, capacity end
    s32 cameraMode;          // +868
    u8 cameraAlt;            // +872
    u8 pad2[3];
    float aimPoint[4];  // +876
    s32 aimZone;        // +892
};
static_assert(offsetof(BossCreature, awake) == 564 && offsetof(BossCreature, phase) == 584 &&
              offsetof(BossCreature, turnTrack) == 592 && offsetof(BossCreature, flashTrack) == 616 &&
              offsetof(BossCreature, trackA) == 692 && offsetof(BossCreature, extraModel) == 780);
static_assert(offsetof(BossCreature, attackKind) == 852 && offsetof(BossCreature, sweepHits) == 856 &&
              offsetof(BossCreature, cameraMode) == 868 && offsetof(BossCreature, aimPoint) == 876 &&
              offsetof(BossCreature, aimZone) == 892);
static_assert(sizeof(BossCreature) == 896);

// A sweep hit: the struck entity's shared pointer, a word, the processed byte.
struct SweepHit {
    SharedSlot entity;
    u8 processed;
    u8 pad[3];
};
static_assert(sizeof(SweepHit) == 16);
constexpr u32 kSweepEntryBytes = sizeof(SweepHit);

// Camera modes: the creature's view, entering it, the player's view, returning to it.
namespace BossCamera {
enum : s32 { CreatureView = 0, Entering = 1, PlayerView = 2, Returning = 3 };
}

namespace boss {
// The second model plays the main clip while the clip's name begins with `prefix` (UTF-16 text)
// and is shown; otherwise it is hidden.
void follow_extra_clip(u32 self, u32 player, u32 prefix, u32 mode, u32 sp);
// The rigid body's angular factor becomes zero: physics no longer turns it.
void stop_turning(u32 body);
}  // namespace boss
