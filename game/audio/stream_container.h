// The streamed sound container's shared data: the parsed stream header record and the decoder
// plug-in type ids by codec kind.
#pragma once

#include "guest.h"

namespace audio {

// Parsed stream header record (40 bytes); version 1 marks a valid header.
struct StreamHeaderRecord {
    u32 version;      // +0
    u32 channels;     // +4
    float rate;       // +8
    u32 frames;       // +12
    s32 loop_start;   // +16
    u32 codec_kind;   // +20
    u32 storage;      // +24
    u32 resident;     // +28
    u32 loop_offset;  // +32
    u32 after;        // +36
};
static_assert(sizeof(StreamHeaderRecord) == 40);

extern const u32 g_stream_decoder_type_ids[10];
}  // namespace audio
