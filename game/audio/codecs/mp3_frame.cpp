// The frame layer of the MP3 (Layer III) decoder: the codec type's size callback, the frame
// header parser, the MSB-first reader of the 2048-byte bit reservoir and its re-basing, the
// restart at a new input position, and the nine-segment |x|^(4/3) approximation of the
// requantisation.
#include "guest.h"
#include "protos.h"

namespace {

// Mp3FrameDecoder instance.
constexpr u32 kMp3DecoderSize = 2408;
constexpr u32 kMp3DecoderAlign = 16;
constexpr u32 kEmbeddedDecoder = 56;
constexpr u32 kProtection = 2405;

// Layer3Decoder fields.
constexpr u32 kFrameBytes = 4;
constexpr u32 kInputPosition = 228;
constexpr u32 kNextHeader = 236;
constexpr u32 kHeaderCache = 240;
constexpr u32 kHeaderCacheBits = 244;
constexpr u32 kChannelCount = 248;
constexpr u32 kRingPosition0 = 249;
constexpr u32 kRingPosition1 = 250;
constexpr u32 kLowRate = 251;
constexpr u32 kRateIndex = 252;
constexpr u32 kId = 253;
constexpr u32 kMode = 254;
constexpr u32 kModeExtension = 255;
constexpr u32 kChannelsToClear = 256;

struct BitReservoir {
    u32 write_index;
    u32 read_index;  // free-running; the byte comes from ring[read_index & 0x7FF]
    u32 bits_left;   // in the cache, 0 to 8
    u32 cache;       // left-aligned
    u8 ring[2048];
    s32 pending;  // bytes appended and not yet taken
};
static_assert(sizeof(BitReservoir) == 2068);

// Layer III bit rates (kbit/s) at 15 L + b, then the sampling rates (Hz) at 30 + s: MPEG-1,
// MPEG-2, MPEG-2.5.
constexpr u16 kRateTable[39] = {
    0,   32,  40,  48,  56,    64,    80,    96,    112,   128,   160,   192,   224,
    256, 320, 0,   8,   16,    24,    32,    40,    48,    56,    64,    80,    96,
    112, 128, 144, 160, 44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000,
};

// {offset, slope} of the nine linear segments of v^(4/3): segment i covers the octave
// [2^(13 - i), 2^(14 - i)) for i below 8; segment 8 fits 32 to 63 and serves the rest. Each is
// the best uniform linear fit of its octave.
constexpr float kPow43[9][2] = {
    {-89390.0638f, 30.6380969f}, {-35474.4703f, 24.3174736f}, {-14078.0529f, 19.3007916f},
    {-5586.87899f, 15.3190484f}, {-2217.1544f, 12.1587368f},  {-879.878305f, 9.65039579f},
    {-349.179937f, 7.65952422f}, {-138.57215f, 6.0793684f},   {-54.9923941f, 4.8251979f},
};

u32 bit_length(u32 v) { return v ? 32 - __builtin_clz(v) : 0; }

}  // namespace

// Size callback of the MP3 codec type.
GUEST_FN(f_002a7354) {
    store32(r1, kMp3DecoderAlign);
    return ret(kMp3DecoderSize, r1);
}

// Frame header h (r1) of Mp3FrameDecoder r0: r0 = samples per frame or 0xFFFFFFFF when
// refused, r1 = bit rate x 144000 / sampling rate.
GUEST_FN(f_002a744c) {
    const u32 h = r1;
    const u32 dec = r0 + kEmbeddedDecoder;
    if ((h & 0xFFE60000u) != 0xFFE20000u) return ret(0xFFFFFFFFu);
    const u32 id = (h >> 19) & 1;
    ref<u8>(r0 + kProtection) = u8((h >> 16) & 1);
    ref<u8>(dec + kMode) = u8((h >> 6) & 3);
    ref<u8>(dec + kModeExtension) = u8((h >> 4) & 3);
    ref<u8>(dec + kId) = u8(id);
    const u32 b = (h >> 12) & 15;
    if (b == 0 || b == 15) return ret(0xFFFFFFFFu);
    const u32 f = (h >> 10) & 3;
    // The reserved version (bits 20-19 = 01) and the reserved sampling frequency are refused:
    // neither names a rate, and the latter would read past the rate table.
    if (f == 3 || ((h >> 19) & 3) == 1) return ret(0xFFFFFFFFu);
    u32 low, s;
    if ((h >> 20) & 1) {
        low = 1 - id;
        s = id ? f : f + 3;
    } else {
        low = 1;
        s = f + 6;
    }
    ref<u8>(dec + kLowRate) = u8(low);
    ref<u8>(dec + kRateIndex) = u8(s);
    const u32 n = u16(u32(kRateTable[15 * low + b]) * 144000u / kRateTable[30 + s]);
    const u32 padding = (h >> 9) & 1;
    ref<u16>(dec + kFrameBytes) = u16((n >> low) + padding - 4);
    return ret(1152u >> low, n);
}

// The next n bits (1 to 32) of the reservoir r0, MSB first; r1 = bits left in the cache.
GUEST_FN(f_002a7368) {
    auto& br = ref<BitReservoir>(r0);
    u32 n = r1;
    if (n == 0) return ret(0, br.bits_left);
    if (br.bits_left > n) {
        const u32 v = br.cache >> (32 - n);
        br.cache <<= n;
        br.bits_left -= n;
        return ret(v, br.bits_left);
    }
    u32 result = br.bits_left ? br.cache >> (32 - br.bits_left) : 0;
    n -= br.bits_left;
    br.bits_left = 0;
    br.cache = 0;
    while (n > 0) {
        const u32 byte = br.ring[br.read_index & 0x7FF];
        br.read_index++;
        br.pending--;
        if (n >= 8) {
            result = (result << 8) | byte;
            n -= 8;
        } else {
            result = (result << n) | (byte >> (8 - n));
            br.cache = byte << (24 + n);
            br.bits_left = 8 - n;
            n = 0;
        }
    }
    return ret(result, br.bits_left);
}

// Re-bases the reservoir's read index by -2048, rebuilding the cache from the last byte taken.
GUEST_FN(f_002a7418) {
    auto& br = ref<BitReservoir>(r0);
    br.read_index -= 2048;
    if (br.bits_left) br.cache = u32(br.ring[(br.read_index - 1) & 0x7FF]) << (32 - br.bits_left);
    return ret(r0);
}

// Restart of the Layer3Decoder r0 at its current input position.
GUEST_FN(f_002a9dfc) {
    store32(r0 + kNextHeader, load32(r0 + kInputPosition));
    store32(r0 + kHeaderCache, 0);
    store32(r0 + kHeaderCacheBits, 0);
    ref<u8>(r0 + kRingPosition0) = 1;
    ref<u8>(r0 + kRingPosition1) = 1;
    const u8 channels = ref<u8>(r0 + kChannelCount);
    ref<u8>(r0 + kChannelsToClear) = channels;
    return ret(r0, channels);
}

// |v|^(4/3) for r0 unsigned 16-bit values at r1 into floats at r2, one linear segment per octave.
GUEST_FN(f_002a7ecc) {
    const u16* v = ptr<u16>(r1);
    float* out = ptr<float>(r2);
    for (u32 k = 0; k < r0; k++) {
        const u32 bits = bit_length(v[k]);
        const u32 i = bits >= 7 && bits <= 14 ? 14 - bits : 8;
        out[k] = kPow43[i][0] + float(v[k]) * kPow43[i][1];
    }
    return ret(r2 + 4 * r0, r1 + 2 * r0);
}
