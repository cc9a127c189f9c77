// AudioTrackBridge: the audio library's one static record, shared by the audio-core Init native,
// the engine, the output device, the mixer thread and the PCM pump. Only the fields the code so
// far reads are named; the record keeps its full size.
#pragma once

#include <cstddef>

#include "guest.h"

struct AudioTrackBridge {
    u8 capabilities[4];  // processor-capability bytes filled by the probe
    u32 engine;          // the current AudioEngine (0 when none)
    u8 rest[296];
};
static_assert(offsetof(AudioTrackBridge, engine) == 4 && sizeof(AudioTrackBridge) == 304);

extern AudioTrackBridge g_audio_track_bridge;

namespace audio {

// The Allocator of the current AudioEngine (engine word 28).
inline u32 current_engine_allocator() { return load32(g_audio_track_bridge.engine + 28); }

}  // namespace audio
