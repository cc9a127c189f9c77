// The player's turning and view pitch: the per-frame turn and pitch from the input vector (or
// the turn toward a point in the directed states), the pitch approach toward a target, the pitch
// change within the limits and the model pitch that tilts the attach node by the view pitch.
#include <cmath>

#include "game/camera/animation_layout.h"
#include "game/camera/utility_support.h"
#include "game/player/player_support.h"
#include "game/scene/scene_types.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/body_adapter.h"
#include "protos.h"

using pl::P;

namespace {

// Inputs at or inside the neutral zone count as none; rates are per second of elapsed time.
constexpr float kNeutralZone = 0.1f;
constexpr float kTimeFactor = 0.001f;
constexpr float kPointW = 1.0f;
// The directed action turns at this share of its clip's start time; the knock-back turn step.
constexpr float kClipTimeFactor = 0.002f;
constexpr float kKnockBackTurnStep = 4.0f;
constexpr char16_t kDirectedClip[] = u"directed";
// The view pitch approaches its target at these rates per unit step: down from above, up from below.
constexpr float kPitchRateDown = -1.0f, kPitchRateUp = 1.0f;
constexpr u32 kWorldAltLimitsBit = 0x2;
constexpr float kPitchAxis[3] = {1.0f, 0.0f, 0.0f};
// Surface alignment: the body's up axis is its basis times (c, c, 1) and its side axis the basis
// times (c, u, c); changes at or below the threshold (a squared length) are ignored.
constexpr float kAxisC = 0.0f, kAxisU = 1.0f;
constexpr float kAlignThreshold = 1.0e-6f;
constexpr float kDegreesPerRadian = 57.2957795f;

bool yes(uint64_t r) { return (lo32(r) & 0xFF) != 0; }

// The turn toward (position + entry direction) by at most `step`.
void turn_to_entry(Player& p, u32 self, s32 elapsed, float step, u32 sp) {
    const Vec4& at = ref<Vec4>(lo32(vcall(self, EntitySlot::GetPosition, 0, 0, 0, sp)));
    const Vec4 target{at.x + p.entryDirection.x, at.y + p.entryDirection.y, at.z + p.entryDirection.z,
                      kPointW};
    f_0017c218(self, u32(elapsed), fbits(step), gaddr(&target), sp);
}

float clip_start(const Player& p, u32 sp) {
    const u32 holder = p.entity.model.ptr.obj;
    const u32 player = holder ? ref<ModelHolder>(holder).player.ptr.obj : 0;
    if (!player) return 0.0f;
    cu::LocalText name(kDirectedClip, sp);
    return float(s32(lo32(f_000519cc(player, name.addr(), 0, 0, sp))));
}

// The body's basis times (x, y, z).
btVector3 body_axis(u32 body, float x, float y, float z) {
    btVector3 out;
    for (int row = 0; row < 3; row++) {
        GuestVector r{};
        body_basis_row(body, row, gaddr(&r));
        out[row] = r.v[0] * x + r.v[1] * y + r.v[2] * z;
    }
    return out;
}

// The probe has turned the body onto the surface: the turn about the side axis goes into the
// view pitch, so that the view keeps its direction.
}  // namespace

namespace pl {

void align_to_surface(u32 self, s32 elapsed, u32 sp) {
    const u32 body = P(self).entity.body.ptr.obj;
    if (!body) return;
    const btVector3 before = body_axis(body, kAxisC, kAxisC, 1.0f);
    f_0017f08c(self, u32(elapsed), 0, 0, sp);
    const btVector3 after = body_axis(body, kAxisC, kAxisC, 1.0f);
    const float change = (before - after).length2();
    if (std::isnan(change) || !(change > kAlignThreshold)) return;
    float angle = std::acos(after.dot(before));
    const float side = body_axis(body, kAxisC, kAxisU, kAxisC).dot(before);
    if (side > kAxisC) angle = -angle;
    f_001887d8(self, fbits(kDegreesPerRadian * angle), 0, 0, sp);
}

}  // namespace pl

namespace {

bool outside_zone(float v) { return std::fabs(v) > kNeutralZone; }

}  // namespace

// Turn and pitch step (player, input vector of four floats, elapsed ms).
GUEST_FN(f_0018b654) {
    const u32 self = r0;
    Player& p = P(self);
    const float* v = ptr<float>(r1);
    const s32 elapsed = s32(r2);
    if (p.state == 2) {
        turn_to_entry(p, self, elapsed, kClipTimeFactor * clip_start(p, sp), sp);
        return ret(self);
    }
    if (p.state == 8 && (p.knockBackVariant == 1 || p.knockBackVariant == 2)) {
        turn_to_entry(p, self, elapsed, kKnockBackTurnStep, sp);
        return ret(self);
    }
    if (!yes(f_00186e08(self, 0, 0, 0, sp))) return ret(self);
    const float k = float(elapsed) * kTimeFactor;
    if (outside_zone(v[0])) {
        float rate = pl::tuning_float(TUNING_TURN_RATE, sp);
        if (p.aimMode) {
            rate = pl::tuning_float(TUNING_TURN_RATE_AIM, sp);
            p.idleTimer = 0;
            p.idleFidget = 0;
        }
        f_0017c12c(self, fbits(v[0] * k * rate), 0, 0, sp);
    }
    if (outside_zone(v[2])) {
        float rate = pl::tuning_float(TUNING_PITCH_RATE, sp);
        if (p.aimMode) {
            rate = pl::tuning_float(TUNING_PITCH_RATE_AIM, sp);
            p.cameFromState5 = 0;
            p.idleTimer = 0;
            p.idleFidget = 0;
        }
        f_001887d8(self, fbits(v[2] * k * rate), 0, 0, sp);
        return ret(self);
    }
    if (p.viewPitch == 0.0f) return ret(self);
    if (!p.aimMode && (p.look.x != 0.0f || p.look.z != 0.0f))
        f_00187224(self, fbits(pl::tuning_float(TUNING_PITCH_RETURN, sp) * k), fbits(0.0f), 0, sp);
    return ret(self);
}

// View-pitch approach (player, time step, target): never passes the target.
GUEST_FN(f_00187224) {
    Player& p = P(r0);
    const float step_time = asf(r1), target = asf(r2);
    const float rate = p.viewPitch > target ? kPitchRateDown : kPitchRateUp;
    const float step = rate * step_time;
    const float next = p.viewPitch + step;
    if ((step < 0.0f && next < target) || (step > 0.0f && !(next < target)))
        p.viewPitch = target;
    else
        p.viewPitch = next;
    return ret(r0);
}

// View-pitch delta (player, delta): within the limits, the alternative ones while the world's
// bit 0x2 is set.
GUEST_FN(f_001887d8) {
    Player& p = P(r0);
    const bool alt = yes(f_0021b4bc(p.entity.world, kWorldAltLimitsBit, 0, 0, sp));
    const float lower = pl::tuning_float(alt ? TUNING_PITCH_ALT_LOWER : TUNING_PITCH_LOWER, sp);
    const float upper = pl::tuning_float(alt ? TUNING_PITCH_ALT_UPPER : TUNING_PITCH_UPPER, sp);
    float x = p.viewPitch + asf(r1);
    if (upper < x) x = upper;
    if (x < lower) x = lower;
    p.viewPitch = x;
    return ret(r0);
}

// Model pitch (player, elapsed ms): while aiming the attach node follows the view pitch at once;
// otherwise it eases back to level through the first smoother.
GUEST_FN(f_00188b40) {
    const u32 self = r0;
    Player& p = P(self);
    const u32 smoother = gaddr(&p.firstSmoother);
    float angle;
    if (p.aimMode) {
        f_00064b74(smoother, fbits(p.viewPitch), 0, 0, sp);
        angle = p.viewPitch;
    } else {
        f_00064b64(smoother, fbits(0.0f), 0, 0, sp);
        f_00064d1c(smoother, r1, 0, 0, sp);
        angle = asf(lo32(f_00064bd4(smoother, 0, 0, 0, sp)));
    }
    const u32 node = p.attachNode;
    if (!node) return ret(self);
    if (angle == 0.0f) {
        f_0036c4e4(node, 0, 0, 0, sp);
        return ret(self);
    }
    Transform t{};
    f_0036b780(gaddr(&t), 0, 0, 0, sp);
    f_0036b828(gaddr(&t), fbits(angle), fbits(kPitchAxis[0]), fbits(kPitchAxis[1]),
               StackArgs(sp, {fbits(kPitchAxis[2])}).sp);
    f_0036c4e4(node, gaddr(&t), 0, 0, sp);
    f_0036f3c0(gaddr(&t), 0, 0, 0, sp);
    return ret(self);
}
