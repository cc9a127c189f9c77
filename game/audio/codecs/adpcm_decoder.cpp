// The ten simple codec types (a cursor into the current packet is all their state) and the
// decoder of 4-bit ADPCM blocks: 76 bytes, four interleaved sub-blocks of 32 samples, each with
// two history samples, a predictor pair and a scale.
#include "game/audio/audio_constants.h"
#include "guest.h"
#include "guest_data.h"
#include "protos.h"

namespace {

// Simple codec instance: the CodecInstance header (0-55), then the packet cursor.
constexpr u32 kSimpleCodecSize = 68;
constexpr u32 kSimpleCodecAlign = 16;
constexpr u32 kSimpleReader = 56;
constexpr u32 kSimplePosition = 60;
constexpr u32 kSimpleLeft = 64;

// Predictor pairs {A, B}, then the sixteen scale factors (the code sits in bits 31-28, so scale
// index i gives steps of 2^(12 - i) in 16-bit units).
constexpr float kAdpcmTable[8 + 16] = {
    0.0f,     0.0f,     0.9375f,  0.0f,     1.796875f, -0.8125f, 1.53125f, -0.859375f,
    0x1p-31f, 0x1p-32f, 0x1p-33f, 0x1p-34f, 0x1p-35f,  0x1p-36f, 0x1p-37f, 0x1p-38f,
    0x1p-39f, 0x1p-40f, 0x1p-41f, 0x1p-42f, 0x1p-43f,  0x1p-44f, 0x1p-45f, 0x1p-46f,
};
constexpr u32 kAdpcmPairs = 4;
// 16-bit history samples to float.
constexpr float kAdpcmSampleScale = 1.0f / 32768.0f;

u64 simple_size(u32 r1) {
    store32(r1, kSimpleCodecAlign);
    return ret(kSimpleCodecSize, r1);
}

u64 simple_construct(u32 instance, u32 r1, const u32* vtable) {
    store32(instance, gaddr(vtable));
    store32(instance + kSimpleLeft, 0);
    store32(instance + kSimpleReader, 0);
    store32(instance + kSimplePosition, 0);
    return ret(1, r1);
}

}  // namespace

// The simple codec classes keep nothing outside the instance: packet notification and
// destruction are the library's empty operation.
GUEST_TABLE(vt_simple_codec_0, f_002a721c, f_002a721c);
GUEST_TABLE(vt_simple_codec_1, f_002a721c, f_002a721c);
GUEST_TABLE(vt_simple_codec_2, f_002a721c, f_002a721c);
GUEST_TABLE(vt_simple_codec_3, f_002a721c, f_002a721c);
GUEST_TABLE(vt_simple_codec_4, f_002a721c, f_002a721c);
GUEST_TABLE(vt_simple_codec_5, f_002a721c, f_002a721c);
GUEST_TABLE(vt_simple_codec_6, f_002a721c, f_002a721c);
GUEST_TABLE(vt_simple_codec_7, f_002a721c, f_002a721c);
GUEST_TABLE(vt_simple_codec_8, f_002a721c, f_002a721c);
GUEST_TABLE(vt_simple_codec_9, f_002a721c, f_002a721c);

GUEST_FN(f_002a7224) { return simple_size(r1); }
GUEST_FN(f_002a7234) { return simple_construct(r0, r1, vt_simple_codec_0); }
GUEST_FN(f_002a7310) { return simple_size(r1); }
GUEST_FN(f_002a7320) { return simple_construct(r0, r1, vt_simple_codec_1); }
GUEST_FN(f_002a756c) { return simple_size(r1); }
GUEST_FN(f_002a757c) { return simple_construct(r0, r1, vt_simple_codec_2); }
GUEST_FN(f_002a75b0) { return simple_size(r1); }
GUEST_FN(f_002a75c0) { return simple_construct(r0, r1, vt_simple_codec_3); }
GUEST_FN(f_002a75f4) { return simple_size(r1); }
GUEST_FN(f_002a7604) { return simple_construct(r0, r1, vt_simple_codec_4); }
GUEST_FN(f_002a7638) { return simple_size(r1); }
GUEST_FN(f_002a7648) { return simple_construct(r0, r1, vt_simple_codec_5); }
GUEST_FN(f_002a767c) { return simple_size(r1); }
GUEST_FN(f_002a768c) { return simple_construct(r0, r1, vt_simple_codec_6); }
GUEST_FN(f_002a76c0) { return simple_size(r1); }
GUEST_FN(f_002a76d0) { return simple_construct(r0, r1, vt_simple_codec_7); }
GUEST_FN(f_002a7704) { return simple_size(r1); }
GUEST_FN(f_002a7714) { return simple_construct(r0, r1, vt_simple_codec_8); }
GUEST_FN(f_002a7748) { return simple_size(r1); }
GUEST_FN(f_002a7758) { return simple_construct(r0, r1, vt_simple_codec_9); }

// Samples 2-31 of the four sub-blocks: r0 code bytes, r1 &out[2] (sub-blocks 32 floats apart),
// r2 scales, r3 A coefficients; stack: B coefficients.
GUEST_FN(f_002a778c) {
    const u8* codes = ptr<u8>(r0);
    float* out = ptr<float>(r1);
    const float* scale = ptr<float>(r2);
    const float* a = ptr<float>(r3);
    const float* b = ptr<float>(stack_arg(sp, 0));
    for (u32 k = 0; k < 15; k++) {
        for (u32 s = 0; s < 4; s++) {
            const u8 byte = codes[4 * k + s];
            float* o = out + 32 * s + 2 * k;  // o[0] is sample 2 + 2k
            const s32 high = s32(u32(byte) << 24) & s32(0xF0000000u);
            const s32 low = s32(u32(byte) << 28);
            o[0] = (a[s] * o[-1] + float(high) * scale[s]) + b[s] * o[-2];
            o[1] = (a[s] * o[0] + float(low) * scale[s]) + b[s] * o[-1];
        }
    }
    return ret(r0, r1);
}

// Decodes the 76-byte block at r1 into 128 floats at r2.
GUEST_FN(f_002a7974) {
    const u8* block = ptr<u8>(r1);
    float* out = ptr<float>(r2);
    float scales[4], as[4], bs[4];
    for (u32 s = 0; s < 4; s++) {
        const u8* h = block + 4 * s;
        const s16 first = s16((h[1] << 8) | (h[0] & 0xF0));
        const s16 second = s16((h[3] << 8) | (h[2] & 0xF0));
        out[32 * s] = float(first) * kAdpcmSampleScale;
        out[32 * s + 1] = float(second) * kAdpcmSampleScale;
        // A predictor index from the data beyond the four pairs selects no prediction.
        const u32 pair = (h[0] & 0x0F) < kAdpcmPairs ? (h[0] & 0x0F) : 0;
        as[s] = kAdpcmTable[2 * pair];
        bs[s] = kAdpcmTable[2 * pair + 1];
        scales[s] = kAdpcmTable[2 * kAdpcmPairs + (h[2] & 0x0F)];
    }
    // The library's short-vector form gives the same floats as the scalar one.
    f_002a778c(r1 + 16, r2 + 8, gaddr(scales), gaddr(as), StackArgs(sp, {gaddr(bs)}).sp);
    return ret(r0, r1);
}
