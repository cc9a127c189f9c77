// The root state of the leaping creatures (entity types 34 to 36). It sits at the bottom of the
// machine: on entering it pushes a facing clip of a millisecond, so that its choice runs when
// that clip pops, and each time the state above it pops it chooses the next action from the
// popped state's name and the pop kind: a turn toward the target, a facing clip, a strafe, a
// retreat (with or without a pause), a roam, a chase, a melee attack, a charge or a leap, by
// the target's squared distance against tuning values, the body parts the creature has left,
// free engagement slots, a clear way and line of sight to the target, and random draws. A
// creature that cannot be attacked hands over to its event response instead of choosing.
//
// Without a target the root pauses with a facing clip rather than reading a missing target.
#include <string>

#include "game/behaviour/behaviour_names.h"
#include "game/behaviour/creature_state_names.h"
#include "game/behaviour/creature_state_support.h"
#include "game/world/game_world_layout.h"
#include "protos.h"

using namespace beh;
using cst::request;

namespace {

// ---- texts ----
constexpr char16_t kStrafeFirst[] = u"leaper_strafe_left", kStrafeSecond[] = u"leaper_strafe_right";
constexpr char16_t kSidestepFirst[] = u"leaper_sidestep_left", kSidestepSecond[] = u"leaper_sidestep_right";
constexpr char16_t kRetreatClip[] = u"leaper_back";
// An attack clip whose name holds this strikes with bone 3 (else bone 1).
constexpr char16_t kRightLimbClipPart[] = u"right";

// ---- numbers ----
constexpr float kStrafeSideChance = 0.5f;   // a strafe toward the first side
constexpr float kStrafeSpeedFactor = 1.0f;  // of the clip's own motion
constexpr float kRandomStrafeChance = 0.5f;
constexpr float kBackOffChance = 0.5f;  // a retreat with a pause, when moving at random
constexpr float kRoamRadius = 10.0f;
constexpr float kLeapUpAlignment = 0.7f;  // the up axes of creature and target must agree this well
constexpr u32 kCorridorMask = 159, kSightMask = 23;
constexpr s32 kFacingMs = 1000, kEnterFacingMs = 1, kStrafeMs = 1000, kRandomStrafeMs = 2000;

// The leap chance the game may force: the switch and the value it forces.
u8 g_leap_chance_forced = 0;
float g_forced_leap_chance = 0.0f;

// Tuning words.
enum : u32 {
    kWholeSpeed = 275,
    kDamagedSpeed = 276,
    kWholeRunSpeed = 277,
    kTurnRate = 278,
    kRunDistance = 288,
    kCueMin = 290,
    kCueMax = 291,
    kStopDistance = 292,
    kAttackRange = 293,
    kDamagedStopDistance = 295,
    kDamagedFacingMs = 297,
    kReach = 298,
    kStrikeAngle = 300,
    kDamage = 301,
    kDamageSecond = 303,
    kLeapChance = 307,
    kLeapChanceSecond = 308,
    kRetreatMs = 312,
    kRetreatSpeed = 313,
    kPauseLow = 314,
    kPauseHigh = 315,
    kAttackChance = 316,
    kFacingVariation = 317,
    kVariationStrafe = 318,
    kNearDistance = 320,
};

// Sizes of the states this root builds that other families define.
constexpr u32 kRoamStateSize = sizeof(BehaviourState) + 20;
constexpr u32 kChargeStateSize = sizeof(AttackState) + sizeof(Vec4);

u32 word(u32 n, u32 sp) { return ref<u32>(cst::tuning_record(sp) + tuning_at(n)); }
float tf(u32 n, u32 sp) { return cst::tuning_float(n, sp); }
bool yes(u64 r) { return (lo32(r) & 0xFF) != 0; }
float draw(u32 sp) { return asf(lo32(f_00230c80(0, 0, 0, 0, sp))); }

// A float as an unsigned count the way the ARM code converts it.
u32 to_unsigned(float x) {
    if (!(x > 0.0f)) return 0;
    if (x >= 4294967296.0f) return 0xFFFFFFFFu;
    return u32(x);
}

AttackChoiceState34& A(u32 state) { return ref<AttackChoiceState34>(state); }
u32 owner(u32 state) { return owner_of(state); }
u32 target_of(u32 state, u32 sp) { return lo32(f_0015fdb4(state, 0, 0, 0, sp)); }
bool part(u32 state, u32 index, u32 sp) {
    return yes(vcall(owner(state), BehaviourEntitySlot::TestPartIndex, index, 0, 0, sp));
}
bool both_legs(u32 state, u32 sp) { return part(state, 2, sp) && part(state, 4, sp); }
// The creature's own test: part 2 or 4 lost.
bool damaged(u32 state, u32 sp) { return yes(f_00170510(owner(state), 0, 0, 0, sp)); }
// Without part 5 but with parts 2 and 4 the creature charges instead.
bool charges(u32 state, u32 sp) { return !part(state, 5, sp) && both_legs(state, sp); }

void push(u32 state, u32 next, const char16_t* name, u32 sp) {
    request(state, TransitionKind::Push, next, name, sp);
}

void charge(u32 state, u32 sp) {
    const u32 next = alloc_state(kChargeStateSize, sp);
    if (next) f_0015bef4(next, S(state).machine, 0, 0, sp);
    push(state, next, cnames::kChoice34Charge, sp);
}

u32 slots_of(u32 state) { return gaddr(ref<GameWorld>(cst::owner_entity(state).world).pathNetwork); }

}  // namespace

// ---- actions ----

// MayTakeAttackSlot (state) -> bool: the target may be attacked, is not held in a way that
// excludes attacks, and a close-combat slot is free (none is taken).
GUEST_FN(f_001581cc) {
    const u32 target = target_of(r0, sp);
    if (!target || !yes(vcall(target, BehaviourEntitySlot::IsAttackable, 0, 0, 0, sp))) return ret(0);
    if (yes(f_0018744c(target, 1, 0, 0, sp))) return ret(0);
    return ret(yes(f_0011e910(slots_of(r0), 0, 0, 0, sp)) ? 1 : 0);
}

// MayAttackOnChance (state) -> bool: a slot could be taken, anyone may engage, and a draw.
GUEST_FN(f_0015834c) {
    if (!yes(f_001581cc(r0, 0, 0, 0, sp))) return ret(0);
    if (!yes(f_0011e930(slots_of(r0), 0, 0, 0, sp))) return ret(0);
    return ret(draw(sp) < tf(kAttackChance, sp) ? 1 : 0);
}

// StartTurnToTarget (state, flag): the owner's turn state toward the target, the flag kept; a
// creature that charges charges instead.
GUEST_FN(f_001583f0) {
    if (charges(r0, sp)) {
        charge(r0, sp);
        return ret(0);
    }
    const u32 target = target_of(r0, sp);
    if (!target) return f_00158f7c(r0, u32(kFacingMs), 0, 0, sp);
    A(r0).lastTurnFlag = (r1 & 0xFF) != 0 ? 1 : 0;
    const GuestVector at = ref<GuestVector>(lo32(vcall(target, EntitySlot::GetPosition, 0, 0, 0, sp)));
    const u32 next = lo32(vcall(owner(r0), CreatureSlot::CreateTurnToPointState, gaddr(&at), 0, 0, sp));
    push(r0, next, cnames::kChoice34Turn, sp);
    return ret(0);
}

// StartFacingClip (state, duration ms, may vary): the creature's facing clip for the time; one
// that may vary becomes a strafe or a retreat now and then, for a creature with parts 2 and 4.
GUEST_FN(f_00158f7c) {
    const s32 ms = s32(r1);
    if ((r2 & 0xFF) && !damaged(r0, sp) && draw(sp) > tf(kFacingVariation, sp)) {
        if (draw(sp) < tf(kVariationStrafe, sp))
            f_00159238(r0, u32(ms), 0, 0, sp);
        else
            f_00158bcc(r0, 1, 0, 0, sp);
        return ret(0);
    }
    const u32 clip = lo32(f_00170950(owner(r0), 0, 0, 0, sp));
    const u32 next = alloc_state(sizeof(FaceTargetClipState), sp);
    if (next) {
        cu::LocalText name(clip ? ptr<char16_t>(clip) : u"", sp);
        f_0014c8b8(next, S(r0).machine, name.addr(), u32(ms), StackArgs(sp, {word(kTurnRate, sp)}).sp);
    }
    push(r0, next, cnames::kChoice34Facing, sp);
    return ret(0);
}

// StartStrafe (state, duration ms): to a random side, a short step when the target is near (to
// the clip's end) and a timed strafe otherwise; a damaged creature only faces the target.
GUEST_FN(f_00159238) {
    if (damaged(r0, sp)) return f_00158f7c(r0, u32(kFacingMs), 0, 0, sp);
    const bool first = draw(sp) < kStrafeSideChance;
    const bool near = yes(f_0017df54(owner(r0), target_of(r0, sp), word(kNearDistance, sp), 0, sp));
    const char16_t* clip =
        first ? (near ? kSidestepFirst : kStrafeFirst) : (near ? kSidestepSecond : kStrafeSecond);
    const u32 next = alloc_state(sizeof(StrafeState), sp);
    if (next) {
        cu::LocalText name(clip, sp);
        f_0014f1e8(
            next, S(r0).machine, name.addr(), r1,
            StackArgs(sp, {first ? 1u : 0u, fbits(kStrafeSpeedFactor), word(kTurnRate, sp), near ? 0u : 1u})
                .sp);
    }
    push(r0, next, cnames::kChoice34Strafe, sp);
    return ret(0);
}

// StartRetreat (state, with a pause): backing off and waiting a random time, or a plain retreat;
// a damaged creature faces the target instead.
GUEST_FN(f_00158bcc) {
    if (damaged(r0, sp)) return f_00158f7c(r0, word(kDamagedFacingMs, sp), 1, 0, sp);
    const u32 duration = to_unsigned(tf(kRetreatMs, sp));
    if (r1 & 0xFF) {
        const float low = tf(kPauseLow, sp), high = tf(kPauseHigh, sp);
        const s32 pause = arm_f2iz(low + draw(sp) * (high - low));
        const u32 next = alloc_state(sizeof(BackOffState), sp);
        if (next) f_0015d308(next, S(r0).machine, duration, u32(pause), sp);
        push(r0, next, cnames::kChoice34BackOff, sp);
        return ret(0);
    }
    const u32 next = alloc_state(sizeof(RetreatState), sp);
    if (next) {
        cu::LocalText clip(kRetreatClip, sp);
        f_0014dbd0(next, S(r0).machine, clip.addr(), duration,
                   StackArgs(sp, {word(kRetreatSpeed, sp), word(kTurnRate, sp)}).sp);
    }
    push(r0, next, cnames::kChoice34Retreat, sp);
    return ret(0);
}

// StartRandomMove (state): a strafe, or a retreat with or without a pause.
GUEST_FN(f_001595b0) {
    if (draw(sp) < kRandomStrafeChance) return f_00159238(r0, u32(kRandomStrafeMs), 0, 0, sp);
    return f_00158bcc(r0, draw(sp) < kBackOffChance ? 1 : 0, 0, 0, sp);
}

// StartRoam (state): a damaged creature walks, a whole one runs (or charges without part 5).
GUEST_FN(f_001598a4) {
    const bool whole = both_legs(r0, sp);
    if (whole && !part(r0, 5, sp)) {
        charge(r0, sp);
        return ret(0);
    }
    const u32 next = alloc_state(kRoamStateSize, sp);
    if (next)
        f_0014f98c(next, S(r0).machine, word(whole ? kWholeSpeed : kDamagedSpeed, sp),
                   word(whole ? kWholeRunSpeed : kTurnRate, sp), StackArgs(sp, {fbits(kRoamRadius)}).sp);
    push(r0, next, cnames::kChoice34Roam, sp);
    return ret(0);
}

// StartChase (state): one slow speed for a damaged creature, walking and running for a whole
// one (or a charge without part 5); no time limit.
GUEST_FN(f_00159d24) {
    const bool whole = both_legs(r0, sp);
    if (whole && !part(r0, 5, sp)) {
        charge(r0, sp);
        return ret(0);
    }
    const u32 next = alloc_state(sizeof(ChaseState), sp);
    if (next) {
        const u32 none = u32(-1);
        if (!whole)
            f_0014acec(
                next, S(r0).machine, word(kDamagedSpeed, sp), word(kTurnRate, sp),
                StackArgs(sp, {word(kDamagedStopDistance, sp), none, word(kCueMin, sp), word(kCueMax, sp)})
                    .sp);
        else
            f_0014ac2c(next, S(r0).machine, word(kWholeSpeed, sp), word(kWholeRunSpeed, sp),
                       StackArgs(sp, {word(kTurnRate, sp), word(kStopDistance, sp), word(kRunDistance, sp),
                                      none, word(kCueMin, sp), word(kCueMax, sp)})
                           .sp);
    }
    push(r0, next, cnames::kChoice34Chase, sp);
    return ret(0);
}

// StartAttack (state): the creature's attack clip, its limb bone by the clip's name, the damage
// by the creature's variant; a creature that charges charges instead.
GUEST_FN(f_0015864c) {
    if (charges(r0, sp)) {
        charge(r0, sp);
        return ret(0);
    }
    const bool second = yes(vcall(owner(r0), BehaviourEntitySlot::IsSecondVariant, 0, 0, 0, sp));
    const float damage = tf(second ? kDamageSecond : kDamage, sp);
    const u32 text = lo32(f_00172b08(owner(r0), 0, 0, 0, sp));
    const std::u16string clip = text ? std::u16string(ptr<char16_t>(text)) : std::u16string();
    const s32 bone = clip.find(kRightLimbClipPart) != std::u16string::npos ? 3 : 1;
    const AttackParams params{tf(kStrikeAngle, sp), damage, 0, bone, -1};
    const u32 next = alloc_state(sizeof(AttackState), sp);
    if (next) {
        cu::LocalText name(clip.c_str(), sp);
        f_00148688(next, S(r0).machine, name.addr(), word(kReach, sp), StackArgs(sp, {gaddr(&params)}).sp);
    }
    push(r0, next, cnames::kChoice34Attack, sp);
    return ret(0);
}

// TryLeap (state) -> bool: on a chance, at a target that accepts a pounce, when the creature may
// pounce and stands about as upright as the target; true when the leap was requested.
GUEST_FN(f_00159610) {
    const u32 o = owner(r0);
    float chance = g_forced_leap_chance;
    if (!g_leap_chance_forced)
        chance = tf(yes(vcall(o, BehaviourEntitySlot::IsSecondVariant, 0, 0, 0, sp)) ? kLeapChanceSecond
                                                                                     : kLeapChance,
                    sp);
    if (!(draw(sp) < chance)) return ret(0);
    const u32 target = target_of(r0, sp);
    if (!target || !yes(f_0018e6c4(target, 0, 0, 0, sp))) return ret(0);
    if (!yes(vcall(o, CreatureSlot::IsPounceAllowed, 0, 0, 0, sp))) return ret(0);
    GuestVector up_target{}, up_owner{};
    f_0017ea40(gaddr(&up_target), target, 0, 0, sp);
    f_0017ea40(gaddr(&up_owner), o, 0, 0, sp);
    float dot = 0.0f;
    for (int i = 0; i < 3; i++) dot += up_target.v[i] * up_owner.v[i];
    if (!(dot > kLeapUpAlignment)) return ret(0);
    const u32 next = alloc_state(sizeof(LeapAttackState), sp);
    if (next) f_0015a774(next, S(r0).machine, 0, 0, sp);
    push(r0, next, cnames::kChoice34Leap, sp);
    return ret(1);
}

// ---- the machine's operations ----

// Enter (state): a facing clip of a millisecond, so that the choice runs when it pops.
GUEST_FN(f_00159590) {
    f_0015fef0(r0, 0, 0, 0, sp);
    return f_00158f7c(r0, u32(kEnterFacingMs), 0, 0, sp);
}

// Exit (state).
GUEST_FN(f_00158234) { return f_0015fee0(r0, 0, 0, 0, sp); }

// Covered (state, record).
GUEST_FN(f_00158230) { return f_001605c4(r0, 0, 0, 0, sp); }

GUEST_FN(f_001582a8) {
    cu::wstr_literal(ref<WString>(r0), cnames::kAttackChoiceState34, sp);
    return ret(r0);
}
static const bool k001582a8NameRecorded = beh::record_name_literal(f_001582a8, cnames::kAttackChoiceState34);

namespace {

void turn(u32 state, bool flag, u32 sp) { f_001583f0(state, flag ? 1 : 0, 0, 0, sp); }

void turn_on_chance_or_move(u32 state, u32 sp) {
    if (yes(f_0015834c(state, 0, 0, 0, sp)))
        turn(state, false, sp);
    else
        f_001595b0(state, 0, 0, 0, sp);
}

// Close enough with a clear way: a leap, an attack or a random move. Otherwise a chase when a
// slot could be taken, else a strafe in sight of the target, else a facing clip.
void engage(u32 state, u32 sp) {
    const float d = asf(lo32(f_0015fe6c(state, 0, 0, 0, sp)));
    const u32 o = owner(state), target = target_of(state, sp);
    if (tf(kAttackRange, sp) > d && yes(f_0017e4cc(o, target, kCorridorMask, 0, sp))) {
        if (yes(f_00159610(state, 0, 0, 0, sp))) return;
        if (yes(f_001581cc(state, 0, 0, 0, sp)))
            f_0015864c(state, 0, 0, 0, sp);
        else
            f_001595b0(state, 0, 0, 0, sp);
        return;
    }
    if (yes(f_001581cc(state, 0, 0, 0, sp)))
        f_00159d24(state, 0, 0, 0, sp);
    else if (yes(f_0017ea00(o, target, 0, 0, StackArgs(sp, {kSightMask}).sp)))
        f_00159238(state, u32(kStrafeMs), 0, 0, sp);
    else
        f_00158f7c(state, u32(kFacingMs), 1, 0, sp);
}

void on_pop(u32 state, u32 popped, u32 sp) {
    if (name_is(popped, cnames::kFaceTargetClipState))
        turn_on_chance_or_move(state, sp);
    else if (name_is(popped, bnames::kAttackState))
        turn(state, false, sp);
    else if (name_is(popped, cnames::kRetreatState))
        turn(state, true, sp);
    else if (name_is(popped, cnames::kTurnToPointState) || name_is(popped, bnames::kBaseState) ||
             name_is(popped, cnames::kStrafeState) || name_is(popped, cnames::kLeapAttackState))
        engage(state, sp);
    else if (name_is(popped, cnames::kBackOffState) || name_is(popped, bnames::kRoamState))
        turn(state, false, sp);
    else
        f_001598a4(state, 0, 0, 0, sp);
}

void on_pop_alternate(u32 state, u32 popped, u32 sp) {
    if (name_is(popped, bnames::kAttackState)) {
        f_00158f7c(state, u32(kFacingMs), 0, 0, sp);
    } else if (name_is(popped, bnames::kBaseState)) {
        f_001598a4(state, 0, 0, 0, sp);
    } else if (name_is(popped, cnames::kLeapAttackState)) {
        turn_on_chance_or_move(state, sp);
    } else if (name_is(popped, bnames::kRoamState)) {
        turn(state, false, sp);
    } else if (name_is(popped, cnames::kTurnToPointState)) {
        if (A(state).lastTurnFlag)
            f_00158f7c(state, u32(kEnterFacingMs), 0, 0, sp);
        else if (yes(f_001581cc(state, 0, 0, 0, sp)))
            f_00159d24(state, 0, 0, 0, sp);
        else
            f_00159238(state, u32(kStrafeMs), 0, 0, sp);
    }
}

}  // namespace

// Resume (state, popped name, kind): a creature that cannot be attacked responds to the event
// instead; otherwise the next action by the popped state's name and the kind, and whatever
// stays unanswered goes to the base (the diagnostic state).
GUEST_FN(f_0015a224) {
    f_00160700(r0, 0, 0, 0, sp);
    if (!yes(vcall(owner(r0), BehaviourEntitySlot::IsAttackable, 0, 0, 0, sp))) {
        vcall(r0, StateSlot::RespondToEvent, 0, 0, 0, sp);
        return ret(0);
    }
    if (!target_of(r0, sp))
        f_00158f7c(r0, u32(kFacingMs), 0, 0, sp);
    else if (s32(r2) == TransitionKind::Pop)
        on_pop(r0, r1, sp);
    else if (s32(r2) == TransitionKind::PopAlternate)
        on_pop_alternate(r0, r1, sp);
    return f_00160204(r0, r1, r2, 0, sp);
}

GUEST_FN(f_00158198) { return cst::plain_destroy(r0, 0, 0, 0, sp); }
GUEST_FN(f_0015826c) { return cst::plain_delete(r0, 0, 0, 0, sp); }

namespace {
ClassTables g_tables;
}

// Constructor (state, machine).
GUEST_FN(f_00158238) {
    f_00160340(r0, r1, 0, 0, sp);
    install(r0, g_tables,
            {{StateSlot::Destructor, f_00158198},
             {StateSlot::DeletingDestructor, f_0015826c},
             {StateSlot::Enter, f_00159590},
             {StateSlot::Exit, f_00158234},
             {StateSlot::Covered, f_00158230},
             {StateSlot::Resume, f_0015a224},
             {StateSlot::GetName, f_001582a8}});
    A(r0).lastTurnFlag = 0;
    return ret(r0);
}
