// Six-value mapping on each branch (with the parameter written back) and the quantisation's
// cursor, its end of table and the rate multiplier.
#include <cmath>
#include <limits>

#include "../audio_test_util.h"
#include "game/audio/audio_constants.h"

using namespace audiotest;

namespace {

class SixValueMap : public testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

TEST_F(SixValueMap, MappingBranches) {
    const auto& c = audio::kSixValueMap;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float x, written, a, b;
    } table[] = {
        {2 * c.c1, c.c1, c.p1a, c.p1b},
        {c.c2 - 1, c.c2, c.p2a, c.p2b},
        {10.0f, 10.0f, 10.0f / c.c3 * c.c4, 10.0f / c.c3},
        {c.c1, c.c6, c.c5, c.k},  // a would exceed C5
    };
    for (const auto& row : table) {
        float x = row.x, out[7];
        out[6] = 99.0f;
        EXPECT_EQ(lo32(f_002b0c34(0, gaddr(&x), gaddr(out), 0, sp())), 1u);
        EXPECT_EQ(x, row.written) << row.x;
        const float t = (row.a - row.b) / c.c7;
        const float expected[6] = {row.b, row.b + t, row.b + 2 * t, row.b + 3 * t, row.b + 4 * t, row.a};
        for (int k = 0; k < 6; k++) EXPECT_FLOAT_EQ(out[k], expected[k]) << row.x << " " << k;
        EXPECT_EQ(out[6], 99.0f);
    }
    float x = nan, out[6];
    f_002b0c34(0, gaddr(&x), gaddr(out), 0, sp());
    EXPECT_TRUE(std::isnan(out[0]) && std::isnan(out[5]));
}

TEST_F(SixValueMap, QuantisationWalksTheTableUpward) {
    std::vector<u8> node(audio::kQuantTableOffset + 4 * audio::kQuantTableSize);
    float* t = reinterpret_cast<float*>(node.data() + audio::kQuantTableOffset);
    for (u32 i = 0; i < audio::kQuantTableSize; i++) t[i] = float(2 * i + 1);  // 1, 3, 5, ...
    const float last = t[audio::kQuantTableSize - 1];                          // 3303
    const float unit = audio::kQuantUnit, rate = audio::kQuantRate;
    auto run = [&](std::vector<float> ms, float q, std::vector<s32> start) {
        std::vector<s32> out(start);
        out.push_back(0x7777);
        EXPECT_EQ(lo32(f_002b0d10(gaddr(node.data()), gaddr(ms.data()), gaddr(out.data()), fb(q), sp())), 1u);
        EXPECT_EQ(out[6], 0x7777);
        out.pop_back();
        return out;
    };
    // Value in samples e = ms / unit * rate; targets chosen in samples.
    auto ms = [&](float samples) { return samples * unit / rate; };
    // Six equal targets: six different increasing entries.
    EXPECT_EQ(run(std::vector<float>(6, ms(10)), rate, std::vector<s32>(6, -1)),
              (std::vector<s32>{11, 13, 15, 17, 19, 21}));
    // An exact entry is not "strictly greater": the next one is taken.
    EXPECT_EQ(run({ms(3), ms(3.5f), ms(100), ms(100), ms(0), ms(5000)}, rate, std::vector<s32>(6, -1)),
              (std::vector<s32>{5, 7, 101, 103, 105, 0}));
    // At or above the last entry: that word and every later one keep their contents (word 5 is 0).
    EXPECT_EQ(run({ms(1), ms(last + 1), ms(1), ms(1), ms(1), ms(1)}, rate, std::vector<s32>(6, -1)),
              (std::vector<s32>{3, -1, -1, -1, -1, 0}));
    // Above the reference rate: searched at the reference scale, then scaled by q / A.
    EXPECT_EQ(run(std::vector<float>(6, ms(10)), 2 * rate, std::vector<s32>(6, -1)),
              (std::vector<s32>{22, 26, 30, 34, 38, 42}));
    // Below it: searched at the rate itself, nothing multiplied.
    EXPECT_EQ(run(std::vector<float>(6, ms(20)), rate / 2, std::vector<s32>(6, -1)),
              (std::vector<s32>{11, 13, 15, 17, 19, 21}));
}

}  // namespace
