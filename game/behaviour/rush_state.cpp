// The rush of the melee creatures: after an optional intro clip the creature runs forward with
// its run clip at a fixed speed, turning toward the target for the first part of the run, and
// strikes on reaching the target with its impact clip; when the run time is used up first it
// plays its recovery clip (or pops at once without one). A strike event of the run clip hits the
// target when it lies inside the facing cone. The impact ends with Pop, the recovery with
// PopAlternate.
#include "game/behaviour/behaviour_names.h"
#include "game/behaviour/behaviour_support.h"
#include "game/behaviour/creature_state_support.h"
#include "game/behaviour/rush_state_layout.h"
#include "game/camera/animation/animation_types.h"
#include "game/creatures/ragdoll/hit_record.h"
#include "protos.h"

using namespace beh;
using cst::request;

namespace {

constexpr char16_t kStartSound[] = u"rush_start";
constexpr char16_t kTimedOut[] = u"rush_timed_out", kRecovered[] = u"rush_recovered",
                   kImpact[] = u"rush_impact";
// The move goal lies this far ahead along the forward axis; its fourth component; the arrive
// distance handed to the move (0: the goal ahead is never reached).
constexpr float kGoalAhead = 10.0f, kGoalW = 1.0f, kMoveArrive = 0.0f;
// Contact: the target within this distance and its heading, in whole radians, below the angle.
constexpr float kContactDistance = 3.0f, kContactAngle = 1.0f;
// At most this much of the rush is left once the target is behind the owner.
constexpr u32 kBehindRemainder = 500;
constexpr u32 kRecoverFlags = 16, kRunAgainFlags = 24;
constexpr u8 kHitFlags = 4;
constexpr s32 kClipEvent = 7;
constexpr s32 kStrikeEvent = 1, kRecoverEvent = 3;

RushState& R(u32 state) { return ref<RushState>(state); }
bool yes(u64 r) { return (lo32(r) & 0xFF) != 0; }
u32 target_of(u32 state, u32 sp) { return lo32(f_0015fdb4(state, 0, 0, 0, sp)); }
bool slowed(u32 state) { return (cst::owner_entity(state).flags & EF_SLOW_MOTION) != 0; }

bool playing(u32 player, const WString& clip, u32 sp) {
    return player && cu::wstr_equal(gaddr(&ref<AnimationPlayer>(player).currentClip), gaddr(&clip), sp);
}
bool running(u32 state, u32 sp) { return playing(cst::player_of(state), R(state).runClip, sp); }

// Dot product of the direction to the target with the owner's forward axis.
float facing(u32 state, u32 sp) {
    GuestVector d{};
    f_0015fdc0(gaddr(&d), state, 0, 0, sp);
    const GuestVector f = cst::owner_axis(state, 2, sp);
    return d.v[0] * f.v[0] + d.v[1] * f.v[1] + d.v[2] * f.v[2];
}

// The rush's hit: its damage, none while the owner's root is replaced.
void build_hit(u32 state, HitRecord& record, u32 sp) {
    const u32 owner = owner_of(state);
    const float amount = ref<u8>(owner + CREATURE_INACTIVE) ? 0.0f : R(state).impactDamage;
    f_0011de28(gaddr(&record), 0, 0, 0, sp);
    f_0011e078(gaddr(&record), owner, fbits(amount), kHitFlags, sp);
}

void strike(u32 state, u32 sp) {
    if (!(R(state).facingCosine < facing(state, sp))) return;
    const u32 target = target_of(state, sp);
    if (!target) return;
    HitRecord record{};
    build_hit(state, record, sp);
    if (!yes(vcall(target, BehaviourEntitySlot::DeflectHit, gaddr(&record), 0, 0, sp)))
        vcall(target, EntitySlot::TakeHit, gaddr(&record), 0, 0, sp);
}

void free_clips(u32 state, u32 sp) {
    cu::wstr_free(R(state).runClip, sp);
    cu::wstr_free(R(state).impactClip, sp);
    cu::wstr_free(R(state).recoverClip, sp);
}

// One frame of the run clip.
void run(u32 state, u32 elapsed, u32 sp) {
    RushState& s = R(state);
    const u32 owner = owner_of(state);
    s.rushElapsed += elapsed;
    if (s.rushElapsed >= s.rushDuration) {
        cst::stop_motion(state, sp);
        if (wstring_length(s.recoverClip) == 0)
            request(state, TransitionKind::Pop, 0, kTimedOut, sp);
        else
            cst::play(state, gaddr(&s.recoverClip), kRecoverFlags, sp);
        return;
    }
    const u32 target = target_of(state, sp);
    if (target && s.rushElapsed < s.steerDuration) {
        const GuestVector at = ref<GuestVector>(lo32(vcall(target, EntitySlot::GetPosition, 0, 0, 0, sp)));
        cst::turn_toward(state, s32(elapsed), s.turnRate, at, sp);
    }
    const GuestVector p = cst::owner_position(state, sp);
    const GuestVector f = cst::owner_axis(state, 2, sp);
    const GuestVector goal{
        {p.v[0] + f.v[0] * kGoalAhead, p.v[1] + f.v[1] * kGoalAhead, p.v[2] + f.v[2] * kGoalAhead, kGoalW}};
    cst::move_toward(state, s32(elapsed), s.rushSpeed, goal, kMoveArrive, sp);
    if (yes(f_0017df54(owner, target, fbits(kContactDistance), 0, sp)) &&
        yes(f_0017b028(owner, target, fbits(kContactAngle), 0, sp))) {
        cst::play(state, gaddr(&s.impactClip), 0, sp);
        if (!slowed(state) && target) {
            HitRecord record{};
            build_hit(state, record, sp);
            vcall(target, EntitySlot::TakeHit, gaddr(&record), 0, 0, sp);
        }
        return;
    }
    if (facing(state, sp) < 0.0f) {
        // A duration shorter than the remainder leaves nothing to cut.
        const u32 floor = s.rushDuration > kBehindRemainder ? s.rushDuration - kBehindRemainder : 0;
        if (s.rushElapsed < floor) s.rushElapsed = floor;
    }
}

ClassTables g_tables;

}  // namespace

// Constructor (state, machine, intro clip, run clip; on the stack the impact and recovery clips,
// speed, turn rate, damage, facing cosine, steering and rush durations).
GUEST_FN(f_0014a20c) {
    const u32 state = r0, intro = r2;
    f_00160340(state, r1, 0, 0, sp);
    install(state, g_tables,
            {{StateSlot::OnClipFinished, {f_0014a6d0}},
             {StateSlot::Destructor, {f_0014a3b0}},
             {StateSlot::DeletingDestructor, {f_0014a3f0}},
             {StateSlot::Update, {f_0014a430}},
             {StateSlot::HandleEvent, {f_0014a650}},
             {StateSlot::GetName, {f_0014a770}},
             {StateSlot::ConsumesHit, {f_0014a7a0}},
             {StateSlot::BlocksHit, {f_0014a7c0}}});
    RushState& s = R(state);
    s.runClip = WString{}, s.impactClip = WString{}, s.recoverClip = WString{};
    copy_name(s.runClip, ref<WString>(r3), sp);
    copy_name(s.impactClip, ref<WString>(stack_arg(sp, 0)), sp);
    copy_name(s.recoverClip, ref<WString>(stack_arg(sp, 1)), sp);
    s.rushSpeed = asf(stack_arg(sp, 2));
    s.turnRate = asf(stack_arg(sp, 3));
    s.impactDamage = asf(stack_arg(sp, 4));
    s.facingCosine = asf(stack_arg(sp, 5));
    s.steerDuration = stack_arg(sp, 6);
    s.rushDuration = stack_arg(sp, 7);
    s.rushElapsed = 0;
    s.strikePending = 0;
    cst::play(state, wstring_length(ref<WString>(intro)) ? intro : gaddr(&s.runClip), 0, sp);
    cu::LocalText sound(kStartSound, sp);
    const GuestVector at = cst::owner_position(state, sp);
    f_001c9ac0(sound.addr(), gaddr(&at), 0, 0, sp);
    return ret(state);
}

// Destructor (state).
GUEST_FN(f_0014a3b0) {
    free_clips(r0, sp);
    return f_0015ffc0(r0, 0, 0, 0, sp);
}

// Deleting destructor (state).
GUEST_FN(f_0014a3f0) {
    free_clips(r0, sp);
    return destroy_plain_and_delete(r0, sp);
}

// Update (state, elapsed ms, flag).
GUEST_FN(f_0014a430) {
    const u32 state = r0, owner = owner_of(state);
    f_0015fc54(state, r1, r2, 0, sp);
    f_00178094(owner, 0, 0, 0, sp);
    RushState& s = R(state);
    if (s.strikePending) {
        s.strikePending = 0;
        if (!slowed(state)) strike(state, sp);
    }
    if (running(state, sp)) run(state, r1, sp);
    if (slowed(state)) f_00178094(owner, 1, 0, 0, sp);
    return ret(0);
}

// HandleEvent (state, event): the run clip's strike and recovery events.
GUEST_FN(f_0014a650) {
    const u32 state = r0;
    f_0015fc74(state, r1, 0, 0, sp);
    const BehaviourEvent& e = ref<BehaviourEvent>(r1);
    if (e.type != kClipEvent || !running(state, sp)) return ret(0);
    switch (ref<s32>(e.packed)) {
        case kStrikeEvent:
            R(state).strikePending = 1;
            break;
        case kRecoverEvent:
            cst::stop_motion(state, sp);
            cst::play(state, gaddr(&R(state).recoverClip), kRecoverFlags, sp);
            break;
        default:
            break;
    }
    return ret(0);
}

// OnClipFinished (state, player, flag bit 3, flag bit 2).
GUEST_FN(f_0014a6d0) {
    const u32 state = r0, player = r1 ? r1 : cst::player_of(state);
    if (r2 & 0xFF) return ret(0);
    RushState& s = R(state);
    if (playing(player, s.recoverClip, sp))
        request(state, TransitionKind::PopAlternate, 0, kRecovered, sp);
    else if (playing(player, s.impactClip, sp))
        request(state, TransitionKind::Pop, 0, kImpact, sp);
    else
        cst::play(state, gaddr(&s.runClip), kRunAgainFlags, sp);
    return ret(0);
}

// GetName (result, state).
GUEST_FN(f_0014a770) { return answer_name(r0, bnames::kRushState, sp); }
static const bool k0014a770NameRecorded = beh::record_name_literal(f_0014a770, bnames::kRushState);

// A hit meanwhile is dealt with by the rush unless the owner is slowed.
GUEST_FN(f_0014a7a0) { return ret((ref<Entity>(owner_of(r0)).flags & EF_SLOW_MOTION) ? 0 : 1); }

// The rush blocks no hit.
GUEST_FN(f_0014a7c0) { return ret(0); }
