// The packet granule decoder: one self-contained Layer III granule (a header byte, side
// information, scale factors and Huffman data, no reservoir) from memory into 576 float samples
// per channel through the shared granule stages.
#include <cstring>

#include "game/audio/codecs/layer3_bits.h"
#include "game/audio/codecs/layer3_huffman.h"
#include "game/audio/codecs/layer3_tables.h"
#include "guest.h"
#include "protos.h"

using namespace layer3;

namespace layer3 {

// Bytes of the granule that may be read (0: no bound), set by the packet stream decoder around
// each granule; bits beyond read as zeros.
static u32 g_granule_limit = 0;
void set_granule_limit(u32 bytes) { g_granule_limit = bytes; }

}  // namespace layer3

namespace {

u32 limit_bits() { return g_granule_limit ? g_granule_limit * 8 : 0xFFFFFFFFu; }

void silence(u32 dec, u32 outs) {
    const u32 channels = ref<u8>(dec + kChannels);
    for (u32 c = 0; c < channels && c < 2; c++) std::memset(ptr<void>(load32(outs + 4 * c)), 0, 576 * 4);
}

u32 finish(u32 dec, DecoderBits& bits) {
    const u32 bytes = (bits.position() + 7) / 8;
    ref<u16>(dec + kPayloadBytes) = u16(bytes);
    return bytes;
}

}  // namespace

// Side information of a packet granule: r0 decoder, r1 coded granule index, r2 scfsi scratch
// (4 bytes per channel). Result 1, or 0 for window switching with block type 0.
GUEST_FN(f_002c12b4) {
    const u32 dec = r0;
    DecoderBits bits(dec, limit_bits());
    const bool lsf = ref<u8>(dec + kLsf) != 0;
    const u32 channels = ref<u8>(dec + kChannels) == 1 ? 1 : 2;
    const u32 gr = lsf ? 0 : (r1 & 1);
    u8* scfsi = ptr<u8>(r2);
    if (!lsf && gr == 1)
        for (u32 c = 0; c < channels; c++)
            for (u32 b = 0; b < 4; b++) scfsi[4 * c + b] = u8(bits.read(1));
    for (u32 c = 0; c < channels; c++)
        if (!read_granule_side(bits, granule_info(dec, c, gr), lsf)) return ret(0);
    return ret(1);
}

// MPEG-1 scale factors of a packet granule: r0 decoder, r1 channel, r2 granule, r3 scfsi.
GUEST_FN(f_002d7fc4) {
    DecoderBits bits(r0, limit_bits());
    read_scale_factors_mpeg1(bits, r0, r1 & 1, r2 & 1, ptr<u8>(r3) + 4 * (r1 & 1));
    return ret(r0);
}

// LSF scale factors of a packet granule: r0 decoder, r1 channel, r2 granule.
GUEST_FN(f_002bcb10) {
    f_002bc6ac(r0, r1, r2, 0, sp);
    return ret(r0);
}

GUEST_FN(f_002bc6ac) {
    DecoderBits bits(r0, limit_bits());
    read_scale_factors_lsf(bits, r0, r1 & 1, r2 & 1);
    return ret(r0);
}

// Huffman decoding of a packet granule's channel: r0 decoder, r1 channel, r2 granule, r3
// spectrum; stack: part 2 start (bits from the granule start), region tables. Bytes are loaded
// only up to the channel's end.
GUEST_FN(f_002d2690) {
    const u32 dec = r0;
    const auto& gi = granule_info(dec, r1 & 1, r2 & 1);
    const u32 part2 = stack_arg(sp, 0);
    const u32 end = part2 + gi.part2_3_length;
    DecoderBits bits(dec, end < limit_bits() ? end : limit_bits());
    const u32* region_words = ptr<u32>(stack_arg(sp, 1));
    const CodeTable* regions[3];
    for (u32 k = 0; k < 3; k++)
        regions[k] = region_words[k] ? ptr<const CodeTable>(region_words[k]) : nullptr;
    decode_huffman(bits, gi, ref<u8>(dec + kRateIndex), part2, regions, ptr<float>(r3), true);
    // The bits loaded past the channel's end were zeros: the next channel's data starts there,
    // so the reader is reloaded from the granule's own bytes.
    const u32 at = bits.position();
    bits.set_limit(limit_bits());
    bits.seek(at);
    return ret(r0);
}

// Decodes one packet granule: r0 decoder (its reader at the granule's first byte), r1 the
// channel output pointers. Result: the bytes the granule occupies (also at +4).
GUEST_FN(f_002d8774) {
    const u32 dec = r0;
    store32(dec + kReaderStart, load32(dec + kReaderNext));
    store32(dec + kBitBuffer, 0);
    store32(dec + kBitCount, 0);
    DecoderBits bits(dec, limit_bits());
    const u32 header = bits.read(8);
    const u32 version = header >> 6, rate = (header >> 4) & 3;
    const u32 gr_coded = bits.read(1);
    // The reserved version and sampling frequency name no stream: the granule is silent.
    if (version == 1 || rate == 3) {
        silence(dec, r1);
        return ret(finish(dec, bits));
    }
    ref<u8>(dec + kId) = u8(version & 1);
    ref<u8>(dec + kLsf) = version != 3;
    ref<u8>(dec + kRateIndex) = u8(rate + (version == 3 ? 0 : version == 0 ? 6 : 3));
    ref<u8>(dec + kMode) = u8((header >> 2) & 3);
    ref<u8>(dec + kModeExtension) = u8(header & 3);
    const bool lsf = version != 3;
    // LSF granules are coded into the granule 0 records.
    const u32 gr = lsf ? 0 : gr_coded;
    u8 scfsi[8] = {};
    if (f_002c12b4(dec, gr, gaddr(scfsi), 0, sp) == 0) {
        silence(dec, r1);
        return ret(finish(dec, bits));
    }
    const u32 channels = ref<u8>(dec + kChannels) == 1 ? 1 : 2;
    alignas(16) float spectra[3][576];
    u32 regions[3] = {};
    for (u32 c = 0; c < channels; c++) {
        const u32 part2 = bits.position();
        if (ref<u8>(dec + kId))
            f_002d7fc4(dec, c, gr, gaddr(scfsi), sp);
        else
            f_002bcb10(dec, c, gr, 0, sp);
        const auto& gi = granule_info(dec, c, gr);
        for (u32 k = 0; k < (gi.window_switching ? 2u : 3u); k++)
            regions[k] = gaddr(&code_table(gi.table_select[k]));
        f_002d2690(dec, c, gr, gaddr(spectra[c]), StackArgs(sp, {part2, gaddr(regions)}).sp);
        f_002c5b00(dec, gaddr(&gi), gaddr(scale_factors(dec, c)), gaddr(spectra[c]), sp);
    }
    u32 spectrum[3] = {gaddr(spectra[0]), gaddr(spectra[1]), gaddr(spectra[2])};
    f_002c4894(dec, 0, r1, gaddr(spectrum), StackArgs(sp, {gr}).sp);
    return ret(finish(dec, bits));
}
