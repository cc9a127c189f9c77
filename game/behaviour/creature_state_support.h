// Helpers the creatures' own states share: tuning words, the owner's position and axes, the
// target's position (with the answer for a world without target), clips played unless already
// current, the creature's signal bits, requests by name, and the thunks of the listener
// interfaces.
#pragma once

#include "game/behaviour/behaviour_support.h"
#include "game/behaviour/creature_states_layout.h"
#include "game/world/physics/physics_records.h"

namespace cst {

u32 tuning_record(u32 sp);
inline float tuning_float(u32 word, u32 sp) { return ref<float>(tuning_record(sp) + tuning_at(word)); }
inline s32 tuning_int(u32 word, u32 sp) { return ref<s32>(tuning_record(sp) + tuning_at(word)); }

inline Entity& owner_entity(u32 state) { return ref<Entity>(beh::owner_of(state)); }
// The owner's current position (a copy).
GuestVector owner_position(u32 state, u32 sp);
// The owner's forward (2), up (1) or side (0) axis in world coordinates.
GuestVector owner_axis(u32 state, int axis, u32 sp);
// The target's position; false (and nothing written) when the world has no target.
bool target_position(u32 state, GuestVector& out, u32 sp);
// Requests PopAlternate for a state that cannot go on without a target; true when it did.
bool fail_without_target(u32 state, u32 sp);

// The owner's animation player, or 0.
u32 player_of(u32 state);
// Plays `clip` (a WString) with the flags at the owner's rate unless it is the current clip.
void play_unless_current(u32 state, u32 clip, u32 flags, u32 sp);
// Plays `clip` (a WString) with the flags at the owner's rate.
void play(u32 state, u32 clip, u32 flags, u32 sp);

// Raises bits of the owner creature's signal word.
void signal(u32 state, u32 bits, u32 sp);
// The owner's node parameters on.
void node_parameters_on(u32 state, u32 sp);
// The owner's StopMotion.
void stop_motion(u32 state, u32 sp);
// Turns the owner toward a point at a rate; true when it faces the point.
bool turn_toward(u32 state, s32 elapsed_ms, float rate, const GuestVector& point, u32 sp);
// Moves the owner toward a point at a speed; true on arrival within `arrive`.
bool move_toward(u32 state, s32 elapsed_ms, float speed, const GuestVector& point, float arrive, u32 sp);

// Overwrites the state's pending request.
inline void request(u32 state, s32 kind, u32 next, const char16_t* name, u32 sp) {
    beh::set_request(gaddr(&beh::S(state).pending), kind, next, name, sp);
}
// The destructors of a class that adds nothing to destroy (host operations of its tables): the
// base steps, and those with the block given back through global delete.
uint64_t plain_destroy(u32 state, u32, u32, u32, u32 sp);
uint64_t plain_delete(u32 state, u32, u32, u32, u32 sp);
// A yes/no question answering yes.
uint64_t answer_yes(u32, u32, u32, u32, u32);
// Plays a clip named by a literal with the flags at the owner's rate.
void play_named(u32 state, const char16_t* clip, u32 flags, u32 sp);
// True when the owner's animation player is playing the clip named by a literal.
bool current_clip_is(u32 state, const char16_t* clip, u32 sp);

// True when a WString equals a literal (same length and code units).
bool name_is(u32 wstring, const char16_t* text, u32 sp);

}  // namespace cst

// ---- walking states ----
namespace cst {

// Pushes the owner's turn state toward the path follower's steer point (the request named
// `name`) when the point lies beyond the facing distance and outside the facing cone; true when
// it did.
bool turn_to_steer_point(u32 state, u32 follower, const char16_t* name, u32 sp);

}  // namespace cst
