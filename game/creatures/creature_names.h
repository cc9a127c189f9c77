// Texts the creature classes and the behaviour states must agree on: the names of the states the
// creature base looks for on its state machine, and the voice name that plays nothing.
#pragma once

#include "game/behaviour/behaviour_names.h"

namespace creature_names {

// GetName of the hit reaction state: time spent in it builds up the reaction guard. The reaction
// states the classes build for a hit (the cue states) keep the behaviour state's own name.
inline constexpr const char16_t* kReactionState = bnames::kBaseState;
// GetName of the guarded state: a creature in it does not attack, explode or die again.
inline constexpr char16_t kGuardedState[] = u"GuardedState";
// A voice-name operation answers this when the creature has no voice for the request.
inline constexpr char16_t kSilentVoice[] = u"silent";
// The link name the one-time activation fires.
inline constexpr char16_t kActivationLink[] = u"on_activate";
// The clip the guarded creature's model plays when a hit kills it: its fall.
inline constexpr char16_t kGuardedDeathClip[] = u"t25_death";
// CreatureTypeName of a type id outside 24-36.
inline constexpr char16_t kUnknownTypeFormat[] = u"creature type %d";

}  // namespace creature_names
