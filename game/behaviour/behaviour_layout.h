// Layouts of the behaviour layer: the state machine every creature owns (a stack of behaviour
// states with a busy flag), the transition record through which a state asks for a change of the
// stack, the event record handed to the current state, the behaviour state base with its three
// tables, and the slot maps of those tables.
//
// The state machine is also read as the creature's "behaviour controller".
#pragma once

#include <cstddef>

#include "game/creatures/creature_layout.h"
#include "game/entities/entity_layout.h"
#include "game/system/text/wstring.h"
#include "guest.h"

// Kinds of a transition record; any other value is ignored like None.
namespace TransitionKind {
enum : s32 { None = 0, Push = 1, Replace = 2, Pop = 3, PopAlternate = 4 };
}

struct TransitionRecord {
    s32 kind;
    u32 state;  // BehaviourState to push or to replace with; 0 for the pop kinds
    WString name;
};
static_assert(offsetof(TransitionRecord, state) == 4 && offsetof(TransitionRecord, name) == 8);
static_assert(sizeof(TransitionRecord) == 28);

// A node of the machine's stack (global heap): the list runs from the bottom (sentinel's next) to
// the top (sentinel's prev).
struct StateNode {
    u32 next;
    u32 prev;
    u32 state;
};
static_assert(sizeof(StateNode) == 12);

struct StateMachine {
    u32 vtable;
    u32 owner;  // Entity, not owned
    u32 next;   // sentinel of the stack: bottom
    u32 prev;   // top
    u8 busy;
    u8 pad[3];
};
static_assert(offsetof(StateMachine, owner) == 4 && offsetof(StateMachine, next) == 8 &&
              offsetof(StateMachine, prev) == 12 && offsetof(StateMachine, busy) == 16);
static_assert(sizeof(StateMachine) == 20);

namespace StateMachineSlot {
enum : u32 { Destructor = 0, DeletingDestructor = 1, Update = 2, HandleEvent = 3, Count = 4 };
}

// A gameplay event for the creature's current state, built by the caller for the time of one
// call: two 16-bit halves (low first) in `packed`.
struct BehaviourEvent {
    s32 type;
    u32 packed;
    s32 value;
};
static_assert(sizeof(BehaviourEvent) == 12);

// Event types the base state answers: hits (0, 1) and the type-2 event.
constexpr s32 BEHAVIOUR_EVENT_HIT = 0;
constexpr s32 BEHAVIOUR_EVENT_HIT_ALT = 1;
constexpr s32 BEHAVIOUR_EVENT_RESPONSE = 2;

// The root of every behaviour state: the primary table, the clip-event listener interface (+4),
// the clip-range listener interface (+8), the machine, and the pending request.
struct BehaviourState {
    u32 vtable;
    u32 clipEventVtable;
    u32 clipRangeVtable;
    u32 machine;  // StateMachine, not owned
    TransitionRecord pending;
};
static_assert(offsetof(BehaviourState, clipEventVtable) == 4 &&
              offsetof(BehaviourState, clipRangeVtable) == 8 && offsetof(BehaviourState, machine) == 12 &&
              offsetof(BehaviourState, pending) == 16);
static_assert(sizeof(BehaviourState) == 44);

// Offsets of the two listener interfaces inside a state.
constexpr u32 STATE_CLIP_EVENT_INTERFACE = offsetof(BehaviourState, clipEventVtable);
constexpr u32 STATE_CLIP_RANGE_INTERFACE = offsetof(BehaviourState, clipRangeVtable);

// Primary table of a behaviour state (24 slots). The animation player calls slot 0 of its
// end-of-clip listener, which is the state itself.
namespace StateSlot {
enum : u32 {
    OnClipFinished = 0,  // (player, flag bit 3, flag bit 2)
    IsModeState = 1,     // () -> bool
    Destructor = 2,
    DeletingDestructor = 3,
    Enter = 4,
    Exit = 5,
    Covered = 6,        // (const TransitionRecord&)
    Resume = 7,         // (const WString& poppedName, int kind)
    Update = 8,         // (int elapsedMs, int flag)
    HandleEvent = 9,    // (const BehaviourEvent*)
    GetName = 10,       // result WString in r0, the state in r1
    DebugDisplay = 11,  // ()
    Open12 = 12,        // the four further open operations
    Open13 = 13,
    Open14 = 14,
    Open15 = 15,
    AnswersQuery = 16,    // (int) -> bool
    ConsumesHit = 17,     // (int value) -> bool
    BlocksHit = 18,       // (int hitValue) -> bool
    ConsumesEvent = 19,   // (const BehaviourEvent*) -> bool
    PushesReaction = 20,  // () -> bool
    OnPushedAway = 21,    // (point, int)
    React = 22,           // (int type, int low, int high, bool push)
    RespondToEvent = 23,  // ()
    Count = 24,
};
}  // namespace StateSlot

// The clip-event listener interface: one operation (const ClipEvent*, AnimationPlayer*).
namespace ClipEventSlot {
enum : u32 { OnClipEvent = 0, Count = 1 };
}
// The clip-range listener interface: start, progress (with the elapsed fraction), end.
namespace ClipRangeSlot {
enum : u32 { OnRangeStart = 0, OnRangeProgress = 1, OnRangeEnd = 2, Count = 3 };
}

// The state a base Resume pushes when a pop was left unanswered: it keeps the popped name and
// kind for its debug display and pops itself after more than 5000 ms.
struct UnhandledResumeState {
    BehaviourState base;
    u32 elapsed;
    WString poppedName;
    s32 poppedKind;
};
static_assert(offsetof(UnhandledResumeState, elapsed) == 44 &&
              offsetof(UnhandledResumeState, poppedName) == 48 &&
              offsetof(UnhandledResumeState, poppedKind) == 68);
static_assert(sizeof(UnhandledResumeState) == 72);
constexpr u32 UNHANDLED_RESUME_LIMIT_MS = 5000;

// The creature's playback rate for clips started with the owner's rate: the float after the
// entity's fields and the creature's seven weapon-kind bytes.
constexpr u32 CREATURE_CLIP_SPEED = 380;

// Entity operations the behaviour states call that the entity slot map leaves unnamed: slot
// numbers chosen here among its open slots, once. Operations the map already names
// (GetBody, GetPosition, SetLinearVelocity, SetGravity, Radius, TakeHit) are called by those
// names.
namespace BehaviourEntitySlot {
enum : u32 {
    IsEngagingKind = 8,       // () -> bool
    IsSecondVariant = 11,     // () -> bool
    EndCourse = 14,           // ()
    RunDeviceAction = 15,     // (const UTF-16 text, int)
    DefaultStateUpdate = 17,  // (int elapsedMs, int flag)
    StopMotion = 18,          // ()
    EndFall = 19,             // ()
    IsAttackable = 20,        // () -> bool
    TestPartIndex = 21,       // (int part) -> bool
    DeflectHit = 22,          // (HitRecord*) -> bool
    GetNavigationMask = 28,   // () -> int
    GetPathLookAhead = 29,    // () -> float
    OnPathSegmentKind = 30,   // (int kind)
};
}  // namespace BehaviourEntitySlot
static_assert(u32(BehaviourEntitySlot::OnPathSegmentKind) < u32(EntitySlot::Count));

// The world's registry of engagement slots: per slot kind (0 to 4) a count and a list of the
// entities holding one, the lists' capacities, and the limit of holders of all kinds together.
constexpr u32 ENGAGEMENT_KINDS = 5;
constexpr s32 ENGAGEMENT_LIMIT = 2;
struct EngagementSlots {
    u32 world;  // GameWorld
    u32 counts[ENGAGEMENT_KINDS];
    u32 capacities[ENGAGEMENT_KINDS];
    u32 lists[ENGAGEMENT_KINDS];  // Entity pointers; the word before each array holds its capacity
    s32 limit;
};
static_assert(offsetof(EngagementSlots, counts) == 4 && offsetof(EngagementSlots, capacities) == 24 &&
              offsetof(EngagementSlots, lists) == 44 && offsetof(EngagementSlots, limit) == 64);
static_assert(sizeof(EngagementSlots) == 68);

// ---- creature action states: chase, attack, melee, variant-base and phase families ----

// The creature's byte that takes it out of play (set by the notification that starts an
// interaction walk): it takes no engagement slot and lands no damage. Also read as the
// "alternate root flag".
constexpr u32 CREATURE_INACTIVE = 428;

// Moves the owner to the world's target: straight when it can reach it directly, otherwise along
// the owner's path follower; slow or (two-speed form) fast, with a random cue timer, a periodic
// route check and an optional time limit.
struct ChaseState {
    BehaviourState base;
    u32 pathFollower;  // PathFollower of the owner, not owned
    s32 idleCueCountdown;
    s32 idleCueMin;
    s32 idleCueMax;  // exclusive
    float walkSpeed;
    float runSpeed;  // two-speed form only
    float turnRate;
    float stopDistanceSq;
    float runDistanceSq;  // two-speed form only
    u8 twoSpeed;
    u8 running;
    u8 followingPath;
    u8 pad;
    s32 repathTimer;
    s32 repathInterval;
    s32 elapsed;
    s32 timeLimit;  // 0 or negative: none
};
static_assert(offsetof(ChaseState, pathFollower) == 44 && offsetof(ChaseState, walkSpeed) == 60 &&
              offsetof(ChaseState, stopDistanceSq) == 72 && offsetof(ChaseState, twoSpeed) == 80 &&
              offsetof(ChaseState, followingPath) == 82 && offsetof(ChaseState, repathTimer) == 84 &&
              offsetof(ChaseState, timeLimit) == 96);
static_assert(sizeof(ChaseState) == 100);
constexpr s32 CHASE_REPATH_TWO_SPEED_MS = 4000;
constexpr s32 CHASE_REPATH_ONE_SPEED_MS = 8000;
// Collision mask of the chase's clear-corridor test.
constexpr u32 CHASE_CORRIDOR_MASK = 159;
// Signal bits the chase raises on its creature: fast mode, the random cue, slow mode.
constexpr u32 SIGNAL_FAST_MOVE = 8, SIGNAL_IDLE_CUE = 16, SIGNAL_SLOW_MOVE = 128;
// The event type after which the chase checks its route at once.
constexpr s32 BEHAVIOUR_EVENT_ROUTE = 10;
// Play flags of the chase's movement clips.
constexpr u32 CHASE_CLIP_FLAGS = 24;

// A limb of the creature whose segments an attack tests against the target: the segment end
// points of the previous test (start, end per segment), and the rig bone, -1 when unused.
constexpr u32 LIMB_PROBE_SEGMENTS = 4;
struct LimbProbe {
    Vec4 points[2 * LIMB_PROBE_SEGMENTS];
    u8 valid;
    u8 pad[3];
    s32 bone;
};
static_assert(offsetof(LimbProbe, valid) == 128 && offsetof(LimbProbe, bone) == 132);
static_assert(sizeof(LimbProbe) == 136);

// The five words of an attack's parameters.
struct AttackParams {
    float strikeAngle;
    float damage;
    s32 slotKind;
    s32 bone0;
    s32 bone1;
};
static_assert(sizeof(AttackParams) == 20);

// A close-combat attack: one clip played once, an engagement slot held while it lasts, hits by
// distance and angle or along the creature's limbs.
struct AttackState {
    BehaviourState base;
    LimbProbe limbProbes[2];
    float reach;
    float strikeAngle;
    float damage;
    u8 hitLanded;
    u8 slotHeld;
    u8 pad[2];
    s32 slotKind;
};
static_assert(offsetof(AttackState, limbProbes) == 44 && offsetof(AttackState, reach) == 316 &&
              offsetof(AttackState, hitLanded) == 328 && offsetof(AttackState, slotHeld) == 329 &&
              offsetof(AttackState, slotKind) == 332);
static_assert(sizeof(AttackState) == 336);

// The operations an attack adds after the 24 of every state.
namespace AttackSlot {
enum : u32 { OnStrikeEvent = StateSlot::Count, OnHitLanded, OnAttackEnd, Count };
}
// Play flags of the attack clip.
constexpr u32 ATTACK_CLIP_FLAGS = 16;
// Signal bit the attack raises on entering.
constexpr u32 SIGNAL_ATTACK = 2;
// Collision filter words of the limb ray test.
constexpr s32 LIMB_RAY_GROUP = 1024, LIMB_RAY_MASK = 64;
// Entity type ids of the attack's spawns: the projectile and its launch effect.
constexpr u32 ATTACK_PROJECTILE_TYPE = 64, ATTACK_LAUNCH_EFFECT_TYPE = 80;
// Tuning words of the attacks.
constexpr u32 TUNING_AIM_LIMIT_COSINE = 393;
constexpr u32 TUNING_DETONATION_REACH = 425, TUNING_DETONATION_ANGLE = 427;

// A chase that gives up when the target stays beyond a squared range for longer than the leash.
struct LeashedChaseState {
    ChaseState chase;
    u32 outOfRangeTime;  // ms beyond the range since the target was last inside it
};
static_assert(offsetof(LeashedChaseState, outOfRangeTime) == 100 && sizeof(LeashedChaseState) == 104);
constexpr u32 LEASH_MS = 1800;
// Tuning words of the melee creatures' states.
constexpr u32 TUNING_FIRE_RANGE = 395;

// The second base of creature states: a state with a variant that picks clips, tuning values
// and follow-up states, and the shared handling of named clip events and field-of-view ranges.
struct BehaviourStateBase {
    BehaviourState base;
    s32 variant;
};
static_assert(offsetof(BehaviourStateBase, variant) == 44 && sizeof(BehaviourStateBase) == 48);
// The world's level-mode operation that answers the camera's default field of view.
constexpr u32 LEVEL_MODE_FIELD_OF_VIEW = 9;
// The device entity type whose operations clip events trigger.
constexpr u32 DEVICE_ENTITY_TYPE = 20;

// States of the phased creature (type 24) built on the variant base.
struct PhasedAttackState {  // also the layout of the cycle states
    BehaviourStateBase base;
    s32 phase;
    s32 phaseTimer;
    s32 phaseDuration;
    s32 cycles;
};
static_assert(offsetof(PhasedAttackState, phase) == 48 && sizeof(PhasedAttackState) == 64);
using ClipCycleState = PhasedAttackState;
struct ExposedPartsState {
    BehaviourStateBase base;
    s32 phase;
    s32 phaseTimer;
    s32 phaseDuration;
    u8 hitWhileExposed;
    u8 pad[3];
};
static_assert(offsetof(ExposedPartsState, hitWhileExposed) == 60 && sizeof(ExposedPartsState) == 64);
struct TimedClipState {
    BehaviourStateBase base;
    u32 elapsed;
    u32 duration;
};
static_assert(sizeof(TimedClipState) == 56);
struct StagedCallState {
    BehaviourStateBase base;
    s32 stage;
    s32 stageTime;
};
static_assert(sizeof(StagedCallState) == 56);
