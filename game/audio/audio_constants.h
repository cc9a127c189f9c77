// Constants of the audio library's numeric kernels. Each has one value here, shared by the
// kernels that use it and by their tests.
#pragma once

#include "guest.h"

namespace audio {

// Added to the outputs of the recursive filters and allpass sections (a bias against denormal
// numbers; this build runs with IEEE arithmetic and needs none).
constexpr float kFilterBias = 0.0f;
// The accumulate kernel's unity gain: at this gain the vector path adds without multiplying.
constexpr float kUnityGain = 1.0f;
// Float full scale to 16-bit output samples.
constexpr float kOutputScale = 32768.0f;
// Value of matrix entries and table tails that carry no signal.
constexpr float kFill = 0.0f;
// Sample rate of the blocks the mixer produces.
constexpr float kMixRate = 48000.0f;
// Weight of one step of a 16-bit resampler fraction.
constexpr float kFractionScale = 1.0f / 65536.0f;
// Feed stage: bias of the plain form, full weight of the crossfade, initial gain, gain limit and
// the value a negative or NaN out-of-range gain takes.
constexpr float kFeedBias = 0.0f;
constexpr float kFeedFull = 1.0f;
constexpr float kFeedInitialGain = 0.0f;
constexpr float kFeedGainLimit = 1.0f;
constexpr float kFeedGainFloor = -1.0f;
// Four-point cubic interpolation: k * (...) with the Catmull-Rom weights.
constexpr float kCubicK = 0.5f;
constexpr float kCubicH = -5.0f;
constexpr float kCubicL = 4.0f;
constexpr float kCubicD = 3.0f;
// FFT scale (the transform is multiplied by this over N) and the eighth-turn rotation.
constexpr float kFftScale = 1.0f;
constexpr float kSqrtHalf = 0.70710678118654752f;
// Ramp tables: the fraction above which the whole table is ramp.
constexpr float kRampWhole = 1.0f;

}  // namespace audio

namespace audio {

// Six-value mapping of a size parameter into end points b..a: limits C1 > C2, b = x / C3,
// a = b * C4 capped at C5 (then b = K and x = C6), six values at (a - b) / C7 steps; P1 and P2
// are the end points {a, b} beyond the limits.
struct SixValueMap {
    float c1, c2, c3, c4, c5, c6, c7, k;
    float p1a, p1b, p2a, p2b;
};
constexpr SixValueMap kSixValueMap = {100.0f, 1.0f,          2.0f,   3.5f,  150.0f, 300.0f / 3.5f,
                                      5.0f,   150.0f / 3.5f, 150.0f, 50.0f, 1.75f,  0.5f};
// Quantisation to the node's table: reference rate A, least multiplier B, unit divisor D,
// search scale S above the reference rate.
constexpr float kQuantRate = 48000.0f;
constexpr float kQuantLeastFactor = 1.0f;
constexpr float kQuantUnit = 1000.0f;
constexpr float kQuantScale = 48000.0f;
constexpr u32 kQuantTableOffset = 1104;
constexpr u32 kQuantTableSize = 1652;

}  // namespace audio
