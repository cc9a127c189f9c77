// The audio bridge: the game's AudioTrack plays through one SDL audio device in queued mode,
// 48000 Hz, 16-bit stereo; the queue limit paces the game's PCM writer.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <mutex>

#include "jmethods.h"

extern std::mutex cv_audio_lock;
extern SDL_AudioDeviceID cv_audio_device;  // 0 when no device is open
extern int cv_audio_playing;
extern uint32_t cv_audio_epoch;  // grows on open, stop, flush and close; a waiting write gives up
extern uint32_t cv_audio_limit;  // most bytes that may wait in the queue
extern uint64_t cv_audio_samples;
extern uint64_t cv_audio_nonzero;
// What writes on the fixed game clock found no room for and dropped, since the device opened.
extern uint64_t cv_audio_dropped;
extern uint64_t cv_audio_dropped_nonzero;
extern int cv_java_audio_started;

// Opens the device and hands the game a track through its audio-core Init native.
void cv_java_audio_start(uint32_t sp);
// Stops the track, lets the game release its audio core, closes the device.
void cv_java_audio_shutdown(uint32_t sp);
void cv_audio_control(int playing, bool clear);
void cv_audio_close();
// AudioTrack.write(short[], offset, count): samples written, 0, -2 (bad array or range) or -3.
int32_t cv_audio_write(uint32_t array, int32_t offset, int32_t count);

// The emulated android/media/AudioTrack methods; false when the method is not theirs.
bool audio_track_call(const JCall& c, uint64_t* result);
