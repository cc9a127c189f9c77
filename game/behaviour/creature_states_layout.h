// Layouts of the creatures' own behaviour states: the root state every creature keeps from its
// construction, the hit-reaction base and the small timed states the choice states push, the
// turn, clip-sequence, walking and path states, with the slot choices these classes make among
// the base table's open operations.
#pragma once

#include <cstddef>

#include "game/behaviour/behaviour_layout.h"

// ---- the tuning words these states read (byte offsets of 32-bit fields) ----
constexpr u32 tuning_at(u32 word) { return 4 * word; }

// The level mode's query of its mode number (the slot the player reads too).
constexpr u32 LEVEL_MODE_NUMBER_SLOT = 4;

// Bits of the creature's signal word that these states raise.
constexpr u32 SIGNAL_REACTION = 32;
constexpr u32 SIGNAL_ROOT_ENTERED = 64;
constexpr u32 SIGNAL_TARGET_IN_SIGHT = 128;

// The root state a creature keeps from its construction until it hands it to its machine.
struct CreatureRootState {
    BehaviourState base;
    s32 lifetime;  // ms since activation
    u8 activated;
    u8 ended;  // the creature's course was ended (once)
    u8 pad[2];
};
static_assert(offsetof(CreatureRootState, lifetime) == 44 && offsetof(CreatureRootState, activated) == 48);
static_assert(sizeof(CreatureRootState) == 52);
// The root state's activation: an operation of its primary table, taken from the open ones.
constexpr u32 ROOT_STATE_ACTIVATE_SLOT = StateSlot::Open12;
// The collision filter the root state re-registers the creature's body with on entry.
constexpr s32 CREATURE_BODY_GROUP = 512;
constexpr s32 CREATURE_BODY_MASK = 48183;

// The base of the creatures' hit reactions: the three values of the reaction request.
struct CueState {
    BehaviourState base;
    u8 typeIsOne;
    u8 pad[3];
    s32 direction;  // low half of the event's packed value
    u32 third;      // high half
};
static_assert(offsetof(CueState, typeIsOne) == 44 && offsetof(CueState, direction) == 48 &&
              offsetof(CueState, third) == 52);
static_assert(sizeof(CueState) == 56);

// A clip played for a time while turning toward the target.
struct FaceTargetClipState {
    BehaviourState base;
    u32 elapsed;
    u32 duration;
    float turnRate;
};
static_assert(offsetof(FaceTargetClipState, elapsed) == 44 && sizeof(FaceTargetClipState) == 56);

// A clip played while backing away for a time.
struct RetreatState {
    BehaviourState base;
    u32 elapsed;
    u32 duration;
    float speed;
    float turnRate;
};
static_assert(offsetof(RetreatState, speed) == 52 && sizeof(RetreatState) == 60);

// Sideways steps toward one side while facing the target, at the speed of the clip's motion.
struct StrafeState {
    BehaviourState base;
    u8 toFirstSide;
    u8 timed;
    u8 pad[2];
    u32 duration;
    u32 elapsed;
    float speedFactor;
    float turnRate;
};
static_assert(offsetof(StrafeState, timed) == 45 && offsetof(StrafeState, duration) == 48 &&
              offsetof(StrafeState, turnRate) == 60);
static_assert(sizeof(StrafeState) == 64);

// A clip played as long as a world object stays in one of its states.
struct WatchObjectState {
    BehaviourState base;
    s32 unused;
    float turnRate;
    u32 watched;  // Entity, not owned
};
static_assert(offsetof(WatchObjectState, watched) == 52 && sizeof(WatchObjectState) == 56);

// The two yes-answering questions of the reaction base and of the retreat: a hit or a type-2
// event arriving meanwhile is dealt with (the state plays out).
constexpr u32 CUE_ANSWER_SLOT_A = StateSlot::ConsumesHit;
constexpr u32 CUE_ANSWER_SLOT_B = StateSlot::ConsumesEvent;

// The owner's flag bit that keeps a reaction from raising its signal.
constexpr u32 CUE_QUIET_FLAG = EF_AREA_HIT;
// The owner's flag bit set around a strafe's default step: no root motion moves the owner.
constexpr u32 STRAFE_STEP_FLAG = EF_NO_ROOT_MOTION;

// Turns the creature on the spot toward a direction fixed at construction.
struct TurnToPointState {
    BehaviourState base;
    float turnRate;
    Vec4 aimDirection;
};
static_assert(offsetof(TurnToPointState, turnRate) == 44 && offsetof(TurnToPointState, aimDirection) == 48);
static_assert(sizeof(TurnToPointState) == 64);

// A vector of WStrings: storage from the global heap, then the container allocator words.
struct WStringVector {
    u32 begin, end, cap;
    u32 alloc[2];
};
static_assert(sizeof(WStringVector) == 20);

// Plays a list of clips one after another, then hands over to the state its creator chose.
struct ClipSequenceState {
    BehaviourState base;
    WStringVector clips;
    s32 index;      // the clip now playing
    u32 nextState;  // BehaviourState handed over with the Replace; owned until then
    u8 interruptible;
    u8 pad[3];
};
static_assert(offsetof(ClipSequenceState, clips) == 44 && offsetof(ClipSequenceState, index) == 64 &&
              offsetof(ClipSequenceState, nextState) == 68 &&
              offsetof(ClipSequenceState, interruptible) == 72);
static_assert(sizeof(ClipSequenceState) == 76);
// The question a sequence answers with `interruptible`: while it holds, a reaction goes on top
// of the sequence (which hands over when it pops back); afterwards the reaction replaces it.
constexpr u32 SEQUENCE_INTERRUPTIBLE_SLOT = StateSlot::PushesReaction;

// Walks the creature along a path to a navigation node (the base of the node approach).
struct FollowPathState {
    BehaviourState base;
    u32 goalNode;      // NavNode, not owned
    u32 pathFollower;  // the owner's PathFollower, not owned
    float moveSpeed;
    float turnRate;
    s32 spare;  // used by derived classes
};
static_assert(offsetof(FollowPathState, goalNode) == 44 && offsetof(FollowPathState, spare) == 60);
static_assert(sizeof(FollowPathState) == 64);
// The event type that asks a walking state for a new path (the graph changed).
constexpr s32 BEHAVIOUR_EVENT_REPLAN = 10;

// Walks the creature to a point (along a path or straight) with a second clip before the walk
// or after the arrival, then ends the creature's course.
struct GoToPointState {
    BehaviourState base;
    u32 pathFollower;  // the owner's, not owned
    WString walkClip;
    WString otherClip;
    float speedFactor;
    float turnRate;
    float arrivalRadius;
    Vec4 point;
    u8 usePath;
    u8 pad0[3];
    s32 mode;  // GoToMode
    u8 clipFirst;
    u8 pad1[3];
};
static_assert(offsetof(GoToPointState, walkClip) == 48 && offsetof(GoToPointState, otherClip) == 68 &&
              offsetof(GoToPointState, speedFactor) == 88 && offsetof(GoToPointState, point) == 100 &&
              offsetof(GoToPointState, usePath) == 116 && offsetof(GoToPointState, mode) == 120 &&
              offsetof(GoToPointState, clipFirst) == 124);
static_assert(sizeof(GoToPointState) == 128);
namespace GoToMode {
enum : s32 { ClipBefore = 0, Walking = 1, ClipAfter = 2, Finished = 3 };
}
// The go-to-point state's two questions: a hit meanwhile is dealt with; the other answers no.
constexpr u32 GOTO_YES_SLOT = StateSlot::ConsumesHit;
constexpr u32 GOTO_NO_SLOT = StateSlot::BlocksHit;

// The approach to a node near the target: a path walk that may turn into a lunge.
struct ApproachNodeState {
    FollowPathState base;
    u8 lungeArmed;
    u8 pad[3];
};
static_assert(offsetof(ApproachNodeState, lungeArmed) == 64 && sizeof(ApproachNodeState) == 68);
// The event a creature reports when it should jump to the next node of its path.
constexpr s32 BEHAVIOUR_EVENT_NODE_JUMP = 11;

// The entity's sphere probe record: the surface point to move to and the normal to align to.
struct JumpProbe {
    float distance, minimum, length;
    Vec4 hitPoint;
    Vec4 surfacePoint;  // w unused
    Vec4 hitNormal;
    Vec4 position;
    Vec4 footPoint;
    Vec4 groundNormal;
};
static_assert(offsetof(JumpProbe, surfacePoint) == 28 && offsetof(JumpProbe, hitNormal) == 44);
static_assert(sizeof(JumpProbe) == 108);

// A jump to a point found by a probe toward the next node of the path.
struct NodeJumpState {
    BehaviourState base;
    s32 mode;  // NodeJumpMode
    JumpProbe probe;
    u32 pathFollower;  // not owned
};
static_assert(offsetof(NodeJumpState, probe) == 48 && offsetof(NodeJumpState, pathFollower) == 156);
static_assert(sizeof(NodeJumpState) == 160);
namespace NodeJumpMode {
enum : s32 { Turning = 0, Crouching = 1, Flying = 2, Landing = 3, Done = 4 };
}
// The collision-mask bit a jumping creature leaves out in flight, and its flag bit then cleared.
constexpr s32 JUMP_MASK_BIT = 8;
constexpr u32 JUMP_GROUND_FLAG = EF_GROUNDED;

// The leap of creature types 29 and 30 at the target.
struct LungeState {
    BehaviourState base;
    s32 mode;
    Vec4 landingPoint;
    float flightSpeed;
    u8 slotHeld;
    u8 pad[3];
};
static_assert(offsetof(LungeState, landingPoint) == 48 && offsetof(LungeState, slotHeld) == 68);
static_assert(sizeof(LungeState) == 72);
constexpr u32 LUNGE_STATE_SIZE = sizeof(LungeState);

// Backing away from the target while facing it, then an optional wait.
struct BackOffState {
    BehaviourState base;
    s32 elapsed;
    s32 retreatTime;  // ms, compared unsigned
    s32 waitTime;     // ms, compared unsigned; 0: no wait
};
static_assert(offsetof(BackOffState, retreatTime) == 48 && sizeof(BackOffState) == 56);

// The leap at the target (types 31 to 36; also from an ambush).
struct LeapAttackState {
    BehaviourState base;
    s32 mode;
    Vec4 destination;
    Vec4 savedPosition;
    float speed;
    float turnRate;
    u8 fromAmbush;
    u8 holdsSlot;
    u8 pad[2];
};
static_assert(offsetof(LeapAttackState, destination) == 48 && offsetof(LeapAttackState, speed) == 80 &&
              offsetof(LeapAttackState, fromAmbush) == 88);
static_assert(sizeof(LeapAttackState) == 92);

// The root choice state of types 34 to 36.
struct AttackChoiceState34 {
    BehaviourState base;
    u8 lastTurnFlag;
    u8 pad[3];
};
static_assert(sizeof(AttackChoiceState34) == 48);

// The type-35 creature's dormant root state.
struct AmbushState {
    BehaviourState base;
    s32 mode;  // AmbushMode
};
static_assert(offsetof(AmbushState, mode) == 44 && sizeof(AmbushState) == 48);
namespace AmbushMode {
enum : s32 { Watching = 0, Held = 1, Waking = 2 };
}
// The event type of an area effect coming over the creature (it wakes an ambush like a hit).
constexpr s32 BEHAVIOUR_EVENT_AREA_EFFECT = 12;
// The ambush's second yes: a reaction goes on top of it (its Resume then wakes the creature).
constexpr u32 AMBUSH_YES_SLOT = StateSlot::PushesReaction;
// The leap's operation that moves its stored points with the world (an open slot of the table).
constexpr u32 LEAP_TRANSLATE_SLOT = StateSlot::Open13;
namespace LeapMode {
enum : s32 { Leaping = 0, LeapingFromAmbush = 1, Landed = 2, FirstRecovery = 3, SecondRecovery = 4 };
}
// The leap's engagement slot kind.
constexpr u32 LEAP_SLOT_KIND = 1;

// ---- root choice states of types 31 to 36 and their reactions ----

// The root choice state of types 31 and 32 (no fields of its own).
struct AttackChoiceState31 {
    BehaviourState base;
};
static_assert(sizeof(AttackChoiceState31) == 44);

// The one-time call clip of types 31 and 32: the clip started by the constructor, the time since
// it ended, and whether its call event has been seen.
struct OnceEventClipState {
    BehaviourState base;
    u8 clipEnded;
    u8 pad0[3];
    s32 waitedMs;
    u8 eventFired;
    u8 pad1[3];
};
static_assert(offsetof(OnceEventClipState, clipEnded) == 44 && offsetof(OnceEventClipState, waitedMs) == 48 &&
              offsetof(OnceEventClipState, eventFired) == 52);
static_assert(sizeof(OnceEventClipState) == 56);
// The two questions the call clip answers with whether its event has been seen: once the call is
// made, hits start no reaction that would cut the call short.
constexpr u32 ONCE_EVENT_QUERY_SLOT = StateSlot::AnswersQuery;
constexpr u32 ONCE_EVENT_BLOCK_SLOT = StateSlot::BlocksHit;

// The hit reaction of types 31 and 32: whether the chosen clip leaves two model parts frozen.
struct ReactionState31 {
    CueState cue;
    u8 freezeNodesAtEnd;
    u8 pad[3];
};
static_assert(offsetof(ReactionState31, freezeNodesAtEnd) == 56 && sizeof(ReactionState31) == 60);
// The hit reaction of types 34 to 36 (no fields of its own).
struct ReactionState34 {
    CueState cue;
};
static_assert(sizeof(ReactionState34) == 56);
// The empty operation both reaction forms give the debug display.
constexpr u32 REACTION_QUIET_SLOT = StateSlot::DebugDisplay;
