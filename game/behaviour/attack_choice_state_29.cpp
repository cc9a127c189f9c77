// The root of creature types 29 and 30. It sits at the bottom of the machine and, each time the
// state above pops, picks the next action from the popped name and kind: a lunge when its
// conditions hold, else a ranged attack; an approach along the navigation graph to a node near
// the target (alternating between the creature's own navigation mask and one chosen from how
// upright it stands), a chase when no node is found, or a short facing clip.
//
// Without a target the root only pauses: every action needs one.
#include "game/behaviour/action_state_names.h"
#include "game/behaviour/action_states_layout.h"
#include "game/behaviour/behaviour_names.h"
#include "game/behaviour/creature_state_names.h"
#include "game/behaviour/creature_state_support.h"
#include "game/world/game_world_layout.h"
#include "protos.h"

using namespace beh;
using cst::request;

namespace {

constexpr char16_t kPauseClip[] = u"choice29_idle";
// The up alignment K·x + y + K·z above which the approach uses the floor mask.
constexpr float kAlignK = 0.0f, kAlignLimit = 0.7f;
constexpr u32 kFloorMask = 2, kWallMask = 16;
// The up axes of owner and target must agree beyond this for a lunge.
constexpr float kLungeUpAgreement = 0.7f;
// The lunge chance while the fixed-chance switch is on.
constexpr float kFixedLungeChance = 1.0f;
constexpr float kChaseStopDistance = 1.5f;
constexpr u32 kSightMask = 23;
constexpr s32 kPauseShort = 1000, kPauseFirst = 1, kPauseNoTarget = 1000;

// Tuning words.
enum : u32 {
    kWalkSpeed = 323,
    kTurnRate = 326,
    kBandInner = 332,
    kBandOuter = 333,
    kCueMin = 342,
    kCueMax = 343,
    kLungeChance = 351,
    kLungeChanceSecond = 352,
    kLungeReach = 353,
};

// The switch that gives every creature the fixed lunge chance (off).
u8 g_fixed_lunge_chance = 0;

AttackChoiceState29& A(u32 state) { return ref<AttackChoiceState29>(state); }
bool yes(u64 r) { return (lo32(r) & 0xFF) != 0; }
u32 word(u32 n, u32 sp) { return cst::tuning_int(n, sp); }
float tf(u32 n, u32 sp) { return cst::tuning_float(n, sp); }
u32 target_of(u32 state, u32 sp) { return lo32(f_0015fdb4(state, 0, 0, 0, sp)); }
void push(u32 state, u32 next, const char16_t* name, u32 sp) {
    request(state, TransitionKind::Push, next, name, sp);
}
float dot3(const GuestVector& a, const GuestVector& b) {
    return a.v[0] * b.v[0] + a.v[1] * b.v[1] + a.v[2] * b.v[2];
}

void pause(u32 state, s32 ms, u32 sp) { f_00152d00(state, u32(ms), 0, 0, sp); }
bool try_lunge(u32 state, u32 sp) { return yes(f_00153110(state, 0, 0, 0, sp)); }
void lunge_or_ranged(u32 state, u32 sp) {
    if (!try_lunge(state, sp)) f_00152a84(state, 0, 0, 0, sp);
}

// ---- the root's operations ----

uint64_t enter(u32 state, u32, u32, u32, u32 sp) {
    f_0015fef0(state, 0, 0, 0, sp);
    pause(state, kPauseFirst, sp);
    return ret(0);
}

uint64_t exit_state(u32 state, u32, u32, u32, u32 sp) { return f_0015fee0(state, 0, 0, 0, sp); }

uint64_t resume(u32 state, u32 popped, u32 kind, u32, u32 sp) {
    f_00160700(state, 0, 0, 0, sp);
    if (ref<u8>(owner_of(state) + CREATURE_INACTIVE)) {
        f_00152a84(state, 0, 0, 0, sp);
        return ret(0);
    }
    if (!target_of(state, sp)) {
        pause(state, kPauseNoTarget, sp);
        return ret(0);
    }
    if (s32(kind) == TransitionKind::Pop) {
        if (name_is(popped, cnames::kFollowPathState) || name_is(popped, bnames::kBaseState))
            lunge_or_ranged(state, sp);
        else
            f_00152f1c(state, 0, 0, 0, sp);
    } else if (s32(kind) == TransitionKind::PopAlternate) {
        if (name_is(popped, anames::kRangedAttackState) || name_is(popped, anames::kLungeState))
            pause(state, kPauseShort, sp);
        else if (name_is(popped, cnames::kFollowPathState))
            lunge_or_ranged(state, sp);
        else
            f_00152f1c(state, 0, 0, 0, sp);
    }
    return f_00160204(state, popped, kind, 0, sp);
}

uint64_t root_name(u32 result, u32, u32, u32, u32 sp) {
    cu::wstr_literal(ref<WString>(result), anames::kAttackChoiceState29, sp);
    return ret(result);
}

ClassTables g_tables;

}  // namespace

// Constructor (state, machine).
GUEST_FN(f_0015295c) {
    f_00160340(r0, r1, 0, 0, sp);
    install(r0, g_tables,
            {{StateSlot::Destructor, {cst::plain_destroy, "choice29_destroy"}},
             {StateSlot::DeletingDestructor, {cst::plain_delete, "choice29_delete"}},
             {StateSlot::Enter, {enter, "choice29_enter"}},
             {StateSlot::Exit, {exit_state, "choice29_exit"}},
             {StateSlot::Covered, {f_001605c4}},
             {StateSlot::Resume, {resume, "choice29_resume"}},
             {StateSlot::GetName, {root_name, "choice29_name"}}});
    A(r0).lastApproachNode = 0;
    A(r0).approachToggle = 1;
    return ret(r0);
}

// StartRangedAttack (state).
GUEST_FN(f_00152a84) {
    const u32 next = alloc_state(sizeof(RangedAttackState), sp);
    if (next) f_00150e2c(next, S(r0).machine, 0, 0, sp);
    push(r0, next, anames::kChoice29Ranged, sp);
    return ret(0);
}

// StartChase (state): the one-speed chase without a time limit.
GUEST_FN(f_00152ba0) {
    const u32 next = alloc_state(sizeof(ChaseState), sp);
    if (next)
        f_0014acec(
            next, S(r0).machine, word(kWalkSpeed, sp), word(kTurnRate, sp),
            StackArgs(sp, {fbits(kChaseStopDistance), u32(-1), word(kCueMin, sp), word(kCueMax, sp)}).sp);
    push(r0, next, anames::kChoice29Chase, sp);
    return ret(0);
}

// StartTimedClip (state, duration ms): the pause clip facing the target.
GUEST_FN(f_00152d00) {
    const u32 next = alloc_state(sizeof(FaceTargetClipState), sp);
    if (next) {
        cu::LocalText clip(kPauseClip, sp);
        f_0014c8b8(next, S(r0).machine, clip.addr(), r1, StackArgs(sp, {word(kTurnRate, sp)}).sp);
    }
    push(r0, next, anames::kChoice29Pause, sp);
    return ret(0);
}

// StartApproach (state): a node in the band around the target other than the last one, reached
// along the graph; a chase when there is none.
GUEST_FN(f_00152f1c) {
    const u32 state = r0;
    const u32 owner = owner_of(state);
    u32 mask = lo32(vcall(owner, BehaviourEntitySlot::GetNavigationMask, 0, 0, 0, sp));
    if (A(state).approachToggle == 0) {
        const GuestVector up = cst::owner_axis(state, 1, sp);
        const float alignment = kAlignK * up.v[0] + up.v[1] + kAlignK * up.v[2];
        mask = alignment > kAlignLimit ? kFloorMask : kWallMask;
    }
    const u32 graph = gaddr(ref<GameWorld>(ref<Entity>(owner).world).navGraph);
    const u32 node = lo32(f_001a160c(graph, target_of(state, sp), word(kBandInner, sp), word(kBandOuter, sp),
                                     StackArgs(sp, {mask, A(state).lastApproachNode}).sp));
    A(state).lastApproachNode = node;
    if (node) {
        const u32 next = alloc_state(sizeof(ApproachNodeState), sp);
        if (next) f_001557e8(next, S(state).machine, node, 0, sp);
        push(state, next, anames::kChoice29Approach, sp);
    } else {
        f_00152ba0(state, 0, 0, 0, sp);
    }
    const u8 t = A(state).approachToggle;
    A(state).approachToggle = t <= 1 ? u8(1 - t) : 0;
    return ret(0);
}

// TryLunge (state) -> bool: the chance, the reach, agreeing up axes, the target's and the owner's
// consent and line of sight, tested in this order; a lunge is pushed when all hold.
GUEST_FN(f_00153110) {
    const u32 state = r0;
    const u32 owner = owner_of(state);
    const u32 target = target_of(state, sp);
    if (!target) return ret(0);
    const bool second = yes(vcall(owner, BehaviourEntitySlot::IsSecondVariant, 0, 0, 0, sp));
    const float chance =
        g_fixed_lunge_chance ? kFixedLungeChance : tf(second ? kLungeChanceSecond : kLungeChance, sp);
    const float draw = asf(lo32(f_00230c80(0, 0, 0, 0, sp)));
    if (!(draw < chance)) return ret(0);
    if (!yes(f_0017df54(owner, target, word(kLungeReach, sp), 0, sp))) return ret(0);
    GuestVector target_up{};
    f_0017ea40(gaddr(&target_up), target, 0, 0, sp);
    if (!(dot3(cst::owner_axis(state, 1, sp), target_up) > kLungeUpAgreement)) return ret(0);
    if (!yes(f_0018e6c4(target, 0, 0, 0, sp))) return ret(0);
    if (!yes(vcall(owner, CreatureSlot::IsPounceAllowed, 0, 0, 0, sp))) return ret(0);
    if (!yes(f_0017ea00(owner, target, 0, 0, StackArgs(sp, {kSightMask}).sp))) return ret(0);
    const u32 next = alloc_state(LUNGE_STATE_SIZE, sp);
    if (next) f_001536d8(next, S(state).machine, 0, 0, sp);
    push(state, next, anames::kChoice29Lunge, sp);
    return ret(1);
}
