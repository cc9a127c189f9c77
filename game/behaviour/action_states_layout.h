// Layouts of the roaming, scripted and attack-choice states of the later creature types, and the
// creature member they share.
#pragma once

#include <cstddef>

#include "game/behaviour/behaviour_layout.h"

// The creature's word that remembers the navigation node of its last roam (0 at construction),
// so that two roams in a row, also by separate states, do not pick the same node.
constexpr u32 CREATURE_ROAM_NODE = offsetof(Creature, clearedWord);

// Walks the owner's path follower from one random node within a radius to the next while the
// straight-line test toward the target fails.
struct RoamState {
    BehaviourState base;
    u32 pathFollower;  // the owner's, not owned
    float speed;
    float turnRate;
    float radius;
    u32 checkTimer;  // ms since the last reachability check
};
static_assert(offsetof(RoamState, pathFollower) == 44 && offsetof(RoamState, radius) == 56 &&
              offsetof(RoamState, checkTimer) == 60);
static_assert(sizeof(RoamState) == 64);
