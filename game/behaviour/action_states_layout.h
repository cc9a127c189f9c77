// Layouts of the roaming, scripted and attack-choice states of the later creature types, and the
// creature member they share.
#pragma once

#include <cstddef>

#include "game/behaviour/behaviour_layout.h"

// The creature's word that remembers the navigation node of its last roam (0 at construction),
// so that two roams in a row, also by separate states, do not pick the same node.
constexpr u32 CREATURE_ROAM_NODE = offsetof(Creature, clearedWord);

// Walks the owner's path follower from one random node within a radius to the next while the
// straight-line test toward the target fails.
struct RoamState {
    BehaviourState base;
    u32 pathFollower;  // the owner's, not owned
    float speed;
    float turnRate;
    float radius;
    u32 checkTimer;  // ms since the last reachability check
};
static_assert(offsetof(RoamState, pathFollower) == 44 && offsetof(RoamState, radius) == 56 &&
              offsetof(RoamState, checkTimer) == 60);
static_assert(sizeof(RoamState) == 64);

// A scripted sequence of the melee creature: a companion entity, a clip and a sound, the game
// camera on a node of the creature's model, the player's controls locked until the clip ends.
struct CameraSequenceState {
    BehaviourState base;
    SharedSlot sequenceEntity;  // the companion entity
    u32 cameraTargetNode;       // Node of the owner's model, not owned
};
static_assert(offsetof(CameraSequenceState, sequenceEntity) == 44 &&
              offsetof(CameraSequenceState, cameraTargetNode) == 56);
static_assert(sizeof(CameraSequenceState) == 60);
// The level-point kind that marks where a sequence takes place, and the companion's type id.
constexpr s32 SEQUENCE_POINT_KIND = 64;
constexpr u32 SEQUENCE_COMPANION_TYPE = 106;
// Camera presets: the sequence's view, and the one the camera returns to.
constexpr u32 SEQUENCE_CAMERA_PRESET = 15, SEQUENCE_RETURN_PRESET = 2;
// The level mode in which scripted states leave the camera and the player's controls alone.
constexpr s32 LEVEL_MODE_CAMERA_LEFT_ALONE = 3;
// The entity flag the sequence holds on the creature and the companion each frame.
constexpr u32 SEQUENCE_ENTITY_FLAG = 0x800000;
// Every control-lock bit of the player.
constexpr u32 PLAYER_ALL_LOCKS = 0xFFFFFFFF;

// The scripted walk of the melee creature to the nearest interaction object of the level.
struct InteractionWalkState {
    BehaviourState base;
    u8 waitingForCamera;
    u8 walking;
    u8 pad0[2];
    Vec4 startPoint;
    Vec4 endPoint;
    u32 walkElapsed;
    u32 walkDuration;
    u32 interactionEntry;  // LevelPoint of the world, not owned
    u32 focusNode;         // Node the camera looks at, not owned; 0 when the camera was left alone
    u8 operated;
    u8 pad1[3];
    s32 operateTimer;
};
static_assert(offsetof(InteractionWalkState, waitingForCamera) == 44 &&
              offsetof(InteractionWalkState, startPoint) == 48 &&
              offsetof(InteractionWalkState, endPoint) == 64 &&
              offsetof(InteractionWalkState, walkElapsed) == 80 &&
              offsetof(InteractionWalkState, interactionEntry) == 88 &&
              offsetof(InteractionWalkState, focusNode) == 92 &&
              offsetof(InteractionWalkState, operated) == 96 &&
              offsetof(InteractionWalkState, operateTimer) == 100);
static_assert(sizeof(InteractionWalkState) == 104);
// The level-point kind of interaction objects.
constexpr s32 INTERACTION_POINT_KIND = 32;
// The creature's collision filter during the walk and after it.
constexpr s32 INTERACTION_WALK_GROUP = 0, INTERACTION_WALK_MASK = 0;
constexpr s32 INTERACTION_AFTER_GROUP = 128, INTERACTION_AFTER_MASK = 6399;

// The root choice state of creature types 27 and 28.
struct AttackChoiceState27 {
    BehaviourState base;
    u8 lastTurnFlag;  // 1 when the last turn was asked for after a failed action
    u8 pad[3];
};
static_assert(offsetof(AttackChoiceState27, lastTurnFlag) == 44 && sizeof(AttackChoiceState27) == 48);

// The root choice state of creature types 29 and 30.
struct AttackChoiceState29 {
    BehaviourState base;
    u32 lastApproachNode;  // NavNode of the last approach (excluded from the next), or 0
    u8 approachToggle;     // 0: the navigation mask from the owner's up alignment
    u8 pad[3];
};
static_assert(offsetof(AttackChoiceState29, lastApproachNode) == 44 &&
              offsetof(AttackChoiceState29, approachToggle) == 48);
static_assert(sizeof(AttackChoiceState29) == 52);

// The ranged attack of creature types 29 and 30: volleys while the target stays in front and in
// sight, up to a tuning limit.
struct RangedAttackState {
    BehaviourState base;
    s32 volleyCount;
    s32 popKind;  // Pop, or PopAlternate once a volley check failed
};
static_assert(offsetof(RangedAttackState, volleyCount) == 44 && sizeof(RangedAttackState) == 52);

// The surface holds of creature types 29 and 30: on a ceiling, and on a wall.
struct CeilingHoldState {
    BehaviourState base;
    s32 mode;
    s32 downTimer;
    Vec4 dropHeight;  // the owner's position when the drop started (y used)
    u8 dropping;
    u8 collisionsPending;
    u8 pad[2];
};
static_assert(offsetof(CeilingHoldState, downTimer) == 48 && offsetof(CeilingHoldState, dropHeight) == 52 &&
              offsetof(CeilingHoldState, dropping) == 68 &&
              offsetof(CeilingHoldState, collisionsPending) == 69);
static_assert(sizeof(CeilingHoldState) == 72);
struct WallHoldState {
    BehaviourState base;
    s32 mode;
    u8 facingSide;
    u8 pad[3];
    s32 downTimer;
};
static_assert(offsetof(WallHoldState, facingSide) == 48 && offsetof(WallHoldState, downTimer) == 52);
static_assert(sizeof(WallHoldState) == 56);
// The event of a touching object, and the object type that releases a hold.
constexpr s32 BEHAVIOUR_EVENT_CONTACT = 7;
constexpr u32 HOLD_RELEASE_OBJECT_TYPE = 2;
// The byte of the type-29/30 creature that tells whether its part bodies are in the physics world.
constexpr u32 CREATURE29_PART_BODIES_ACTIVE = 452;

// The charge of types 34 to 36: an attack that keeps running along a held direction.
struct ChargeState {
    AttackState attack;
    Vec4 heldDirection;
};
static_assert(offsetof(ChargeState, heldDirection) == 336 && sizeof(ChargeState) == 352);

// The pounce of the type-33 creature and its hold on the player.
struct PounceState {
    BehaviourState base;
    u8 aimed;
    u8 caught;
    u8 pad[2];
    s32 timer;  // ms since the launch
    Vec4 lastPosition;
    s32 stuckTimer;
    Vec4 launchPosition;
};
static_assert(offsetof(PounceState, timer) == 48 && offsetof(PounceState, lastPosition) == 52 &&
              offsetof(PounceState, stuckTimer) == 68 && offsetof(PounceState, launchPosition) == 72);
static_assert(sizeof(PounceState) == 88);
struct LatchedState {
    BehaviourState base;
    u8 finishing;
    u8 pad[3];
};
static_assert(sizeof(LatchedState) == 48);

// The walking cycle of the type-33 creature: bursts of walking around an anchor, and the landing
// that starts it.
struct WanderState {
    BehaviourState base;
    float burstTime;    // ms walked in the current burst
    float burstLength;  // ms
    s32 soundCountdown;
    Vec4 anchor;
};
static_assert(offsetof(WanderState, burstTime) == 44 && offsetof(WanderState, soundCountdown) == 52 &&
              offsetof(WanderState, anchor) == 56);
static_assert(sizeof(WanderState) == 72);
struct LandingState {
    BehaviourState base;
    Vec4 lastPosition;
    s32 stuckTimer;
};
static_assert(offsetof(LandingState, stuckTimer) == 60 && sizeof(LandingState) == 64);
// The world's state-mask bit that lets one wandering creature per frame play its ambient sound.
constexpr u32 WORLD_AMBIENT_TOKEN = 0x100;
