// What the melee creature's scripted states share: the game camera handed to the sequence
// preset looking at a node with the player's controls locked, and given back to the play preset
// with the controls free; clips played on a player by name without the rate change.
#pragma once

#include "guest.h"

namespace scripted {

// The camera's sequence preset on `node` (its transition from tuning word 404), every control of
// the world's target player locked.
void take_camera(u32 state, u32 node, u32 sp);
// The camera back to the play preset (transition from tuning word 405), the controls free.
void give_camera_back(u32 state, u32 sp);
// Plays a clip named by a literal on a player (nothing without one).
void play_by_name(u32 player, const char16_t* clip, u32 flags, u32 sp);

}  // namespace scripted
