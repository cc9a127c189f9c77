// Constants and instance layout of the rhythm analysis processor: the plug-in that passes its
// signal through and estimates the period, grouping and phase of its pulse. The numerical steps
// (rhythm_steps.cpp), the process operation (rhythm_analysis.cpp) and their tests share them.
#pragma once

#include "guest.h"

namespace rhythm {

// Hop length by sample rate: the first entry whose rate the sample rate exceeds decides; below
// all of them the hop is kLeastHop frames.
struct HopStep {
    float rate;
    u32 hop;
};
inline constexpr HopStep kHopSteps[] = {
    {88200.0f, 512}, {64000.0f, 512},                                    // two thresholds for 512
    {48000.0f, 256}, {44100.0f, 256}, {32000.0f, 256}, {24000.0f, 256},  // four for 256
    {22050.0f, 128}, {16000.0f, 128}, {11025.0f, 128},                   // three for 128
};
inline constexpr u32 kLeastHop = 64;

// Blocks per frame of signal (C0): the mixer's blocks hold 256 frames.
inline constexpr float kBlocksPerFrame = 1.0f / 256.0f;
// Numerator of the phase search's weight scale (C1): divided by the function length.
inline constexpr float kPhaseWeightNumerator = 1.0f;
// Frames per block (C2): divided by the rate it gives the pulse countdown step in seconds.
inline constexpr float kFramesPerBlock = 256.0f;
// Two analysis settings the reset stores for the period search (C3 at +384, C4 the table width
// at +388).
inline constexpr float kSearchSetting = 1.0f;
inline constexpr float kTableWidth = 0.01f;
// Seconds per minute (C5, Kt): a pulse period in seconds gives a pulse rate per minute.
inline constexpr float kSecondsPerMinute = 60.0f;
// Mean of the 17 bins of the local sum (C6).
inline constexpr float kLocalSumScale = 1.0f / 17.0f;
// Initial grouping average and reset value of history B (C7): a grouping of two.
inline constexpr float kInitialGrouping = 2.0f;
// "Not applied yet" value of the averaging and silence times (C8): never a valid time.
inline constexpr float kNotApplied = -1.0f;
// Input level below which a block counts as silent (C9).
inline constexpr float kSilenceLevel = 0.01f;
// Value of a local-mean removal result below zero.
inline constexpr float kOnsetFloor = 0.0f;
// Start of the grouping window sum (K0), of the phase search sums (K1), the phase search's
// initial best sum, and the fraction of a period within which two phases agree (K2).
inline constexpr float kSumStart = 0.0f;
inline constexpr float kInitialBest = 0.0f;
inline constexpr float kPhaseAgreement = 0.125f;
// Multiples of the period compared by the grouping decision: (2P + 4P) against (3P + 6P).
inline constexpr u32 kGroupingMultiples[4] = {2, 4, 3, 6};
// The zero value (Kz), the closeness scale (Kc) and the rounding half (Kr) of the outputs.
inline constexpr float kZero = 0.0f;
inline constexpr float kCloseness = 0.5f;
inline constexpr float kRoundHalf = 0.5f;
// Onset values per history entry: the history length is averaging time / (values between two
// analyses x duration of one value x this).
inline constexpr float kHistoryStep = 1.0f;
// Confidence weights of the phase combination.
inline constexpr float kConfident = 1.0f;
inline constexpr float kHalfConfident = 0.5f;
inline constexpr float kNotConfident = 0.0f;

// Window length of the local sum, and the longest history.
inline constexpr u32 kLocalWindow = 17;
inline constexpr u32 kHistoryCapacity = 25;
// Period estimates further apart than this are not the same pulse.
inline constexpr s32 kPeriodTolerance = 8;

// Instance fields (offsets from the node).
namespace field {
inline constexpr u32 kChannels = 49;
inline constexpr u32 kOutputRate = 56;
inline constexpr u32 kOutputNextPulse = 64;
inline constexpr u32 kOutputAverage = 72;
inline constexpr u32 kOutputGrouping = 80;
inline constexpr u32 kOutputCloseness = 88;
inline constexpr u32 kAveragingTime = 96;
inline constexpr u32 kSilenceTime = 104;
inline constexpr u32 kHistoryA = 112;
inline constexpr u32 kHistoryB = 212;
inline constexpr u32 kSampleRate = 312;
inline constexpr u32 kCountdownStep = 316;
inline constexpr u32 kNextPulse = 320;
inline constexpr u32 kPulsePeriod = 324;
inline constexpr u32 kPulseRate = 328;
inline constexpr u32 kOnsetDuration = 332;
inline constexpr u32 kSlotsPerHop = 336;
inline constexpr u32 kAverageResult = 340;
inline constexpr u32 kGroupingAverage = 344;
inline constexpr u32 kLastResult = 348;
inline constexpr u32 kHistoryBReset = 352;
inline constexpr u32 kAveragingApplied = 356;
inline constexpr u32 kPhaseScale = 360;
inline constexpr u32 kSilenceApplied = 364;
inline constexpr u32 kSilenceLevel = 368;
inline constexpr u32 kInputLevel = 372;
inline constexpr u32 kSearchSetting = 384;
inline constexpr u32 kTableWidth = 388;
inline constexpr u32 kLocalSumScale = 392;
inline constexpr u32 kWindow0 = 400;
inline constexpr u32 kWindow1 = 404;
inline constexpr u32 kWindowFunction = 408;
inline constexpr u32 kOnsetRing = 412;
inline constexpr u32 kOnsetOrdered = 416;
inline constexpr u32 kSearchBuffer = 420;
inline constexpr u32 kTransformSetup = 428;
inline constexpr u32 kStep = 444;
inline constexpr u32 kInputState = 448;
inline constexpr u32 kHighestRate = 452;
inline constexpr u32 kShortestPeriod = 456;
inline constexpr u32 kFillingWindow = 460;
inline constexpr u32 kWord464 = 464;
inline constexpr u32 kFramesGathered = 468;
inline constexpr u32 kHop = 472;
inline constexpr u32 kWindowLength = 476;
inline constexpr u32 kBinsSummed = 480;
inline constexpr u32 kFramesPerSlot = 484;
inline constexpr u32 kFunctionLength = 492;
inline constexpr u32 kValuesPerAnalysis = 496;
inline constexpr u32 kWord504 = 504;
inline constexpr u32 kRingLength = 508;
inline constexpr u32 kSearchLength = 516;
inline constexpr u32 kRingWrite = 520;
inline constexpr u32 kLocalOffset = 524;
inline constexpr u32 kWord528 = 528;
inline constexpr u32 kDelayBlocks = 532;
inline constexpr u32 kGrouping = 536;
inline constexpr u32 kPeriod0 = 540;
inline constexpr u32 kPeriod1 = 544;
inline constexpr u32 kPeriod2 = 548;
inline constexpr u32 kHeldPeriod = 552;
inline constexpr u32 kWeightedPeriod = 556;
inline constexpr u32 kAcceptedPeriod = 560;
inline constexpr u32 kPhaseAccepted = 564;
inline constexpr u32 kPhaseEstimate = 568;
inline constexpr u32 kValuesSinceAnalysis = 572;
inline constexpr u32 kWeightsFour = 576;
inline constexpr u32 kWeightsThree = 580;
inline constexpr u32 kPhaseWeights = 584;
inline constexpr u32 kHistoryLength = 600;
inline constexpr u32 kHistoryAWrite = 604;
inline constexpr u32 kHistoryBWrite = 608;
inline constexpr u32 kSilenceFrames = 612;
inline constexpr u32 kSilentCounted = 616;
inline constexpr u32 kWarmUpLeft = 620;
inline constexpr u32 kLevelInterval = 624;
inline constexpr u32 kWarmUpBlocks = 628;
inline constexpr u32 kWord632 = 632;
inline constexpr u32 kBaseDelay = 636;
inline constexpr u32 kPhaseWeightLength = 640;
inline constexpr u32 kStepAfterWindow = 644;
inline constexpr u32 kAverageGrouping = 645;
inline constexpr u32 kHolding = 646;
inline constexpr u32 kGroupRan = 647;
inline constexpr u32 kByte648 = 648;
inline constexpr u32 kTrackingMode = 649;
inline constexpr u32 kSearchBackward = 650;
inline constexpr u32 kByte651 = 651;
}  // namespace field

}  // namespace rhythm
