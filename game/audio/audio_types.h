// Guest layouts shared by the audio library's kernels and codecs: list links, the fields of the
// engine, codec instances and mixing context that the kernels read, audio blocks and packets.
#pragma once

#include <cstddef>

#include "guest.h"

namespace audio {

// Link record of an intrusive doubly linked list, embedded in the listed object.
struct ListLink {
    u32 next;
    u32 prev;
};
static_assert(sizeof(ListLink) == 8);

// AudioEngine: the command buffer's base address and bytes used.
constexpr u32 kEngineCommandBase = 40;
constexpr u32 kEngineCommandUsed = 240;

// CodecInstance fields read by the kernels.
constexpr u32 kCodecPlayPosition = 32;   // samples into the packet being decoded
constexpr u32 kCodecQueueOffset = 40;    // instance start to its packet queue
constexpr u32 kCodecCurrentPacket = 53;  // byte: queue index of the packet being decoded

// CodecPacket: 32-byte record of an instance's packet queue.
struct CodecPacket {
    u32 words0[4];
    u32 first_sample;  // 16
    u32 sample_count;  // 20: end position in samples; 0 marks an empty record
    u32 words24[2];
};
constexpr u32 kCodecPacketSize = 32;
static_assert(sizeof(CodecPacket) == kCodecPacketSize);
static_assert(offsetof(CodecPacket, first_sample) == 16 && offsetof(CodecPacket, sample_count) == 20);

// AudioBlock: a block of float planes.
struct AudioBlock {
    u32 word0;
    u32 data;  // 4: sample data
    u32 words8;
    u16 word12;
    u16 stride;  // 14: floats per channel
};
static_assert(offsetof(AudioBlock, data) == 4 && offsetof(AudioBlock, stride) == 14);

// MixContext offsets.
constexpr u32 kMixScratch = 32;  // 128-byte-aligned scratch area near the end
constexpr u32 kMixAligned1 = 48;
constexpr u32 kMixAligned2 = 64;
constexpr u32 kMixStartTime = 30848;
constexpr u32 kMixBackPointer = 30856;
constexpr u32 kMixInput = 30860;
constexpr u32 kMixOutput = 30864;
constexpr u32 kMixFrames = 30880;
constexpr u32 kMixRateField = 30884;
constexpr u32 kMixPerTime = 30888;
constexpr u32 kMixChannels = 30892;

// Frames of an engine block.
constexpr u32 kBlockFrames = 256;

// Type ids of the built-in decoder types, in the order of their registration.
enum DecoderTypeId : u32 {
    kDecoderPcm24Big = 0x53323442,     // 'S24B'
    kDecoderPcm24Little = 0x5332344C,  // 'S24L'
    kDecoderPcmU8 = 0x55382020,        // 'U8  '
    kDecoderPcmS8 = 0x53382020,        // 'S8  '
    kDecoderPcm16Big = 0x53313642,     // 'S16B'
    kDecoderPcm16Little = 0x5331364C,  // 'S16L'
    kDecoderFloatBig = 0x46333242,     // 'F32B'
    kDecoderFloatLittle = 0x4633324C,  // 'F32L'
    kDecoderFloatNative = 0x4633324E,  // 'F32N'
    kDecoderAdpcm = 0x41445043,        // 'ADPC'
    kDecoderPacket2 = 0x504B5432,      // 'PKT2': packets with 6-byte headers
    kDecoderPacket1 = 0x504B5431,      // 'PKT1': packets with 2-byte headers
    kDecoderPacket0 = 0x504B5430,      // 'PKT0': packets with a flag byte
    kDecoderMp3 = 0x4D503320,          // 'MP3 '
};

}  // namespace audio
