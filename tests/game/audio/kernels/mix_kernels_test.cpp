// Mixing kernels: accumulate and scale on aligned and unaligned planes, the low-frequency column
// of the channel matrix, the mixing context layout, and the 16-bit output conversion with its
// channel orders and saturation edges.
#include <cmath>
#include <limits>

#include "../audio_test_util.h"
#include "game/audio/audio_constants.h"
#include "game/audio/audio_types.h"

using namespace audiotest;

namespace {

// Runs each mixing kernel on small host buffers, passing their addresses as 32-bit values from
// gaddr, and compares the results with values worked out in the test. Buffers are prefilled, and
// mostly larger than the expected output, so a write outside the expected area shows up as a
// changed element. The cases share no buffers and depend only on the environment that SetUp
// prepares before each of them.
class MixKernels : public testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

// Elements below the count must become dst + src * gain and the rest must keep their old value, so
// all 40 are compared. With count 7, elements 7 to 39 stay at dst0; count 0 changes nothing even
// with a gain of 3.
TEST_F(MixKernels, AccumulateAndScaleOnAnyAlignmentAndCount) {
    const auto src = noise(40, 3), dst0 = noise(40, 4);
    const struct {
        size_t offset;
        u32 count;
        float gain;
    } table[] = {{0, 32, 0.75f}, {0, 32, 1.0f}, {0, 7, 0.75f}, {4, 32, -2.0f}, {0, 0, 3.0f}};
    for (const auto& row : table) {
        Plane s(40, row.offset), d(40, 0);
        for (int i = 0; i < 40; i++) s[i] = src[i], d[i] = dst0[i];
        f_002add88(d.addr(), s.addr(), fb(row.gain), row.count, sp());
        for (u32 i = 0; i < 40; i++)
            EXPECT_EQ(d[i], i < row.count ? src[i] * row.gain + dst0[i] : dst0[i]) << i;
    }
    // The count is signed to the kernel: -5 is passed as 4294967291 and must still leave the plane
    // alone. The index below is signed too, since an unsigned compare would expect all 40 elements
    // scaled.
    for (s32 count : {0, -5, 5, 16, 32}) {
        Plane p(40, count == 5 ? 4 : 0);
        for (int i = 0; i < 40; i++) p[i] = src[i];
        f_002ae69c(p.addr(), fb(-0.5f), u32(count), 0, sp());
        for (s32 i = 0; i < 40; i++)
            EXPECT_EQ(p[i], i < count ? src[i] * -0.5f : src[i]) << count << " " << i;
    }
}

TEST_F(MixKernels, LowFrequencyColumn) {
    struct Row {
        u32 inputs, outputs;
        float g;
        s32 column, lfe_row;  // -1: matrix untouched / no row
    };
    const Row table[] = {
        {5, 6, 1.0f, -1, -1}, {6, 2, 0.5f, 5, -1}, {6, 6, 0.5f, 5, 5},
        {8, 8, 0.5f, 7, 7},   {7, 8, 2.0f, 7, 7},  {6, 0, 0.5f, 5, -1},
        {6, 6, 0.0f, 5, 5},   {6, 6, -1.0f, 5, 5}, {6, 6, std::numeric_limits<float>::quiet_NaN(), 5, 5},
    };
    const float a = 3.0f, v = 0.25f;
    for (const auto& row : table) {
        // The 9 marks cells the kernel must not touch. Five inputs leave all 64 cells at 9; six
        // inputs change column 5 in all eight rows, even those at or past the output count.
        std::vector<float> m(64, 9.0f);
        u32 obj[16] = {};
        obj[14] = row.inputs;
        f_002aded0(gaddr(obj), fb(row.g), fb(v), fb(a), args({row.outputs, gaddr(m.data())}));
        for (u32 r = 0; r < 8; r++) {
            for (u32 c = 0; c < 8; c++) {
                float expected = 9.0f;
                // This row is tested before the column, so the cell where they cross holds v
                // whatever g is. With 8 inputs and 8 outputs, cell (7, 7) is 0.25 and the rest of
                // row 7 is the fill value.
                if (s32(r) == row.lfe_row) {
                    expected = s32(c) == row.column ? v : audio::kFill;
                } else if (s32(c) == row.column) {
                    // With g 0.5 and a 3 the column gets 0.5 * 3 * 0.5 = 0.75 in rows below the
                    // output count. Zero, negative and NaN gains all fail g > 0 and give the fill
                    // value.
                    expected = (row.g > 0.0f && r < row.outputs) ? row.g * a * row.g : audio::kFill;
                }
                EXPECT_EQ(m[8 * r + c], expected)
                    << row.inputs << "/" << row.outputs << " g=" << row.g << " at " << r << "," << c;
            }
        }
    }
}

TEST_F(MixKernels, ContextLayout) {
    std::vector<u8> raw(31000 + 256, 0xCD);
    const u32 ctx = (gaddr(raw.data()) + 127) & ~127u;  // any base; 4-aligned suffices
    // The 20 bytes put c off the 128-byte grid so that rounding shows: (c + 255) & ~127 is c + 128
    // rounded up, here ctx + 256.
    const u32 c = ctx + 20;
    const u32 config[8] = {0, 0, 0, 0, 0, 100, 30, 7};
    f_002adccc(c, gaddr(config), 0, 0, sp());
    // Running sums over the last three config words: start at 100, add 30 three times, then 7
    // twice.
    const u32 expected[6] = {100, 130, 160, 190, 197, 204};
    for (u32 k = 0; k < 6; k++) EXPECT_EQ(load32(c + 4 * k), expected[k]) << k;
    EXPECT_EQ(load32(c + 32), (c + 30848) & ~127u);
    EXPECT_EQ(load32(c + 48), (c + 255) & ~127u);
    EXPECT_EQ(load32(c + 64), (c + 255) & ~127u);
    EXPECT_EQ(load32(c + audio::kMixFrames), 0u);
    EXPECT_EQ(ref<float>(c + audio::kMixRateField), audio::kMixRate);
    EXPECT_EQ(ref<u8>(c + audio::kMixChannels), 0u);
    // Still the prefill: the channel count is stored as a single byte and its neighbour is left
    // alone.
    EXPECT_EQ(ref<u8>(c + audio::kMixChannels + 1), 0xCDu);
}

// Output sample expected for a plane value: scaled, truncated toward zero, held to 16 bits.
s16 expected_sample(float x) {
    const float y = x * audio::kOutputScale;
    // NaN is caught first because it fails both range tests below, and converting it to an integer
    // is undefined.
    if (y != y) return 0;
    if (y >= 32767.0f) return 32767;
    if (y <= -32768.0f) return -32768;
    return s16(std::trunc(y));
}

TEST_F(MixKernels, OutputSaturatesAtTheEdges) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const std::vector<float> values = {0.0f, 0.5f,         -0.5f,         0.9999f, 1.0f, -1.0f,
                                       1.5f, -1.5f,        1e10f,         -1e10f,  inf,  -inf,
                                       nan,  1.0f / 65536, -1.0f / 65536, 0.999f};
    // 0.9999 * 32768 is 32764.7 and is cut to 32764. The two 1/65536 values scale to 0.5 and -0.5
    // and both become 0, where rounding down would turn the negative one into -1.
    const std::vector<s16> expected = {0,     16384,  -16384, 32764,  32767, -32768, 32767, -32768,
                                       32767, -32768, 32767,  -32768, 0,     0,      0,     32735};
    std::vector<s16> out(values.size() + 1, 0x5555);
    const u32 planes[1] = {gaddr(values.data())};
    // The kernel returns the address just past the last sample it wrote.
    const u32 end = lo32(f_002ae364(gaddr(out.data()), gaddr(planes), 1, u32(values.size()), sp()));
    EXPECT_EQ(end, gaddr(out.data() + values.size()));
    for (size_t i = 0; i < values.size(); i++) {
        EXPECT_EQ(out[i], expected[i]) << values[i];
        EXPECT_EQ(out[i], expected_sample(values[i])) << values[i];
    }
    EXPECT_EQ(out.back(), 0x5555);
}

TEST_F(MixKernels, OutputChannelOrders) {
    const struct {
        u32 channels;
        std::vector<u32> order;  // plane of each output position; empty: nothing written
    } table[] = {{1, {0}},
                 {2, {0, 1}},
                 {4, {0, 1, 2, 3}},
                 {6, {0, 2, 1, 5, 3, 4}},
                 {8, {0, 2, 1, 7, 5, 6, 3, 4}},
                 {0, {}},
                 {3, {}},
                 {5, {}},
                 {7, {}},
                 {9, {}}};
    const u32 frames = 3;
    std::vector<std::vector<float>> data(9, std::vector<float>(frames));
    u32 planes[9];
    for (u32 p = 0; p < 9; p++) {
        // Each value is a whole number over 32768, exact in a float, and identifies its plane and
        // frame: plane 5, frame 2 is 602.
        for (u32 f = 0; f < frames; f++) data[p][f] = float(100 * (p + 1) + f) / 32768.0f;
        planes[p] = gaddr(data[p].data());
    }
    for (const auto& row : table) {
        std::vector<s16> out(frames * 9 + 1, 0x5555);
        const u32 end = lo32(f_002ae364(gaddr(out.data()), gaddr(planes), row.channels, frames, sp()));
        const size_t n = row.order.size();
        // An unsupported channel count has an empty order, so n is 0: the returned end must equal
        // the start, and out[0] must keep its prefill.
        EXPECT_EQ(end, gaddr(out.data() + frames * n)) << row.channels;
        // Output is interleaved by frame. With six channels, frame 1 at position 3 takes plane 5,
        // so out[9] is 601.
        for (u32 f = 0; f < frames; f++)
            for (size_t k = 0; k < n; k++)
                EXPECT_EQ(out[f * n + k], s16(100 * (row.order[k] + 1) + f)) << row.channels;
        EXPECT_EQ(out[frames * n], 0x5555) << row.channels;
    }
}

}  // namespace
