// Layer III synthesis kernels, hybrid part: alias reduction, the long- and short-block IMDCTs
// with their windows, overlap-add, frequency inversion and the copy to slot-major order. The
// middle stages work on the grouped layout: group g holds subbands 4g to 4g + 3 side by side,
// line or time k and lane j at 72g + 4k + j.
#include <cmath>

#include "game/audio/codecs/layer3_tables.h"
#include "guest.h"
#include "protos.h"

namespace {

// GranuleInfo bytes read here.
constexpr u32 kWindowSwitching = 7;
constexpr u32 kBlockType = 8;
constexpr u32 kMixedBlock = 9;

// Layer3Decoder: the sampling-rate index.
constexpr u32 kRateIndex = 252;

// Value of the short-block IMDCT's outputs outside the three windows.
constexpr float kShortFill = 0.0f;

struct Tables {
    float long_window[4][36];  // by block type: normal, start, (short: unused), stop
    float short_window[12];
    // DCT-IV kernels cos(pi / 4N x (2n + 1)(2m + 1)) of the 18 long and 6 short lines: each
    // IMDCT is its DCT-IV unfolded (see below), half the work of the direct sum.
    float dct18[18][18];
    float dct6[6][6];
    float cs[8], ca[8];
    Tables() {
        const double pi = M_PI;
        for (int i = 0; i < 36; i++) {
            const double normal = std::sin(pi / 36 * (i + 0.5));
            long_window[0][i] = long_window[2][i] = float(normal);
            long_window[1][i] = float(i < 18   ? normal
                                      : i < 24 ? 1.0
                                      : i < 30 ? std::sin(pi / 12 * (i - 18 + 0.5))
                                               : 0.0);
            long_window[3][i] = float(i < 6    ? 0.0
                                      : i < 12 ? std::sin(pi / 12 * (i - 6 + 0.5))
                                      : i < 18 ? 1.0
                                               : normal);
        }
        for (int n = 0; n < 18; n++)
            for (int m = 0; m < 18; m++) dct18[n][m] = float(std::cos(pi / 72 * (2 * n + 1) * (2 * m + 1)));
        for (int i = 0; i < 12; i++) {
            short_window[i] = float(std::sin(pi / 12 * (i + 0.5)));
        }
        for (int n = 0; n < 6; n++)
            for (int m = 0; m < 6; m++) dct6[n][m] = float(std::cos(pi / 24 * (2 * n + 1) * (2 * m + 1)));
        // The standard's alias-reduction coefficients c_i, as cs_i = 1 / sqrt(1 + c_i^2) and
        // ca_i = c_i / sqrt(1 + c_i^2).
        const double c[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
        for (int i = 0; i < 8; i++) {
            cs[i] = float(1.0 / std::sqrt(1.0 + c[i] * c[i]));
            ca[i] = float(c[i] / std::sqrt(1.0 + c[i] * c[i]));
        }
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

// The mixed-block long window: the normal window.
const float* mixed_window() { return tables().long_window[0]; }

}  // namespace

// Short-block reorder of a subband-major spectrum r2 into r3 (Layer3Decoder r0, GranuleInfo
// r1): inside each short band, window-major lines become line-major triples. Only granules with
// window switching and block type 2 are touched.
GUEST_FN(f_002a7f84) {
    const u8* gi = ptr<u8>(r1);
    if (!gi[kWindowSwitching] || gi[kBlockType] != 2) return ret(r0, r1);
    const float* src = ptr<float>(r2);
    float* dst = ptr<float>(r3);
    const u32 rate = ref<u8>(r0 + kRateIndex);
    // Lines outside the reordered bands (and every line for a rate index outside the tables)
    // keep their places.
    for (u32 i = 0; i < 576; i++) dst[i] = src[i];
    if (rate > 8) return ret(r0, r1);
    const bool mixed = gi[kMixedBlock] != 0;
    // Band starts and widths from the rate's short band boundaries (the first three bands are 4
    // lines wide at most rates and 8 at the lowest).
    for (u32 b = mixed ? 3 : 0; b < 13; b++) {
        const u32 start = layer3::kShortBands[rate][b], width = layer3::kShortBands[rate][b + 1] - start;
        for (u32 w = 0; w < 3; w++)
            for (u32 l = 0; l < width; l++) dst[3 * start + 3 * l + w] = src[3 * start + width * w + l];
    }
    return ret(r0, r1);
}

// Alias reduction of a subband-major spectrum (r1) for GranuleInfo r0.
GUEST_FN(f_002a8324) {
    const u8* gi = ptr<u8>(r0);
    float* x = ptr<float>(r1);
    u32 boundaries = 31;
    if (gi[kWindowSwitching] && gi[kBlockType] == 2) boundaries = gi[kMixedBlock] ? 1 : 0;
    const Tables& t = tables();
    for (u32 s = 0; s < boundaries; s++) {
        for (u32 i = 0; i < 8; i++) {
            const float a = x[18 * s + 17 - i], b = x[18 * s + 18 + i];
            x[18 * s + 17 - i] = a * t.cs[i] - b * t.ca[i];
            x[18 * s + 18 + i] = b * t.cs[i] + a * t.ca[i];
        }
    }
    return ret(r0, r1);
}

// Long-block IMDCT of one lane: r0 its first input (18 values, 4 floats apart), r1 its first
// output (36 values, 4 floats apart), r2 the 36-entry window.
GUEST_FN(f_002a8ac8) {
    const float* in = ptr<float>(r0);
    float* out = ptr<float>(r1);
    const float* window = ptr<float>(r2);
    const Tables& t = tables();
    float x[18], y[18];
    for (int m = 0; m < 18; m++) x[m] = in[4 * m];
    for (int n = 0; n < 18; n++) {
        float sum = 0.0f;
        for (int m = 0; m < 18; m++) sum += x[m] * t.dct18[n][m];
        y[n] = sum;
    }
    // The 36 outputs z_k (phase 2k + 1 + 18) unfold the DCT-IV: z_k = y[k + 9] for k < 9,
    // -y[26 - k] for k < 27, -y[k - 27] after.
    for (int k = 0; k < 9; k++) out[4 * k] = window[k] * y[k + 9];
    for (int k = 9; k < 27; k++) out[4 * k] = window[k] * -y[26 - k];
    for (int k = 27; k < 36; k++) out[4 * k] = window[k] * -y[k - 27];
    return ret(r0, r1);
}

// Short-block IMDCTs of one lane: three 12-point transforms, windowed and overlapped at
// outputs 6 + 6w.
GUEST_FN(f_002a8534) {
    const float* in = ptr<float>(r0);
    float* out = ptr<float>(r1);
    const Tables& t = tables();
    for (int k = 0; k < 36; k++) out[4 * k] = kShortFill;
    for (int w = 0; w < 3; w++) {
        float x[6], y[6];
        for (int m = 0; m < 6; m++) x[m] = in[4 * (w + 3 * m)];
        for (int n = 0; n < 6; n++) {
            float sum = 0.0f;
            for (int m = 0; m < 6; m++) sum += x[m] * t.dct6[n][m];
            y[n] = sum;
        }
        // Unfolded as for the long block: y[i + 3] for i < 3, -y[8 - i] for i < 9, -y[i - 9].
        for (int i = 0; i < 12; i++) {
            const float v = i < 3 ? y[i + 3] : i < 9 ? -y[8 - i] : -y[i - 9];
            out[4 * (6 + 6 * w + i)] += v * t.short_window[i];
        }
    }
    return ret(r0, r1);
}

// Overlap-add of one group: r0 the group (72 values), r1 the 36 x 4 temporary, r2 the group's
// overlap.
GUEST_FN(f_002a90d0) {
    float* group = ptr<float>(r0);
    const float* temp = ptr<float>(r1);
    float* overlap = ptr<float>(r2);
    for (int i = 0; i < 72; i++) {
        group[i] = temp[i] + overlap[i];
        overlap[i] = temp[72 + i];
    }
    return ret(r0, r1);
}

// Hybrid filter bank over the eight groups of spectrum r2 with the channel's overlap r1.
GUEST_FN(f_002a9c18) {
    const u8* gi = ptr<u8>(r0);
    const u32 type = gi[kBlockType] & 3;
    const bool mixed = gi[kWindowSwitching] && gi[kMixedBlock];
    const u32 long_window = gaddr(tables().long_window[type]);
    alignas(16) float temp[36 * 4];
    for (u32 g = 0; g < 8; g++) {
        const u32 group = r2 + 4 * 72 * g;
        for (u32 j = 0; j < 4; j++) {
            const u32 in = group + 4 * j, out = gaddr(temp + j);
            // Group 0 of a mixed block: two long subbands with the mixed-block window, then short
            // ones; everything else by the block type.
            if (mixed && g == 0 && j < 2)
                f_002a8ac8(in, out, gaddr(mixed_window()), 0, sp);
            else if (type == 2 || (mixed && g == 0))
                f_002a8534(in, out, 0, 0, sp);
            else
                f_002a8ac8(in, out, long_window, 0, sp);
        }
        f_002a90d0(group, gaddr(temp), r1 + 4 * 72 * g, 0, sp);
    }
    return ret(r0, r1);
}

// Frequency inversion: odd time samples of the odd subbands change sign.
GUEST_FN(f_002a9e28) {
    float* x = ptr<float>(r0);
    for (u32 g = 0; g < 8; g++)
        for (u32 k = 1; k < 18; k += 2) {
            x[72 * g + 4 * k + 1] = -x[72 * g + 4 * k + 1];
            x[72 * g + 4 * k + 3] = -x[72 * g + 4 * k + 3];
        }
    return ret(r0, r1);
}

// Grouped to slot-major: destination[32k + 4g + j] = source[72g + 4k + j].
GUEST_FN(f_002aa8c0) {
    const float* src = ptr<float>(r0);
    float* dst = ptr<float>(r1);
    for (u32 g = 0; g < 8; g++)
        for (u32 k = 0; k < 18; k++)
            for (u32 j = 0; j < 4; j++) dst[32 * k + 4 * g + j] = src[72 * g + 4 * k + j];
    return ret(r0, r1);
}
