// The rush of the melee creatures: the state's fields after the behaviour state's.
#pragma once

#include <cstddef>

#include "game/behaviour/behaviour_layout.h"

struct RushState {
    BehaviourState base;
    WString runClip;      // played while rushing
    WString impactClip;   // played on contact
    WString recoverClip;  // played when the rush time runs out; may be empty
    float rushSpeed;
    float turnRate;      // turn limit while steering
    float impactDamage;  // amount of the hits the rush deals
    float facingCosine;  // cone of the strikes the run clip's events ask for
    u32 rushElapsed;     // ms rushed
    u32 rushDuration;    // ms after which the rush ends
    u32 steerDuration;   // ms during which the rush turns toward the target
    u8 strikePending;    // a strike event arrived; the next Update deals it
};
static_assert(offsetof(RushState, runClip) == 44 && offsetof(RushState, recoverClip) == 84 &&
              offsetof(RushState, rushSpeed) == 104 && offsetof(RushState, steerDuration) == 128 &&
              offsetof(RushState, strikePending) == 132);
static_assert(sizeof(RushState) == 136);
