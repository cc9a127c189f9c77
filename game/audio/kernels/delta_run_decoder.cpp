// Variable-length signed integers (1 to 5 bytes) and the decoder of delta-coded runs (repeats
// and literal sequences) that some of the engine's packed tables use.
#include "guest.h"
#include "protos.h"

namespace {

struct DeltaRunDecoder {
    u32 read_pointer;  // address of the word holding the next byte's address
    s32 value;
    s32 left;
    u8 repeat;  // 1 repeat run, 0 literal run
};
static_assert(sizeof(DeltaRunDecoder) == 16);

// Decodes one integer at p into *out; returns its length in bytes.
u32 read_varint(const u8* p, s32* out) {
    const u32 b0 = p[0];
    u32 m, sign, length;
    if (b0 < 192) {
        m = b0 >> 1, sign = b0 & 1, length = 1;
    } else if (b0 < 240) {
        m = 96 + (((b0 - 192) << 7) | (p[1] >> 1)), sign = p[1] & 1, length = 2;
    } else if (b0 < 252) {
        m = 6240 + (((b0 - 240) << 15) | (u32(p[1]) << 7) | (p[2] >> 1)), sign = p[2] & 1, length = 3;
    } else if (b0 < 255) {
        m = 399456 + (((b0 - 252) << 23) | (u32(p[1]) << 15) | (u32(p[2]) << 7) | (p[3] >> 1));
        sign = p[3] & 1, length = 4;
    } else {
        *out = s32((u32(p[1]) << 24) | (u32(p[2]) << 16) | (u32(p[3]) << 8) | p[4]);
        return 5;
    }
    *out = s32(sign ? ~m : m);
    return length;
}

s32 next_integer(const DeltaRunDecoder& d) {
    u32& at = ref<u32>(d.read_pointer);
    s32 v;
    at += read_varint(ptr<u8>(at), &v);
    return v;
}

}  // namespace

// Decodes one integer at r0 into the word at r1; returns the bytes used.
GUEST_FN(f_002ae72c) {
    s32 v;
    const u32 n = read_varint(ptr<u8>(r0), &v);
    ref<s32>(r1) = v;
    return ret(n);
}

// Next value of a delta-run stream.
GUEST_FN(f_002ae818) {
    auto& d = ref<DeltaRunDecoder>(r0);
    if (d.left <= 0) {
        const s32 h = next_integer(d);
        d.repeat = 1;
        d.left = h + 1;
        if (h < 0) {
            d.repeat = 0;
            d.left = 1 - h;
        }
        d.value += next_integer(d);
        d.left--;
        return ret(u32(d.value));
    }
    if (!d.repeat) d.value += next_integer(d);
    d.left--;
    return ret(u32(d.value));
}
