// The streamed sound container's shared data: the decoder plug-in type ids by codec kind and
// the parsed header record.
#pragma once

#include "guest.h"

namespace audio {
extern const u32 g_stream_decoder_type_ids[10];

// The parsed stream header record (40 bytes) that the header parse fills.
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
    u32 after;        // +36: the first byte after the header
};
static_assert(sizeof(StreamHeaderRecord) == 40);
}  // namespace audio
