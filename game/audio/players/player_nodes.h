// Layouts and constants of the two queued-entry player nodes (player A plays scheduled entries
// with a companion queue record; player B plays a ring of timed entries) shared by their
// operations, their services and tests.
#pragma once

#include "guest.h"

namespace audio {

// ---- player A ----
constexpr u32 kPaGraph = 16;
constexpr u32 kPaReported = 40;  // float: fade-out frames last reported to the graph
constexpr u32 kPaOutputs = 56;   // nine ParamValue slots
constexpr u32 kPaStart = 128;    // double: start time of the current sound
constexpr u32 kPaCompanion = 136;
constexpr u32 kPaPriority = 144;   // float copied from the graph
constexpr u32 kPaThreshold = 152;  // float
constexpr u32 kPaId = 156;         // float
constexpr u32 kPaRate = 160;       // float
constexpr u32 kPaPlayed = 164;
constexpr u32 kPaFrames = 168;  // -1 when not known
constexpr u32 kPaWord172 = 172;
constexpr u32 kPaLastFrames = 176;
constexpr u32 kPaFadeBlock = 480;  // u16
constexpr u32 kPaFinished = 482;
constexpr u32 kPaCurrent = 484;
constexpr u32 kPaByte485 = 485;
constexpr u32 kPaFadePending = 486;
constexpr u32 kPaFadeCount = 487;  // number of fade-out values
constexpr u32 kPaEntryCount = 488;
constexpr u32 kPaSlotRecord = 492;  // offset to the release-slot record
constexpr u32 kPaFadeValues = 496;

// Player A entry (48 bytes).
constexpr u32 kEntrySize = 48;
constexpr u32 kPaeStart = 0;  // double
constexpr u32 kPaeWord8 = 8;
constexpr u32 kPaeId = 20;
constexpr u32 kPaeRate = 24;
constexpr u32 kPaeDuration = 28;
constexpr u32 kPaeWord32 = 32;
constexpr u32 kPaeFrames = 36;
constexpr u32 kEntryState = 46;
constexpr u32 kEntryChannels = 47;

// Companion queue record of player A.
constexpr u32 kCoSources = 44;  // 24-byte records: word 0 source, word 4 position offset
constexpr u32 kCoData = 52;
constexpr u32 kCoLastId = 56;  // float
constexpr u32 kCoInUse = 68;
constexpr u32 kCoFree = 69;
constexpr u32 kCoHighest = 71;
constexpr u32 kCoFirst = 73;
constexpr u32 kSourceRecordSize = 24;

// ---- player B ----
constexpr u32 kPbWord436 = 436;
constexpr u32 kPbWord440 = 440;
constexpr u32 kPbWord444 = 444;
constexpr u32 kPbWord448 = 448;
constexpr u32 kPbRateFactor = 468;  // float
constexpr u32 kPbWord472 = 472;
constexpr u32 kPbFadeBlock = 476;   // u16
constexpr u32 kPbFadeValues = 478;  // u16 offset
constexpr u32 kPbRing = 480;        // u16 offset
constexpr u32 kPbCurrent = 485;
constexpr u32 kPbEntryCount = 486;
constexpr u32 kPbFading = 487;
constexpr u32 kPbFadePending = 488;
constexpr u32 kPbeId = 12;  // float

// ---- values of the library image ----
constexpr float kIdStep = 1.0f;             // K1, S: sound ids advance by this
constexpr float kIdLimit = 8388608.0f;      // K2, M: a larger id restarts at the step
constexpr float kNoElapsed = 0.0f;          // K3
constexpr float kOutNone = 0.0f;            // L1
constexpr float kOutIdleIdOffset = 0.5f;    // L2: output 0 while nothing plays
constexpr float kOutNoProgress = 0.0f;      // L3
constexpr float kOutUnknownLength = -1.0f;  // L4
constexpr u32 kOutIdleWord5 = 0;            // output 5 while nothing plays
constexpr float kStartHorizon = 1.0f;       // M1: a later start lies beyond the block
constexpr u32 kEntryDataSize = 64;          // E: bytes of one entry's data at the companion's base
constexpr u32 kUnknownPosition = 0x7FFFFFFF;

// Command handlers the control operations post.
constexpr u32 kQueueSilenceHandler = 0x002c7a34;  // {player, float duration, id}
constexpr u32 kQueueSegmentHandler = 0x002c4d0c;  // {player, start, time, count, id}
constexpr u32 kDetachHandler = 0x002c3370;        // {player}: refused request
constexpr u32 kEndOfQueueHandler = 0x002c794c;    // {player}
constexpr u32 kResetHandler = 0x002d03f8;         // {player}
constexpr u32 kRescheduleHandler = 0x002b13b0;    // {player, double time, float id}

// The word a queued segment entry carries at +8.
extern u32 g_segment_entry_word;

inline u32 pa_entry(u32 node, u32 i) {
    return node + kPaFadeValues + 4 * ref<u8>(node + kPaFadeCount) + kEntrySize * i;
}
inline u32 pb_entry(u32 node, u32 i) { return node + load16(node + kPbRing) + kEntrySize * i; }

}  // namespace audio
