// The AudioOutputDevice: the plug-in instance at the end of the master bus that holds the mix
// block, the PCM ring buffer and the handles of the mixer and pump threads, as byte offsets;
// with the fields of the AudioTrackBridge that the output path shares.
#pragma once

#include "game/audio/engine/engine.h"

namespace audio {

// ---- AudioOutputDevice ----
constexpr u32 kDevStereo = 56;  // first parameter slot
constexpr u32 kDevClampEnable = 80;
constexpr u32 kDevRate = 64;
constexpr u32 kDevBuffered = 72;
constexpr u32 kDevTimerClock = 96;  // double
constexpr u32 kDevOwned = 104;
constexpr u32 kDevStats = 108;
constexpr u32 kDevTimerMode = 112;
constexpr u32 kDevThreadMode = 113;
constexpr u32 kDevEngineRate = 116;
constexpr u32 kDevLevels = 120;
constexpr u32 kDevStep = 124;
constexpr u32 kDevPhase = 128;
constexpr u32 kDevRatio = 132;
constexpr u32 kDevKernel = 136;
constexpr u32 kDevFilterOn = 140;
constexpr u32 kDevCutoff = 144;
constexpr u32 kDevResampling = 148;
constexpr u32 kDevFilterAfter = 149;
constexpr u32 kDevWorkOffset = 150;  // u16
constexpr u32 kDevLayout = 152;      // 4 bytes
constexpr u32 kDevParallelMin = 160;
constexpr u32 kDevFaded = 164;
constexpr u32 kDevBlockTime = 168;
constexpr u32 kDevThreshold1 = 172;
constexpr u32 kDevThreshold2 = 176;
constexpr u32 kDevFrameTime = 180;
constexpr u32 kDevScheduleBlocks = 184;
constexpr u32 kDevBlockCounter = 188;
constexpr u32 kDevPumpRunning = 192;
constexpr u32 kDevArena = 204;
constexpr u32 kDevWorkAreas = 208;
constexpr u32 kDevContexts = 212;
constexpr u32 kDevContextSize = 216;
constexpr u32 kDevBufferBytes = 220;
constexpr u32 kDevRecordBytes = 224;
constexpr u32 kDevJobBytes = 228;
constexpr u32 kDevJobCapacity = 232;  // u16
constexpr u32 kDevJobCount = 234;     // u16
constexpr u32 kDevUseJobs = 236;
constexpr u32 kDevPumpHandle = 240;
constexpr u32 kDevPeriod = 244;  // u16
constexpr u32 kDevWake = 248;
constexpr u32 kDevFilterStates = 252;
constexpr u32 kDevCoeffs = 284;
constexpr u32 kDevMixBytes = 304;
constexpr u32 kDevMix = 308;
constexpr u32 kDevRing = 312;
constexpr u32 kDevRingBytes = 316;
constexpr u32 kDevRingRaw = 320;
constexpr u32 kDevCapacity = 324;
constexpr u32 kDevMixRead = 328;
constexpr u32 kDevStaged = 332;
constexpr u32 kDevMixCapacity = 336;
constexpr u32 kDevAvailable = 340;
constexpr u32 kDevReadPos = 344;
constexpr u32 kDevWritePos = 348;
constexpr u32 kDevTiming = 352;
constexpr u32 kDevRingA = 356;
constexpr u32 kDevRingB = 360;
constexpr u32 kDevLastTask = 364;
constexpr u32 kDevSubmitIndex = 368;
constexpr u32 kDevCompleteIndex = 372;
constexpr u32 kDevCompleted = 376;
constexpr u32 kDevInFlight = 380;

constexpr u32 kRenderContextSize = 0x7900;
constexpr u32 kPumpPeriod = 512;
constexpr u32 kRingFrames = 1024;

// ---- AudioTrackBridge fields of the output path ----
constexpr u32 kBrVm = 8;
constexpr u32 kBrInitChannels = 12;
constexpr u32 kBrInitFrames = 16;
constexpr u32 kBrInitRate = 20;
constexpr u32 kBrTrack = 24;
constexpr u32 kBrPlay = 32;
constexpr u32 kBrStop = 36;
constexpr u32 kBrWrite = 40;
constexpr u32 kBrArray = 44;
constexpr u32 kBrOutputState = 52;
constexpr u32 kBrChannels = 56;
constexpr u32 kBrRateCount = 57;
constexpr u32 kBrDeriveFlag = 58;
constexpr u32 kBrRates = 60;
constexpr u32 kBrRatesReady = 64;
constexpr u32 kBrRunning = 65;
constexpr u32 kBrWaitLimit = 88;
constexpr u32 kBrJobAttrs = 104;  // four 32-byte records: +104, +136, +168, +200
constexpr u32 kBrTimerEngine = 248;
constexpr u32 kBrBusy = 252;
constexpr u32 kBrBusyStart = 256;
constexpr u32 kBrLoad = 264;
constexpr u32 kBrPreviousState = 280;
constexpr u32 kBrByte284 = 284;
constexpr u32 kBrFormats = 288;
constexpr u32 kBrFormatCount = 296;
constexpr u32 kBrJobsInFlight = 297;

inline u32 track_bridge() { return gaddr(&g_audio_track_bridge); }
inline u32 bridge_word(u32 off) { return atomic_load32(track_bridge() + off); }
inline u8 bridge_byte(u32 off) { return atomic_load8(track_bridge() + off); }
inline void set_bridge_word(u32 off, u32 v) {
    __atomic_store_n(ptr<u32>(track_bridge() + off), v, __ATOMIC_SEQ_CST);
}
inline void set_bridge_byte(u32 off, u8 v) {
    __atomic_store_n(ptr<u8>(track_bridge() + off), v, __ATOMIC_SEQ_CST);
}

// The ring's available-frame count, shared by the mixer and the pump.
inline u32 ring_available(u32 dev) { return atomic_load32(dev + kDevAvailable); }
inline void ring_add(u32 dev, s32 n) {
    __atomic_fetch_add(ptr<u32>(dev + kDevAvailable), u32(n), __ATOMIC_SEQ_CST);
}

// Held while the pump hands over a period (from its check of the count to the subtraction) and
// while the ring is emptied, so that emptying never lands between the pump's check and its
// subtraction.
class RingGuard {
public:
    RingGuard();
    ~RingGuard();
    RingGuard(const RingGuard&) = delete;
    RingGuard& operator=(const RingGuard&) = delete;
};
// The wake semaphore of the device (mixer thread's wake-up).
inline u32 wake_semaphore(u32 dev) { return load32(dev + kDevWake); }

// The static plug-in type record of the output device that the sound manager registers.
u32 output_device_type();
// The same record's address without filling its code words (they need the mapped image).
u32 output_device_type_record();

// Marks the mixer loop of `dev` as entered or left; close waits (with a bound) for it to leave.
void mixer_loop_enter(u32 dev);
// Counts the mixer loop of `dev` alive from before its thread starts, so that a close that comes
// before the thread reaches its loop still waits for it (the loop's leave ends the count).
void mixer_loop_expect(u32 dev);
void mixer_loop_leave(u32 dev);
// Waits up to `ms` milliseconds for the mixer loop of `dev` to leave; true when it is not running.
bool mixer_loop_wait_gone(u32 dev, u32 ms);

}  // namespace audio
