// Layer III hybrid synthesis kernels against the standard's formulas evaluated here in double
// precision: alias reduction per block kind, the 36- and 12-point IMDCTs, the hybrid filter bank
// with overlap over two granules (long, short and mixed blocks), frequency inversion and the
// slot-major copy.
#include <cmath>

#include "../audio_test_util.h"

using namespace audiotest;

namespace {

class Layer3Synthesis : public testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

struct Granule {
    u8 bytes[24] = {};
    Granule(u8 window_switching, u8 type, u8 mixed) {
        bytes[7] = window_switching;
        bytes[8] = type;
        bytes[9] = mixed;
    }
    u32 addr() { return gaddr(bytes); }
};

TEST_F(Layer3Synthesis, ShortBlockReorder) {
    // The standard's short scale-factor band widths at 44.1, 22.05 and 8 kHz (where the first
    // three bands are 8 lines wide).
    const struct {
        u8 rate_index;
        std::vector<u32> widths;
    } rates[] = {{0, {4, 4, 4, 4, 6, 8, 10, 12, 14, 18, 22, 30, 56}},
                 {3, {4, 4, 4, 6, 6, 8, 10, 14, 18, 26, 32, 42, 18}},
                 {8, {8, 8, 8, 12, 16, 20, 24, 28, 36, 2, 2, 2, 26}}};
    // One spectrum serves all rates and both mixed settings, so differences in the result come
    // from the band table and the mixed byte alone.
    const auto src = noise(576, 60);
    for (const auto& rate : rates) {
        for (u8 mixed : {0, 1}) {
            std::vector<u8> dec(264, 0);
            dec[252] = rate.rate_index;
            Granule g(1, 2, mixed);
            std::vector<float> dst(576, 9.0f);
            f_002a7f84(gaddr(dec.data()), g.addr(), gaddr(src.data()), gaddr(dst.data()), sp());
            // Starting from a copy of the source makes any band skipped below an expected straight
            // copy.
            std::vector<float> expected(src);
            u32 start = 0;
            for (u32 b = 0; b < 13; b++) {
                const u32 w = rate.widths[b];
                if (!(mixed && b < 3))
                    for (u32 win = 0; win < 3; win++)
                        for (u32 l = 0; l < w; l++)
                            expected[3 * start + 3 * l + win] = src[3 * start + w * win + l];
                // The start advances for skipped bands too, otherwise every later band would be
                // expected at the wrong place.
                start += w;
            }
            EXPECT_EQ(start, 192u);
            EXPECT_EQ(dst, expected) << int(rate.rate_index) << " mixed " << int(mixed);
        }
    }
    // Other block kinds are left alone.
    std::vector<u8> dec(264, 0);
    // The marker value shows that the kernel writes nothing at all for a long block, not even a
    // plain copy.
    std::vector<float> dst(576, 9.0f);
    Granule long_block(0, 0, 0);
    f_002a7f84(gaddr(dec.data()), long_block.addr(), gaddr(src.data()), gaddr(dst.data()), sp());
    EXPECT_EQ(dst, std::vector<float>(576, 9.0f));
}

// The standard's alias reduction coefficients, one for each butterfly counted outward from a
// subband border.
const double kC[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};

TEST_F(Layer3Synthesis, AliasReductionByBlockKind) {
    const auto x0 = noise(576, 70);
    const struct {
        const char* name;
        Granule g;
        // Borders between neighbouring subbands that get butterflies: all 31 for long transforms,
        // none for short ones, and in a mixed block just the one between its two long subbands.
        u32 boundaries;
    } table[] = {{"long", Granule(0, 0, 0), 31},
                 {"start", Granule(1, 1, 0), 31},
                 {"short", Granule(1, 2, 0), 0},
                 {"mixed short", Granule(1, 2, 1), 1}};
    // Rows are copied because addr() is not const and the table is.
    for (auto row : table) {
        std::vector<float> x(x0);
        f_002a8324(row.g.addr(), gaddr(x.data()), 0, 0, sp());
        std::vector<double> ref(x0.begin(), x0.end());
        for (u32 s = 0; s < row.boundaries; s++)
            for (u32 i = 0; i < 8; i++) {
                // cs and ca satisfy cs² + ca² = 1, so each butterfly is a rotation. For -0.6 they
                // are about 0.857 and -0.514.
                const double cs = 1 / std::sqrt(1 + kC[i] * kC[i]), ca = kC[i] * cs;
                // Both lines are read before either is written, since each result needs both old
                // values. At the first border the pairs run from 17 and 18 out to 10 and 25, so
                // the butterflies of adjacent borders never share a line.
                const double a = ref[18 * s + 17 - i], b = ref[18 * s + 18 + i];
                ref[18 * s + 17 - i] = a * cs - b * ca;
                ref[18 * s + 18 + i] = b * cs + a * ca;
            }
        u32 changed = 0;
        for (u32 i = 0; i < 576; i++) {
            ASSERT_NEAR(x[i], ref[i], 1e-6) << row.name << " " << i;
            // An exact comparison counts the touched lines: 8 on each side of a border, so 496 for
            // a long block. It catches tiny changes that the tolerance above would let through.
            changed += x[i] != x0[i];
        }
        EXPECT_EQ(changed, 16 * row.boundaries) << row.name;
    }
}

// The standard's windows.
double long_window(u32 type, u32 i) {
    const double normal = std::sin(M_PI / 36 * (i + 0.5));
    switch (type) {
        case 1:
            // Type 1 rises like the normal window, holds 1 for six points, falls along the short
            // window's slope and ends in six zeros. Type 3 is its mirror image in time.
            return i < 18 ? normal : i < 24 ? 1 : i < 30 ? std::sin(M_PI / 12 * (i - 18 + 0.5)) : 0;
        case 3:
            return i < 6 ? 0 : i < 12 ? std::sin(M_PI / 12 * (i - 6 + 0.5)) : i < 18 ? 1 : normal;
        default:
            return normal;
    }
}

// 36 windowed IMDCT outputs of one subband's 18 lines, long or short blocks.
std::vector<double> imdct(const float* x, bool short_block, u32 type) {
    // Zero-filled because the short windows add into it and leave its first and last six points
    // untouched.
    std::vector<double> out(36, 0.0);
    if (!short_block) {
        for (u32 k = 0; k < 36; k++) {
            double z = 0;
            for (u32 m = 0; m < 18; m++) z += x[m] * std::cos(M_PI / 72 * (2 * k + 1 + 18) * (2 * m + 1));
            out[k] = z * long_window(type, k);
        }
        return out;
    }
    // The lines of the three windows are interleaved, as the reorder leaves them, so window w
    // reads every third line. Its 12 outputs start at 6 + 6w, which makes neighbouring windows
    // overlap by six points.
    for (u32 w = 0; w < 3; w++)
        for (u32 i = 0; i < 12; i++) {
            double y = 0;
            for (u32 m = 0; m < 6; m++)
                y += x[w + 3 * m] * std::cos(M_PI / 24 * (2 * i + 1 + 6) * (2 * m + 1));
            out[6 + 6 * w + i] += y * std::sin(M_PI / 12 * (i + 0.5));
        }
    return out;
}

TEST_F(Layer3Synthesis, ImdctsOfOneLane) {
    // Lane 2 of a grouped buffer; the window given to the long transform is arbitrary.
    const auto lines = noise(18, 71);
    std::vector<float> in(72, 0.0f), out(144, 9.0f);
    // Four lanes are interleaved, so line m of lane 2 sits at 4m + 2. The kernels get a pointer
    // already moved to the lane and step by four.
    for (u32 m = 0; m < 18; m++) in[4 * m + 2] = lines[m];
    const auto window = noise(36, 72);
    f_002a8ac8(gaddr(in.data() + 2), gaddr(out.data() + 2), gaddr(window.data()), 0, sp());
    for (u32 k = 0; k < 36; k++) {
        double z = 0;
        for (u32 m = 0; m < 18; m++) z += lines[m] * std::cos(M_PI / 72 * (2 * k + 1 + 18) * (2 * m + 1));
        EXPECT_NEAR(out[4 * k + 2], z * window[k], 1e-5) << k;
        // The neighbouring lane must keep its marker value.
        EXPECT_EQ(out[4 * k + 1], 9.0f);
    }
    // The input is filled again so that the second transform does not depend on what the first
    // left there.
    for (u32 m = 0; m < 18; m++) in[4 * m + 2] = lines[m];
    f_002a8534(gaddr(in.data() + 2), gaddr(out.data() + 2), 0, 0, sp());
    const auto ref = imdct(lines.data(), true, 2);
    for (u32 k = 0; k < 36; k++) EXPECT_NEAR(out[4 * k + 2], ref[k], 1e-5) << k;
    // These points lie outside all three short windows, so the kernel has to store exact zeros
    // over what the long transform wrote.
    EXPECT_EQ(out[0 * 4 + 2], 0.0f);
    EXPECT_EQ(out[35 * 4 + 2], 0.0f);
}

TEST_F(Layer3Synthesis, HybridFilterBankOverTwoGranules) {
    const struct {
        const char* name;
        Granule g;
    } table[] = {{"long", Granule(0, 0, 0)},
                 {"start", Granule(1, 1, 0)},
                 {"stop", Granule(1, 3, 0)},
                 {"short", Granule(1, 2, 0)},
                 {"mixed", Granule(1, 2, 1)}};
    for (auto row : table) {
        const u32 type = row.g.bytes[8];
        const bool mixed = row.g.bytes[9];
        // Both overlap states live outside the granule loop: the second granule is only right if
        // the first left the correct tail behind.
        std::vector<float> overlap(576, 0.0f);
        std::vector<double> ref_overlap(576, 0.0);
        for (u32 granule = 0; granule < 2; granule++) {
            const auto spectrum = noise(576, 80 + granule);  // subband-major
            std::vector<float> grouped(576);
            for (u32 s = 0; s < 32; s++)
                for (u32 l = 0; l < 18; l++) grouped[72 * (s / 4) + 4 * l + s % 4] = spectrum[18 * s + l];
            // Works in place: the grouped spectrum goes in and the time samples come out in the
            // same layout.
            f_002a9c18(row.g.addr(), gaddr(overlap.data()), gaddr(grouped.data()), 0, sp());
            for (u32 s = 0; s < 32; s++) {
                // In a mixed block the two lowest subbands use the long transform with the normal
                // window, hence type 0 for them below although the granule says 2.
                const bool short_block = mixed ? s >= 2 : type == 2;
                const auto y = imdct(spectrum.data() + 18 * s, short_block, mixed && s < 2 ? 0 : type);
                for (u32 k = 0; k < 18; k++) {
                    const u32 at = 72 * (s / 4) + 4 * k + s % 4;
                    ASSERT_NEAR(grouped[at], y[k] + ref_overlap[at], 2e-5)
                        << row.name << " subband " << s << " k " << k;
                    // The second half of the output is kept for the next granule. This must follow
                    // the comparison, which still needs the previous tail.
                    ref_overlap[at] = y[18 + k];
                }
            }
            for (u32 i = 0; i < 576; i++)
                ASSERT_NEAR(overlap[i], ref_overlap[i], 2e-5) << row.name << " " << i;
        }
    }
    // A zero spectrum with zero state gives zero samples.
    std::vector<float> zero(576, 0.0f), state(576, 0.0f);
    Granule g(0, 0, 0);
    f_002a9c18(g.addr(), gaddr(state.data()), gaddr(zero.data()), 0, sp());
    for (float v : zero) EXPECT_EQ(v, 0.0f);
}

TEST_F(Layer3Synthesis, FrequencyInversionAndSlotMajorCopy) {
    const auto x0 = noise(576, 90);
    std::vector<float> x(x0);
    f_002a9e28(gaddr(x.data()), 0, 0, 0, sp());
    u32 flipped = 0;
    for (u32 g = 0; g < 8; g++)
        for (u32 k = 0; k < 18; k++)
            for (u32 j = 0; j < 4; j++) {
                const u32 i = 72 * g + 4 * k + j;
                // The subband is 4g + j, so its parity is that of j alone. That gives 8 groups x 9
                // odd times x 2 odd lanes = 144 sign changes.
                const bool flip = (k & 1) && (j & 1);  // odd time samples of the odd subbands
                EXPECT_EQ(x[i], flip ? -x0[i] : x0[i]);
                flipped += flip;
            }
    EXPECT_EQ(flipped, 144u);
    // A second inversion undoes the first, which also restores x as the known input for the copy
    // below.
    f_002a9e28(gaddr(x.data()), 0, 0, 0, sp());
    EXPECT_EQ(x, x0);

    // One float more than the 576 samples, as a guard against writing past the end.
    std::vector<float> slots(577, 9.0f);
    f_002aa8c0(gaddr(x.data()), gaddr(slots.data()), 0, 0, sp());
    // The copy puts the 32 subband samples of one time slot side by side: subband 5 at time 3
    // moves from index 85 to 101.
    for (u32 s = 0; s < 32; s++)
        for (u32 k = 0; k < 18; k++) EXPECT_EQ(slots[32 * k + s], x0[72 * (s / 4) + 4 * k + s % 4]);
    EXPECT_EQ(slots[576], 9.0f);
}

}  // namespace
