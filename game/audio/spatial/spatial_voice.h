// Layout and constants of the spatial voice processor shared by its update, its renderer, its
// ramp and glide routines and tests.
#pragma once

#include "guest.h"

namespace audio {

// Processor fields.
constexpr u32 kSvGain = 56;     // parameter 0: overall gain
constexpr u32 kSvLayout = 64;   // speaker-pair block
constexpr u32 kSvPanLaw = 120;  // the layout's channel count: 2 selects the stereo pair law
constexpr u32 kSvRate = 252;    // float
constexpr u32 kSvInverseRate = 256;
constexpr u32 kSvMaxSeconds = 260;
constexpr u32 kSvMaxDelay = 264;  // frames
constexpr u32 kSvBlock = 268;     // the one allocated block
constexpr u32 kSvLine = 272;      // delay line
constexpr u32 kSvScratch = 276;
constexpr u32 kSvParamBlocks = 280;  // three blocks of kParamBlockSize
constexpr u32 kSvMasters = 284;
constexpr u32 kSvMasterBytes = 288;
constexpr u32 kSvSourceBytes = 292;
constexpr u32 kSvRecordBytes = 296;
constexpr u32 kSvSourceOffset = 300;
constexpr u32 kSvUntilUpdate = 304;
constexpr u32 kSvSources = 308;
constexpr u32 kSvLineLength = 312;
constexpr u32 kSvWrite = 316;
constexpr u32 kSvSpeakers = 320;
constexpr u32 kSvState = 328;
constexpr u32 kSvLastState = 332;
constexpr u32 kSvSelectors = 336;   // u16 offset of the 2 x N selector bytes
constexpr u32 kSvUpdateFlag = 338;  // + index
constexpr u32 kSvCurrentMaster = 340;
constexpr u32 kSvIndex = 342;
constexpr u32 kSvStaged = 343;  // + index
constexpr u32 kSvInUse = 345;   // + index
constexpr u32 kSvWaiting = 347;
constexpr u32 kSvInstanceSize = 352;  // the selector bytes follow, 8-aligned

// Parameter block (three of them, written by the game side).
constexpr u32 kParamBlockSize = 940;
constexpr u32 kPbMode = 0;  // u16: 3 or less places sources on the unit circle
constexpr u32 kPbPeriod = 4;
constexpr u32 kPbCentre = 8;
constexpr u32 kPbMaster = 12;  // angle, distance, gain, cutoff, delay, delay rate, flags
constexpr u32 kPbShelfGain = 40;
constexpr u32 kPbSources = 44;  // kSourceEntrySize each
constexpr u32 kSourceEntrySize = 28;
constexpr u32 kMaxSources = 32;
// Voice settings, from the master's +12 or a source entry: angle, distance, gain, cutoff, delay,
// delay rate, flags (bit 0 restart, bit 1 active).
constexpr u32 kVsAngle = 0;
constexpr u32 kVsDistance = 4;
constexpr u32 kVsGain = 8;
constexpr u32 kVsCutoff = 12;
constexpr u32 kVsDelay = 16;
constexpr u32 kVsFlags = 24;
constexpr u32 kRestartFlag = 1;
constexpr u32 kActiveFlag = 2;

// Memory block: scratch, delay line, parameter blocks, master records, source records.
constexpr u32 kScratchBytes = 4112;
constexpr u32 kMasterPairBytes = 320;
constexpr u32 kSourcePairBytes = 240;
constexpr u32 kParamBlocksBytes = 2832;  // three blocks, rounded up to 16 bytes
constexpr u32 kFixedBlockBytes = kScratchBytes + kParamBlocksBytes + kMasterPairBytes;
static_assert(kFixedBlockBytes == 7264);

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
constexpr u32 kVrShelf = 120;  // four words, master records only
constexpr u32 kVrShelfCoeffs = 136;
constexpr u32 kVoiceChannels = 7;  // room for seven channels in a record

// Values of the library image.
constexpr float kSilentGain = 0.0f;         // K0
constexpr float kMinDelay = 1.0f;           // Kmin
constexpr u32 kFadeFrames = 256;            // Nf
constexpr float kSkippedGlideStep = 0.0f;   // Kg
constexpr float kFallingGlideStep = -1.0f;  // Kf: fastest fall of the delay per frame
constexpr float kDelaySlewLimit = 1.0f;     // Ls: fastest rise of the delay per frame
constexpr float kFrameRounding = 0.5f;      // Kr
constexpr float kMasterCutoffLimit = 0.9f;  // Kc: of half the rate
constexpr float kSourceCutoffLimit = 0.9f;  // Kcs
constexpr float kHalfTurn = 3.14159265f;    // Kh: a voice at distance 0 faces away
constexpr float kRampNumerator = 1.0f;      // K1
constexpr float kShelfFrequency = 200.0f;   // Hz of the master's shelf
constexpr float kShelfStateReset = 0.0f;
constexpr float kPairDefault = 0.0f;  // layout angle words before the set-up
constexpr float kRateNumerator = 1.0f;

}  // namespace audio
