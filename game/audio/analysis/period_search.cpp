// Period search of the autocorrelation player: the harmonic-weighted best period between two
// bounds, the Gaussian weighting tables around a new and around the previous period, and the
// next period-aligned position with the time it stands for.
#include <cmath>

#include "game/audio/effects/effects.h"
#include "protos.h"

using namespace audio;

namespace {

// Analysis record fields.
constexpr u32 kRate = 312;
constexpr u32 kPreviousWidth = 384;
constexpr u32 kLowerBound = 456;
constexpr u32 kTimeMultiplier = 472;
constexpr u32 kUpperBound = 496;
constexpr u32 kPreviousPeriod = 552;
constexpr u32 kPreviousTable = 580;
constexpr u32 kNewTable = 584;
constexpr u32 kAlignedPosition = 640;
constexpr u32 kMode = 650;

// Literals.
constexpr float kSearchZero = 0.0f;
constexpr float kWidthMode0 = 0.25f;
constexpr float kWidthOther = 0.125f;
constexpr float kWidthNumerator = 1.0f;
constexpr float kNewExponent = -1.0f;
constexpr float kNewAddend = 0.0f;
constexpr u32 kNewBaseHigh = 0x40000000u;  // base 2 (the low word 0x80000000 adds a trace)
constexpr float kPreviousExponent = -1.0f;
constexpr float kPreviousAddend = 0.0f;
constexpr float kPreviousZero = 0.0f;
constexpr u32 kPreviousBaseHigh = 0x40000000u;
constexpr float kAlignUnity = 1.0f;

double base_of(u32 high) { return asd(0x80000000u, high); }

u32 float_to_u32(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 4294967296.0f) return 0xFFFFFFFFu;
    return u32(v);
}

}  // namespace

// Period search: r0 record, r1 array P, r2 harmonics H, r3 scores S. Answers the best period.
GUEST_FN(f_002bb508) {
    const u32 lo = load32(r0 + kLowerBound), n = load32(r0 + kUpperBound);
    if (lo >= n) return ret(lo);
    const float* p = ptr<float>(r1);
    const float* score = ptr<float>(r3);
    const u32 h = r2;
    float best = kSearchZero;
    u32 result = lo;
    for (u32 j = lo; j < n; j++) {
        float w = kSearchZero;
        for (u32 s = 0; s < h; s++) {
            float sum = kSearchZero;
            const u32 centre = (s + 1) * j;
            for (u32 t = centre - s; t <= centre + s; t++) sum += p[t];
            w += sum / float(2 * s + 1);
        }
        const float v = score[j] * w;
        if (v > best) {
            best = v;
            result = j;
        }
    }
    return ret(result);
}

// New-period table: r0 record, r1 the new period c. 2N entries centred on c.
GUEST_FN(f_002b8640) {
    const u32 c = r1;
    const float width = float(c) * (ref<u8>(r0 + kMode) == 0 ? kWidthMode0 : kWidthOther);
    const float r = kWidthNumerator / (width * width);
    float* table = ptr<float>(r0 + load32(r0 + kNewTable));
    const double base = base_of(kNewBaseHigh);
    for (u32 i = 0; i < 2 * load32(r0 + kUpperBound); i++) {
        const float d = float(i) - float(c);
        const float e = d * d * r * kNewExponent;
        table[i] = float(std::pow(base, double(e))) + kNewAddend;
    }
    return ret(r0);
}

// Previous-period table: r0 record. N entries centred on the previous period, none below the
// lower bound.
GUEST_FN(f_002b8700) {
    const u32 n = load32(r0 + kUpperBound), lo = load32(r0 + kLowerBound);
    float* table = ptr<float>(r0 + load32(r0 + kPreviousTable));
    const float width = ref<float>(r0 + kPreviousWidth);
    const float centre = float(load32(r0 + kPreviousPeriod));
    const double base = base_of(kPreviousBaseHigh);
    for (u32 k = 0; k < n; k++) {
        if (k < lo) {
            table[k] = kPreviousZero;
            continue;
        }
        const float d = float(k) - centre;
        const float e = d * d * width * kPreviousExponent;
        table[k] = float(std::pow(base, double(e))) + kPreviousAddend;
    }
    return ret(r0);
}

// Alignment: r0 record, r1 period a, r2 position b. Writes the next aligned position and
// answers the time it stands for (seconds, float bits).
GUEST_FN(f_002b8f58) {
    const u32 a = r1, b = r2;
    const bool mode0 = ref<u8>(r0 + kMode) == 0;
    const float n_bound = float(load32(r0 + kUpperBound));
    const float fa = float(a), fb = float(b);
    const float v = mode0 ? (n_bound - fb) / fa : (n_bound - fa + fb) / fa;
    float whole = std::floor(v);
    if (whole == v) whole -= kAlignUnity;
    const u32 n = float_to_u32(whole);
    const u32 start = mode0 ? b : a - b;
    store32(r0 + kAlignedPosition, start + n * a);
    const u32 t = start * load32(r0 + kTimeMultiplier) + 2;
    return retf(float(t) / ref<float>(r0 + kRate));
}
