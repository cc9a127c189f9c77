// Layouts and constants of the two file-streaming player types: the packet stream player (a
// queue of slots whose container packets are read through the stream prefetcher) and the bank
// stream player (entries whose data comes from a shared bank file).
#pragma once

#include "guest.h"

namespace audio {

// ---- packet stream player ----
constexpr u32 kPsPlayId = 176;    // float: play id of the current sound
constexpr u32 kPsPosition = 184;  // double: seconds played
constexpr u32 kPsLength = 192;    // double: length of the current sound in seconds
constexpr u32 kPsRegistration = 200;
constexpr u32 kPsSlots = 228;
constexpr u32 kPsRing = 232;
constexpr u32 kPsMarkerFlags = 236;   // 8 words
constexpr u32 kPsMarkerValues = 268;  // 8 words, -1 when the flag is clear
constexpr u32 kPsChannels = 300;
constexpr u32 kPsByte301 = 301;
constexpr u32 kPsCurrent = 302;
constexpr u32 kPsSlotCount = 303;
constexpr u32 kPsFirstParam = 304;
constexpr u32 kPsRegistered = 305;
constexpr u32 kPsFeeding = 306;
constexpr u32 kPsRingState = 307;
constexpr u32 kPsLastId = 308;  // float
constexpr u32 kPsIdUpper = 312;
constexpr u32 kPsIdLower = 316;
constexpr u32 kPsCurrentId = 320;
constexpr u32 kPsCurrentRate = 324;
constexpr u32 kPsParamCopiesA = 328;  // 3 words
constexpr u32 kPsParamCopiesB = 352;  // 8 words
constexpr u32 kPsEngineRate = 384;
constexpr u32 kPsCurrentLength = 392;  // double
constexpr u32 kPsFramesPlayed = 400;
constexpr u32 kPsPlaysPosted = 404;
constexpr u32 kPsRingRead = 408;
constexpr u32 kPsRingWrite = 412;
constexpr u32 kPsRingSize = 416;
constexpr u32 kPsSlotArea = 424;  // the slots start at the first 8-aligned address from here

// Ring states.
constexpr u8 kRingIdle = 0;
constexpr u8 kRingData = 1;
constexpr u8 kRingEnded = 2;
constexpr u8 kRingCleared = 3;
constexpr u32 kRingBytesPerChannel = 4096;
constexpr u32 kRingPacketRoom = 2040;  // free bytes a packet needs
constexpr u32 kRingClearChannels = 5;

// Packet stream slot (72 bytes).
constexpr u32 kSlotSize = 72;
constexpr u32 kSlotOffset = 8;  // double: the container's byte offset in its file
constexpr u32 kSlotId = 16;     // float
constexpr u32 kSlotRate = 20;   // float
constexpr u32 kSlotFrames = 24;
constexpr u32 kSlotLoopStart = 28;  // -1 without loop
constexpr u32 kSlotLoopOffset = 32;
constexpr u32 kSlotBytes = 36;
constexpr u32 kSlotState = 40;
constexpr u32 kSlotChannels = 41;
constexpr u32 kSlotCodec = 42;
constexpr u32 kSlotFinishesVoice = 43;
constexpr u32 kSlotStorage = 44;
constexpr u32 kSlotNibble = 45;
constexpr u32 kSlotResident = 48;
constexpr u32 kSlotName = 52;
constexpr u32 kSlotPool = 56;
constexpr u32 kSlotStream = 60;
constexpr u32 kSlotReader = 64;
constexpr u32 kSlotHandle = 68;

enum SlotState : u8 {
    kSlotFree = 0,
    kSlotQueued = 1,
    kSlotPlaying = 2,
    kSlotFeeding = 3,
    kSlotFinished = 4,
    kSlotStopRequested = 5
};
constexpr u8 kCodecUnknown = 255;
constexpr u32 kNoHeaderFrames = 0x7FFFFFFF;

inline u32 ps_slot(u32 inst, u32 i) { return load32(inst + kPsSlots) + kSlotSize * i; }
// Code address of the packet stream player's play command handler.
u32 packet_play_command_address();

// ---- bank stream player ----
constexpr u32 kBsPlayId = 56;  // float: the first runtime parameter value
constexpr u32 kBsFinishedTime = 72;
constexpr u32 kBsBank = 80;
constexpr u32 kBsSharedList = 84;
constexpr u32 kBsFloat88 = 88;
constexpr u32 kBsRate92 = 92;
constexpr u32 kBsWord96 = 96;
constexpr u32 kBsWord100 = 100;
constexpr u32 kBsRate104 = 104;
constexpr u32 kBsRate108 = 108;
constexpr u32 kBsRequestInUse = 132;  // 20 bytes
constexpr u32 kBsRequestEntry = 152;  // 20 bytes
constexpr u32 kBsFloatWords = 174;    // per-channel floats before the entries
constexpr u32 kBsEntryCount = 175;
constexpr u32 kBsByte176 = 176;
constexpr u32 kBsByte178 = 178;
constexpr u32 kBsReleasingAll = 182;
constexpr u32 kBsFloats = 184;
constexpr u32 kBsRequestRecords = 20;

// Entry (48 bytes).
constexpr u32 kBeDecoder = 8;
constexpr u32 kBeId = 12;
constexpr u32 kBeWord40 = 40;
constexpr u32 kBeState = 46;

// Bank record.
constexpr u32 kBankRequests = 0;
constexpr u32 kBankItems = 4;
constexpr u32 kBankRecords = 8;
constexpr u32 kBankBuffers = 12;
constexpr u32 kBankRegistration = 16;
constexpr u32 kBankPlayCounter = 44;  // float
constexpr u32 kBankPlaysPosted = 48;
constexpr u32 kBankFreeEntries = 52;
constexpr u32 kBankRegistered = 57;
constexpr u32 kBankHeader = 58;  // bytes of the record before its arrays
constexpr u32 kBankRecordSize = 72;
constexpr u32 kBankRecordList = 20;
constexpr u32 kBankRecordBufferA = 24;
constexpr u32 kBankRecordBufferB = 28;
constexpr u32 kBankRecordBufferSize = 60;

// Item (88 bytes).
constexpr u32 kItemSize = 88;
constexpr u32 kItemOffset = 0;  // double
constexpr u32 kItemName = 20;
constexpr u32 kItemPool = 24;
constexpr u32 kItemReader = 28;
constexpr u32 kItemHandle = 32;
constexpr u32 kItemStream = 36;
constexpr u32 kItemBytesOut = 52;
constexpr u32 kItemSoundOffset = 72;
constexpr u32 kItemStartsVoice = 80;

inline u32 bs_entry(u32 inst, u32 i) { return inst + kBsFloats + 4 * ref<u8>(inst + kBsFloatWords) + 48 * i; }
inline u32 bs_item(u32 inst, u32 i) { return load32(load32(inst + kBsBank) + kBankItems) + kItemSize * i; }

// ---- values of the library image ----
constexpr float kStreamIdStart = 0.0f;        // first play id value, before any play
constexpr float kStreamIdStep = 1.0f;         // play ids advance by this
constexpr float kStreamIdLimit = 8388608.0f;  // an id reaching this restarts at the step
constexpr float kNoHeaderRate = 0.0f;         // sample rate of a slot whose header is not read
constexpr float kBankFloatStart = 0.0f;       // +88 and the per-channel floats of the bank player

}  // namespace audio
