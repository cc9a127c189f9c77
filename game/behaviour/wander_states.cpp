// The walking cycle of the type-33 creature. The landing gives the body its gravity and, on a
// contact or after a short rest, hands over to the wander, putting the creature on the ground
// facing the target. The wander walks in bursts toward points scattered around where it last saw
// the target, pounces when the target is close and in sight or when it loses the ground or is
// overturned, and plays its ambient sound now and then (one creature per world and frame).
//
// Without a target the wander keeps walking around its anchor and never pounces at it.
#include <cmath>

#include "game/behaviour/action_state_names.h"
#include "game/behaviour/action_states_layout.h"
#include "game/behaviour/creature_physics.h"
#include "game/behaviour/creature_state_support.h"
#include "game/camera/animation/animation_types.h"
#include "protos.h"

using namespace beh;
using cst::request;

namespace {

constexpr char16_t kWalkClip[] = u"wander_walk";
constexpr u32 kWalkFlags = 8;
// The first burst's times; the rest distance; the movement factor (also w); the scale of the
// player's motion; the forward step within a burst; the gravity components; the walk clip's
// speed range.
constexpr float kFirstBurst = 0.0f, kRestDistance = 0.1f, kFactor = 1.0f, kMotionScale = 0.001f;
constexpr float kForwardStep = 1.0f, kGravityOther = 0.0f, kGravityOff = 0.0f;
constexpr float kSpeedLow = 0.8f, kSpeedHigh = 1.2f;
// Phase bounds are multiplied by the player's timeScale before use. The burst and rest figures are
// compared with sums of elapsed, so they are in the same unit as the update step.
constexpr s32 kPhaseLow = 175, kPhaseHigh = 340, kBurstBase = 500, kBurstSpread = 500, kRestMs = 150;
constexpr float kScatter = 2.0f;
constexpr u32 kUpdateFlag = 0x4000000;
constexpr u32 kPounceSight = 23, kAnchorSight = 31;
constexpr s32 kContactEventA = 7, kContactEventB = 8;
// Tuning words.
constexpr u32 kTuningGravity = 261, kTuningSoundMin = 470, kTuningSoundMax = 471, kTuningWalkSpeed = 472,
              kTuningPounceRange = 477;

WanderState& W(u32 state) { return ref<WanderState>(state); }
LandingState& L(u32 state) { return ref<LandingState>(state); }
// Only the low byte of a result counts as the answer: 0x100 reads as false, 0x101 as true.
bool yes(u64 r) { return (lo32(r) & 0xFF) != 0; }
u32 target_of(u32 state, u32 sp) { return lo32(f_0015fdb4(state, 0, 0, 0, sp)); }
u32 world_of(u32 state) { return cst::owner_entity(state).world; }
Vec4 position(u32 state, u32 sp) {
    const GuestVector p = cst::owner_position(state, sp);
    return Vec4{p.v[0], p.v[1], p.v[2], p.v[3]};
}
// False without a target, and the sight call is then skipped. This is what keeps a wander with no
// target from pouncing at its anchor, however near that is.
bool sees_target(u32 state, u32 mask, u32 sp) {
    const u32 target = target_of(state, sp);
    return target && yes(f_0017ea00(owner_of(state), target, 0, 0, StackArgs(sp, {mask}).sp));
}
// Does nothing while the owner has no body, so enter and exit may call it unconditionally.
void set_gravity(u32 state, float x, float y, float z, float w) {
    if (const u32 body = cst::owner_entity(state).body.ptr.obj) {
        const float g[4] = {x, y, z, w};
        cst::body_gravity_set(body, gaddr(g));
    }
}

// Pushes rather than replaces, so the wander stays below with its burst times, anchor and sound
// countdown intact, and wander_resume restarts the walk when the pounce pops.
void push_pounce(u32 state, bool aimed, const char16_t* name, u32 sp) {
    const u32 next = alloc_state(sizeof(PounceState), sp);
    if (next) f_0015ee1c(next, S(state).machine, aimed ? 1 : 0, 0, sp);
    request(state, TransitionKind::Push, next, name, sp);
}

// The walk clip at a random phase and speed.
void start_walk(u32 state, u32 sp) {
    cst::play_named(state, kWalkClip, kWalkFlags, sp);
    const u32 player = cst::player_of(state);
    if (!player) return;
    const s32 r = s32(lo32(f_00230b70(u32(kPhaseLow), u32(kPhaseHigh), 0, 0, sp)));
    // The drawn phase is scaled and then cut to a whole number: a draw of 201 with a timeScale of
    // 0.5 gives 100.5, passed on as 100.
    f_00052b80(player, u32(arm_f2iz(float(r) * ref<AnimationPlayer>(player).timeScale)), 0, 0, sp);
    ref<AnimationPlayer>(player).speed = asf(lo32(f_00230b98(fbits(kSpeedLow), fbits(kSpeedHigh), 0, 0, sp)));
}

// ---- the wander ----

uint64_t wander_enter(u32 state, u32, u32, u32, u32 sp) {
    f_0015fef0(state, 0, 0, 0, sp);
    start_walk(state, sp);
    return ret(0);
}

// The clip is started again with a newly drawn phase and speed; the burst in progress is not reset
// and carries on from its stored time.
uint64_t wander_resume(u32 state, u32, u32, u32, u32 sp) {
    f_00160700(state, 0, 0, 0, sp);
    start_walk(state, sp);
    return ret(0);
}

// The movement factor from the clip's own motion, which is then used up.
float movement_factor(u32 state, s32 elapsed, u32 sp) {
    const u32 player = cst::player_of(state);
    // Without a player, or when the player answers no here, the factor is 1 and the walk runs at
    // the plain tuning speed.
    if (!player || !yes(f_0005198c(player, 0, 0, 0, sp))) return kFactor;
    AnimationPlayer& p = ref<AnimationPlayer>(player);
    // Motion per second along the third component: 0.1 over a 50 ms step is 0.1 / 0.05 = 2, which
    // doubles the tuning speed.
    const float m = p.motionDelta[2] / (float(elapsed) * kMotionScale);
    for (float& v : p.motionDelta) v = kFactor;
    return m;
}

uint64_t wander_update(u32 state, u32 elapsed, u32, u32, u32 sp) {
    const u32 owner = owner_of(state);
    // The flag is raised on the owner just for the default update and lowered straight after it,
    // ahead of every return below, so it can't stay set when a pounce ends the update early.
    f_00178014(owner, kUpdateFlag, 1, 0, sp);
    f_0015fc54(state, elapsed, 1, 0, sp);
    f_00178014(owner, kUpdateFlag, 0, 0, sp);
    const float d2 = asf(lo32(f_0015fe6c(state, 0, 0, 0, sp)));
    // The distance is tested first, so the sight test runs only for a near target. A pounce from
    // here returns before the burst time or the sound countdown has moved.
    if (d2 < cst::tuning_float(kTuningPounceRange, sp) && sees_target(state, kPounceSight, sp)) {
        push_pounce(state, true, anames::kWanderPounceSeen, sp);
        return ret(0);
    }
    const float m = movement_factor(state, s32(elapsed), sp);
    const float t = W(state).burstTime + float(s32(elapsed));
    Vec4 goal{};
    // The burst goes on while its length is strictly greater than the new time: with a length of
    // 620, a time of 600 walks on and 620 starts a new burst. The self-comparisons are true only
    // for NaN, which therefore also takes the straight-ahead branch.
    if (W(state).burstLength > t || t != t || W(state).burstLength != W(state).burstLength) {
        W(state).burstTime = t;
        // Within a burst the goal is rebuilt each update one unit ahead of the owner, so it keeps
        // its heading and never arrives.
        const Vec4 p = position(state, sp);
        const GuestVector a = cst::owner_axis(state, 2, sp);
        goal = Vec4{p.x + kForwardStep * a.v[0], p.y + kForwardStep * a.v[1], p.z + kForwardStep * a.v[2],
                    kFactor};
    } else {
        W(state).burstTime = 0.0f;
        // A draw of 120 gives a burst of 620. Time by which the last burst overran is dropped, not
        // carried over.
        W(state).burstLength = float(kBurstBase + s32(lo32(f_00230b70(0, u32(kBurstSpread), 0, 0, sp))));
        if (sees_target(state, kAnchorSight, sp)) {
            const GuestVector tp =
                ref<GuestVector>(lo32(vcall(target_of(state, sp), EntitySlot::GetPosition, 0, 0, 0, sp)));
            // Refreshed only at the start of a burst with the target in sight; otherwise the old
            // anchor stands, so the creature searches around the last place it saw the target.
            W(state).anchor = Vec4{tp.v[0], tp.v[1], tp.v[2], tp.v[3]};
        } else if (!yes(f_0017e460(owner, 0, 0, 0, sp))) {
            // Being overturned is checked only at a burst's start, and only with the target out of
            // sight. This pounce is not aimed.
            push_pounce(state, false, anames::kWanderPounceOverturned, sp);
            return ret(0);
        }
        f_0017c334(owner, gaddr(&W(state).anchor), 0, 0, sp);
        GuestVector q{};
        f_002313c8(gaddr(&q), 0, 0, 0, sp);
        const Vec4& an = W(state).anchor;
        // The scatter moves the walking goal only; the stored anchor stays put, so offsets don't
        // add up from burst to burst. With an anchor x of 10 and a q of 0.5, the point lies at 11.
        const Vec4 v{an.x + kScatter * q.v[0], an.y + kScatter * q.v[1], an.z + kScatter * q.v[2], kFactor};
        const Vec4 p = position(state, sp);
        const GuestVector up = cst::owner_axis(state, 1, sp);
        f_002306f8(gaddr(&goal), gaddr(&v), gaddr(&up), gaddr(&p), sp);
        // Set after the call that fills the goal, so that w is 1 in both branches.
        goal.w = kFactor;
    }
    const float speed = cst::tuning_float(kTuningWalkSpeed, sp) * m;
    f_0017bca0(owner, elapsed, fbits(speed), gaddr(&goal), StackArgs(sp, {fbits(kFactor)}).sp);
    // Tested after the move, with the same speed and goal. There is no return here, so the sound
    // step below still runs in the update that requests the pounce.
    if (!yes(f_00172e68(owner, fbits(speed), gaddr(&goal), 0, sp)))
        push_pounce(state, false, anames::kWanderPounceNoGround, sp);
    const u32 world = world_of(state);
    if (yes(f_0021b4bc(world, WORLD_AMBIENT_TOKEN, 0, 0, sp))) return ret(0);
    f_0021b798(world, WORLD_AMBIENT_TOKEN, 0, 0, sp);
    // Reached only by the creature that took the token, so with several wanderers each countdown
    // falls more slowly than real time.
    W(state).soundCountdown -= s32(elapsed);
    if (W(state).soundCountdown > 0) return ret(0);
    if (const u32 text = lo32(vcall(owner, CreatureSlot::GetAmbientSoundName, 0, 0, 0, sp))) {
        cu::LocalText name(ptr<char16_t>(text), sp);
        f_0017e1e8(owner, name.addr(), 0, 1, sp);
    }
    // Drawn again even when the creature had no sound name, so the name is not asked for again
    // until the new wait is over.
    W(state).soundCountdown = s32(lo32(f_00230b70(u32(cst::tuning_int(kTuningSoundMin, sp)),
                                                  u32(cst::tuning_int(kTuningSoundMax, sp)), 0, 0, sp)));
    return ret(0);
}

uint64_t wander_name(u32 result, u32, u32, u32, u32 sp) {
    cu::wstr_literal(ref<WString>(result), anames::kWanderState, sp);
    return ret(result);
}

// ---- the landing ----

u32 new_wander(u32 state, u32 sp) {
    // Gives 0 when there is no memory. The new state is built on the landing's own machine.
    const u32 next = alloc_state(sizeof(WanderState), sp);
    if (next) f_0015dc58(next, S(state).machine, 0, 0, sp);
    return next;
}

uint64_t landing_enter(u32 state, u32, u32, u32, u32 sp) {
    f_0015fef0(state, 0, 0, 0, sp);
    // Only the second component gets the tuning value; landing_exit sets all four to zero, so this
    // gravity lasts no longer than the landing.
    set_gravity(state, kGravityOther, cst::tuning_float(kTuningGravity, sp), kGravityOther, kGravityOther);
    return ret(0);
}

uint64_t landing_exit(u32 state, u32, u32, u32, u32 sp) {
    set_gravity(state, kGravityOff, kGravityOff, kGravityOff, kGravityOff);
    cst::stop_motion(state, sp);
    const u32 owner = owner_of(state);
    f_00173564(owner, 0, 0, 0, sp);
    GuestVector at{};
    // Without a target position the creature keeps the heading it landed with.
    if (cst::target_position(state, at, sp)) f_0017c334(owner, gaddr(&at), 0, 0, sp);
    return ret(0);
}

uint64_t landing_update(u32 state, u32 elapsed, u32, u32, u32 sp) {
    const Vec4 p = position(state, sp);
    const Vec4& last = L(state).lastPosition;
    const float d[3] = {p.x - last.x, p.y - last.y, p.z - last.z};
    // Measured from the last stored position, not from the previous update, so slow drift adds up:
    // at 0.04 per update the third one reaches 0.12, stores the new place and restarts the timer.
    if (std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) > kRestDistance) {
        L(state).lastPosition = p;
        L(state).stuckTimer = 0;
        return ret(0);
    }
    L(state).stuckTimer += s32(elapsed);
    // Strictly more than 150: with steps of 50, the fourth update at rest hands over, not the
    // third.
    if (L(state).stuckTimer > kRestMs)
        request(state, TransitionKind::Replace, new_wander(state, sp), anames::kLandingRest, sp);
    return ret(0);
}

uint64_t landing_event(u32 state, u32 event, u32, u32, u32 sp) {
    f_0015fc74(state, event, 0, 0, sp);
    const s32 type = ref<BehaviourEvent>(event).type;
    // A request already pending is left alone, so a second contact before it is carried out
    // doesn't build another wander.
    if ((type == kContactEventA || type == kContactEventB) && S(state).pending.kind == TransitionKind::None)
        request(state, TransitionKind::Replace, new_wander(state, sp), anames::kLandingContact, sp);
    return ret(0);
}

// Shifts the stored position by the given offset, so that such a shift isn't measured as movement,
// which would restart the rest timer.
uint64_t landing_translate(u32 state, u32 offset, u32, u32, u32) {
    const float* d = ptr<float>(offset);
    Vec4& p = L(state).lastPosition;
    p.x += d[0], p.y += d[1], p.z += d[2];
    return ret(0);
}

uint64_t landing_name(u32 result, u32, u32, u32, u32 sp) {
    cu::wstr_literal(ref<WString>(result), anames::kLandingState, sp);
    return ret(result);
}

ClassTables g_wander, g_landing;

}  // namespace

// WanderState constructor (state, machine): the first update starts a burst; the anchor is
// where the creature stands.
GUEST_FN(f_0015dc58) {
    f_00160340(r0, r1, 0, 0, sp);
    install(r0, g_wander,
            {{StateSlot::Destructor, {cst::plain_destroy, "wander_destroy"}},
             {StateSlot::DeletingDestructor, {cst::plain_delete, "wander_delete"}},
             {StateSlot::Enter, {wander_enter, "wander_enter"}},
             {StateSlot::Covered, {f_001605c4}},
             {StateSlot::Resume, {wander_resume, "wander_resume"}},
             {StateSlot::Update, {wander_update, "wander_update"}},
             {StateSlot::GetName, {wander_name, "wander_name"}}});
    WanderState& s = W(r0);
    s.burstTime = s.burstLength = kFirstBurst;
    // At zero, the first update that takes the token plays the sound without a wait.
    s.soundCountdown = 0;
    // Gives the first bursts a centre even if the target has never been seen. The position is read
    // through the state's owner, so this must follow the base constructor.
    s.anchor = position(r0, sp);
    return ret(r0);
}

// LandingState constructor (state, machine).
GUEST_FN(f_0015f958) {
    f_00160340(r0, r1, 0, 0, sp);
    install(r0, g_landing,
            {{StateSlot::Destructor, {cst::plain_destroy, "landing_destroy"}},
             {StateSlot::DeletingDestructor, {cst::plain_delete, "landing_delete"}},
             {StateSlot::Enter, {landing_enter, "landing_enter"}},
             {StateSlot::Exit, {landing_exit, "landing_exit"}},
             {StateSlot::Update, {landing_update, "landing_update"}},
             {StateSlot::HandleEvent, {landing_event, "landing_event"}},
             {StateSlot::GetName, {landing_name, "landing_name"}},
             {LEAP_TRANSLATE_SLOT, {landing_translate, "landing_translate"}}});
    L(r0).lastPosition = position(r0, sp);
    L(r0).stuckTimer = 0;
    return ret(r0);
}
