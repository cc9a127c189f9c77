// The root state of the melee creatures (entity types 25 and 26) and their hit reaction. The
// root sits at the bottom of the machine and, each time the state above it pops, chooses the
// next action from the popped state's name and the pop kind: a melee attack, a charge, a chase,
// a roam, a turn toward the target, a facing clip or face-and-fire. Its choices depend on the
// target's squared distance against tuning values, on the body parts the creature has left, on
// a random draw and on line of sight. The reaction picks its clip from the hit's kind and code
// and from the remaining parts.
//
// Without a target the root pauses with its facing clip rather than reading a missing target.
#include <string>

#include "game/behaviour/behaviour_names.h"
#include "game/behaviour/behaviour_support.h"
#include "game/behaviour/rush_state_layout.h"
#include "game/world/world_support.h"
#include "protos.h"

using namespace beh;

namespace {

// ---- texts ----
constexpr char16_t kFacingIntact[] = u"melee_face", kFacingDamaged[] = u"melee_face_damaged";
// Pause clips, picked when begin_facing_clip is called with alternative set. The second of the
// pair is for a creature that part_2_or_4_missing reports as damaged.
constexpr char16_t kPauseIntact[] = u"melee_idle", kPauseDamaged[] = u"melee_idle_damaged";
constexpr char16_t kChargeIntro[] = u"charge_start", kChargeRun[] = u"charge_run",
                   kChargeImpact[] = u"charge_impact", kChargeRecover[] = u"charge_recover";
// An attack clip whose name holds this strikes with bone 1 (else bone 3).
constexpr char16_t kLeftHandClipPart[] = u"left";
// Reaction clips: to a severing hit (by the struck side), and to an ordinary hit.
constexpr const char16_t* kSeverClips[] = {u"react_sever",   u"react_sever_1", u"react_sever_2",
                                           u"react_sever_3", u"react_sever_4", u"react_sever_lost"};
// Both clip tables share one layout, because reaction_enter indexes whichever it picked in the
// same way: slot 0 is the default, slots 1 to 4 follow the hit code and slot 5 is for lost parts.
// A clip added to one table must keep this order.
constexpr const char16_t* kHitClips[] = {u"react_hit",   u"react_hit_1", u"react_hit_2",
                                         u"react_hit_3", u"react_hit_4", u"react_hit_damaged"};

// ---- numbers ----
constexpr float kFacingTurnRate = 2.0f;
constexpr float kRoamRadius = 10.0f;
constexpr float kSightCosine = 0.5f;
constexpr u32 kSightMask = 23;
constexpr u32 kCorridorMask = 159;
constexpr u32 kReactionClipFlags = 16;
constexpr s32 kPauseMs = 1000;

// Tuning words.
enum : u32 {
    // These are word indices, not byte offsets: word() and tf() multiply them by 4, so 354 reads
    // the word at byte 1416 of the tuning data.
    kWalkSpeed = 354,
    kChargeSpeed = 355,
    kRunSpeed = 356,
    kTurnRate = 358,
    kChaseLimit = 375,
    kRunDistance = 377,
    // Used twice: as the stop distance handed to a chase and as the reach of the undamaged attack,
    // so changing it moves both.
    kStopDistance = 378,
    // Compared directly with a squared distance, so the tuning value must be squared too: a range
    // of 3 units is stored as 9. The same holds for kDamagedRange.
    kAttackRange = 379,
    kDamagedReach = 380,
    kDamagedRange = 381,
    kDamage = 382,
    kDamagedDamage = 383,
    kDamageSecond = 384,
    kDamagedDamageSecond = 385,
    kAngle = 386,
    kDamagedAngle = 387,
    kFireChance = 396,
    kCueMin = 397,
    kCueMax = 398,
    kChargeNear = 368,
    kChargeDuration = 369,
    kChargeSteer = 370,
    kChargeTurn = 371,
    kChargeDamage = 372,
    kChargeDamageSecond = 373,
    kChargeCosine = 374,
};

// Sizes of the states this root builds that other families define.
constexpr u32 kRoamStateSize = sizeof(BehaviourState) + 20;
// The block handed to f_0014c8b8 has exactly this size, so the number has to follow any change to
// the fields of that state.
constexpr u32 kFacingClipStateSize = sizeof(BehaviourState) + 12;
// The reaction's fields of the hit-reaction base: whether the hit was of type 1, and its code.
constexpr u32 kCueTypeIsOne = sizeof(BehaviourState);
constexpr u32 kCueMode = sizeof(BehaviourState) + 4;

// Returns the raw bits, which lets float tuning values go into constructor arguments without a
// conversion. Use tf() where the value is compared or calculated with.
u32 word(u32 n, u32 sp) { return ref<u32>(world::tuning(sp) + 4 * n); }
float tf(u32 n, u32 sp) { return world::tuning_float(4 * n, sp); }

u32 owner(u32 state) { return owner_of(state); }
u32 target_of(u32 state, u32 sp) { return lo32(f_0015fdb4(state, 0, 0, 0, sp)); }
// Only the low byte of a result carries the truth value; a result of 0x100 therefore counts as
// false.
bool yes(u64 r) { return (lo32(r) & 0xFF) != 0; }

// This is the main split in behaviour: when true it selects the damaged clips, the leashed chase
// and the damaged attack values, and it rules out a charge.
bool part_2_or_4_missing(u32 state, u32 sp) { return yes(f_00166a98(owner(state), 0, 0, 0, sp)); }
bool part_1_or_3_missing(u32 state, u32 sp) { return yes(f_00166ae4(owner(state), 0, 0, 0, sp)); }
bool part_1_missing(u32 state, u32 sp) { return yes(f_00166b30(owner(state), 0, 0, 0, sp)); }
bool second_variant(u32 state, u32 sp) {
    return yes(vcall(owner(state), BehaviourEntitySlot::IsSecondVariant, 0, 0, 0, sp));
}
float distance_sq(u32 state, u32 sp) { return asf(lo32(f_0015fe6c(state, 0, 0, 0, sp))); }

// The next state goes into this state's pending request, so a path through the choices should end
// in a single push.
void push(u32 state, u32 next, const char16_t* name, u32 sp) {
    set_request(gaddr(&S(state).pending), TransitionKind::Push, next, name, sp);
}

// ---- actions ----

void begin_facing_clip(u32 state, s32 ms, bool alternative, u32 sp) {
    const bool damaged = part_2_or_4_missing(state, sp);
    // Two independent choices give four clips: alternative selects the pause pair over the facing
    // pair, and damaged selects the second of that pair. An undamaged creature with alternative
    // set gets melee_idle.
    const char16_t* clip =
        alternative ? (damaged ? kPauseDamaged : kPauseIntact) : (damaged ? kFacingDamaged : kFacingIntact);
    // The pause turns at the tuned rate, while the plain facing clip uses the fixed rate of 2.0.
    const float rate = alternative ? tf(kTurnRate, sp) : kFacingTurnRate;
    const u32 next = alloc_state(kFacingClipStateSize, sp);
    if (next) {
        cu::LocalText name(clip, sp);
        f_0014c8b8(next, S(state).machine, gaddr(&name.s), u32(ms), StackArgs(sp, {fbits(rate)}).sp);
    }
    push(state, next, bnames::kMeleeFacing, sp);
}

// Every action needs the target; without one the root pauses instead.
bool need_target(u32 state, u32 sp) {
    // A false result means that the pause has already been pushed, so the caller must return at
    // once without pushing anything else.
    if (target_of(state, sp)) return true;
    begin_facing_clip(state, kPauseMs, true, sp);
    return false;
}

void begin_turn_to_target(u32 state, u32 sp) {
    if (!need_target(state, sp)) return;
    const u32 target = target_of(state, sp);
    // The position is copied here, so the turn aims at where the target stood at this moment. When
    // the turn pops, resume calls choose_attack, which measures the distance afresh.
    const Vec4 goal = ref<Vec4>(lo32(vcall(target, EntitySlot::GetPosition, 0, 0, 0, sp)));
    // The creature supplies its own turning state through a virtual call, so this action allocates
    // nothing itself.
    const u32 next = lo32(vcall(owner(state), CreatureSlot::CreateTurnToPointState, gaddr(&goal), 0, 0, sp));
    push(state, next, bnames::kMeleeTurn, sp);
}

void begin_roam(u32 state, u32 sp) {
    const u32 next = alloc_state(kRoamStateSize, sp);
    if (next)
        f_0014f98c(next, S(state).machine, word(kWalkSpeed, sp), word(kTurnRate, sp),
                   StackArgs(sp, {fbits(kRoamRadius)}).sp);
    push(state, next, bnames::kMeleeRoam, sp);
}

// Both kinds of chase are pushed under the same name, but they are different states with different
// sizes and constructors. The leashed one receives no tuning values from here.
void begin_chase(u32 state, u32 sp) {
    if (part_2_or_4_missing(state, sp)) {
        const u32 next = alloc_state(sizeof(LeashedChaseState), sp);
        if (next) f_00142ee8(next, S(state).machine, 0, 0, sp);
        push(state, next, bnames::kMeleeChase, sp);
        return;
    }
    const u32 next = alloc_state(sizeof(ChaseState), sp);
    if (next)
        f_0014ac2c(next, S(state).machine, word(kWalkSpeed, sp), word(kRunSpeed, sp),
                   StackArgs(sp, {word(kTurnRate, sp), word(kStopDistance, sp), word(kRunDistance, sp),
                                  word(kChaseLimit, sp), word(kCueMin, sp), word(kCueMax, sp)})
                       .sp);
    push(state, next, bnames::kMeleeChase, sp);
}

void push_face_and_fire(u32 state, u32 sp) {
    const u32 next = alloc_state(sizeof(BehaviourState), sp);
    if (next) f_00142558(next, S(state).machine, 0, 0, sp);
    push(state, next, bnames::kMeleeFire, sp);
}

// An attack with the creature's clip for its remaining parts.
void push_attack(u32 state, float reach, const AttackParams& base, bool bone_by_clip, u32 sp) {
    // The string starts out empty, is filled by f_00168224 and is owned by this function, which
    // has to free it after the attack state has been constructed.
    WString clip{};
    f_00168224(gaddr(&clip), owner(state), 0, 0, sp);
    AttackParams params = base;
    // Replaces the bone in the copied parameters. The search is case sensitive: a name with "left"
    // in it gives 1, while "Left" or an empty name gives 3. The damaged attack passes false and
    // keeps the bone set by its caller.
    if (bone_by_clip) {
        const std::u16string name(ptr<char16_t>(clip.begin), wstring_length(clip));
        params.bone0 = name.find(kLeftHandClipPart) != std::u16string::npos ? 1 : 3;
    }
    const u32 next = alloc_state(sizeof(AttackState), sp);
    if (next)
        f_00148688(next, S(state).machine, gaddr(&clip), fbits(reach), StackArgs(sp, {gaddr(&params)}).sp);
    cu::wstr_free(clip, sp);
    push(state, next, bnames::kMeleeAttack, sp);
}

bool can_charge(u32 state, u32 sp) {
    // A charge needs both pairs of parts; if either check reports a loss, the target is not even
    // looked up.
    if (part_2_or_4_missing(state, sp) || part_1_or_3_missing(state, sp)) return false;
    const u32 o = owner(state), target = target_of(state, sp);
    // A true answer here forbids the charge; only then is the sight test below left to decide.
    if (yes(f_0017a7e8(o, target, word(kChargeNear, sp), 0, sp))) return false;
    return yes(f_0017ea00(o, target, 1, fbits(kSightCosine), StackArgs(sp, {kSightMask}).sp));
}

// Tries the options in order: a charge, then a chase if the corridor test succeeds, else a roam.
// It does not check for a target itself; choose_attack has done so before calling.
void begin_charge_or_pursue(u32 state, u32 sp) {
    if (can_charge(state, sp)) {
        const u32 next = alloc_state(sizeof(RushState), sp);
        if (next) {
            cu::LocalText intro(kChargeIntro, sp), run(kChargeRun, sp), impact(kChargeImpact, sp),
                recover(kChargeRecover, sp);
            const u32 damage = word(second_variant(state, sp) ? kChargeDamageSecond : kChargeDamage, sp);
            // All these arguments are plain 32-bit words, so the compiler cannot catch a swap.
            // Their order differs from that of the tuning enum: speed, turn, damage, cosine,
            // steer, duration.
            f_0014a20c(next, S(state).machine, gaddr(&intro.s), gaddr(&run.s),
                       StackArgs(sp, {gaddr(&impact.s), gaddr(&recover.s), word(kChargeSpeed, sp),
                                      word(kChargeTurn, sp), damage, word(kChargeCosine, sp),
                                      word(kChargeSteer, sp), word(kChargeDuration, sp)})
                           .sp);
        }
        push(state, next, bnames::kMeleeCharge, sp);
        return;
    }
    if (yes(f_0017e4cc(owner(state), target_of(state, sp), kCorridorMask, 0, sp)))
        begin_chase(state, sp);
    else
        begin_roam(state, sp);
}

void choose_attack(u32 state, u32 sp) {
    if (!need_target(state, sp)) return;
    const bool second = second_variant(state, sp);
    if (part_2_or_4_missing(state, sp)) {
        // The damaged attack below is given bone 1, and with part 1 reported missing the creature
        // turns to face-and-fire at any distance.
        if (part_1_missing(state, sp)) return push_face_and_fire(state, sp);
        const float d2 = distance_sq(state, sp);
        // The comparison is strict, so a target exactly at the range is not attacked.
        if (tf(kDamagedRange, sp) > d2) {
            const AttackParams p{tf(kDamagedAngle, sp),
                                 tf(second ? kDamagedDamageSecond : kDamagedDamage, sp), 0, 1, -1};
            return push_attack(state, tf(kDamagedReach, sp), p, false, sp);
        }
        // The random number is drawn only beyond the fire range. With a chance of 0.25, a draw of
        // 0.1 fires and a draw of 0.6 falls through to the chase.
        if (d2 > tf(TUNING_FIRE_RANGE, sp)) {
            const float draw = asf(lo32(f_00230c80(0, 0, 0, 0, sp)));
            if (tf(kFireChance, sp) > draw) return push_face_and_fire(state, sp);
        }
        return begin_chase(state, sp);
    }
    const float d2 = distance_sq(state, sp);
    if (tf(kAttackRange, sp) > d2) {
        // The 3 is only a starting value, since push_attack is called with bone_by_clip set and
        // overwrites it from the clip name.
        const AttackParams p{tf(kAngle, sp), tf(second ? kDamageSecond : kDamage, sp), 0, 3, -1};
        return push_attack(state, tf(kStopDistance, sp), p, true, sp);
    }
    begin_charge_or_pursue(state, sp);
}

// ---- the root's operations ----

uint64_t nothing(u32, u32, u32, u32, u32) { return ret(0); }

// Entering makes no choice of action. It pushes a pause of 1 instead of kPauseMs, and the first
// real decision is left to resume once that state pops.
uint64_t enter(u32 state, u32, u32, u32, u32 sp) {
    f_0015fef0(state, 0, 0, 0, sp);
    begin_facing_clip(state, 1, true, sp);
    return ret(0);
}

uint64_t exit_state(u32 state, u32, u32, u32, u32 sp) { return f_0015fee0(state, 0, 0, 0, sp); }

uint64_t resume(u32 state, u32 popped, u32 kind, u32, u32 sp) {
    f_00160700(state, 0, 0, 0, sp);
    // Attack, charge and roam lead to a turn, and a finished turn leads to choose_attack, which
    // closes the loop. A name or pop kind that is not listed pushes nothing here.
    if (s32(kind) == TransitionKind::Pop) {
        if (name_is(popped, bnames::kFaceTargetClipState))
            begin_chase(state, sp);
        else if (name_is(popped, bnames::kBaseState) || name_is(popped, bnames::kTurnToPointState))
            choose_attack(state, sp);
        else if (name_is(popped, bnames::kAttackState) || name_is(popped, bnames::kLeashedChaseState) ||
                 name_is(popped, bnames::kRushState) || name_is(popped, bnames::kRoamState))
            begin_turn_to_target(state, sp);
        else if (name_is(popped, bnames::kMeleeReactionState))  // a hit reaction played out
            begin_turn_to_target(state, sp);
    } else if (s32(kind) == TransitionKind::PopAlternate) {
        // The alternate pop sends a leashed chase into a roam and an attack into a pause, where
        // the plain pop would turn toward the target. A turn leads to choose_attack either way.
        if (name_is(popped, bnames::kBaseState) || name_is(popped, bnames::kLeashedChaseState))
            begin_roam(state, sp);
        else if (name_is(popped, bnames::kAttackState))
            begin_facing_clip(state, kPauseMs, true, sp);
        else if (name_is(popped, bnames::kTurnToPointState))
            choose_attack(state, sp);
        else if (name_is(popped, bnames::kFaceAndFireState))
            begin_facing_clip(state, kPauseMs, false, sp);
    }
    // Runs for every pop kind, after the popped state's name has been read and any new action
    // requested.
    return f_00160204(state, popped, kind, 0, sp);
}

uint64_t root_name(u32 result, u32, u32, u32, u32 sp) {
    // The caller provides the string's address in result; it is filled in place and the same
    // address is returned.
    cu::wstr_literal(ref<WString>(result), bnames::kMeleeChoiceState, sp);
    return ret(result);
}

// This and the deleting form are installed in the tables of both the root and the reaction, so
// they must not depend on fields of only one of them.
uint64_t destroy(u32 state, u32, u32, u32, u32 sp) { return destroy_plain(state, sp); }
uint64_t destroy_and_delete(u32 state, u32, u32, u32, u32 sp) { return destroy_plain_and_delete(state, sp); }

// ---- the reaction ----

uint64_t reaction_enter(u32 state, u32, u32, u32, u32 sp) {
    f_0014becc(state, 0, 0, 0, sp);
    const bool type_is_one = ref<u8>(state + kCueTypeIsOne) != 0;
    const s32 mode = ref<s32>(state + kCueMode);
    const u32 o = owner(state);
    const char16_t* const* clips = type_is_one ? kSeverClips : kHitClips;
    // For a severing hit the question is asked about the struck side given by the code; for an
    // ordinary hit it is the general damage test, whatever the code.
    const bool lost = type_is_one ? yes(f_00167c80(o, u32(mode), 0, 0, sp)) : part_2_or_4_missing(state, sp);
    // Lost parts take precedence over the code. Otherwise code 3 of an ordinary hit gives
    // react_hit_3, while codes outside 1 to 4, such as 0 or 7, fall back to react_hit.
    const char16_t* clip = lost ? clips[5] : mode >= 1 && mode <= 4 ? clips[mode] : clips[0];
    cu::LocalText name(clip, sp);
    f_0015fd60(state, gaddr(&name.s), kReactionClipFlags, 1, sp);
    return ret(0);
}

uint64_t reaction_name(u32 result, u32, u32, u32, u32 sp) {
    cu::wstr_literal(ref<WString>(result), bnames::kMeleeReactionState, sp);
    return ret(result);
}

// One set of tables per class, shared by all its instances and handed to the constructors below.
ClassTables g_root, g_reaction;

}  // namespace

// MeleeChoiceState constructor (state, machine).
GUEST_FN(f_001435e0) {
    // The base constructor runs first, so that the operations installed next are the ones the
    // finished object keeps.
    f_00160340(r0, r1, 0, 0, sp);
    install(r0, g_root,
            {{StateSlot::OnClipFinished, {nothing, "melee_choice_nothing"}},
             {StateSlot::Destructor, {destroy, "melee_choice_destroy"}},
             {StateSlot::DeletingDestructor, {destroy_and_delete, "melee_choice_delete"}},
             {StateSlot::Enter, {enter, "melee_choice_enter"}},
             {StateSlot::Exit, {exit_state, "melee_choice_exit"}},
             {StateSlot::Covered, {f_001605c4}},
             {StateSlot::Resume, {resume, "melee_choice_resume"}},
             {StateSlot::GetName, {root_name, "melee_choice_name"}}});
    return ret(r0);
}

// MeleeReactionState constructor (state, machine, hit type is 1, low half, high half).
GUEST_FN(f_001430ac) {
    // The same stack pointer is passed on, because the fifth argument, the high half, does not fit
    // in the four registers and is read from the caller's stack.
    f_0014bf24(r0, r1, r2, r3, sp);
    install_over(r0, g_reaction,
                 {{StateSlot::Destructor, {destroy, "melee_reaction_destroy"}},
                  {StateSlot::DeletingDestructor, {destroy_and_delete, "melee_reaction_delete"}},
                  {StateSlot::Enter, {reaction_enter, "melee_reaction_enter"}},
                  {StateSlot::GetName, {reaction_name, "melee_reaction_name"}}});
    return ret(r0);
}
