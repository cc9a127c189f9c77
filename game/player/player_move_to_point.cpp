// The player's handler of state 11: it turns toward the chosen point, travels to it and settles on
// the landing point, then takes the new surface and returns to free control.
#include <cmath>

#include "game/camera/animation/animation_types.h"
#include "game/player/player_support.h"
#include "game/world/game_world_layout.h"
#include "protos.h"

using pl::P;

namespace {

// The view pitch returns to rest at the pitch rate (per second), faster from above.
constexpr float kPitchScale = 0.001f;
// These two differ in sign alone, so they set the direction of the pitch step and leave its size
// to the tuned rate.
constexpr float kPitchDown = -1.0f, kPitchUp = 1.0f;
constexpr float kPitchRest = 0.0f;
// The arrival distance of the moves; the length of the turn direction of phase 1.
constexpr float kMoveArrive = 0.0f;
constexpr float kDirectionScale = kPitchUp;
constexpr char16_t kTravelClip[] = u"move_travel";
constexpr u32 kFlagGrounded = EF_GROUNDED, kFlagTravelling = EF_NO_PROBE;
constexpr u32 kViewFree = 2, kViewLandedMs = 500, kViewLandingMs = 100;
// Move block words: the raised target point, the final surface direction.
constexpr u32 kBlockTarget = 7, kBlockFinal = 11;

// The answer is in the low byte; the higher bits of the returned word are masked off and must not
// be tested.
bool yes(uint64_t r) { return (lo32(r) & 0xFF) != 0; }
Vec4 block_vec(const Player& p, u32 word) { return ref<Vec4>(gaddr(&p.moveBlock[word])); }
Vec4 position(u32 self, u32 sp) { return ref<Vec4>(lo32(vcall(self, EntitySlot::GetPosition, 0, 0, 0, sp))); }
void flags(u32 self, u32 bits, u32 on, u32 sp) { f_00178014(self, bits, on, 0, sp); }
void phase(u32 self, s32 to, u32 sp) { f_00194a50(self, u32(to), 0, 0, sp); }

// A missing model holder or animation player counts as not playing, so the phases that wait for a
// clip to end do not hang without one.
bool anim_playing(const Player& p) {
    const u32 holder = p.entity.model.ptr.obj;
    const u32 anim = holder ? ref<ModelHolder>(holder).player.ptr.obj : 0;
    return anim && (ref<AnimationPlayer>(anim).flags & PLAYER_PLAYING);
}

// True once the point is reached. The arrival distance is the fifth argument and so travels on the
// stack.
bool move_to(u32 self, s32 elapsed, const Vec4& point, u32 sp) {
    StackArgs out(sp, {fbits(kMoveArrive)});
    return yes(f_0017bca0(self, u32(elapsed), fbits(pl::tuning_float(TUNING_MOVE_SPEED, sp)), gaddr(&point),
                          out.sp));
}
bool face_direction(u32 self, s32 elapsed, const Vec4& direction, u32 sp) {
    return yes(
        f_0017f268(self, u32(elapsed), fbits(pl::tuning_float(TUNING_MOVE_TURN, sp)), gaddr(&direction), sp));
}

void pitch_to_rest(Player& p, s32 elapsed, u32 sp) {
    const float factor = p.viewPitch > 0.0f ? kPitchDown : kPitchUp;
    const float step = float(elapsed) * kPitchScale * pl::tuning_float(TUNING_MOVE_PITCH, sp) * factor;
    const float next = p.viewPitch + step;
    // A step that carries the pitch past zero ends at rest instead of swinging to the other side.
    // With pitch 0.05 and step -0.1, next is -0.05, both are negative, and the pitch becomes 0.
    // From exactly 0 the upward step is caught the same way.
    if ((step > 0.0f && next > 0.0f) || (step < 0.0f && next < 0.0f))
        p.viewPitch = kPitchRest;
    else
        p.viewPitch = next;
}

void camera_view(const Player& p, u32 ms, u32 sp) {
    if (const u32 c = ref<GameWorld>(p.entity.world).gameCamera.ptr.obj) f_0003ddb4(c, kViewFree, ms, 0, sp);
}

}  // namespace

// State-11 handler (player, elapsed ms).
GUEST_FN(f_00196f34) {
    const u32 self = r0;
    const s32 elapsed = s32(r1);
    Player& p = P(self);
    vcall(self, PlayerEntityOp::ClipTime, u32(elapsed), 0, 0, sp);
    pitch_to_rest(p, elapsed, sp);
    // The phase is read once per call, so the work of a newly set phase begins on a later call.
    switch (p.movePhase) {
        case 1: {
            flags(self, kFlagGrounded, 0, sp);
            flags(self, kFlagTravelling, 1, sp);
            const Vec4 here = position(self, sp), target = block_vec(p, kBlockTarget);
            Vec4 d{target.x - here.x, target.y - here.y, target.z - here.z, 0.0f};
            const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            // A target at the player's own position needs no turn.
            bool faced = !(length > 0.0f);
            if (!faced) {
                // The zero-length case was excluded above, so the division is sound: an offset of
                // (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8).
                const float k = kDirectionScale / length;
                d = {d.x * k, d.y * k, d.z * k, 0.0f};
                faced = face_direction(self, elapsed, d, sp);
            }
            if (faced && !anim_playing(p)) phase(self, 2, sp);
            break;
        }
        case 2: {
            flags(self, kFlagGrounded, 0, sp);
            flags(self, kFlagTravelling, 1, sp);
            if (move_to(self, elapsed, block_vec(p, kBlockTarget), sp)) {
                phase(self, 3, sp);
                break;
            }
            const Vec4 here = position(self, sp), final_dir = block_vec(p, kBlockFinal);
            // Unlike the direction used in phases 1 and 3, this is a point in the world: the
            // player's position moved back along the final direction. From (0, 2, 0) with
            // direction (0, 1, 0) it is (0, 1, 0).
            const Vec4 facing{here.x - final_dir.x, here.y - final_dir.y, here.z - final_dir.z, here.w};
            f_0017c218(self, u32(elapsed), fbits(pl::tuning_float(TUNING_MOVE_TURN, sp)), gaddr(&facing), sp);
            // Starts the clip again whenever it has run out, so it repeats for as long as the
            // travel lasts.
            if (!anim_playing(p)) vcall(self, EntitySlot::PlayClip, gaddr(kTravelClip), 0, 0, sp);
            break;
        }
        case 3: {
            const bool arrived = move_to(self, elapsed, p.landingPoint, sp);
            const u32 camera = ref<GameWorld>(p.entity.world).gameCamera.ptr.obj;
            // While the player is still moving, the view is requested on every call with the short
            // time; after arrival the long time is used, and only if the camera's own check
            // answers no.
            if (!arrived)
                camera_view(p, kViewLandingMs, sp);
            else if (camera && !yes(f_0003cd88(camera, 0, 0, 0, sp)))
                camera_view(p, kViewLandedMs, sp);
            // Kept out of the condition below so that the turn advances during the movement too;
            // inside it, short-circuiting would delay the turn until arrival.
            const bool faced = face_direction(self, elapsed, block_vec(p, kBlockFinal), sp);
            // Phase 3 does not restart the travel clip, so this wait ends when the last run of it
            // does.
            if (!(arrived && faced && !anim_playing(p))) break;
            // Reverses the flag changes that phases 1 and 2 repeat on each call.
            flags(self, kFlagTravelling, 0, sp);
            flags(self, kFlagGrounded, 1, sp);
            p.entity.groundNormal = block_vec(p, kBlockFinal);
            phase(self, 0, sp);
            f_00188af0(self, 0, 0, 0, sp);
            if (p.meterEmpty) f_00196934(self, 2, 0, 0, sp);
            break;
        }
        default:
            break;
    }
    return ret(self);
}
