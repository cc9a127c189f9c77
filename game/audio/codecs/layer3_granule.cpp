// Layer III channel reconstruction: scale-factor gains, joint stereo (middle/side and
// intensity) and the granule stage that chains the synthesis kernels from spectrum to PCM.
#include <cmath>
#include <cstring>

#include "game/audio/codecs/layer3_tables.h"
#include "guest.h"
#include "protos.h"

using namespace layer3;

namespace {

// Gains 2^(-i / 2) by scale-factor index; indexes past the end take the last (smallest) gain.
struct GainTable {
    float g[256];
    GainTable() {
        // Two index steps halve the amplitude: index 0 gives exactly 1, index 4 gives 1/4 and
        // index 6 gives 1/8.
        for (int i = 0; i < 256; i++) g[i] = float(std::exp2(-0.5 * i));
    }
};

// The table is built on the first call and shared afterwards. The cap is needed because callers
// sum shifted scale factors and subblock gains without a bound of their own.
float gain(u32 index) {
    static const GainTable t;
    return t.g[index < 256 ? index : 255];
}

constexpr float kUnity = 1.0f;
constexpr float kInvSqrt2 = 0.70710678118654752f;
// Marks a line that is not intensity-coded.
constexpr u32 kNoIntensity = 7;

// Scales lines `from` up to but not including `to`. Gain index 0 is exactly 1.0, so the equality
// test skips bands that need no change.
void scale_lines(float* x, u32 from, u32 to, float g) {
    if (g == kUnity) return;
    for (u32 i = from; i < to && i < 576; i++) x[i] *= g;
}

// Intensity tables: MPEG-1 ratios tan(p pi / 12), LSF factors io^k for both intensity scales.
struct IntensityTables {
    float ratio[32];
    float lsf[64];
    IntensityTables() {
        // p = 0 gives 0 (all signal to the right), p = 3 gives 1 (an even split) and p = 6 a huge
        // but finite value (practically all to the left).
        for (int p = 0; p < 32; p++) ratio[p] = float(std::tan(p * M_PI / 12));
        for (int k = 0; k < 32; k++) {
            lsf[k] = float(std::pow(2.0, -0.25 * k));
            lsf[32 + k] = float(std::pow(2.0, -0.5 * k));
        }
    }
};

const IntensityTables& intensity() {
    static const IntensityTables t;
    return t;
}

// Per-line intensity data. `ratio` serves MPEG-1, `left` and `right` serve LSF. Only `position` is
// initialised for all lines; the other three mean something only where it is not kNoIntensity.
struct StereoScratch {
    u32 position[576];
    float ratio[576];
    float left[576];
    float right[576];
};
static_assert(sizeof(StereoScratch) == 9216);

bool any_nonzero(const float* x, u32 from, u32 to) {
    for (u32 i = from; i < to && i < 576; i++)
        if (x[i] != 0.0f) return true;
    return false;
}

}  // namespace

// Scale-factor gains of one channel: r0 decoder, r1 its GranuleInfo, r2 its 62 scale-factor
// bytes, r3 its spectrum (standard order).
GUEST_FN(f_002c5b00) {
    const auto& gi = ref<GranuleInfo>(r1);
    const u8* sf = ptr<u8>(r2);
    float* x = ptr<float>(r3);
    const u32 row = rate_row(ref<u8>(r0 + kRateIndex));
    const u32 shift = gi.scalefac_scale & 1;
    // Defaults for a pure long block: all 22 long bands, and a first short band of 13 so that the
    // short loop does not run.
    u32 long_bands = 22, first_short = 13;
    if (is_short(gi)) {
        long_bands = 0;
        first_short = 0;
        if (gi.mixed_block) {
            long_bands = row < 3 ? 8 : 6;
            first_short = 3;
        }
    }
    for (u32 b = 0; b < long_bands; b++) {
        const u32 s = sf[b] + (gi.preflag ? kPretab[b] : 0);
        scale_lines(x, kLongBands[row][b], kLongBands[row][b + 1], gain(s << shift));
    }
    for (u32 s = first_short; s < 13; s++) {
        const u32 start = kShortBands[row][s], width = kShortBands[row][s + 1] - start;
        for (u32 w = 0; w < 3; w++) {
            const u32 from = 3 * start + w * width;
            // Only the scale factor is shifted; one step of subblock gain is always a factor of
            // 1/4. Scale factor 3 with shift 1 and subblock gain 2 gives index 6 + 8 = 14, a gain
            // of 2^-7.
            const u32 index = (u32(sf[short_sf(w, s)]) << shift) + 4 * (gi.subblock_gain[w] & 7);
            scale_lines(x, from, from + width, gain(index));
        }
    }
    return ret(r0, r1);
}

// Joint stereo of one granule: r0 decoder, r1 granule index, r2 channel 0's spectrum (channel
// 1's follows it), r3 the stereo scratch.
GUEST_FN(f_002be754) {
    const u32 dec = r0;
    const u32 granule = r1 & 1;
    const u32 mode_ext = ref<u8>(dec + kModeExtension);
    if (ref<u8>(dec + kMode) != 1 || mode_ext == 0) return ret(r0, r1);
    float* left = ptr<float>(r2);
    float* right = left + 576;
    // Without the intensity bit, middle/side applies to the whole spectrum and the scratch is not
    // touched.
    if (!(mode_ext & 1)) {
        for (u32 i = 0; i < 576; i++) {
            const float l = left[i], r = right[i];
            left[i] = (l + r) * kInvSqrt2;
            right[i] = (l - r) * kInvSqrt2;
        }
        return ret(r0, r1);
    }
    auto& st = ref<StereoScratch>(r3);
    for (u32 i = 0; i < 576; i++) st.position[i] = kNoIntensity;
    const u32 row = rate_row(ref<u8>(dec + kRateIndex));
    const auto& gi = granule_info(dec, 1, granule);
    // The right channel's scale factors double as intensity positions in the bands above its last
    // nonzero line.
    const u8* sf = scale_factors(dec, 1);
    const bool lsf = ref<u8>(dec + kLsf) != 0;
    const u32 scale = granule_info(dec, 0, granule).scalefac_compress & 1;
    const IntensityTables& t = intensity();

    // Records position `pos` for a run of lines. For LSF an odd position attenuates the left
    // channel and an even one the right: p = 3 uses entry 2 of the chosen scale on the left, p = 4
    // uses entry 2 on the right. Position 7 leaves the lines uncoded.
    auto set_lines = [&](u32 from, u32 to, u32 pos) {
        for (u32 i = from; i < to && i < 576; i++) {
            st.position[i] = pos;
            if (pos == kNoIntensity) continue;
            const u32 p = pos & 31;
            st.ratio[i] = t.ratio[p];
            if (p == 0) {
                st.left[i] = st.right[i] = kUnity;
            } else if (p & 1) {
                st.left[i] = t.lsf[((p + 1) / 2 + 32 * scale) & 63];
                st.right[i] = kUnity;
            } else {
                st.left[i] = kUnity;
                st.right[i] = t.lsf[(p / 2 + 32 * scale) & 63];
            }
        }
    };
    auto long_part = [&](u32 last_line, u32 last_band) {
        u32 band = 0;
        while (band < 21 && kLongBands[row][band + 1] <= last_line) band++;
        for (u32 b = band + 1; b <= last_band; b++)
            set_lines(kLongBands[row][b], kLongBands[row][b + 1], sf[b]);
    };
    // Handles each window on its own, since each may end at a different band. Returns whether any
    // window has a nonzero right line at or above `lowest_band`; the mixed case needs this to
    // decide about its long part.
    auto short_part = [&](u32 lowest_band) {
        bool any = false;
        for (u32 w = 0; w < 3; w++) {
            int top = -1;
            for (int s = 12; s >= int(lowest_band) && top < 0; s--) {
                const u32 start = kShortBands[row][s], width = kShortBands[row][s + 1] - start;
                const u32 from = 3 * start + w * width;
                if (any_nonzero(right, from, from + width)) top = s;
            }
            if (top >= 0) any = true;
            // An empty window is intensity-coded from `lowest_band` up, otherwise from the band
            // after the last one with content.
            const u32 first = top < 0 ? lowest_band : u32(top) + 1;
            for (u32 s = first; s < 12; s++) {
                const u32 start = kShortBands[row][s], width = kShortBands[row][s + 1] - start;
                const u32 from = 3 * start + w * width;
                set_lines(from, from + width, sf[short_sf(w, s)]);
            }
            // Band 12 takes band 11's values.
            const u32 s11 = kShortBands[row][11], w11 = kShortBands[row][12] - s11;
            const u32 s12 = kShortBands[row][12], w12 = kShortBands[row][13] - s12;
            const u32 src = 3 * s11 + w * w11;
            for (u32 l = 0, d = 3 * s12 + w * w12; l < w12; l++, d++) {
                st.position[d] = st.position[src];
                st.ratio[d] = st.ratio[src];
                st.left[d] = st.left[src];
                st.right[d] = st.right[src];
            }
        }
        return any;
    };

    if (!is_short(gi)) {
        u32 last = 0;
        for (int i = 575; i > 0; i--)
            if (right[i] != 0.0f) {
                last = u32(i);
                break;
            }
        long_part(last, 20);
        // Band 21 takes its values from the first line of band 20. If band 20 is not
        // intensity-coded, kNoIntensity is copied as well and band 21 stays uncoded too.
        const u32 src = kLongBands[row][20];
        for (u32 i = kLongBands[row][21]; i < 576; i++) {
            st.position[i] = st.position[src];
            st.ratio[i] = st.ratio[src];
            st.left[i] = st.left[src];
            st.right[i] = st.right[src];
        }
    } else if (!gi.mixed_block) {
        short_part(0);
    } else if (!short_part(3)) {
        // The call in the condition has already marked the short bands. Only when it found them
        // all empty in the right channel can intensity reach down into the long bands; if those
        // are empty too, every one of them from band 0 is marked.
        int last = -1;
        for (int i = 53; i >= 0; i--)
            if (right[i] != 0.0f) {
                last = i;
                break;
            }
        if (last < 0)
            for (u32 b = 0; b <= 7; b++) set_lines(kLongBands[row][b], kLongBands[row][b + 1], sf[b]);
        else
            long_part(u32(last), 7);
    }

    const bool ms = mode_ext & 2;
    // The spectra are changed only here, because the searches above need the right channel's
    // original zeros. Intensity lines skip middle/side even when both modes are on.
    for (u32 i = 0; i < 576; i++) {
        const float l = left[i], r = right[i];
        if (st.position[i] == kNoIntensity) {
            if (ms) {
                left[i] = (l + r) * kInvSqrt2;
                right[i] = (l - r) * kInvSqrt2;
            }
        } else if (!lsf) {
            // Splits l so that left / right equals the ratio and the two add up to l: a ratio of 1
            // gives each half, a ratio of 0 gives all to the right.
            const float rr = l / (st.ratio[i] + kUnity);
            right[i] = rr;
            left[i] = st.ratio[i] * rr;
        } else {
            left[i] = l * st.left[i];
            right[i] = l * st.right[i];
        }
    }
    return ret(r0, r1);
}

// Granule stage: r0 decoder, r2 the channel output pointers, r3 the spectrum array {channel 0,
// channel 1, scratch}; stack word 0 the granule index.
GUEST_FN(f_002c4894) {
    const u32 dec = r0;
    const u32 granule = stack_arg(sp, 0) & 1;
    const u32 channels = ref<u8>(dec + kChannels);
    if (channels == 0) return ret(r0, r1);
    u32* spectrum = ptr<u32>(r3);
    const u32* out = ptr<u32>(r2);
    // Must run before the channel loop: it expects channel 1's lines directly behind channel 0's,
    // and the loop may swap the pointers. The swaps stay in the caller's array, so that has to be
    // set up again for the next granule.
    if (channels == 2) {
        alignas(16) StereoScratch scratch;
        f_002be754(dec, granule, spectrum[0], gaddr(&scratch), sp);
    }
    for (u32 c = 0; c < channels && c < 2; c++) {
        // Records are 24 bytes, two granules per channel: channel 1, granule 1 is at offset 72.
        const u32 gi = dec + kGranuleInfo + 48 * c + 24 * granule;
        const auto& info = ref<GranuleInfo>(gi);
        if (is_short(info))
            f_002a7f84(dec, gi, spectrum[c], spectrum[2], sp);
        else
            std::swap(spectrum[c], spectrum[2]);
        f_002a8324(gi, spectrum[2], 0, 0, sp);
        // On both paths above the data is now in spectrum[2], leaving spectrum[c] free as the
        // target.
        const float* src = ptr<float>(spectrum[2]);
        float* grouped = ptr<float>(spectrum[c]);
        for (u32 g = 0; g < 8; g++)
            for (u32 k = 0; k < 18; k++)
                for (u32 j = 0; j < 4; j++) grouped[72 * g + 4 * k + j] = src[18 * (4 * g + j) + k];
        const u32 history = load32(dec + kHistory) + 4608 * c;
        u8& resets = ref<u8>(dec + kHistoryResets);
        // The count is used up per channel, not per granule: 2 clears both channels of one stereo
        // granule. Clearing has to come before the history is used below.
        if (resets) {
            std::memset(ptr<void>(history), 0, 4608);
            resets--;
        }
        f_002a9c18(gi, history, spectrum[c], 0, sp);
        f_002a9e28(spectrum[c], 0, 0, 0, sp);
        f_002aa8c0(spectrum[c], spectrum[2], 0, 0, sp);
        // The position runs on through all 18 steps in a local word and is then stored back as a
        // byte, separately for each channel. Each step advances input and output by 128 bytes.
        u32 position = ref<u8>(dec + kRingPosition + c);
        for (u32 t = 0; t < 18; t++)
            f_002aaa48(history + 2304, out[c] + 128 * t, spectrum[2] + 128 * t, gaddr(&position), sp);
        ref<u8>(dec + kRingPosition + c) = u8(position);
    }
    return ret(r0, r1);
}
