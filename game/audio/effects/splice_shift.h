// Constants of the splice-shift node that its operations and tests share.
#pragma once

namespace audio {

constexpr float kSpliceC1 = 1.0f;           // full weight
constexpr float kSpliceC2 = -1.0f;          // weight change over a splice, positive shift
constexpr float kSpliceC3 = 0.0f;           // starting weight, negative shift
constexpr float kSpliceRateHold = 1.0f;     // a requested rate of this value holds the read position
constexpr float kSpliceRateUnity = 1.0f;    // read and write positions move together at this rate
constexpr float kSpliceRecordReset = 0.0f;  // first word of a channel record after a reset
constexpr float kSpliceRateMax = 2.0f;      // clamp of the effective rate with several channels
constexpr float kSpliceRateMin = 0.5f;

}  // namespace audio
