// The phase cycle and the shot toward the target that the cycling states share.
#include "game/behaviour/clip_cycle.h"

#include "game/behaviour/behaviour_support.h"
#include "game/world/world_support.h"
#include "protos.h"

namespace beh {

namespace {

constexpr float kShotLength = 1.0f, kShotW = 0.0f;

PhasedAttackState& P(u32 state) { return ref<PhasedAttackState>(state); }

Vec4 position(u32 entity, u32 sp) {
    return ref<Vec4>(lo32(vcall(entity, EntitySlot::GetPosition, 0, 0, 0, sp)));
}

}  // namespace

// A phase outside 0 to 3 is stored with zeroed times but starts no clip; the check also guards the
// index into the four clip names.
void cycle_set_phase(u32 state, const CycleConfig& c, s32 phase, u32 sp) {
    PhasedAttackState& p = P(state);
    p.phaseDuration = 0;
    p.phase = phase;
    p.phaseTimer = 0;
    if (phase < 0 || phase > 3) return;
    // The word number becomes a byte offset at four bytes a word, so word 512 is read at 2048.
    if (phase == 1) p.phaseDuration = world::tuning_int(4 * c.loopWord, sp);
    if (phase == 2) p.cycles++;
    cu::LocalText clip(c.clips[phase], sp);
    f_0015fd60(state, gaddr(&clip.s), 0, 1, sp);
}

void cycle_update(u32 state, const CycleConfig& c, u32 elapsed, u32 flag, u32 sp) {
    f_0015fc54(state, elapsed, flag, 0, sp);
    PhasedAttackState& p = P(state);
    p.phaseTimer = s32(u32(p.phaseTimer) + elapsed);
    // The timer runs in every phase, but only the loop ends by time; the others wait for their
    // clip to finish.
    if (p.phase != 1 || p.phaseTimer < p.phaseDuration) return;
    const s32 limit = world::tuning_int(4 * c.cyclesWord, sp);
    // With a limit of 2 the loop phase runs three times, with interludes after the first two, then
    // the closing clip; a limit of 0 closes after the first loop.
    cycle_set_phase(state, c, limit <= P(state).cycles ? 3 : 2, sp);
}

void cycle_clip_finished(u32 state, const CycleConfig& c, u32 sp) {
    // A finished clip in phase 1 changes nothing, because cycle_update ends the loop.
    const s32 phase = P(state).phase;
    if (phase == 0 || phase == 2) cycle_set_phase(state, c, 1, sp);
    if (phase == 3) set_request(gaddr(&S(state).pending), TransitionKind::Pop, 0, c.popName, sp);
}

void fire_at_target(u32 state, const Vec4& from, u32 shot_type, u32 effect_type, bool effect_by_up, u32 sp) {
    const u32 owner = owner_of(state);
    const u32 target = lo32(f_0015fdb4(state, 0, 0, 0, sp));
    if (!target) return;
    const Vec4 goal = position(target, sp);
    const float dx = goal.x - from.x, dy = goal.y - from.y, dz = goal.z - from.z;
    const float length = cu::c_sqrtf(dx * dx + dy * dy + dz * dz, sp);
    // The negated test turns away a NaN length as well as zero before the division.
    if (!(length > 0.0f)) return;
    // An offset of (3, 0, 4) has length 5, so k is 0.2 and the direction (0.6, 0, 0.8).
    const float k = kShotLength / length;
    const Vec4 direction{dx * k, dy * k, dz * k, kShotW};
    const u32 world = ref<Entity>(owner).world;
    SharedPtr shot{0, 0}, effect{0, 0};
    f_00226218(gaddr(&shot), world, shot_type, gaddr(&from), StackArgs(sp, {gaddr(&direction)}).sp);
    if (shot.obj) f_0017c39c(shot.obj, owner, 0, 0, sp);
    Vec4 up{};
    f_0017ea40(gaddr(&up), owner, 0, 0, sp);
    if (effect_by_up)
        f_002262cc(gaddr(&effect), world, effect_type, gaddr(&from), StackArgs(sp, {gaddr(&up)}).sp);
    else
        f_00226218(gaddr(&effect), world, effect_type, gaddr(&from), StackArgs(sp, {gaddr(&up)}).sp);
    if (shot.ctrl) shared_release(shot, sp);
    if (effect.ctrl) shared_release(effect, sp);
}

}  // namespace beh
