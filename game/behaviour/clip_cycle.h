// What the cycling states share: a phase cycle of an opening clip, a timed loop clip, an
// interlude clip after each loop while cycles remain, and a closing clip after which the state
// pops; and the shot fired from a point toward the target with its muzzle effect.
#pragma once

#include "game/behaviour/behaviour_layout.h"
#include "guest.h"

namespace beh {

struct CycleConfig {
    const char16_t* clips[4];  // opening, loop, interlude, closing
    u32 loopWord;              // tuning word of the loop time (ms)
    u32 cyclesWord;            // tuning word of the number of interludes
    const char16_t* popName;
};

void cycle_set_phase(u32 state, const CycleConfig& c, s32 phase, u32 sp);
void cycle_update(u32 state, const CycleConfig& c, u32 elapsed, u32 flag, u32 sp);
void cycle_clip_finished(u32 state, const CycleConfig& c, u32 sp);

// A shot of `shot_type` from `from` toward the target (linked to the owner) and an effect of
// `effect_type` there, oriented along the owner's up axis (by direction, or as an up vector).
// Nothing is fired without a target or with the target at the point.
void fire_at_target(u32 state, const Vec4& from, u32 shot_type, u32 effect_type, bool effect_by_up, u32 sp);

}  // namespace beh
