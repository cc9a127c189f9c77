// Constants of the speaker-pair panning set-up shared with the panners and tests.
#pragma once

namespace audio {

constexpr float kAngleFactor = 0.017453292f;  // Ka: degrees to radians
constexpr float kPairNumerator = 1.0f;        // E
constexpr float kCentreY = 0.0f;              // the centre speaker lies straight ahead

}  // namespace audio
