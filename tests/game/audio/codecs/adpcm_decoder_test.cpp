// Simple codec type callbacks and the 76-byte ADPCM block decoder: blocks built here with known
// history samples, predictors, scales and codes, decoded against the recurrence computed in the
// test; sub-block independence, the extreme codes and a predictor index beyond the table.
#include <cmath>
#include <set>

#include "../audio_test_util.h"

using namespace audiotest;

namespace {

class Adpcm : public testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

using Fn = uint64_t (*)(u32, u32, u32, u32, u32);

TEST_F(Adpcm, SimpleCodecTypeCallbacks) {
    const Fn sizes[] = {f_002a7224, f_002a7310, f_002a756c, f_002a75b0, f_002a75f4,
                        f_002a7638, f_002a767c, f_002a76c0, f_002a7704, f_002a7748};
    const Fn constructs[] = {f_002a7234, f_002a7320, f_002a757c, f_002a75c0, f_002a7604,
                             f_002a7648, f_002a768c, f_002a76d0, f_002a7714, f_002a7758};
    std::set<u32> vtables;
    for (int t = 0; t < 10; t++) {
        u32 align = 0;
        const auto r = sizes[t](3, gaddr(&align), 0, 0, sp());
        EXPECT_EQ(lo32(r), 68u);
        EXPECT_EQ(hi32(r), gaddr(&align));
        EXPECT_EQ(align, 16u);
        std::vector<u32> inst(18, 0xABCDABCD);
        const auto c = constructs[t](gaddr(inst.data()), 0x777, 0, 0, sp());
        EXPECT_EQ(lo32(c), 1u);
        EXPECT_EQ(hi32(c), 0x777u);
        EXPECT_NE(inst[0], 0xABCDABCDu);
        vtables.insert(inst[0]);
        for (int w = 1; w < 14; w++) EXPECT_EQ(inst[w], 0xABCDABCDu) << t << " " << w;
        EXPECT_EQ(inst[14], 0u);
        EXPECT_EQ(inst[15], 0u);
        EXPECT_EQ(inst[16], 0u);
        // Both virtual operations are callable and do nothing.
        call_ind(load32(inst[0]), gaddr(inst.data()), 0, 0, 0, sp());
        call_ind(load32(inst[0] + 4), gaddr(inst.data()), 0, 0, 0, sp());
        EXPECT_EQ(inst[1], 0xABCDABCDu);
    }
    EXPECT_EQ(vtables.size(), 10u);  // one class per type
}

struct SubBlock {
    s16 first, second;  // low four bits are not stored
    u8 predictor, scale;
    u8 codes[30];  // 4-bit codes of samples 2..31
};

std::vector<u8> make_block(const SubBlock (&sb)[4]) {
    std::vector<u8> b(76, 0);
    for (int s = 0; s < 4; s++) {
        b[4 * s] = u8((sb[s].first & 0xF0) | sb[s].predictor);
        b[4 * s + 1] = u8(u16(sb[s].first) >> 8);
        b[4 * s + 2] = u8((sb[s].second & 0xF0) | sb[s].scale);
        b[4 * s + 3] = u8(u16(sb[s].second) >> 8);
        for (int k = 0; k < 15; k++)
            b[16 + 4 * k + s] = u8((sb[s].codes[2 * k] << 4) | (sb[s].codes[2 * k + 1] & 15));
    }
    return b;
}

// The recurrence with the decoder's own table values, in single precision.
std::vector<float> reference(const SubBlock (&sb)[4]) {
    const float pairs[4][2] = {{0.0f, 0.0f}, {0.9375f, 0.0f}, {1.796875f, -0.8125f}, {1.53125f, -0.859375f}};
    std::vector<float> out(128);
    for (int s = 0; s < 4; s++) {
        const int p = sb[s].predictor < 4 ? sb[s].predictor : 0;
        const float a = pairs[p][0], b = pairs[p][1], scale = std::ldexp(1.0f, -31 - sb[s].scale);
        float* o = out.data() + 32 * s;
        o[0] = float(s16(sb[s].first & ~15)) / 32768.0f;
        o[1] = float(s16(sb[s].second & ~15)) / 32768.0f;
        for (int n = 2; n < 32; n++) {
            const int q = sb[s].codes[n - 2] & 15;
            const int signed_q = q >= 8 ? q - 16 : q;
            o[n] = (a * o[n - 1] + float(signed_q * 268435456.0) * scale) + b * o[n - 2];
        }
    }
    return out;
}

std::vector<float> decode(const std::vector<u8>& block) {
    std::vector<float> out(129, 99.0f);
    f_002a7974(0, gaddr(block.data()), gaddr(out.data()), 0, sp());
    EXPECT_EQ(out[128], 99.0f);
    out.pop_back();
    return out;
}

TEST_F(Adpcm, BlocksDecodeByTheRecurrence) {
    SubBlock sb[4] = {
        {1000, 1200, 0, 0, {}}, {-20000, -19000, 1, 4, {}}, {3000, 2500, 2, 8, {}}, {-5, 31000, 3, 15, {}}};
    // Zero codes: the samples follow from the history and the predictor alone.
    EXPECT_EQ(decode(make_block(sb)), reference(sb));
    for (int s = 0; s < 4; s++)
        for (int n = 0; n < 30; n++) sb[s].codes[n] = u8((n * 7 + s * 3) & 15);
    const auto all = decode(make_block(sb));
    EXPECT_EQ(all, reference(sb));
    EXPECT_EQ(all[0], float(992) / 32768.0f);  // low four bits of a history sample are cleared
    // One code byte changes only its own sub-block.
    auto changed = sb[2];
    changed.codes[10] ^= 0x5;
    SubBlock sb2[4] = {sb[0], sb[1], changed, sb[3]};
    const auto other = decode(make_block(sb2));
    for (int n = 0; n < 128; n++)
        if (n / 32 != 2) EXPECT_EQ(other[n], all[n]) << n;
    EXPECT_NE(other[64 + 12], all[64 + 12]);
}

TEST_F(Adpcm, ExtremeCodesAndAnOutOfTablePredictor) {
    SubBlock sb[4] = {};
    for (int n = 0; n < 30; n += 2) sb[0].codes[n] = 0x8, sb[0].codes[n + 1] = 0x7;
    sb[0].scale = 3;
    const auto out = decode(make_block(sb));
    EXPECT_EQ(out[2], -8.0f * 268435456.0f * std::ldexp(1.0f, -34));
    EXPECT_EQ(out[3], 7.0f * 268435456.0f * std::ldexp(1.0f, -34));
    // Predictor indices 4 to 15 would read past the four pairs: they predict nothing, like pair 0.
    for (u8 p = 4; p < 16; p++) {
        SubBlock bad[4] = {{8000, -8000, p, 2, {}}, {}, {}, {}};
        for (int n = 0; n < 30; n++) bad[0].codes[n] = u8(n & 15);
        SubBlock plain[4] = {{8000, -8000, 0, 2, {}}, {}, {}, {}};
        std::copy(bad[0].codes, bad[0].codes + 30, plain[0].codes);
        const auto got = decode(make_block(bad));
        EXPECT_EQ(got, decode(make_block(plain))) << int(p);
        for (float v : got) EXPECT_TRUE(std::isfinite(v) && std::fabs(v) <= 2.0f) << int(p);
    }
}

}  // namespace
