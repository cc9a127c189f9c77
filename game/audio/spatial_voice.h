// Layout and constants of the spatial voice processor shared by its update, its renderer, its
// ramp and glide routines and tests.
#pragma once

#include "guest.h"

namespace audio {

// Processor fields.
constexpr u32 kSvMaxDelay = 264;  // frames
constexpr u32 kSvBlock = 268;     // the one allocated block
constexpr u32 kSvUntilUpdate = 304;
constexpr u32 kSvSources = 308;
constexpr u32 kSvSpeakers = 320;
constexpr u32 kSvSelectors = 336;  // u16 offset of the 2 x N selector bytes
constexpr u32 kSvCurrentMaster = 340;

// Voice records: 156 bytes for the two master records, 120 for source records.
constexpr u32 kMasterRecordSize = 156;
constexpr u32 kSourceVoiceSize = 120;
constexpr u32 kVrIncrement = 36;  // + 4c
constexpr u32 kVrGain = 64;       // + 4c
constexpr u32 kVrRampLeft = 92;
constexpr u32 kVrTargetDelay = 96;
constexpr u32 kVrDelay = 100;
constexpr u32 kVrDelayStep = 104;
constexpr u32 kVrGlideFrames = 108;
constexpr u32 kVrRampState = 112;  // + c
constexpr u32 kVrState = 119;
constexpr u32 kVrShelf = 120;      // four words, master records only
constexpr u32 kVoiceChannels = 7;  // room for seven channels in a record

// Values of the library image.
constexpr float kSilentGain = 0.0f;         // K0
constexpr float kMinDelay = 1.0f;           // Kmin
constexpr u32 kFadeFrames = 256;            // Nf
constexpr float kSkippedGlideStep = 0.0f;   // Kg
constexpr float kFallingGlideStep = -1.0f;  // Kf: fastest fall of the delay per frame
constexpr float kDelaySlewLimit = 1.0f;     // Ls: fastest rise of the delay per frame

}  // namespace audio
