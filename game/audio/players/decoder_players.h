// Layouts shared by the players that pull frames from a decoder instance: the decoder fields the
// pull reads, the SingleDecoderPlayer's queue and slot ring, and the MultiEntryPlayer's and
// ScheduledEntryPlayer's slot and entry fields.
#pragma once

#include "guest.h"

namespace audio {

// ---- decoder instance ----
constexpr u32 kDecProduce = 24;       // address of the produce operation
constexpr u32 kDecPosition = 32;      // samples into the current segment
constexpr u32 kDecQueue = 40;         // offset of the segment queue
constexpr u32 kDecCache = 44;         // u16 offset of the cache record
constexpr u32 kDecCacheLeft = 48;     // u16 frames of the cache not yet handed out
constexpr u32 kDecChannels = 50;      // u8
constexpr u32 kDecWriteIndex = 51;    // u8 segment written next by the feeding side
constexpr u32 kDecCurrent = 53;       // u8
constexpr u32 kDecSegmentCount = 54;  // u8
constexpr u32 kDecCached = 55;        // u8: 0 writes straight into the caller's block

// Segment fields the players read.
constexpr u32 kSegStartSample = 16;
constexpr u32 kSegEndSample = 20;  // 0: the segment is free
constexpr u32 kSegContinuity = 28;

// Cache record: +4 data, +12 u16 frames of the last produce call, +14 u16 stride and capacity.
constexpr u32 kCacheFrames = 12;

inline u32 decoder_segment(u32 dec, u32 index) { return dec + load32(dec + kDecQueue) + 32 * index; }

// Slot states of the players' buffer-slot rings.
constexpr u8 kSlotEmpty = 0;
constexpr u8 kSlotReady = 1;
constexpr u8 kSlotConsumed = 2;  // SingleDecoderPlayer and MultiEntryPlayer
constexpr u8 kSlotPlaying = 2;   // ScheduledEntryPlayer
constexpr u8 kSlotDone = 3;
constexpr u32 kSlotCount = 20;

// ---- SingleDecoderPlayer ----
constexpr u32 kSdStatus = 92;  // queue status record: +0 frames queued, +5 u8 slot written last
constexpr u32 kSdSlots = 96;   // 12-byte slots: +0 node, +4 frames consumed, +8 segment, +9 state
constexpr u32 kSdSlotSize = 12;
constexpr u32 kSdQueueHead = 340;
constexpr u32 kSdQueueTail = 344;
constexpr u32 kSdDecoder = 348;
constexpr u32 kSdDecoderRate = 352;  // float
constexpr u32 kSdCacheSize = 360;    // u16
constexpr u32 kSdState = 362;        // u8: 0 and 4 stopped
constexpr u32 kSdDecoderChannels = 363;
constexpr u32 kSdReading = 336;
constexpr u32 kSdPlayed = 368;
constexpr u32 kSdRate = 372;        // float reported
constexpr u32 kSdRequested = 376;   // i16
constexpr u32 kSdLastOffset = 378;  // u16
constexpr u32 kSdLastCount = 380;
constexpr u32 kSdLastValid = 381;
constexpr u32 kSdRampOut = 382;
constexpr u32 kSdRingEnd = 383;
constexpr u32 kSdCurrent = 384;

// Queued buffer node: +0 frames, +8 coded data, +12 next.
constexpr u32 kQnFrames = 0;
constexpr u32 kQnData = 8;
constexpr u32 kQnNext = 12;

inline u32 sd_slot(u32 player, u32 k) { return player + kSdSlots + kSdSlotSize * k; }

// ---- MultiEntryPlayer ----
constexpr u32 kMeSlots = 112;  // 16-byte slots: +8 frames consumed, +12 segment, +13 state
constexpr u32 kMeSlotSize = 16;
constexpr u32 kMeReading = 432;
constexpr u32 kMePlayed = 444;
constexpr u32 kMeRate = 472;        // float reported
constexpr u32 kMeRequested = 476;   // i16
constexpr u32 kMeLastOffset = 478;  // u16
constexpr u32 kMeLastCount = 482;
constexpr u32 kMeRingEnd = 489;
constexpr u32 kMeCurrentSlot = 490;

// Player entry (48 bytes).
constexpr u32 kPeStart = 0;  // double; 0 for now
constexpr u32 kPeDecoder = 8;
constexpr u32 kPeScheduledDecoder = 12;
constexpr u32 kPeRate = 16;  // float
constexpr u32 kPeEnd = 20;   // MultiEntryPlayer: i32; ScheduledEntryPlayer: float
constexpr u32 kPeSkip = 28;
constexpr u32 kPeStartA = 32;
constexpr u32 kPeStartB = 36;
constexpr u32 kPeLoop = 40;       // MultiEntryPlayer: loop frame; ScheduledEntryPlayer: frames to skip
constexpr u32 kPeCacheSize = 44;  // u16
constexpr u32 kPeState = 46;
constexpr u32 kPeChannels = 47;

// ---- ScheduledEntryPlayer ----
constexpr u32 kSeBlockTime = 128;   // double
constexpr u32 kSeGraphValue = 144;  // float
constexpr u32 kSeRateFactor = 148;  // float
constexpr u32 kSeEntryRate = 156;   // float
constexpr u32 kSeRate = 160;        // float reported
constexpr u32 kSeFrameTotal = 164;
constexpr u32 kSeFrameCounter = 172;
constexpr u32 kSeLastFrames = 176;
constexpr u32 kSeBaseFrames = 180;    // + 4k
constexpr u32 kSeSkipFrames = 260;    // + 4k
constexpr u32 kSeStartFrames = 340;   // + 4k
constexpr u32 kSeSlotStates = 420;    // + k
constexpr u32 kSeSlotSegments = 440;  // + k
constexpr u32 kSeRequested = 480;     // i16
constexpr u32 kSeSlotDone = 482;
constexpr u32 kSeCurrentEntry = 484;
constexpr u32 kSeLastValid = 485;
constexpr u32 kSeRampOut = 486;
constexpr u32 kSeLastCount = 487;
constexpr u32 kSeCurrentSlot = 492;
constexpr u32 kSeLastSamples = 496;

}  // namespace audio

namespace audio {

// The descriptors of the built-in plug-in types, in their registration order (guest addresses;
// 0 where a type's descriptor is not linked in).
constexpr u32 kBuiltInPluginTypeCount = 11;
extern u32 g_builtin_plugin_types[kBuiltInPluginTypeCount];
// The built-in types whose missing descriptor has been reported (each is reported once).
extern bool g_builtin_type_missing_said[kBuiltInPluginTypeCount];

}  // namespace audio
