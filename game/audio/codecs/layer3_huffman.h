// Huffman decoding and requantisation of one granule and channel, shared by the MP3 frame
// decoder (bits from the reservoir) and the packet granule decoder (bits from memory).
#pragma once

#include "game/audio/codecs/layer3_tables.h"
#include "guest.h"

namespace layer3 {

// A code table in lookup form: the first 256 entries are indexed by the next 8 bits. An entry
// with bit 15 clear holds the pair (x in bits 4-7, y in bits 0-3) and the code length in bits
// 8-14; one with bit 15 set leads, after those 8 bits, into a bit-by-bit tree at index
// -(entry as s16), where a negative node v sends bit 0 to the next node and bit 1 |v| further.
struct CodeTable {
    const u16* entries;
    u32 size;
    u32 linbits;
};

// Big-value code table of table_select t (entries null for the tables that code nothing).
const CodeTable& code_table(u32 t);
// Quadruple table 0 (A, 6-bit peek) or 1 (B, 4-bit peek): {flags v w x y in bits 3-0, length}.
struct QuadEntry {
    u8 flags;
    u8 length;
};
const QuadEntry* quad_table(u32 which);
u32 quad_peek(u32 which);

// 2^((global_gain - 210) / 4), by global_gain.
float global_gain(u32 gain);
// v^(4/3) for v below 32.
float pow43(u32 v);

// MSB-first bit source over some storage; position in bits.
struct BitSource {
    virtual u32 peek(u32 n) = 0;  // n <= 24
    virtual void skip(u32 n) = 0;
    virtual u32 position() const = 0;
    virtual void seek(u32 pos) = 0;
    u32 read(u32 n) {
        if (n == 0) return 0;
        u32 v = n > 16 ? (peek(16) << (n - 16)) : 0;
        if (n > 16) {
            skip(16);
            n -= 16;
            v |= peek(n);
        } else {
            v = peek(n);
        }
        skip(n);
        return v;
    }
};

// Decodes the big values and quadruples of one channel into 576 lines of x. A big_values above
// 288 fails (returns false), or with `clamp` decodes the first 288 pairs. Lines past the decoded
// ones are zeroed.
bool decode_huffman(BitSource& bits, const GranuleInfo& gi, u32 rate_index, u32 part2_start,
                    const CodeTable* const regions[3], float* x, bool clamp = false);

// Side information of one granule and channel; false for window switching with block type 0
// (the rest is then not read).
bool read_granule_side(BitSource& bits, GranuleInfo& gi, bool lsf);
// MPEG-1 scale factors of one channel and granule; scfsi holds the channel's four flags.
void read_scale_factors_mpeg1(BitSource& bits, u32 dec, u32 ch, u32 gr, const u8* scfsi);
// LSF scale factors of one channel (partition list and distribution).
void read_scale_factors_lsf(BitSource& bits, u32 dec, u32 ch, u32 gr);

}  // namespace layer3
