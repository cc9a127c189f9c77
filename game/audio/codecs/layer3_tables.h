// Tables of the Layer III standard shared by the frame and packet decoders and the granule
// stages: scale-factor band boundaries per sampling-rate index (MPEG-1 44.1, 48, 32 kHz; MPEG-2
// 22.05, 24, 16 kHz; MPEG-2.5 11.025, 12, 8 kHz) and the pre-emphasis table.
#pragma once

#include "guest.h"

namespace layer3 {

// Long-block band boundaries in lines: band b covers [kLongBands[r][b], kLongBands[r][b + 1]).
inline constexpr u16 kLongBands[9][23] = {
    {0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 52, 62, 74, 90, 110, 134, 162, 196, 238, 288, 342, 418, 576},
    {0, 4, 8, 12, 16, 20, 24, 30, 36, 42, 50, 60, 72, 88, 106, 128, 156, 190, 230, 276, 330, 384, 576},
    {0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 54, 66, 82, 102, 126, 156, 194, 240, 296, 364, 448, 550, 576},
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 114, 136, 162, 194, 232, 278, 332, 394, 464, 540, 576},
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
    {0,   12,  24,  36,  48,  60,  72,  88,  108, 132, 160, 192,
     232, 280, 336, 400, 476, 566, 568, 570, 572, 574, 576},
};

// Short-block band boundaries in lines of one window: band s covers
// [kShortBands[r][s], kShortBands[r][s + 1]).
inline constexpr u16 kShortBands[9][14] = {
    {0, 4, 8, 12, 16, 22, 30, 40, 52, 66, 84, 106, 136, 192},
    {0, 4, 8, 12, 16, 22, 28, 38, 50, 64, 80, 100, 126, 192},
    {0, 4, 8, 12, 16, 22, 30, 42, 58, 78, 104, 138, 180, 192},
    {0, 4, 8, 12, 18, 24, 32, 42, 56, 74, 100, 132, 174, 192},
    {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 136, 180, 192},
    {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192},
    {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192},
    {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192},
    {0, 8, 16, 24, 36, 52, 72, 96, 124, 160, 162, 164, 166, 192},
};

// Pre-emphasis added to the long scale factors of bands 0 to 21 when preflag is set.
inline constexpr u8 kPretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};

// Sampling-rate index as stored by the header parsers, kept inside the tables.
inline u32 rate_row(u32 index) { return index < 9 ? index : 0; }

// Layer3Decoder fields.
inline constexpr u32 kPayloadBytes = 4;
inline constexpr u32 kSamplesPerFrame = 6;
inline constexpr u32 kGranuleInfo = 8;
inline constexpr u32 kScaleFactors = 104;
inline constexpr u32 kReaderNext = 228;
inline constexpr u32 kReaderStart = 232;
inline constexpr u32 kFramePointer = 236;
inline constexpr u32 kBitBuffer = 240;
inline constexpr u32 kBitCount = 244;
inline constexpr u32 kChannels = 248;
inline constexpr u32 kRingPosition = 249;
inline constexpr u32 kLsf = 251;
inline constexpr u32 kRateIndex = 252;
inline constexpr u32 kId = 253;
inline constexpr u32 kMode = 254;
inline constexpr u32 kModeExtension = 255;
inline constexpr u32 kHistoryResets = 256;
inline constexpr u32 kHistory = 260;
inline constexpr u32 kEngine = 264;

// One granule of one channel's side information.
struct GranuleInfo {
    u16 part2_3_length;
    u16 big_values;
    u16 scalefac_compress;
    u8 global_gain;
    u8 window_switching;
    u8 block_type;
    u8 mixed_block;
    u8 region0_count;
    u8 region1_count;
    u8 table_select[3];
    u8 count1table_select;
    u8 subblock_gain[3];
    u8 preflag;
    u32 scalefac_scale;
};
static_assert(sizeof(GranuleInfo) == 24);

inline GranuleInfo& granule_info(u32 dec, u32 channel, u32 granule) {
    return ref<GranuleInfo>(dec + kGranuleInfo + 48 * channel + 24 * granule);
}
inline u8* scale_factors(u32 dec, u32 channel) { return ptr<u8>(dec + kScaleFactors + 62 * channel); }

// Short-block scale factor of window w, band s inside one channel's 62 bytes.
inline constexpr u32 short_sf(u32 w, u32 s) { return 23 + 13 * w + s; }

inline bool is_short(const GranuleInfo& gi) { return gi.window_switching && gi.block_type == 2; }

}  // namespace layer3
