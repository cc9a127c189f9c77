// The audio library's static bridge record.
#include "game/audio/output/audio_track_bridge.h"

alignas(8) AudioTrackBridge g_audio_track_bridge;
