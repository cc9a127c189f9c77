// The lockable door (1140 bytes): a hotspot with a control panel, a lock shown by lights, a
// navigation node it blocks or frees, an animated part with four effect records, and the two leaf
// bodies it turns into when it is broken.
#pragma once

#include <cstddef>

#include "game/entities/hotspot/hotspot_layout.h"

constexpr u32 LOCKABLE_DOOR_CLASS_ID = 882009;
constexpr u32 LOCKABLE_DOOR_SIZE = 1140;

// Door states.
namespace DoorState {
enum : s32 {
    Closed = 0,
    PanelAppearing = 1,
    PanelShown = 2,
    PanelHiding = 3,
    Opening = 4,
    Open = 5,
    Closing = 6,
    Broken = 7,
    OpenForGood = 8,
};
}

// Slots the door fills beyond the hotspot's named ones. Enter and leave slow motion and the
// navigation-node lookup have no slot of the entity base; the door's table keeps them here.
namespace DoorSlot {
enum : u32 {
    LeafContact = 62,  // the contact-added operation of the physics glue (table offset 248)
    EnterSlowMotion = 72,
    LeaveSlowMotion = 73,
    FindNavigationNode = 74,
};
}

struct LockableDoor {
    HotspotEntity base;
    s32 state;      // +484
    s32 stateTime;  // +488 ms in the current state
    u8 locked;      // +492
    u8 pad0[3];
    u32 navNode;             // +496 its byte +8: passable
    TimeCounter lightFade;   // +500
    TimeCounter panelTween;  // +516
    TimeCounter panelPulse;  // +532
    u32 nodeDoor;            // +548 A
    u32 nodeLight;           // +552 B
    u32 nodePanel;           // +556 C
    u32 nodeOpen;            // +560 D shown while openable
    u32 nodeLocked;          // +564 E shown while locked
    u32 nodeAnimated;        // +568 F
    u8 animation[196];       // +572 AnimationPlayer: plays node F's clips
    u8 effects[4][48];       // +768 sprite records of node F's meshes
    u8 secondVariant;        // +960
    u8 pad1[3];
    float lightLevel;  // +964
    u32 word968;
    SharedSlot leafBody[2];   // +972, +984
    SharedSlot leafShape[2];  // +996, +1008
    Vec4 openPoint[2];        // +1020 QA, +1036 QB
    Vec4 closedPoint[2];      // +1052 PA, +1068 PB
    Vec4 leafVelocity[2];     // +1084, +1100 before the slow-motion factor
    u8 leavesOpening;         // +1116
    u8 fatalLeaves;           // +1117
    u8 pad2[2];
    float leafProgress;    // +1120
    float breakSpeeds[4];  // +1124 opening from/to, closing from/to
};
static_assert(offsetof(LockableDoor, state) == 484 && offsetof(LockableDoor, locked) == 492 &&
              offsetof(LockableDoor, navNode) == 496 && offsetof(LockableDoor, lightFade) == 500 &&
              offsetof(LockableDoor, panelTween) == 516 && offsetof(LockableDoor, panelPulse) == 532);
static_assert(offsetof(LockableDoor, nodeDoor) == 548 && offsetof(LockableDoor, nodeAnimated) == 568 &&
              offsetof(LockableDoor, animation) == 572 && offsetof(LockableDoor, effects) == 768);
static_assert(offsetof(LockableDoor, secondVariant) == 960 && offsetof(LockableDoor, lightLevel) == 964 &&
              offsetof(LockableDoor, leafBody) == 972 && offsetof(LockableDoor, leafShape) == 996);
static_assert(offsetof(LockableDoor, openPoint) == 1020 && offsetof(LockableDoor, closedPoint) == 1052 &&
              offsetof(LockableDoor, leafVelocity) == 1084 && offsetof(LockableDoor, leavesOpening) == 1116 &&
              offsetof(LockableDoor, fatalLeaves) == 1117 && offsetof(LockableDoor, leafProgress) == 1120 &&
              offsetof(LockableDoor, breakSpeeds) == 1124);
static_assert(sizeof(LockableDoor) == LOCKABLE_DOOR_SIZE);

// Fields of an animation player that the leaf driver reads (the player's own header carries a
// name that clashes with the physics library's headers).
constexpr u32 ANIM_PLAYER_CURRENT_CLIP = 4;
constexpr u32 ANIM_PLAYER_CLIP_START = 32;
constexpr u32 ANIM_PLAYER_CLIP_END = 36;

// The door's literals shared with the stand-in assets: node names of its model and the key of
// its lock in the saved record.
namespace door_names {
constexpr char16_t kDoorNode[] = u"door";
constexpr char16_t kDoorNodeOpen[] = u"door_open";
constexpr char16_t kLightNode[] = u"door_light";
constexpr char16_t kPanelNode[] = u"door_panel";
constexpr char16_t kOpenableNode[] = u"door_sign_open";
constexpr char16_t kLockedNode[] = u"door_sign_locked";
constexpr char16_t kAnimatedNode[] = u"door_mechanism";
constexpr char16_t kCollisionNode[] = u"door_collision";
constexpr char16_t kLockKey[] = u"locked";
}  // namespace door_names

extern u32 vt_LockableDoor[HOTSPOT_PRIMARY_SLOTS];
// The box touch area's table (a rectangle placed by its centre).
extern u32 vt_BoxTouchArea[8];

namespace door {
// Takes the leaf bodies out of the physics world (when the door is broken) and frees the owner
// records made for them; the references themselves stay.
void release_leaves(u32 door, u32 sp);
// The door body's world transform into `out` (identity without a body).
void body_pose(u32 door, u32 out);
// The broken door's per-frame work: passable, leaves sent back open when they stall, bodies kept
// awake, and the fatal hit on the player once a closing leaf has touched them.
void broken_update(u32 door, u32 sp);
}  // namespace door
