// Backs the creature away from the target while it keeps facing it, for a given time, then
// optionally lets it stand and wait before it pops back to its choice state. It turns toward the
// target first: the constructor already asks for the turn state to go on top.
#include "game/behaviour/creature_state_names.h"
#include "game/behaviour/creature_state_support.h"
#include "game/camera/animation/animation_types.h"
#include "protos.h"

using namespace beh;
using cst::request;

namespace {

constexpr u32 kTurnRateWord = 278, kBackSpeedWord = 313;
// The first turn's facing threshold; the backing step's length; the backing point's fourth
// component and the step's arrival distance.
constexpr float kFacingThreshold = 0.9f, kBackStep = 1.0f, kBackW = 0.0f;
constexpr u32 kLoopFlags = 16, kOnceFlags = 24;

BackOffState& B(u32 state) { return ref<BackOffState>(state); }

// OnClipFinished (state, player, flag 8, reversed): by the clip that finished.
uint64_t clip_end(u32 state, u32, u32, u32, u32 sp) {
    if (cst::current_clip_is(state, cnames::kBackOffStagger, sp)) {
        cst::play_named(state, cnames::kBackOffStaggerNext, kOnceFlags, sp);
        f_00178094(owner_of(state), 0, 0, 0, sp);
    } else if (cst::current_clip_is(state, cnames::kBackOffDone, sp)) {
        request(state, TransitionKind::Pop, 0, cnames::kBackOffAfterWait, sp);
    }
    return ret(0);
}

// Resume (state, popped name, kind): whatever popped, the backing starts (again).
uint64_t resume(u32 state, u32, u32, u32, u32 sp) {
    f_00160700(state, 0, 0, 0, sp);
    cst::stop_motion(state, sp);
    cst::node_parameters_on(state, sp);
    cst::play_named(state, cnames::kBackOffWalk, kLoopFlags, sp);
    return ret(0);
}

// Update (state, elapsed ms, flag): backing while its clip plays and its time lasts, then the
// wait (or the pop without one); after the wait the end clip.
uint64_t update(u32 state, u32 ms, u32 flag, u32, u32 sp) {
    f_0015fc54(state, ms, flag, 0, sp);
    BackOffState& s = B(state);
    if (cst::current_clip_is(state, cnames::kBackOffWalk, sp)) {
        s.elapsed += s32(ms);
        if (u32(B(state).elapsed) < u32(B(state).retreatTime)) {
            GuestVector to{};
            if (!cst::target_position(state, to, sp)) return ret(cst::fail_without_target(state, sp));
            cst::turn_toward(state, s32(ms), cst::tuning_float(kTurnRateWord, sp), to, sp);
            const GuestVector at = cst::owner_position(state, sp);
            const GuestVector forward = cst::owner_axis(state, 2, sp);
            GuestVector aim{};
            for (int i = 0; i < 3; i++) aim.v[i] = at.v[i] - kBackStep * forward.v[i];
            aim.v[3] = kBackW;
            cst::move_toward(state, s32(ms), cst::tuning_float(kBackSpeedWord, sp), aim, kBackW, sp);
        } else if (B(state).waitTime != 0) {
            cst::play_named(state, cnames::kBackOffWait, kOnceFlags, sp);
            cst::stop_motion(state, sp);
            cst::node_parameters_on(state, sp);
            B(state).elapsed = 0;
        } else {
            request(state, TransitionKind::Pop, 0, cnames::kBackOffNoWait, sp);
        }
    } else if (cst::current_clip_is(state, cnames::kBackOffWait, sp)) {
        s.elapsed += s32(ms);
        if (u32(B(state).elapsed) > u32(B(state).waitTime))
            cst::play_named(state, cnames::kBackOffDone, kLoopFlags, sp);
    }
    return ret(0);
}

uint64_t get_name(u32 result, u32, u32, u32, u32 sp) {
    cu::wstr_literal(ref<WString>(result), cnames::kBackOffState, sp);
    return ret(result);
}

ClassTables g_tables;

}  // namespace

// Constructor (state, machine, retreat time, wait time): asks at once for a turn toward the
// target; without a target it fails instead.
GUEST_FN(f_0015d308) {
    f_00160340(r0, r1, 0, 0, sp);
    install(r0, g_tables,
            {{StateSlot::OnClipFinished, {clip_end, "back_off_clip_end"}},
             {StateSlot::Destructor, {cst::plain_destroy, "back_off_destroy"}},
             {StateSlot::DeletingDestructor, {cst::plain_delete, "back_off_delete"}},
             {StateSlot::Resume, {resume, "back_off_resume"}},
             {StateSlot::Update, {update, "back_off_update"}},
             {StateSlot::GetName, {get_name, "back_off_name"}}});
    BackOffState& s = B(r0);
    s.elapsed = 0;
    s.retreatTime = s32(r2);
    s.waitTime = s32(r3);
    GuestVector to{};
    if (!cst::target_position(r0, to, sp)) {
        cst::fail_without_target(r0, sp);
        return ret(r0);
    }
    cu::LocalText a(cnames::kBackOffTurnA, sp), b(cnames::kBackOffTurnB, sp);
    const u32 turn = alloc_state(sizeof(TurnToPointState), sp);
    if (turn)
        f_0014d808(turn, r1, a.addr(), b.addr(), StackArgs(sp, {gaddr(&to), fbits(kFacingThreshold)}).sp);
    request(r0, TransitionKind::Push, turn, cnames::kBackOffTurnRequest, sp);
    return ret(r0);
}
