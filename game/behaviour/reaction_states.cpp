// The base of the creatures' hit reactions and four small timed states that choice and action
// states push: a clip with facing for a time, a retreat, a strafe at the clip's own speed, and a
// watch that lasts while a world object stays in its states. Each ends with a Pop.
#include <cmath>

#include "game/behaviour/behaviour_names.h"
#include "game/behaviour/creature_state_names.h"
#include "game/behaviour/creature_state_support.h"
#include "game/camera/animation/animation_types.h"
#include "protos.h"

using namespace beh;
using cst::request;

namespace {

// Ray filter of the sight test on entry.
constexpr u32 kSightMask = 23;
// Clip flags: played unless current, always (an untimed strafe), and a watch.
constexpr u32 kTimedClipFlags = 24, kLoopClipFlags = 16, kWatchClipFlags = 8;
// The retreat's aim point: this far behind the owner, its fourth component, the arrival distance.
constexpr float kRetreatReach = 1.0f, kRetreatW = 1.0f, kRetreatArrive = 0.0f;
// The strafe's speed: clip motion per millisecond scaled to per second; the value motion words
// are reset to (also the aim point's fourth component and its arrival distance); the side
// offsets toward the first and the second side.
constexpr float kStrafeTimeScale = 0.001f, kStrafeZero = 0.0f;
constexpr float kStrafeFirstSide = 1.0f, kStrafeSecondSide = -1.0f;

template <class T>
T& F(u32 state) {
    return ref<T>(state);
}

uint64_t cue_name(u32 result, u32, u32, u32, u32 sp) {
    cu::wstr_literal(ref<WString>(result), bnames::kBaseState, sp);
    return ret(result);
}

// The entry of the facing and watching states: listeners, motion stopped, node parameters on;
// the sight signal when nothing lies between the owner and the target.
void facing_enter(u32 state, u32 sp) {
    f_0015fef0(state, 0, 0, 0, sp);
    cst::stop_motion(state, sp);
    cst::node_parameters_on(state, sp);
    GuestVector to{};
    if (!cst::target_position(state, to, sp)) return;
    GuestVector from = cst::owner_position(state, sp);
    const u32 world = cst::owner_entity(state).world;
    if (lo32(f_0021c7d0(world, gaddr(&from), gaddr(&to), 0, StackArgs(sp, {kSightMask, 0}).sp)) & 0xFF)
        cst::signal(state, SIGNAL_TARGET_IN_SIGHT, sp);
}

ClassTables g_cue, g_face, g_retreat, g_strafe, g_watch;

}  // namespace

// ---- CueState ----

// Constructor (state, machine, type is one, direction; third on the stack).
GUEST_FN(f_0014bf24) {
    f_00160340(r0, r1, 0, 0, sp);
    install(r0, g_cue,
            {{StateSlot::OnClipFinished, f_0014bfac},
             {StateSlot::Destructor, f_0014be98},
             {StateSlot::DeletingDestructor, f_0014bf70},
             {StateSlot::Enter, f_0014becc},
             {StateSlot::GetName, {cue_name, "cue_state_name"}},
             {CUE_ANSWER_SLOT_A, f_0014c0e8},
             {CUE_ANSWER_SLOT_B, f_0014c0f0}});
    CueState& s = F<CueState>(r0);
    s.typeIsOne = u8(r2 & 0xFF);
    s.direction = s32(r3);
    s.third = stack_arg(sp, 0);
    return ret(r0);
}

GUEST_FN(f_0014be98) { return cst::plain_destroy(r0, 0, 0, 0, sp); }
GUEST_FN(f_0014bf70) { return cst::plain_delete(r0, 0, 0, 0, sp); }

// Enter (state): listeners; the reaction signal unless the owner is quiet; motion stopped; node
// parameters on.
GUEST_FN(f_0014becc) {
    f_0015fef0(r0, 0, 0, 0, sp);
    if (!(cst::owner_entity(r0).flags & CUE_QUIET_FLAG)) cst::signal(r0, SIGNAL_REACTION, sp);
    cst::stop_motion(r0, sp);
    cst::node_parameters_on(r0, sp);
    return ret(0);
}

// OnClipFinished (state, player, flag 8, reversed): the reaction is over, whatever the flags.
GUEST_FN(f_0014bfac) {
    request(r0, TransitionKind::Pop, 0, cnames::kCueDone, sp);
    return ret(0);
}

GUEST_FN(f_0014c0e8) { return ret(1); }
GUEST_FN(f_0014c0f0) { return ret(1); }

// ---- FaceTargetClipState ----

// Constructor (state, machine, clip, duration ms; turn rate on the stack).
GUEST_FN(f_0014c8b8) {
    f_00160340(r0, r1, 0, 0, sp);
    install(r0, g_face,
            {{StateSlot::Destructor, f_0014c790},
             {StateSlot::DeletingDestructor, f_0014c87c},
             {StateSlot::Enter, f_0014c7c4},
             {StateSlot::Update, f_0014cbd8},
             {StateSlot::GetName, f_0014c938},
             {StateSlot::DebugDisplay, f_0014c9dc}});
    FaceTargetClipState& s = F<FaceTargetClipState>(r0);
    s.elapsed = 0;
    s.duration = r3;
    s.turnRate = asf(stack_arg(sp, 0));
    cst::play_unless_current(r0, r2, kTimedClipFlags, sp);
    return ret(r0);
}

GUEST_FN(f_0014c790) { return cst::plain_destroy(r0, 0, 0, 0, sp); }
GUEST_FN(f_0014c87c) { return cst::plain_delete(r0, 0, 0, 0, sp); }

GUEST_FN(f_0014c7c4) {
    facing_enter(r0, sp);
    return ret(0);
}

// Update (state, elapsed ms, flag): pops once the time is past; turns only at a positive rate.
GUEST_FN(f_0014cbd8) {
    f_0015fc54(r0, r1, r2, 0, sp);
    FaceTargetClipState& s = F<FaceTargetClipState>(r0);
    s.elapsed += r1;
    if (s.elapsed > s.duration) {
        request(r0, TransitionKind::Pop, 0, cnames::kFaceTargetDone, sp);
        return ret(0);
    }
    if (!(s.turnRate > 0.0f)) return ret(0);
    GuestVector to{};
    if (!cst::target_position(r0, to, sp)) return ret(cst::fail_without_target(r0, sp));
    cst::turn_toward(r0, s32(r1), s.turnRate, to, sp);
    return ret(0);
}

GUEST_FN(f_0014c938) {
    cu::wstr_literal(ref<WString>(r0), cnames::kFaceTargetClipState, sp);
    return ret(r0);
}
static const bool k0014c938NameRecorded = beh::record_name_literal(f_0014c938, cnames::kFaceTargetClipState);

GUEST_FN(f_0014c9dc) { return ret(0); }

// ---- RetreatState ----

// Constructor (state, machine, clip, duration ms; speed and turn rate on the stack).
GUEST_FN(f_0014dbd0) {
    f_00160340(r0, r1, 0, 0, sp);
    install(r0, g_retreat,
            {{StateSlot::Destructor, f_0014db60},
             {StateSlot::DeletingDestructor, f_0014db94},
             {StateSlot::Update, f_0014debc},
             {StateSlot::HandleEvent, f_0014e120},
             {StateSlot::GetName, f_0014dc58},
             {StateSlot::DebugDisplay, f_0014dcfc},
             {CUE_ANSWER_SLOT_A, f_0014e110},
             {CUE_ANSWER_SLOT_B, f_0014e118}});
    RetreatState& s = F<RetreatState>(r0);
    s.elapsed = 0;
    s.duration = r3;
    s.speed = asf(stack_arg(sp, 0));
    s.turnRate = asf(stack_arg(sp, 1));
    cst::play_unless_current(r0, r2, kTimedClipFlags, sp);
    return ret(r0);
}

GUEST_FN(f_0014db60) { return cst::plain_destroy(r0, 0, 0, 0, sp); }
GUEST_FN(f_0014db94) { return cst::plain_delete(r0, 0, 0, 0, sp); }

// Update (state, elapsed ms, flag): stops and pops once the time is past; otherwise turns toward
// the target at any non-zero rate and steps toward a point behind the owner.
GUEST_FN(f_0014debc) {
    f_0015fc54(r0, r1, r2, 0, sp);
    RetreatState& s = F<RetreatState>(r0);
    s.elapsed += r1;
    if (s.elapsed > s.duration) {
        cst::stop_motion(r0, sp);
        request(r0, TransitionKind::Pop, 0, cnames::kRetreatDone, sp);
        return ret(0);
    }
    if (s.turnRate != 0.0f || std::isnan(s.turnRate)) {
        GuestVector to{};
        if (!cst::target_position(r0, to, sp)) return ret(cst::fail_without_target(r0, sp));
        cst::turn_toward(r0, s32(r1), F<RetreatState>(r0).turnRate, to, sp);
    }
    const GuestVector at = cst::owner_position(r0, sp);
    const GuestVector forward = cst::owner_axis(r0, 2, sp);
    GuestVector aim{};
    for (int i = 0; i < 3; i++) aim.v[i] = at.v[i] - forward.v[i] * kRetreatReach;
    aim.v[3] = kRetreatW;
    cst::move_toward(r0, s32(r1), F<RetreatState>(r0).speed, aim, kRetreatArrive, sp);
    return ret(0);
}

// HandleEvent (state, event): the base handling.
GUEST_FN(f_0014e120) { return f_0015fc74(r0, r1, 0, 0, sp); }

GUEST_FN(f_0014dc58) {
    cu::wstr_literal(ref<WString>(r0), cnames::kRetreatState, sp);
    return ret(r0);
}
static const bool k0014dc58NameRecorded = beh::record_name_literal(f_0014dc58, cnames::kRetreatState);

GUEST_FN(f_0014dcfc) { return ret(0); }
GUEST_FN(f_0014e110) { return ret(1); }
GUEST_FN(f_0014e118) { return ret(1); }

// ---- StrafeState ----

// Constructor (state, machine, clip, duration ms; on the stack: to the first side, speed factor,
// turn rate, timed).
GUEST_FN(f_0014f1e8) {
    f_00160340(r0, r1, 0, 0, sp);
    install(r0, g_strafe,
            {{StateSlot::OnClipFinished, f_0014f390},
             {StateSlot::Destructor, f_0014ef38},
             {StateSlot::DeletingDestructor, f_0014f2b0},
             {StateSlot::Update, f_0014ef6c},
             {StateSlot::GetName, f_0014f2ec}});
    StrafeState& s = F<StrafeState>(r0);
    s.toFirstSide = u8(stack_arg(sp, 0) & 0xFF);
    s.speedFactor = asf(stack_arg(sp, 1));
    s.turnRate = asf(stack_arg(sp, 2));
    s.timed = u8(stack_arg(sp, 3) & 0xFF);
    s.duration = r3;
    s.elapsed = 0;
    if (s.timed)
        cst::play_unless_current(r0, r2, kTimedClipFlags, sp);
    else
        cst::play(r0, r2, kLoopClipFlags, sp);
    return ret(r0);
}

GUEST_FN(f_0014ef38) { return cst::plain_destroy(r0, 0, 0, 0, sp); }
GUEST_FN(f_0014f2b0) { return cst::plain_delete(r0, 0, 0, 0, sp); }

// Update (state, elapsed ms, flag): the owner's step without root motion; a timed strafe pops
// once its time is past; otherwise the clip's motion of this frame gives the speed of a step
// sideways while the owner turns toward the target. A frame without elapsed time moves nothing.
GUEST_FN(f_0014ef6c) {
    const u32 owner = owner_of(r0);
    f_00178014(owner, STRAFE_STEP_FLAG, 1, 0, sp);
    f_0015fc54(r0, r1, 1, 0, sp);
    f_00178014(owner, STRAFE_STEP_FLAG, 0, 0, sp);
    StrafeState& s = F<StrafeState>(r0);
    s.elapsed += r1;
    if (s.timed && s.elapsed > s.duration) {
        request(r0, TransitionKind::Pop, 0, cnames::kStrafeTimeUp, sp);
        return ret(0);
    }
    const s32 ms = s32(r1);
    float rate = 0.0f;
    if (const u32 player = cst::player_of(r0)) {
        AnimationPlayer& p = ref<AnimationPlayer>(player);
        if (ms != 0) rate = p.motionDelta[0] / (float(ms) * kStrafeTimeScale);
        for (float& v : p.motionDelta) v = kStrafeZero;
    }
    if (ms == 0) return ret(0);
    const float speed = std::fabs(F<StrafeState>(r0).speedFactor * rate);
    const GuestVector side = cst::owner_axis(r0, 0, sp);
    const float reach = F<StrafeState>(r0).toFirstSide ? kStrafeFirstSide : kStrafeSecondSide;
    GuestVector to{};
    if (!cst::target_position(r0, to, sp)) return ret(cst::fail_without_target(r0, sp));
    cst::turn_toward(r0, ms, F<StrafeState>(r0).turnRate, to, sp);
    const GuestVector at = cst::owner_position(r0, sp);
    GuestVector aim{};
    for (int i = 0; i < 3; i++) aim.v[i] = at.v[i] + side.v[i] * reach;
    aim.v[3] = kStrafeZero;
    cst::move_toward(r0, ms, speed, aim, kStrafeZero, sp);
    return ret(0);
}

// OnClipFinished (state, player, flag 8, reversed): an untimed strafe ends with its clip.
GUEST_FN(f_0014f390) {
    if (!F<StrafeState>(r0).timed) request(r0, TransitionKind::Pop, 0, cnames::kStrafeClipEnd, sp);
    return ret(0);
}

GUEST_FN(f_0014f2ec) {
    cu::wstr_literal(ref<WString>(r0), cnames::kStrafeState, sp);
    return ret(r0);
}
static const bool k0014f2ecNameRecorded = beh::record_name_literal(f_0014f2ec, cnames::kStrafeState);

// ---- WatchObjectState ----

// Constructor (state, machine, clip, turn rate; watched object on the stack).
GUEST_FN(f_0014f570) {
    f_00160340(r0, r1, 0, 0, sp);
    install(r0, g_watch,
            {{StateSlot::Destructor, f_0014f484},
             {StateSlot::DeletingDestructor, f_0014f5f4},
             {StateSlot::Enter, f_0014f4b8},
             {StateSlot::Update, f_0014f7b8},
             {StateSlot::GetName, f_0014f714},
             {StateSlot::DebugDisplay, f_0014f630}});
    WatchObjectState& s = F<WatchObjectState>(r0);
    s.unused = 0;
    s.turnRate = asf(r3);
    s.watched = stack_arg(sp, 0);
    cst::play_unless_current(r0, r2, kWatchClipFlags, sp);
    return ret(r0);
}

GUEST_FN(f_0014f484) { return cst::plain_destroy(r0, 0, 0, 0, sp); }
GUEST_FN(f_0014f5f4) { return cst::plain_delete(r0, 0, 0, 0, sp); }

GUEST_FN(f_0014f4b8) {
    facing_enter(r0, sp);
    return ret(0);
}

// Update (state, elapsed ms, flag): while the object stays in its states the owner turns toward
// the target at a positive rate; once it leaves them (or when there is none) the watch pops.
GUEST_FN(f_0014f7b8) {
    f_0015fc54(r0, r1, r2, 0, sp);
    const u32 watched = F<WatchObjectState>(r0).watched;
    if (!watched || !(lo32(f_00127e8c(watched, 0, 0, 0, sp)) & 0xFF)) {
        request(r0, TransitionKind::Pop, 0, cnames::kWatchLost, sp);
        return ret(0);
    }
    if (!(F<WatchObjectState>(r0).turnRate > 0.0f)) return ret(0);
    GuestVector to{};
    if (!cst::target_position(r0, to, sp)) return ret(cst::fail_without_target(r0, sp));
    cst::turn_toward(r0, s32(r1), F<WatchObjectState>(r0).turnRate, to, sp);
    return ret(0);
}

GUEST_FN(f_0014f714) {
    cu::wstr_literal(ref<WString>(r0), cnames::kWatchObjectState, sp);
    return ret(r0);
}
static const bool k0014f714NameRecorded = beh::record_name_literal(f_0014f714, cnames::kWatchObjectState);

GUEST_FN(f_0014f630) { return ret(0); }
