// The seek-position record that the compressed sound header's seek table lookup fills: where
// decoding starts for a wanted sample position, and what to skip and decode first.
#pragma once

#include "guest.h"

namespace audio {

struct SeekPosition {
    u32 payload;      // kind 1: the payload start (header + 12); kind 0: 0
    u32 block_data;   // before the lookup: the data base (0 when none); then the block's data
    s32 block_start;  // sample position of the block's start
    s32 skip;         // samples to skip after the block start before the pre-roll
    s32 preroll;      // samples to decode and discard
    s32 sum_a;        // sum of the a column of the blocks before it
    u32 nibble;       // the header's low nibble of byte 1
    u32 preroll_max;  // the header's pre-roll
    u8 last;          // 1 when the block is the last one
    u8 pad[3];
};
static_assert(sizeof(SeekPosition) == 36);

}  // namespace audio
