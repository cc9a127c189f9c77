// Shared layouts and constants of the spatial, delay and spectral effects: the multi-channel
// delay line, the block record handed to delay-network steps, the FFT plan header, and the
// numeric constants these effects read.
#pragma once

#include <cmath>
#include <cstddef>

#include "game/audio/engine/engine.h"
#include "game/audio/output/audio_track_bridge.h"
#include "game/core/sync_types.h"
#include "guest.h"

namespace audio {

// ---- DelayLine (60 bytes, embedded in its owner) ----
struct DelayLine {
    u32 storage;       // capacity frames per channel, channel after channel, or 0
    u32 step;          // step object: word 0 is the step operation
    u32 scratch;       // tap scratch of the runner
    s32 length;        // requested length in frames
    s32 block;         // block size given at initialisation
    s32 capacity;      // frames per channel (the modulus of the position)
    s32 guard;         // guard frames
    s32 scratch_size;  // bytes
    s32 written_a;     // frames written, up to the capacity
    s32 written;       // frames written since the last restart, up to the capacity
    s32 delay;         // current delay in frames
    s32 previous_delay;
    s32 channels;
    s32 position;  // the newest frame lies at (position mod capacity) - 1
    u8 crossfade;
    u8 pad[3];
};
static_assert(sizeof(DelayLine) == 60 && offsetof(DelayLine, written) == 36 &&
              offsetof(DelayLine, position) == 52 && offsetof(DelayLine, crossfade) == 56);

// Block record handed to a step operation. The old tap and the ramp are given only for the first
// half of a cross-faded block.
struct StepBlock {
    u32 x;       // input samples
    u32 d;       // delayed samples (one more than the count is readable)
    u32 bypass;  // non-zero: the step only clears its output
    u32 old_d;   // previous-delay samples during a cross-fade, or 0
    u32 w;       // samples to append to the line
    u32 y;       // output samples
    u32 ramp;    // weights of the previous-delay samples during a cross-fade, or 0
};
static_assert(offsetof(StepBlock, w) == 16 && offsetof(StepBlock, y) == 20);

// Scratch of one run of a delay line: the two taps (each read in whole 32-frame groups), the
// samples to append and the cross-fade ramp.
constexpr u32 kTapFrames = 288;     // 256 + 1 frames rounded up to 32
constexpr u32 kOldTapFrames = 160;  // 128 + 1 frames rounded up to 32
constexpr u32 kRampFrames = 128;
constexpr u32 kRunnerScratchBytes = 4 * (kTapFrames + kOldTapFrames + kBlockFrames + kRampFrames);
static_assert(kRunnerScratchBytes % 128 == 0);

// Restarts a line: written counts, position at the guard, given delay, no cross-fade.
inline void restart_line(DelayLine& line, s32 delay) {
    line.written_a = line.capacity;
    line.position = line.guard;
    line.written = 0;
    line.crossfade = 0;
    line.delay = delay;
}

// Round half away from zero with the rounding literal h, saturating to 32 bits (NaN gives 0).
inline s32 round_frames(float x, float h) { return arm_f2iz(x >= 0.0f ? x + h : x - h); }

// The render context's scratch: reserve and give back.
inline u32 scratch_take(u32 ctx, u32 bytes) {
    const u32 p = load32(ctx + kCtxScratch);
    store32(ctx + kCtxScratch, p + ((bytes + 127) & ~127u));
    return p;
}
inline void scratch_restore(u32 ctx, u32 p) { store32(ctx + kCtxScratch, p); }

// A plug-in instance's tail share (+40) and the graph's total (+56) kept in step.
inline void set_tail(u32 inst, float tail) {
    const u32 graph = load32(inst + kInstGraph);
    if (graph) ref<float>(graph + kGraphTail) += tail - ref<float>(inst + kInstTailShare);
    ref<float>(inst + kInstTailShare) = tail;
}

constexpr u32 kInstLatency = 36;  // float: latency in frames

// ---- FftPlan header ----
struct FftPlan {
    s32 log2n;
    s32 twiddles;  // n / 2 + 1
    s32 n;
    s32 cos_offset;
    s32 sin_offset;
    s32 perm_offset;
};
static_assert(sizeof(FftPlan) == 24);

// ---- constants of the effects ----
constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.28318530717959f;
constexpr float kZero = 0.0f;
constexpr float kOne = 1.0f;
constexpr float kHalf = 0.5f;

// Real FFT: the plan's angle unit (tables hold cos and sin of k pi / n), the split's factor.
constexpr float kPlanAngle = kPi;
constexpr float kRealSplit = 0.5f;
constexpr float kSqrtHalfTurn = 0.70710678118654752f;  // the eighth-turn rotations

// Panning laws.
constexpr float kFocusFull = 1.0f;         // fully directional
constexpr float kSpreadSlope = -0.5f;      // gain of a speaker at distance d: 1 - d / 2
constexpr float kFrontShare = 0.5f;        // front share 0.5 x + 0.5
constexpr float kShareEpsilon = 1.0e-6f;   // shares below this are none
constexpr float kSourceRadius = 1.0f;      // positions are kept inside the unit circle
constexpr float kCentreRadius2 = 1.0e-4f;  // squared radius of the spread centre
constexpr float kInverseTurn = 0.159154943f;
constexpr float kWideFront = 1.5707964f;     // a stereo pair wider than this pans linearly
constexpr float kNormaliseBelow = 1.0f;      // focus below which a row is power-normalised
constexpr float kNormaliseGuard = 1.0e-12f;  // added to the row's power

// Delay-network steps: the tiny offset of the eight-sample all-pass path.
constexpr float kAllpassOffset = 0.0f;

// Delay lines and echo.
constexpr float kRampStart = 1.0f;
constexpr float kRampStep = 1.0f / 128.0f;
constexpr float kSilence = 0.0f;
constexpr float kRoundHalf = 0.5f;
constexpr float kFeedbackLimit = 0.999f;  // echo feedback magnitude limit
constexpr float kFeedbackFloor = -0.999f;
constexpr float kDecayDecades = -3.0f;  // 60 dB: tail = -3 x D / log10 |g| + D
constexpr float kNoTail = 0.0f;
// Longest tail an echo or reverb reports, in seconds of the sample rate (a gain of magnitude 1 or
// more never decays).
constexpr float kLongestTailSeconds = 30.0f;

}  // namespace audio

namespace audio {

// ---- speaker layouts and virtual sources ----
struct VirtualSource {
    float x, y;
    float focus;
    float azimuth;
};
static_assert(sizeof(VirtualSource) == 16);

struct SpeakerLayout {
    float speaker[7][2];  // unit direction {x, y} of output channels 0 .. 6
    s32 channels;         // 2, 4, 6 or 8
    float front;          // half-angle of the front pair
    float second;         // rear pair (4, 6 channels) or side pair (8 channels)
    float third;          // back pair (8 channels)
    float centre_factor;  // 2 cos(front)
    float front_pair[4];
    float left_pair[4];        // left front, left rear/side
    float left_back_pair[4];   // channels 3, 5 (8 channels)
    float rear_pair[4];        // channels 5, 6 (8 channels); left rear, right rear (4, 6)
    float right_back_pair[4];  // channels 6, 4 (8 channels)
    float right_pair[4];       // right rear/side, right front
    s32 left_front, right_front, left_rear, right_rear;
};
static_assert(sizeof(SpeakerLayout) == 188 && offsetof(SpeakerLayout, channels) == 56 &&
              offsetof(SpeakerLayout, front_pair) == 76 && offsetof(SpeakerLayout, right_pair) == 156 &&
              offsetof(SpeakerLayout, left_front) == 172);

}  // namespace audio

namespace audio {

// Tail in frames of a feedback loop of delay d frames and gain g (60 dB decay plus the delay),
// capped for gains that never decay.
float feedback_tail(float d, float g, float rate);

// The instance's runtime parameter block gets the type's defaults (descriptor +49 records of
// creation parameters first, then +50 runtime ones; each default is the 8 bytes at record +8).
inline void copy_runtime_defaults(u32 inst) {
    const u32 type = load32(inst + kInstType);
    if (type == 0) return;
    const u32 records = load32(type + kTypeParamRecords);
    const u32 first = ref<u8>(type + kTypeFirstBlock), count = ref<u8>(type + kTypeSecondBlock);
    const u32 params = load32(inst + kInstParams);
    if (params == 0 || records == 0) return;
    for (u32 i = 0; i < count; i++) {
        const u32 rec = records + 40 * (first + i);
        store32(params + 8 * i, load32(rec + 8));
        store32(params + 8 * i + 4, load32(rec + 12));
    }
}

// First word of creation parameter i: from the node's creation parameters, or the type's default.
inline u32 creation_word(u32 inst, u32 creation, u32 i) {
    if (creation) return load32(creation + 8 * i);
    const u32 type = load32(inst + kInstType);
    const u32 records = type ? load32(type + kTypeParamRecords) : 0;
    return records ? load32(records + 40 * i + 8) : 0;
}

}  // namespace audio
