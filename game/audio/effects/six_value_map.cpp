// The six-value parameter mapping of two effect nodes and the quantisation of the six values to
// increasing entries of the node's table of whole numbers.
#include "game/audio/audio_constants.h"
#include "game/core/sync_types.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

// Maps the parameter at r1 (clamped in place) to six floats at r2; returns 1.
GUEST_FN(f_002b0c34) {
    const auto& c = kSixValueMap;
    float& x = ref<float>(r1);
    float a, b;
    if (x > c.c1) {
        x = c.c1;
        a = c.p1a, b = c.p1b;
    } else if (x < c.c2) {
        x = c.c2;
        a = c.p2a, b = c.p2b;
    } else {
        b = x / c.c3;
        a = b * c.c4;
        if (a > c.c5) {
            a = c.c5;
            b = c.k;
            x = c.c6;
        }
    }
    const float t = (a - b) / c.c7;
    float* out = ptr<float>(r2);
    out[0] = b;
    out[1] = b + t;
    out[2] = b + 2.0f * t;
    out[3] = b + 3.0f * t;
    out[4] = b + 4.0f * t;
    out[5] = a;
    return ret(1);
}

// Snaps six values (r1), scaled by the rate r3, upward to increasing entries of the table of
// node r0; the integers go to r2. Returns 1.
GUEST_FN(f_002b0d10) {
    const float q = asf(r3);
    const float* table = ptr<float>(r0 + kQuantTableOffset);
    const float* v = ptr<float>(r1);
    s32* out = ptr<s32>(r2);
    float scale = q, f = 0.0f;
    bool multiply = false;
    if (q > kQuantRate) {
        scale = kQuantScale;
        f = q / kQuantRate;
        multiply = f > kQuantLeastFactor;
    }
    out[5] = 0;
    u32 cursor = 0;
    for (u32 k = 0; k < 6; k++) {
        const float e = v[k] / kQuantUnit * scale;
        if (cursor < kQuantTableSize) {
            u32 i = cursor;
            while (i < kQuantTableSize && !(table[i] > e)) i++;
            if (i < kQuantTableSize) out[k] = arm_f2iz(table[i]);
            cursor = i < kQuantTableSize ? i + 1 : kQuantTableSize;
        }
        if (multiply) out[k] = arm_f2iz(float(out[k]) * f);
    }
    return ret(1);
}
