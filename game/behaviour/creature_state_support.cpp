// The helpers the creatures' own states share.
#include "game/behaviour/creature_state_support.h"

#include <cmath>

#include "game/behaviour/creature_state_names.h"
#include "game/behaviour/navigation_layout.h"
#include "game/camera/animation/animation_types.h"
#include "protos.h"

namespace cst {

// Yields the guest address of the record. tuning_float and tuning_int add four times the word
// index to it, so word 3 is read at byte 12.
u32 tuning_record(u32 sp) { return lo32(f_0022f7b8(0, 0, 0, 0, sp)); }

GuestVector owner_position(u32 state, u32 sp) {
    return ref<GuestVector>(lo32(vcall(beh::owner_of(state), EntitySlot::GetPosition, 0, 0, 0, sp)));
}

// The chosen call writes its result through the address of the local vector. Any axis value other
// than 1 or 2 gives the side axis.
GuestVector owner_axis(u32 state, int axis, u32 sp) {
    GuestVector v{};
    const u32 owner = beh::owner_of(state);
    if (axis == 2)
        f_0017e868(gaddr(&v), owner, 0, 0, sp);
    else if (axis == 1)
        f_0017ea40(gaddr(&v), owner, 0, 0, sp);
    else
        f_0017ec74(gaddr(&v), owner, 0, 0, sp);
    return v;
}

bool target_position(u32 state, GuestVector& out, u32 sp) {
    const u32 target = lo32(f_0015fdb4(state, 0, 0, 0, sp));
    if (!target) return false;
    out = ref<GuestVector>(lo32(vcall(target, EntitySlot::GetPosition, 0, 0, 0, sp)));
    return true;
}

bool fail_without_target(u32 state, u32 sp) {
    // With a target present nothing is requested, so a request already pending stays as it was.
    if (lo32(f_0015fdb4(state, 0, 0, 0, sp))) return false;
    request(state, TransitionKind::PopAlternate, 0, cnames::kNoTarget, sp);
    return true;
}

u32 player_of(u32 state) {
    // Reached in two steps, from the owner to its model holder and then to the player. An owner
    // without a holder gives 0, which callers must test before use.
    const u32 holder = owner_entity(state).model.ptr.obj;
    return holder ? ref<ModelHolder>(holder).player.ptr.obj : 0;
}

void play_unless_current(u32 state, u32 clip, u32 flags, u32 sp) {
    const u32 player = player_of(state);
    if (!player) return;
    // The comparison answers in its low byte, and zero there means the clip is already current, so
    // it is not started again.
    if (!(lo32(f_000c8500(gaddr(&ref<AnimationPlayer>(player).currentClip), clip, 0, 0, sp)) & 0xFF)) return;
    f_0015fd60(state, clip, flags, 1, sp);
}

void play(u32 state, u32 clip, u32 flags, u32 sp) { f_0015fd60(state, clip, flags, 1, sp); }

void signal(u32 state, u32 bits, u32 sp) { f_0016c82c(beh::owner_of(state), bits, 0, 0, sp); }

void node_parameters_on(u32 state, u32 sp) { f_00178094(beh::owner_of(state), 1, 0, 0, sp); }

void stop_motion(u32 state, u32 sp) {
    vcall(beh::owner_of(state), BehaviourEntitySlot::StopMotion, 0, 0, 0, sp);
}

bool turn_toward(u32 state, s32 elapsed_ms, float rate, const GuestVector& point, u32 sp) {
    return (lo32(f_0017c218(beh::owner_of(state), u32(elapsed_ms), fbits(rate), gaddr(&point), sp)) & 0xFF) !=
           0;
}

bool move_toward(u32 state, s32 elapsed_ms, float speed, const GuestVector& point, float arrive, u32 sp) {
    const u32 owner = beh::owner_of(state);
    // The first four arguments fill the registers, so the arrival distance goes on the guest
    // stack. Floats travel as their bit patterns.
    return (lo32(f_0017bca0(owner, u32(elapsed_ms), fbits(speed), gaddr(&point),
                            StackArgs(sp, {fbits(arrive)}).sp)) &
            0xFF) != 0;
}

uint64_t plain_destroy(u32 state, u32, u32, u32, u32 sp) {
    f_0015ffc0(state, 0, 0, 0, sp);
    return ret(state);
}

uint64_t plain_delete(u32 state, u32, u32, u32, u32 sp) {
    // The base steps need the state's memory, so they must run before the block is freed.
    // Afterwards only the address is returned, and it is not read through.
    f_0015ffc0(state, 0, 0, 0, sp);
    cu::global_delete(state, sp);
    return ret(state);
}

uint64_t answer_yes(u32, u32, u32, u32, u32) { return ret(1); }

void play_named(u32 state, const char16_t* clip, u32 flags, u32 sp) {
    cu::LocalText c(clip, sp);
    play(state, c.addr(), flags, sp);
}

bool current_clip_is(u32 state, const char16_t* clip, u32 sp) {
    const u32 player = player_of(state);
    // Without a player the test stops here and answers false, so no clip field is read from
    // address 0.
    return player && name_is(gaddr(&ref<AnimationPlayer>(player).currentClip), clip, sp);
}

bool name_is(u32 wstring, const char16_t* text, u32 sp) {
    cu::LocalText t(text, sp);
    return cu::wstr_equal(wstring, t.addr(), sp);
}

}  // namespace cst

// ---- walking states ----
namespace cst {

namespace {
// Steer points nearer than this (squared) need no turn; the direction's length; the cosine below
// which the creature turns first.
constexpr float kFacingDistanceSq = 0.25f, kDirectionLength = 1.0f, kFacingCosine = 0.7f;
}  // namespace

bool turn_to_steer_point(u32 state, u32 follower, const char16_t* name, u32 sp) {
    if (!follower) return false;
    const Vec4 steer = ref<PathFollower>(follower).steerPoint;
    const GuestVector at = owner_position(state, sp);
    const float d[3] = {steer.x - at.v[0], steer.y - at.v[1], steer.z - at.v[2]};
    const float dist_sq = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    // The limit is 0.5 units: at 0.4 away the square is 0.16 and no turn is made. This also keeps
    // the divisor below above zero.
    if (!(dist_sq > kFacingDistanceSq)) return false;
    const float k = kDirectionLength / std::sqrt(dist_sq);
    const GuestVector forward = owner_axis(state, 2, sp);
    const float cosine = (d[0] * forward.v[0] + d[1] * forward.v[1] + d[2] * forward.v[2]) * k;
    // With a unit forward axis of (0, 0, 1), an offset of (3, 0, 4) gives 4 / 5 = 0.8 and no turn,
    // while (4, 0, 3) gives 0.6 and pushes one.
    if (!(cosine < kFacingCosine)) return false;
    const u32 turn =
        lo32(vcall(beh::owner_of(state), CreatureSlot::CreateTurnToPointState, gaddr(&steer), 0, 0, sp));
    // This only fills the pending request, replacing whatever was there.
    request(state, TransitionKind::Push, turn, name, sp);
    return true;
}

}  // namespace cst
