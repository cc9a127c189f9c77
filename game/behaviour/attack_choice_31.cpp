// The root state of the flying creatures (entity types 31 and 32) and their one-time call clip.
// The root sits at the bottom of the machine: on entering it turns the creature toward the
// target, and each time the state above it pops it chooses the next action from the popped
// state's name and the pop kind: a turn, the call clip (once), a facing clip, a strafe, a roam, a
// chase or a close-combat attack, by the target's squared distance against tuning values, the
// body parts the creature has left, a free engagement slot and random draws.
//
// The call clip stops the creature and plays once; its call event makes the creature start its
// call. Some time after the clip ended, and once the creature has called all it may, the clip
// ends the creature's course on every update.
//
// Without a target the root pauses with its facing clip rather than reading a missing target.
#include "game/behaviour/behaviour_names.h"
#include "game/behaviour/creature_state_names.h"
#include "game/behaviour/creature_state_support.h"
#include "game/camera/animation/animation_types.h"
#include "game/world/game_world_layout.h"
#include "protos.h"

using namespace beh;
using cst::request;

namespace {

// ---- texts ----
constexpr char16_t kFacingDamaged[] = u"flyer_face_damaged", kFacingIntact[] = u"flyer_face";
constexpr char16_t kStrafeFirst[] = u"flyer_strafe_left", kStrafeSecond[] = u"flyer_strafe_right";
constexpr char16_t kAttackBase[] = u"flyer_attack", kAttackDamagedBare[] = u"flyer_attack_damaged",
                   kAttackDamagedLimb[] = u"flyer_attack_damaged_claw",
                   kAttackDamagedBody[] = u"flyer_attack_damaged_ram", kAttackClaw[] = u"flyer_attack_claw";
constexpr char16_t kCallClip[] = u"flyer_call";
constexpr char16_t kCallEvent[] = u"call";

// ---- numbers ----
constexpr float kAttackClipChance = 0.5f;  // the second attack clip of a creature missing parts
constexpr float kStrafeSideChance = 0.5f;  // a strafe toward the first side
constexpr float kRoamRadius = 10.0f;
constexpr s32 kFacingMs = 1000;
constexpr u32 kStrafeAfterRefusalMs = 1200;
constexpr u32 kCallClipFlags = 16;

// Tuning words.
enum : u32 {
    kCallWaitMs = 266,
    kStrafeSpeed = 439,
    kSlowSpeed = 440,
    kFastSpeed = 441,
    kTurnRate = 442,
    kRunDistance = 443,
    kReach = 457,
    kAttackRange = 458,
    kStrikeAngle = 459,
    kDamage = 460,
    kDamageSecond = 461,
    kCallChance = 462,
    kCueMin = 463,
    kCueMax = 464,
};

// Sizes of the states this root builds that other families define.
constexpr u32 kRoamStateSize = sizeof(BehaviourState) + 20;

u32 word(u32 n, u32 sp) { return ref<u32>(cst::tuning_record(sp) + tuning_at(n)); }
float tf(u32 n, u32 sp) { return cst::tuning_float(n, sp); }
bool yes(u64 r) { return (lo32(r) & 0xFF) != 0; }
float draw(u32 sp) { return asf(lo32(f_00230c80(0, 0, 0, 0, sp))); }

u32 target_of(u32 state, u32 sp) { return lo32(f_0015fdb4(state, 0, 0, 0, sp)); }
bool part(u32 state, u32 index, u32 sp) {
    return yes(vcall(owner_of(state), BehaviourEntitySlot::TestPartIndex, index, 0, 0, sp));
}
// Creature tests: part 2 or 4 missing; parts 1 and 3 both missing; part 3 missing.
bool damaged(u32 state, u32 sp) { return yes(f_0016eb04(owner_of(state), 0, 0, 0, sp)); }
bool limbs_gone(u32 state, u32 sp) { return yes(f_0016eb98(owner_of(state), 0, 0, 0, sp)); }
bool part_3_gone(u32 state, u32 sp) { return yes(f_0016eb74(owner_of(state), 0, 0, 0, sp)); }

void push(u32 state, u32 next, const char16_t* name, u32 sp) {
    request(state, TransitionKind::Push, next, name, sp);
}

}  // namespace

// ---- AttackChoiceState31: actions ----

// StartFacingClip (state): the facing clip for the parts left, for a second.
GUEST_FN(f_0015686c) {
    const u32 next = alloc_state(sizeof(FaceTargetClipState), sp);
    if (next) {
        cu::LocalText clip(damaged(r0, sp) ? kFacingDamaged : kFacingIntact, sp);
        f_0014c8b8(next, S(r0).machine, clip.addr(), u32(kFacingMs), StackArgs(sp, {word(kTurnRate, sp)}).sp);
    }
    push(r0, next, cnames::kChoice31Facing, sp);
    return ret(0);
}

// StartTurnToTarget (state): the owner's turn state toward the target's position.
GUEST_FN(f_0015661c) {
    const u32 target = target_of(r0, sp);
    if (!target) return f_0015686c(r0, 0, 0, 0, sp);
    const GuestVector at = ref<GuestVector>(lo32(vcall(target, EntitySlot::GetPosition, 0, 0, 0, sp)));
    const u32 next = lo32(vcall(owner_of(r0), CreatureSlot::CreateTurnToPointState, gaddr(&at), 0, 0, sp));
    push(r0, next, cnames::kChoice31Turn, sp);
    return ret(0);
}

// StartOnceEventClip (state).
GUEST_FN(f_00156750) {
    const u32 next = alloc_state(sizeof(OnceEventClipState), sp);
    if (next) f_00157bf0(next, S(r0).machine, 0, 0, sp);
    push(r0, next, cnames::kChoice31Call, sp);
    return ret(0);
}

// StartStrafe (state, toward the first side, duration ms): a creature missing part 2 or 4 only
// faces the target instead.
GUEST_FN(f_00156a68) {
    if (damaged(r0, sp)) return f_0015686c(r0, 0, 0, 0, sp);
    const bool first = (r1 & 0xFF) != 0;
    const u32 next = alloc_state(sizeof(StrafeState), sp);
    if (next) {
        cu::LocalText clip(first ? kStrafeFirst : kStrafeSecond, sp);
        f_0014f1e8(next, S(r0).machine, clip.addr(), r2,
                   StackArgs(sp, {first ? 1u : 0u, word(kStrafeSpeed, sp), word(kTurnRate, sp), 1u}).sp);
    }
    push(r0, next, cnames::kChoice31Strafe, sp);
    return ret(0);
}

// StartRoam (state): slow for a creature missing part 2 or 4, fast otherwise.
GUEST_FN(f_00156ca4) {
    const bool slow = damaged(r0, sp);
    const u32 next = alloc_state(kRoamStateSize, sp);
    if (next)
        f_0014f98c(next, S(r0).machine, word(slow ? kSlowSpeed : kFastSpeed, sp), word(kTurnRate, sp),
                   StackArgs(sp, {fbits(kRoamRadius)}).sp);
    push(r0, next, slow ? cnames::kChoice31RoamDamaged : cnames::kChoice31Roam, sp);
    return ret(0);
}

// StartChase (state): one slow speed for a creature missing part 2 or 4, walking and running
// otherwise; no time limit.
GUEST_FN(f_00156f14) {
    const u32 next = alloc_state(sizeof(ChaseState), sp);
    if (next) {
        const u32 none = u32(-1);
        if (damaged(r0, sp))
            f_0014acec(next, S(r0).machine, word(kSlowSpeed, sp), word(kTurnRate, sp),
                       StackArgs(sp, {word(kReach, sp), none, word(kCueMin, sp), word(kCueMax, sp)}).sp);
        else
            f_0014ac2c(next, S(r0).machine, word(kStrafeSpeed, sp), word(kFastSpeed, sp),
                       StackArgs(sp, {word(kTurnRate, sp), word(kReach, sp), word(kRunDistance, sp), none,
                                      word(kCueMin, sp), word(kCueMax, sp)})
                           .sp);
    }
    push(r0, next, cnames::kChoice31Chase, sp);
    return ret(0);
}

// StartAttack (state): the clip and limb bones by the parts left (and a draw when the choice is
// open), the damage by the creature's variant.
GUEST_FN(f_00157208) {
    const char16_t* clip = kAttackBase;
    s32 bone0 = 3, bone1 = -1;
    if (damaged(r0, sp)) {
        if (limbs_gone(r0, sp))
            clip = kAttackDamagedBare;
        else if (draw(sp) < kAttackClipChance)
            clip = kAttackDamagedLimb;
        else
            clip = kAttackDamagedBody, bone0 = -1;
    } else if (part_3_gone(r0, sp) || !(draw(sp) < kAttackClipChance)) {
        bone1 = 1;
    } else {
        clip = kAttackClaw;
    }
    const bool second = yes(vcall(owner_of(r0), BehaviourEntitySlot::IsSecondVariant, 0, 0, 0, sp));
    const AttackParams params{tf(kStrikeAngle, sp), tf(second ? kDamageSecond : kDamage, sp), 0, bone0,
                              bone1};
    const u32 next = alloc_state(sizeof(AttackState), sp);
    if (next) {
        cu::LocalText name(clip, sp);
        f_00148688(next, S(r0).machine, name.addr(), word(kReach, sp), StackArgs(sp, {gaddr(&params)}).sp);
    }
    push(r0, next, cnames::kChoice31Attack, sp);
    return ret(0);
}

// MayTakeAttackSlot (state) -> bool: the target is not held in a way that excludes attacks and a
// close-combat slot is free (none is taken).
GUEST_FN(f_001564b8) {
    const u32 target = target_of(r0, sp);
    if (!target || yes(f_0018744c(target, 1, 0, 0, sp))) return ret(0);
    const u32 world = cst::owner_entity(r0).world;
    return ret(yes(f_0011e910(gaddr(ref<GameWorld>(world).pathNetwork), 0, 0, 0, sp)) ? 1 : 0);
}

// ---- AttackChoiceState31: the machine's operations ----

// Enter (state).
GUEST_FN(f_00156738) {
    f_0015fef0(r0, 0, 0, 0, sp);
    return f_0015661c(r0, 0, 0, 0, sp);
}

// Exit (state).
GUEST_FN(f_00156504) { return f_0015fee0(r0, 0, 0, 0, sp); }

// Covered (state, record).
GUEST_FN(f_00156500) { return f_001605c4(r0, 0, 0, 0, sp); }

GUEST_FN(f_00156578) {
    cu::wstr_literal(ref<WString>(r0), cnames::kAttackChoiceState31, sp);
    return ret(r0);
}
static const bool k00156578NameRecorded = beh::record_name_literal(f_00156578, cnames::kAttackChoiceState31);

namespace {

// Within the attack range: attack when a slot is free, else strafe; otherwise chase.
void engage(u32 state, u32 sp) {
    const float d = asf(lo32(f_0015fe6c(state, 0, 0, 0, sp)));
    if (!(tf(kAttackRange, sp) > d)) {
        f_00156f14(state, 0, 0, 0, sp);
        return;
    }
    if (yes(f_001564b8(state, 0, 0, 0, sp)))
        f_00157208(state, 0, 0, 0, sp);
    else
        f_00156a68(state, draw(sp) < kStrafeSideChance ? 1 : 0, kStrafeAfterRefusalMs, 0, sp);
}

// The call clip is a chance once, for a creature with parts 2, 3 and 4 but without part 1.
bool may_call(u32 state, u32 sp) {
    const u32 owner = owner_of(state);
    if (yes(f_0016eaf4(owner, 0, 0, 0, sp))) return false;
    if (!part(state, 2, sp) || !part(state, 4, sp) || !part(state, 3, sp) || part(state, 1, sp)) return false;
    return draw(sp) < tf(kCallChance, sp);
}

void on_pop(u32 state, u32 popped, u32 sp) {
    if (name_is(popped, bnames::kAttackState)) {
        f_0015661c(state, 0, 0, 0, sp);
    } else if (name_is(popped, cnames::kTurnToPointState)) {
        if (may_call(state, sp))
            f_00156750(state, 0, 0, 0, sp);
        else
            f_00156f14(state, 0, 0, 0, sp);
    } else if (name_is(popped, bnames::kBaseState) || name_is(popped, cnames::kStrafeState) ||
               name_is(popped, cnames::kFaceTargetClipState) ||
               name_is(popped, bnames::kUnhandledResumeState) || name_is(popped, cnames::kLeapAttackState)) {
        engage(state, sp);
    } else if (name_is(popped, bnames::kRoamState)) {
        f_00156f14(state, 0, 0, 0, sp);
    }
}

void on_pop_alternate(u32 state, u32 popped, u32 sp) {
    if (name_is(popped, bnames::kBaseState))
        f_00156ca4(state, 0, 0, 0, sp);
    else if (name_is(popped, bnames::kAttackState))
        f_0015661c(state, 0, 0, 0, sp);
    else if (name_is(popped, cnames::kTurnToPointState))
        f_00156a68(state, draw(sp) < kStrafeSideChance ? 1 : 0, kStrafeAfterRefusalMs, 0, sp);
    else if (name_is(popped, bnames::kRoamState))
        f_0015686c(state, 0, 0, 0, sp);
}

}  // namespace

// Resume (state, popped name, kind): the next action by the popped state's name and the kind;
// whatever stays unanswered goes to the base (the diagnostic state).
GUEST_FN(f_001576e8) {
    f_00160700(r0, 0, 0, 0, sp);
    if (!target_of(r0, sp)) {
        f_0015686c(r0, 0, 0, 0, sp);
    } else if (s32(r2) == TransitionKind::Pop) {
        on_pop(r0, r1, sp);
    } else if (s32(r2) == TransitionKind::PopAlternate) {
        on_pop_alternate(r0, r1, sp);
    }
    return f_00160204(r0, r1, r2, 0, sp);
}

GUEST_FN(f_00156484) { return cst::plain_destroy(r0, 0, 0, 0, sp); }
GUEST_FN(f_0015653c) { return cst::plain_delete(r0, 0, 0, 0, sp); }

namespace {
ClassTables g_choice, g_call;
}

// Constructor (state, machine).
GUEST_FN(f_00156508) {
    f_00160340(r0, r1, 0, 0, sp);
    install(r0, g_choice,
            {{StateSlot::Destructor, f_00156484},
             {StateSlot::DeletingDestructor, f_0015653c},
             {StateSlot::Enter, f_00156738},
             {StateSlot::Exit, f_00156504},
             {StateSlot::Covered, f_00156500},
             {StateSlot::Resume, f_001576e8},
             {StateSlot::GetName, f_00156578}});
    return ret(r0);
}

// ---- OnceEventClipState ----

namespace {
OnceEventClipState& O(u32 state) { return ref<OnceEventClipState>(state); }
}  // namespace

// Constructor (state, machine): the creature stops, takes its second node parameters and plays
// the call clip.
GUEST_FN(f_00157bf0) {
    f_00160340(r0, r1, 0, 0, sp);
    install(r0, g_call,
            {{StateSlot::OnClipFinished, f_001579ac},
             {StateSlot::Destructor, f_001579b8},
             {StateSlot::DeletingDestructor, f_00157b10},
             {StateSlot::Update, f_00157a84},
             {StateSlot::GetName, f_00157b4c},
             {ONCE_EVENT_QUERY_SLOT, f_0015799c},
             {ONCE_EVENT_BLOCK_SLOT, f_001579a4},
             {EVENT_SLOT, f_001579ec}});
    OnceEventClipState& s = O(r0);
    s.clipEnded = 0;
    s.waitedMs = 0;
    s.eventFired = 0;
    cst::stop_motion(r0, sp);
    cst::node_parameters_on(r0, sp);
    cst::play_named(r0, kCallClip, kCallClipFlags, sp);
    return ret(r0);
}

// OnClipFinished (state, player, flag 8, reversed).
GUEST_FN(f_001579ac) {
    O(r0).clipEnded = 1;
    return ret(0);
}

// OnClipEvent through the clip-event interface (interface, event, player).
GUEST_FN(f_001579ec) { return f_001579f4(r0 - STATE_CLIP_EVENT_INTERFACE, r1, r2, 0, sp); }

// OnClipEvent (state, event, player): the call event makes the creature call (it calls once).
GUEST_FN(f_001579f4) {
    if (!cst::name_is(gaddr(&ref<ClipEvent>(r1).name), kCallEvent, sp)) return ret(0);
    O(r0).eventFired = 1;
    f_0016fbb0(owner_of(r0), 0, 0, 0, sp);
    return ret(0);
}

// Update (state, elapsed ms, flag): the owner's step while the clip plays; afterwards the wait,
// past which a creature that has called all it may ends its course (on every update).
GUEST_FN(f_00157a84) {
    if (!O(r0).clipEnded) return f_0015fc54(r0, r1, r2, 0, sp);
    O(r0).waitedMs += s32(r1);
    if (O(r0).waitedMs > cst::tuning_int(kCallWaitMs, sp) && yes(f_0016eadc(owner_of(r0), 0, 0, 0, sp)))
        vcall(owner_of(r0), BehaviourEntitySlot::EndCourse, 0, 0, 0, sp);
    return ret(0);
}

GUEST_FN(f_0015799c) { return ret(O(r0).eventFired); }
GUEST_FN(f_001579a4) { return ret(O(r0).eventFired); }

GUEST_FN(f_00157b4c) {
    cu::wstr_literal(ref<WString>(r0), cnames::kOnceEventClipState, sp);
    return ret(r0);
}
static const bool k00157b4cNameRecorded = beh::record_name_literal(f_00157b4c, cnames::kOnceEventClipState);

GUEST_FN(f_001579b8) { return cst::plain_destroy(r0, 0, 0, 0, sp); }
GUEST_FN(f_00157b10) { return cst::plain_delete(r0, 0, 0, 0, sp); }
