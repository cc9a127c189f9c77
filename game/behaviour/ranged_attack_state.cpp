// The ranged attack of creature types 29 and 30: a turn toward the target, then a volley each
// time the ready clip has played and a pause ended, while the target stays in front of the
// creature and in sight and the volleys stay below the tuning limit; otherwise the ready clip
// plays backwards and its end finishes the attack (as failed once a check failed). A volley is an
// attack whose strike fires one projectile at the target from each part the creature has left.
//
// Without a target the ranged attack fires no volley.
#include <cmath>

#include "game/behaviour/action_state_names.h"
#include "game/behaviour/action_states_layout.h"
#include "game/behaviour/behaviour_names.h"
#include "game/behaviour/creature_state_names.h"
#include "game/behaviour/creature_state_support.h"
#include "game/camera/animation/animation_types.h"
#include "protos.h"

using namespace beh;
using cst::request;

namespace {

// The ready clip: played after a volley, backwards while waiting; its end decides. The pause
// clip between volleys and the volley clip.
constexpr char16_t kReadyClip[] = u"ranged_ready";
constexpr char16_t kPauseClip[] = u"ranged_pause";
constexpr char16_t kVolleyClip[] = u"ranged_volley";
constexpr char16_t kTurnRequest[] = u"ranged_turn", kVolleyRequest[] = u"ranged_volley",
                   kPauseRequest[] = u"ranged_pause", kDoneRequest[] = u"ranged_done";
// The model nodes the projectiles leave from, by part 1, 2, 3.
constexpr const char16_t* kPartNodes[] = {u"launch_part1", u"launch_part2", u"launch_part3"};
constexpr u32 kWaitClipFlags = 20, kClipFlags = 16;
constexpr s32 kPauseMs = 1000;
constexpr u32 kSightMask = 23;
// The facing a volley needs (dot product of forward axis and direction to the target), the
// projectiles' direction length and fourth component.
constexpr float kVolleyFacing = 0.0f, kShotLength = 1.0f, kShotW = 0.0f;
constexpr u32 kProjectileType = 63;
// Tuning words.
constexpr u32 kTuningVolleyLimit = 345, kTuningTurnRate = 326;

RangedAttackState& R(u32 state) { return ref<RangedAttackState>(state); }
bool yes(u64 r) { return (lo32(r) & 0xFF) != 0; }
u32 target_of(u32 state, u32 sp) { return lo32(f_0015fdb4(state, 0, 0, 0, sp)); }
float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void forward_reverse_off(u32 state, u32 sp) {
    if (const u32 player = cst::player_of(state)) f_0005189c(player, 0, 0, 0, sp);
}

// The dot product of the owner's forward axis with the direction to the target.
float facing(u32 state, u32 sp) {
    float direction[4] = {};
    f_0015fdc0(gaddr(direction), state, 0, 0, sp);
    const GuestVector forward = cst::owner_axis(state, 2, sp);
    return dot3(forward.v, direction);
}

// ---- the ranged attack's operations ----

uint64_t enter(u32 state, u32, u32, u32, u32 sp) {
    f_0015fef0(state, 0, 0, 0, sp);
    GuestVector at{};
    if (!cst::target_position(state, at, sp)) return ret(0);
    const u32 turn = lo32(vcall(owner_of(state), CreatureSlot::CreateTurnToPointState, gaddr(&at), 0, 0, sp));
    request(state, TransitionKind::Push, turn, kTurnRequest, sp);
    return ret(0);
}

uint64_t resume(u32 state, u32 popped, u32, u32, u32 sp) {
    f_00160700(state, 0, 0, 0, sp);
    if (name_is(popped, bnames::kAttackState)) {
        forward_reverse_off(state, sp);
        cst::play_named(state, kReadyClip, kClipFlags, sp);
        f_0016b21c(owner_of(state), 0, 0, 0, sp);
        cst::stop_motion(state, sp);
        cst::node_parameters_on(state, sp);
    } else if (name_is(popped, bnames::kTurnToPointState) || name_is(popped, cnames::kFaceTargetClipState)) {
        if (yes(f_00150d70(state, 0, 0, 0, sp))) {
            f_0015116c(state, 0, 0, 0, sp);
        } else {
            R(state).popKind = TransitionKind::PopAlternate;
            f_00150f64(state, 0, 0, 0, sp);
        }
    } else if (name_is(popped, bnames::kBaseState)) {
        f_00150f64(state, 0, 0, 0, sp);
    }
    return ret(0);
}

uint64_t clip_finished(u32 state, u32 player, u32, u32 reversed, u32 sp) {
    if (!cst::current_clip_is(state, kReadyClip, sp)) return ret(0);
    if (reversed & 0xFF) {
        request(state, R(state).popKind, 0, kDoneRequest, sp);
        f_0016b2cc(owner_of(state), 0, 0, 0, sp);
        if (player) f_0005189c(player, 0, 0, 0, sp);
        return ret(0);
    }
    const u32 next = alloc_state(sizeof(FaceTargetClipState), sp);
    if (next) {
        cu::LocalText clip(kPauseClip, sp);
        f_0014c8b8(next, S(state).machine, clip.addr(), u32(kPauseMs),
                   StackArgs(sp, {u32(cst::tuning_int(kTuningTurnRate, sp))}).sp);
    }
    request(state, TransitionKind::Push, next, kPauseRequest, sp);
    return ret(0);
}

uint64_t react(u32 state, u32 type, u32 low, u32 high, u32 sp) {
    forward_reverse_off(state, sp);
    return f_00160450(state, type, low, high, sp);
}
uint64_t respond(u32 state, u32, u32, u32, u32 sp) {
    forward_reverse_off(state, sp);
    return f_00160864(state, 0, 0, 0, sp);
}
uint64_t answer_no(u32, u32, u32, u32, u32) { return ret(0); }
uint64_t name(u32 result, u32, u32, u32, u32 sp) {
    cu::wstr_literal(ref<WString>(result), anames::kRangedAttackState, sp);
    return ret(result);
}

// ---- the volley ----

// OnStrikeEvent (volley, event name): one projectile per part left, parts 1, 3, 2 in turn.
uint64_t volley_strike(u32 state, u32, u32, u32, u32 sp) {
    if (facing(state, sp) < kVolleyFacing) return ret(0);
    const u32 owner = owner_of(state);
    const u32 holder = ref<Entity>(owner).model.ptr.obj;
    GuestVector target{};
    if (!cst::target_position(state, target, sp)) return ret(0);
    for (s32 part : {1, 3, 2}) {
        if (!yes(vcall(owner, BehaviourEntitySlot::TestPartIndex, u32(part), 0, 0, sp))) continue;
        GuestTransform at{};
        at.rows[0][0] = at.rows[1][1] = at.rows[2][2] = 1.0f;
        const GuestVector from = cst::owner_position(state, sp);
        for (int i = 0; i < 3; i++) at.origin[i] = from.v[i];
        if (holder) {
            cu::LocalText node(kPartNodes[part - 1], sp);
            f_0005c400(gaddr(&at), holder, node.addr(), 0, sp);
        }
        const float d[3] = {target.v[0] - at.origin[0], target.v[1] - at.origin[1],
                            target.v[2] - at.origin[2]};
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        const float k = length > 0.0f ? kShotLength / length : 0.0f;
        const Vec4 p{at.origin[0], at.origin[1], at.origin[2], 1.0f};
        const Vec4 direction{d[0] * k, d[1] * k, d[2] * k, kShotW};
        SharedPtr made{0, 0};
        f_00226218(gaddr(&made), ref<Entity>(owner).world, kProjectileType, gaddr(&p),
                   StackArgs(sp, {gaddr(&direction)}).sp);
        if (made.obj) f_0017c39c(made.obj, owner, 0, 0, sp);
        if (made.ctrl) shared_release(made, sp);
    }
    return ret(0);
}

ClassTables g_ranged;
u32 g_volley_primary[AttackSlot::Count];
u32 g_volley_stub;

}  // namespace

// VolleyState constructor (state, machine): an attack with the volley clip, no reach, no damage
// and an engagement slot of kind 2, whose strike fires the projectiles.
GUEST_FN(f_0015059c) {
    const AttackParams params{0.0f, 0.0f, 2, -1, -1};
    cu::LocalText clip(kVolleyClip, sp);
    f_001485e8(r0, r1, clip.addr(), fbits(0.0f), StackArgs(sp, {gaddr(&params)}).sp);
    // The attack's table with the volley's strike.
    const u32* attack = ptr<u32>(S(r0).vtable);
    for (u32 i = 0; i < AttackSlot::Count; i++) g_volley_primary[i] = attack[i];
    fill_slot(g_volley_primary[AttackSlot::OnStrikeEvent], g_volley_stub,
              Slot(volley_strike, "volley_strike"));
    S(r0).vtable = gaddr(g_volley_primary);
    cst::node_parameters_on(r0, sp);
    return ret(r0);
}

// RangedAttackState constructor (state, machine).
GUEST_FN(f_00150e2c) {
    f_00160340(r0, r1, 0, 0, sp);
    install(r0, g_ranged,
            {{StateSlot::OnClipFinished, {clip_finished, "ranged_clip_finished"}},
             {StateSlot::Destructor, {cst::plain_destroy, "ranged_destroy"}},
             {StateSlot::DeletingDestructor, {cst::plain_delete, "ranged_delete"}},
             {StateSlot::Enter, {enter, "ranged_enter"}},
             {StateSlot::Resume, {resume, "ranged_resume"}},
             {StateSlot::GetName, {name, "ranged_name"}},
             {StateSlot::BlocksHit, {answer_no, "ranged_no"}},
             {StateSlot::React, {react, "ranged_react"}},
             {StateSlot::RespondToEvent, {respond, "ranged_respond"}}});
    R(r0).volleyCount = 0;
    R(r0).popKind = TransitionKind::Pop;
    cst::node_parameters_on(r0, sp);
    return ret(r0);
}

// CanFireVolley (state) -> bool: below the volley limit, the target in front and in sight.
GUEST_FN(f_00150d70) {
    const u32 state = r0;
    const u32 target = target_of(state, sp);
    if (!target) return ret(0);
    if (!(R(state).volleyCount < cst::tuning_int(kTuningVolleyLimit, sp))) return ret(0);
    if (!(facing(state, sp) > 0.0f)) return ret(0);
    return ret(yes(f_0017ea00(owner_of(state), target, 0, 0, StackArgs(sp, {kSightMask}).sp)) ? 1 : 0);
}

// PlayWaitClip (state): the ready clip backwards at the owner's rate.
GUEST_FN(f_00150f64) {
    cst::play_named(r0, kReadyClip, kWaitClipFlags, sp);
    return ret(0);
}

// StartVolley (state).
GUEST_FN(f_0015116c) {
    R(r0).volleyCount += 1;
    const u32 next = alloc_state(sizeof(AttackState), sp);
    if (next) f_0015059c(next, S(r0).machine, 0, 0, sp);
    request(r0, TransitionKind::Push, next, kVolleyRequest, sp);
    return ret(0);
}
