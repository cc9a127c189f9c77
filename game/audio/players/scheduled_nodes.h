// Layouts and constants of the nodes that act at scheduled times: the ramp node, the segment
// player, the segment-table node, the buffer-queue voice and the clip node.
#pragma once

#include "guest.h"

namespace audio {

// Ramp node.
constexpr u32 kRampValue = 56;
constexpr u32 kRampStartTime = 64;  // double
constexpr u32 kRampDuration = 72;
constexpr u32 kRampTarget = 76;
constexpr u32 kRampThird = 80;
constexpr u32 kRampOp = 84;
constexpr u32 kRampCopies = 116;  // three words
constexpr u32 kRampPending = 132;
constexpr u32 kRampByte133 = 133;

// Segment player.
constexpr u32 kSpOut0 = 56;  // float
constexpr u32 kSpOut1 = 64;  // double: time played
constexpr u32 kSpOut2 = 72;  // double: segment length
constexpr u32 kSpQueue = 80;
constexpr u32 kSpId = 88;
constexpr u32 kSpRate = 92;  // float
constexpr u32 kSpPlayed = 96;
constexpr u32 kSpSource = 100;
constexpr u32 kSpOutputRate = 104;  // float
constexpr u32 kSpTimeFactor = 108;  // float
constexpr u32 kSpFadeBlock = 172;   // u16
constexpr u32 kSpFadeCount = 174;
constexpr u32 kSpSegmentCount = 175;
constexpr u32 kSpCurrent = 176;
constexpr u32 kSpFadeValid = 177;
constexpr u32 kSpFadeLeft = 178;
constexpr u32 kSpFadeValues = 184;
constexpr u32 kSegmentSize = 48;
constexpr u32 kSegStart = 0;  // double
constexpr u32 kSegId = 12;
constexpr u32 kSegRate = 16;
constexpr u32 kSegSource = 20;
constexpr u32 kSegState = 46;
constexpr u32 kQueueItems = 4;  // 88-byte items: double at 8 estimated length, word 40 total bytes
constexpr u32 kQueueItemSize = 88;
constexpr u32 kQueueFallbackId = 44;

inline u32 sp_segment(u32 node, u32 s) {
    return node + kSpFadeValues + 4 * ref<u8>(node + kSpFadeCount) + kSegmentSize * s;
}

// Segment-table node.
constexpr u32 kStSegments = 228;
constexpr u32 kStIndex = 301;
constexpr u32 kStCount = 303;
constexpr u32 kStLastValue = 312;
constexpr u32 kStPending = 404;
constexpr u32 kTableSegmentSize = 72;
constexpr u32 kTsKey = 16;  // float
constexpr u32 kTsKind = 40;

// Buffer-queue voice.
constexpr u32 kBqEntries = 96;  // 20 entries of 12 bytes: word 0 chunk, byte 9 state
constexpr u32 kBqEntryCount = 20;
constexpr u32 kBqEntrySize = 12;
constexpr u32 kBqPending = 340;
constexpr u32 kBqRate = 372;        // float handed to the mixing context
constexpr u32 kBqFadeBlock = 376;   // u16
constexpr u32 kBqFadeValues = 378;  // u16 offset
constexpr u32 kBqBusy = 381;
constexpr u32 kBqFadeLeft = 382;

// Values of the library image.
constexpr double kNoSegmentTime = -1.0;  // D1: outputs 1 and 2 with no segment playing
constexpr double kUnknownTime = 0.0;     // D2: outputs 1 and 2 of a segment without a rate or length
constexpr float kOffsetHorizon = 1.0f;   // a later scheduled time lies beyond the block
constexpr float kClipEnable = 1.0f;      // the clip acts only below this threshold

// Command handlers posted by the control operations.
constexpr u32 kRampHandler = 0x002afae4;
constexpr u32 kVoicePlayHandler = 0x002ebe40;   // {voice, format index, rate, channels}
constexpr u32 kVoiceResetHandler = 0x002c2838;  // {voice}
constexpr u32 kVoiceChunkHandler = 0x002c07ac;  // {voice, chunk}

}  // namespace audio
