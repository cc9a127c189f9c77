// The MP3 frame decoder: header, side information, main data through the bit reservoir, MPEG-1
// and LSF scale factors, Huffman decoding, then the shared granule stages to planar float PCM.
#include <cstring>

#include "game/audio/codecs/layer3_bits.h"
#include "game/audio/codecs/layer3_huffman.h"
#include "game/audio/codecs/layer3_tables.h"
#include "guest.h"
#include "protos.h"

using namespace layer3;

namespace {

// Mp3StreamDecoder state.
constexpr u32 kDecoder = 56;
constexpr u32 kReservoir = 320;
constexpr u32 kWritten = 2400;
constexpr u32 kProtection = 2405;

// Frame scratch: main_data_begin, then the scfsi flags (4 per channel).
struct SideScratch {
    u32 main_data_begin;
    u8 scfsi[2][4];
};

u32 be32(u32 a) {
    const u8* p = ptr<u8>(a);
    return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | p[3];
}

constexpr u8 kSlen[2][16] = {{0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4},
                             {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3}};

// Scale factors per partition of the LSF syntax, by row (0-2 plain, 3-5 intensity channel) and
// block kind (long, short, mixed).
constexpr u8 kLsfPartitions[6][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},       {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}}, {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
    {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},     {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}},
};

}  // namespace

namespace layer3 {

// Side information of one frame or packet granule into the decoder's GranuleInfo records.
// Returns false for window switching with block type 0 (the rest is then not read).
bool read_granule_side(BitSource& bits, GranuleInfo& gi, bool lsf) {
    gi.part2_3_length = u16(bits.read(12));
    gi.big_values = u16(bits.read(9));
    gi.global_gain = u8(bits.read(8));
    gi.scalefac_compress = u16(bits.read(lsf ? 9 : 4));
    gi.window_switching = u8(bits.read(1));
    if (gi.window_switching) {
        gi.block_type = u8(bits.read(2));
        gi.mixed_block = u8(bits.read(1));
        if (gi.block_type == 0) return false;
        gi.table_select[0] = u8(bits.read(5));
        gi.table_select[1] = u8(bits.read(5));
        for (u32 w = 0; w < 3; w++) gi.subblock_gain[w] = u8(bits.read(3));
        if (gi.block_type == 2 && !gi.mixed_block) {
            gi.region0_count = 8;
            if (!lsf) gi.region1_count = 12;
        } else {
            gi.region0_count = 7;
            gi.region1_count = 13;
        }
    } else {
        for (u32 r = 0; r < 3; r++) gi.table_select[r] = u8(bits.read(5));
        gi.region0_count = u8(bits.read(4));
        gi.region1_count = u8(bits.read(3));
        gi.block_type = 0;
        gi.mixed_block = 0;
    }
    if (!lsf) gi.preflag = u8(bits.read(1));
    gi.scalefac_scale = bits.read(1);
    gi.count1table_select = u8(bits.read(1));
    return true;
}

// MPEG-1 scale factors of one channel and granule.
void read_scale_factors_mpeg1(BitSource& bits, u32 dec, u32 ch, u32 gr, const u8* scfsi) {
    const auto& gi = granule_info(dec, ch, gr);
    u8* sf = scale_factors(dec, ch);
    const u32 slen1 = kSlen[0][gi.scalefac_compress & 15], slen2 = kSlen[1][gi.scalefac_compress & 15];
    if (is_short(gi)) {
        u32 s = 0;
        if (gi.mixed_block) {
            for (u32 b = 0; b < 8; b++) sf[b] = u8(bits.read(slen1));
            s = 3;
        }
        for (; s < 12; s++)
            for (u32 w = 0; w < 3; w++) sf[short_sf(w, s)] = u8(bits.read(s < 6 ? slen1 : slen2));
    } else {
        constexpr u8 kGroups[5] = {0, 6, 11, 16, 21};
        for (u32 g = 0; g < 4; g++) {
            if (gr == 1 && scfsi[g]) continue;
            for (u32 b = kGroups[g]; b < kGroups[g + 1]; b++) sf[b] = u8(bits.read(g < 2 ? slen1 : slen2));
        }
        sf[21] = 0;
        sf[22] = 0;
    }
    for (u32 w = 0; w < 3; w++) sf[short_sf(w, 12)] = 0;
}

// LSF scale factors of one channel: the partition list, then its distribution.
void read_scale_factors_lsf(BitSource& bits, u32 dec, u32 ch, u32 gr) {
    auto& gi = granule_info(dec, ch, gr);
    u8* sf = scale_factors(dec, ch);
    const u32 sfc = gi.scalefac_compress & 511;
    u32 slen[4] = {}, row;
    if ((ref<u8>(dec + kModeExtension) & 1) && ch == 1) {
        const u32 isc = sfc >> 1;
        gi.preflag = 0;
        if (isc < 180) {
            slen[0] = isc / 36, slen[1] = (isc % 36) / 6, slen[2] = isc % 6, row = 3;
        } else if (isc < 244) {
            const u32 s = isc - 180;
            slen[0] = (s & 63) >> 4, slen[1] = (s & 15) >> 2, slen[2] = s & 3, row = 4;
        } else {
            const u32 s = isc - 244;
            slen[0] = s / 3, slen[1] = s % 3, row = 5;
        }
    } else if (sfc < 400) {
        slen[0] = (sfc >> 4) / 5, slen[1] = (sfc >> 4) % 5, slen[2] = (sfc & 15) >> 2, slen[3] = sfc & 3;
        row = 0, gi.preflag = 0;
    } else if (sfc < 500) {
        const u32 s = sfc - 400;
        slen[0] = (s >> 2) / 5, slen[1] = (s >> 2) % 5, slen[2] = s & 3;
        row = 1, gi.preflag = 0;
    } else {
        const u32 s = sfc - 500;
        slen[0] = s / 3, slen[1] = s % 3;
        row = 2, gi.preflag = 1;
    }
    const u32 kind = is_short(gi) ? (gi.mixed_block ? 2 : 1) : 0;
    u8 list[45] = {};
    u32 n = 0;
    for (u32 p = 0; p < 4; p++)
        for (u32 k = 0; k < kLsfPartitions[row][kind][p] && n < 45; k++) list[n++] = u8(bits.read(slen[p]));
    if (kind == 0) {
        for (u32 b = 0; b < 21; b++) sf[b] = list[b];
        sf[21] = sf[22] = 0;
    } else {
        u32 e = 0, s = 0;
        // Mixed blocks of these rates have six long bands (lines 0 to 35), then short bands 3-11.
        if (kind == 2) {
            for (u32 b = 0; b < 6; b++) sf[b] = list[e++];
            s = 3;
        }
        for (; s < 12; s++)
            for (u32 w = 0; w < 3; w++) sf[short_sf(w, s)] = e < 45 ? list[e++] : 0;
    }
    for (u32 w = 0; w < 3; w++) sf[short_sf(w, 12)] = 0;
}

}  // namespace layer3

// Side information of the frame at the frame reader of MP3 state r0 into scratch r1.
GUEST_FN(f_002d8b00) {
    const u32 dec = r0 + kDecoder;
    auto& scratch = ref<SideScratch>(r1);
    DecoderBits bits(dec);
    const bool lsf = ref<u8>(dec + kLsf) != 0;
    const u32 channels = ref<u8>(dec + kChannels) == 1 ? 1 : 2;
    if (!lsf) {
        scratch.main_data_begin = bits.read(9);
        bits.skip(channels == 1 ? 5 : 3);
        for (u32 c = 0; c < channels; c++)
            for (u32 b = 0; b < 4; b++) scratch.scfsi[c][b] = u8(bits.read(1));
    } else {
        scratch.main_data_begin = bits.read(8);
        bits.skip(channels == 1 ? 1 : 2);
    }
    for (u32 gr = 0; gr < (lsf ? 1u : 2u); gr++)
        for (u32 c = 0; c < channels; c++)
            if (!read_granule_side(bits, granule_info(dec, c, gr), lsf)) return ret(0);
    return ret(1);
}

// MPEG-1 scale factors from the reservoir: r0 state, r1 channel, r2 granule, r3 scfsi scratch.
GUEST_FN(f_002e02f0) {
    ReservoirBits bits(ref<Reservoir>(r0 + kReservoir));
    read_scale_factors_mpeg1(bits, r0 + kDecoder, r1 & 1, r2 & 1, ptr<u8>(r3) + 4 + 4 * (r1 & 1));
    return ret(r0);
}

// LSF scale factors from the reservoir: r0 state, r1 channel, r2 granule.
GUEST_FN(f_002c0450) {
    f_002bff54(r0, r1, r2, 0, sp);
    return ret(r0);
}

GUEST_FN(f_002bff54) {
    ReservoirBits bits(ref<Reservoir>(r0 + kReservoir));
    read_scale_factors_lsf(bits, r0 + kDecoder, r1 & 1, r2 & 1);
    return ret(r0);
}

// Huffman decoding of one channel and granule from the reservoir: r0 state, r1 channel, r2
// granule, r3 spectrum; stack: part 2 start (reservoir bit position), region tables.
GUEST_FN(f_002e2324) {
    auto& res = ref<Reservoir>(r0 + kReservoir);
    ReservoirBits bits(res);
    const u32 dec = r0 + kDecoder;
    const u32* region_words = ptr<u32>(stack_arg(sp, 1));
    const CodeTable* regions[3];
    for (u32 k = 0; k < 3; k++)
        regions[k] = region_words[k] ? ptr<const CodeTable>(region_words[k]) : nullptr;
    if (!decode_huffman(bits, granule_info(dec, r1 & 1, r2 & 1), ref<u8>(dec + kRateIndex), stack_arg(sp, 0),
                        regions, ptr<float>(r3)))
        return ret(0);
    return ret(res.available < 0 ? 0 : 1);
}

// Decodes the frame at +292 of MP3 state r0 into the two float outputs at r1: 0 or -1.
GUEST_FN(f_002e31cc) {
    const u32 state = r0;
    const u32 dec = state + kDecoder;
    const u32 frame = load32(dec + kFramePointer);
    // A frame whose header does not parse is not decoded (its fields would be the last frame's).
    if (f_002a744c(state, be32(frame), 0, 0, sp) == 0xFFFFFFFFu) return ret(u32(-1));
    store32(dec + kReaderStart, frame + 4);
    store32(dec + kReaderNext, frame + 4);
    store32(dec + kBitBuffer, 0);
    store32(dec + kBitCount, 0);
    const u32 frame_bytes = ref<u16>(dec + kPayloadBytes);
    store32(dec + kFramePointer, frame + 4 + frame_bytes);
    const bool crc = ref<u8>(state + kProtection) == 0;
    if (crc) store32(dec + kReaderNext, frame + 6);
    const bool lsf = ref<u8>(dec + kLsf) != 0;
    const u32 channels = ref<u8>(dec + kChannels) == 1 ? 1 : 2;

    SideScratch scratch = {};
    if (f_002d8b00(state, gaddr(&scratch), 0, 0, sp) == 0) return ret(u32(-1));

    auto& res = ref<Reservoir>(state + kReservoir);
    const s32 side = lsf ? (channels == 1 ? 9 : 17) : (channels == 1 ? 17 : 32);
    const s32 main_bytes = s32(frame_bytes) - side - (crc ? 2 : 0);
    const u8* main_data = ptr<u8>(frame + 4 + (crc ? 2 : 0) + side);
    for (s32 k = 0; k < main_bytes; k++) {
        res.ring[res.write_index] = main_data[k];
        res.write_index = (res.write_index + 1) & 2047;
        res.available++;
    }
    // Start this frame's main data main_data_begin bytes before the end of what was held.
    res.bits_left = 0;
    res.cache = 0;
    s32& written = ref<s32>(state + kWritten);
    const s32 consumed = s32(res.read_index);
    const s32 discard = written - consumed - s32(scratch.main_data_begin);
    written += main_bytes > 0 ? main_bytes : 0;
    if (discard < 0) return ret(u32(-1));
    if (consumed > 2048) {
        written -= 2048;
        res.read_index -= 2048;
    }
    res.read_index += u32(discard);
    res.available -= discard;

    u32* out = ptr<u32>(r1);
    u32 outputs[2] = {out[0], out[1]};
    alignas(16) float spectra[3][576];
    for (u32 gr = 0; gr < (lsf ? 1u : 2u); gr++) {
        u32 spectrum[3] = {gaddr(spectra[0]), gaddr(spectra[1]), gaddr(spectra[2])};
        for (u32 c = 0; c < channels; c++) {
            const u32 part2 = ReservoirBits(res).position();
            if (ref<u8>(dec + kId))
                f_002e02f0(state, c, gr, gaddr(&scratch), sp);
            else
                f_002c0450(state, c, gr, 0, sp);
            const auto& gi = granule_info(dec, c, gr);
            u32 regions[3];
            for (u32 k = 0; k < 3; k++) regions[k] = gaddr(&code_table(gi.table_select[k]));
            if (f_002e2324(state, c, gr, spectrum[c], StackArgs(sp, {part2, gaddr(regions)}).sp) == 0)
                return ret(u32(-1));
            f_002c5b00(dec, gaddr(&gi), gaddr(scale_factors(dec, c)), spectrum[c], sp);
        }
        f_002c4894(dec, 0, gaddr(outputs), gaddr(spectrum), StackArgs(sp, {gr}).sp);
        for (u32 c = 0; c < 2; c++) outputs[c] += 4 * 576;
    }
    return ret(0);
}

// Stream start at the frame r1 of MP3 state r0: 0, or -1 when its header does not parse.
GUEST_FN(f_002c9f1c) {
    const u32 state = r0, dec = state + kDecoder;
    const u32 samples = f_002a744c(state, be32(r1), 0, 0, sp);
    store32(dec + kReaderNext, r1);
    store32(dec + kReaderStart, r1);
    store32(dec + kFramePointer, r1);
    store32(dec + kBitBuffer, 0);
    store32(dec + kBitCount, 0);
    if (samples == 0xFFFFFFFFu) return ret(u32(-1));
    ref<u16>(dec + kSamplesPerFrame) = u16(samples);
    ref<u8>(dec + kRingPosition) = 1;
    ref<u8>(dec + kRingPosition + 1) = 1;
    ref<u8>(dec + kHistoryResets) = ref<u8>(dec + kChannels);
    auto& res = ref<Reservoir>(state + kReservoir);
    res.write_index = res.read_index = res.bits_left = res.cache = 0;
    res.available = 0;
    ref<s32>(state + kWritten) = 0;
    return ret(0);
}
