// The root of creature types 27 and 28 and their hit reaction. The root sits under the states it
// starts and, each time one pops, picks the next from the popped name and the pop kind: a turn
// toward the target, a chase, a roam, a pause clip, or an attack (a detonation while the
// creature has its part 3, else a heavy or a plain strike by a random draw). The reaction picks
// its clip from the hit's values and whether part 1 remains.
//
// Without a target the root pauses as it does while the target cannot be attacked.
#include "game/behaviour/action_state_names.h"
#include "game/behaviour/action_states_layout.h"
#include "game/behaviour/behaviour_names.h"
#include "game/behaviour/creature_state_names.h"
#include "game/behaviour/creature_state_support.h"
#include "protos.h"

using namespace beh;
using cst::request;

namespace {

// Clips: the pause clip (whole, without part 1), the two strikes, and the reaction clips.
constexpr char16_t kPauseClip[] = u"choice27_idle", kPauseClipDamaged[] = u"choice27_idle_damaged";
constexpr char16_t kHeavyClip[] = u"attack27_heavy", kPlainClip[] = u"attack27_plain";
constexpr char16_t kReactDamaged[] = u"react27_damaged", kReactPlain[] = u"react27_hit",
                   kReactFront[] = u"react27_front", kReactBack[] = u"react27_back",
                   kReactOther[] = u"react27_side";
constexpr float kRoamRadius = 10.0f;
constexpr s32 kPauseLong = 65535, kPauseShort = 1000, kPauseFirst = 1;
constexpr u32 kReactionClipFlags = 16;

// Tuning words.
enum : u32 {
    kWalkSpeed = 406,
    kDamagedSpeed = 407,
    kRunSpeed = 408,
    kTurnRate = 409,
    kRunDistance = 419,
    kCueMin = 420,
    kCueMax = 421,
    kStopDistance = 422,
    kAttackRange = 423,
    kPlainAngle = 424,
    kHeavyChance = 428,
    kHeavyReach = 429,
    kHeavyAngle = 431,
    kPlainDamage = 432,
    kHeavyDamage = 433,
    kPlainDamageSecond = 435,
    kHeavyDamageSecond = 436,
};

AttackChoiceState27& A(u32 state) { return ref<AttackChoiceState27>(state); }
bool yes(u64 r) { return (lo32(r) & 0xFF) != 0; }
u32 word(u32 n, u32 sp) { return cst::tuning_int(n, sp); }
float tf(u32 n, u32 sp) { return cst::tuning_float(n, sp); }
bool has_part(u32 state, s32 part, u32 sp) {
    return yes(vcall(owner_of(state), BehaviourEntitySlot::TestPartIndex, u32(part), 0, 0, sp));
}
u32 target_of(u32 state, u32 sp) { return lo32(f_0015fdb4(state, 0, 0, 0, sp)); }
void push(u32 state, u32 next, const char16_t* name, u32 sp) {
    request(state, TransitionKind::Push, next, name, sp);
}

void facing_clip(u32 state, s32 ms, u32 sp) { f_00147308(state, u32(ms), 0, 0, sp); }

bool target_attackable(u32 state, u32 sp) {
    const u32 target = target_of(state, sp);
    return target && yes(vcall(target, BehaviourEntitySlot::IsAttackable, 0, 0, 0, sp));
}

void strike(u32 state, const char16_t* clip, float reach, const AttackParams& params, const char16_t* name,
            u32 sp) {
    const u32 next = alloc_state(sizeof(AttackState), sp);
    if (next) {
        cu::LocalText c(clip, sp);
        f_00148688(next, S(state).machine, c.addr(), fbits(reach), StackArgs(sp, {gaddr(&params)}).sp);
    }
    push(state, next, name, sp);
}

// ---- the root's operations ----

uint64_t enter(u32 state, u32, u32, u32, u32 sp) {
    f_0015fef0(state, 0, 0, 0, sp);
    facing_clip(state, kPauseFirst, sp);
    return ret(0);
}

uint64_t exit_state(u32 state, u32, u32, u32, u32 sp) { return f_0015fee0(state, 0, 0, 0, sp); }

void attack_or_chase(u32 state, u32 sp) {
    const float d2 = asf(lo32(f_0015fe6c(state, 0, 0, 0, sp)));
    if (tf(kAttackRange, sp) > d2)
        f_00147b64(state, 0, 0, 0, sp);
    else
        f_00147870(state, 0, 0, 0, sp);
}

uint64_t resume(u32 state, u32 popped, u32 kind, u32, u32 sp) {
    f_00160700(state, 0, 0, 0, sp);
    if (!target_attackable(state, sp)) {
        facing_clip(state, kPauseLong, sp);
        return ret(0);
    }
    if (s32(kind) == TransitionKind::Pop) {
        if (name_is(popped, cnames::kFaceTargetClipState))
            f_001471e8(state, 0, 0, 0, sp);
        else if (name_is(popped, bnames::kTurnToPointState) || name_is(popped, bnames::kAttackState))
            f_00147870(state, 0, 0, 0, sp);
        else if (name_is(popped, bnames::kBaseState) || name_is(popped, bnames::kRoamState) ||
                 name_is(popped, bnames::kUnhandledResumeState))
            attack_or_chase(state, sp);
    } else if (s32(kind) == TransitionKind::PopAlternate) {
        if (name_is(popped, bnames::kBaseState))
            f_00147600(state, 0, 0, 0, sp);
        else if (name_is(popped, bnames::kAttackState))
            f_001471e8(state, 1, 0, 0, sp);
        else if (name_is(popped, bnames::kTurnToPointState)) {
            if (A(state).lastTurnFlag)
                facing_clip(state, kPauseShort, sp);
            else
                f_00147b64(state, 0, 0, 0, sp);
        } else if (name_is(popped, bnames::kRoamState))
            facing_clip(state, kPauseShort, sp);
    }
    return f_00160204(state, popped, kind, 0, sp);
}

uint64_t root_name(u32 result, u32, u32, u32, u32 sp) {
    cu::wstr_literal(ref<WString>(result), anames::kAttackChoiceState27, sp);
    return ret(result);
}
uint64_t nothing(u32, u32, u32, u32, u32) { return ret(0); }
uint64_t answer_no(u32, u32, u32, u32, u32) { return ret(0); }

// ---- the reaction ----

uint64_t reaction_enter(u32 state, u32, u32, u32, u32 sp) {
    f_0014becc(state, 0, 0, 0, sp);
    const CueState& c = ref<CueState>(state);
    const char16_t* clip = !has_part(state, 1, sp) ? kReactDamaged
                           : !c.typeIsOne          ? kReactPlain
                           : c.direction == 1      ? kReactFront
                           : c.direction == 3      ? kReactBack
                                                   : kReactOther;
    cu::LocalText name(clip, sp);
    f_0015fd60(state, name.addr(), kReactionClipFlags, 1, sp);
    return ret(0);
}

uint64_t reaction_name(u32 result, u32, u32, u32, u32 sp) {
    cu::wstr_literal(ref<WString>(result), anames::kReactionState27, sp);
    return ret(result);
}

ClassTables g_root, g_reaction;

}  // namespace

// AttackChoiceState27 constructor (state, machine).
GUEST_FN(f_001470d4) {
    f_00160340(r0, r1, 0, 0, sp);
    install(r0, g_root,
            {{StateSlot::Destructor, {cst::plain_destroy, "choice27_destroy"}},
             {StateSlot::DeletingDestructor, {cst::plain_delete, "choice27_delete"}},
             {StateSlot::Enter, {enter, "choice27_enter"}},
             {StateSlot::Exit, {exit_state, "choice27_exit"}},
             {StateSlot::Covered, {f_001605c4}},
             {StateSlot::Resume, {resume, "choice27_resume"}},
             {StateSlot::GetName, {root_name, "choice27_name"}},
             {StateSlot::DebugDisplay, {nothing, "choice27_debug"}}});
    A(r0).lastTurnFlag = 0;
    return ret(r0);
}

// StartTurnToTarget (state, flag): the owner's turn state toward the target.
GUEST_FN(f_001471e8) {
    const u32 state = r0;
    A(state).lastTurnFlag = u8(r1);
    GuestVector at{};
    if (!cst::target_position(state, at, sp)) return facing_clip(state, kPauseLong, sp), ret(0);
    const u32 next = lo32(vcall(owner_of(state), CreatureSlot::CreateTurnToPointState, gaddr(&at), 0, 0, sp));
    push(state, next, anames::kChoice27Turn, sp);
    return ret(0);
}

// StartFacingClip (state, duration ms): the pause clip for the parts left, facing the target.
GUEST_FN(f_00147308) {
    const u32 state = r0;
    const char16_t* clip = has_part(state, 1, sp) ? kPauseClip : kPauseClipDamaged;
    const u32 next = alloc_state(sizeof(FaceTargetClipState), sp);
    if (next) {
        cu::LocalText name(clip, sp);
        f_0014c8b8(next, S(state).machine, name.addr(), r1, StackArgs(sp, {word(kTurnRate, sp)}).sp);
    }
    push(state, next, anames::kChoice27Facing, sp);
    return ret(0);
}

// StartRoam (state): slower without part 1.
GUEST_FN(f_00147600) {
    const u32 state = r0;
    const bool damaged = !has_part(state, 1, sp);
    const u32 next = alloc_state(sizeof(RoamState), sp);
    if (next)
        f_0014f98c(next, S(state).machine, word(damaged ? kDamagedSpeed : kWalkSpeed, sp),
                   word(kTurnRate, sp), StackArgs(sp, {fbits(kRoamRadius)}).sp);
    push(state, next, damaged ? anames::kChoice27RoamDamaged : anames::kChoice27Roam, sp);
    return ret(0);
}

// StartChase (state): one speed without part 1, else two speeds; no time limit.
GUEST_FN(f_00147870) {
    const u32 state = r0;
    const u32 next = alloc_state(sizeof(ChaseState), sp);
    const u32 no_limit = u32(-1);
    if (!has_part(state, 1, sp)) {
        if (next)
            f_0014acec(
                next, S(state).machine, word(kDamagedSpeed, sp), word(kTurnRate, sp),
                StackArgs(sp, {word(kStopDistance, sp), no_limit, word(kCueMin, sp), word(kCueMax, sp)}).sp);
        push(state, next, anames::kChoice27ChaseDamaged, sp);
        return ret(0);
    }
    if (next)
        f_0014ac2c(next, S(state).machine, word(kWalkSpeed, sp), word(kRunSpeed, sp),
                   StackArgs(sp, {word(kTurnRate, sp), word(kStopDistance, sp), word(kRunDistance, sp),
                                  no_limit, word(kCueMin, sp), word(kCueMax, sp)})
                       .sp);
    push(state, next, anames::kChoice27Chase, sp);
    return ret(0);
}

// StartAttack (state): a detonation with part 3; else without part 1 nothing; else a heavy
// strike by reach and cone when the draw falls below the chance, or a plain one with bone 2.
GUEST_FN(f_00147b64) {
    const u32 state = r0;
    const bool no_part1 = !has_part(state, 1, sp);
    if (has_part(state, 3, sp)) {
        const u32 next = alloc_state(sizeof(AttackState), sp);
        if (next) f_00146bcc(next, S(state).machine, no_part1 ? 1 : 0, 0, sp);
        push(state, next, no_part1 ? anames::kChoice27DetonateDamaged : anames::kChoice27Detonate, sp);
        return ret(0);
    }
    if (no_part1) return ret(0);
    const float draw = asf(lo32(f_00230c80(0, 0, 0, 0, sp)));
    const bool second = yes(vcall(owner_of(state), BehaviourEntitySlot::IsSecondVariant, 0, 0, 0, sp));
    if (tf(kHeavyChance, sp) > draw) {
        const AttackParams p{tf(kHeavyAngle, sp), tf(second ? kHeavyDamageSecond : kHeavyDamage, sp), 0, -1,
                             -1};
        strike(state, kHeavyClip, tf(kHeavyReach, sp), p, anames::kChoice27HeavyAttack, sp);
    } else {
        const AttackParams p{tf(kPlainAngle, sp), tf(second ? kPlainDamageSecond : kPlainDamage, sp), 0, 2,
                             -1};
        strike(state, kPlainClip, tf(kStopDistance, sp), p, anames::kChoice27Attack, sp);
    }
    return ret(0);
}

// ReactionState27 constructor (state, machine, type is one, direction; third on the stack).
GUEST_FN(f_00146d68) {
    f_0014bf24(r0, r1, r2, r3, sp);
    install_over(r0, g_reaction,
                 {{StateSlot::Destructor, {cst::plain_destroy, "reaction27_destroy"}},
                  {StateSlot::DeletingDestructor, {cst::plain_delete, "reaction27_delete"}},
                  {StateSlot::Enter, {reaction_enter, "reaction27_enter"}},
                  {StateSlot::GetName, {reaction_name, "reaction27_name"}},
                  {StateSlot::BlocksHit, {answer_no, "reaction27_no"}},
                  {StateSlot::DebugDisplay, {nothing, "reaction27_debug"}}});
    return ret(r0);
}
