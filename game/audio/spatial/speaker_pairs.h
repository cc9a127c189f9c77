// Constants of the speaker-pair panning set-up shared with the panners and tests.
#pragma once

namespace audio {

constexpr float kAngleFactor = 0.017453292f;  // Ka: degrees to radians
constexpr float kPairNumerator = 1.0f;        // E
constexpr float kCentreY = 0.0f;              // the centre speaker lies straight ahead

// Panner member defaults (the layout's count and angle words before the set-up) and the third
// panner's side angle, in degrees.
constexpr float kPannerDefault = 90.0f;
// Input normalisation of the surround panner: C1, C2, C3.
constexpr float kNormUnity = 1.0f;
constexpr float kNormLfe = 1.0f;
constexpr float kNormPower = 1.0f;

}  // namespace audio
