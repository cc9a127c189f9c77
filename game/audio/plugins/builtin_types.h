// The built-in plug-in types that the stand-in library gets from the host, and their places in
// the engine's built-in list.
#pragma once

#include "guest.h"

namespace audio {

constexpr u32 kBuiltInMaster = 0;  // the master bus, the root graph's input
constexpr u32 kBuiltInOutput = 1;  // the output device
// A voice's six node types: player, two pass-through nodes, pause switch, panner, bus send.
constexpr u32 kBuiltInVoiceFirst = 2;
constexpr u32 kBuiltInVoiceCount = 6;

// Fills the code words of the host-built records (they follow the mapped image); the registration
// of the built-in types calls it before it reads the list.
void refresh_builtin_plugin_types();
// The host-built record of list slot k, or 0 for a slot the host does not build.
u32 builtin_plugin_type_record(u32 k);

// The voice's node types (k = 0 to 5 in the voice's node order), and the fill of their code words.
u32 voice_type_record(u32 k);
void refresh_voice_types();

}  // namespace audio
