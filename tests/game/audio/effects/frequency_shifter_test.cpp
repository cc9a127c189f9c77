// The frequency shifter: a tone comes out moved by the shift (up or down) with its mirror image
// well below it, across consecutive blocks; only channel 0 is written; the pre-filter removes
// what the shift would carry past the Nyquist frequency.
#include <cmath>
#include <vector>

#include "../effects_test_util.h"

using namespace fxtest;

namespace {

constexpr double kPi = 3.14159265358979324;

// A shifter instance as its constructor leaves it: states and phase 0, rate, pre-filter mode and,
// in mode 1, its FIR history block at +288.
struct Shifter {
    alignas(16) uint8_t bytes[2048] = {};
    Shifter(float shift, float rate, u32 mode, u32 channels) {
        ref<float>(addr() + 56) = shift;
        store32(addr() + 264, mode);
        ref<float>(addr() + 268) = -1.0e30f;
        ref<float>(addr() + 272) = rate;
        if (mode == 1) {
            store16(addr() + 276, 288);
            store16(addr() + 288, 8);
            store16(addr() + 290, 256);
            store16(addr() + 292, 64);
            bytes[294] = u8(channels);
        }
    }
    u32 addr() { return gaddr(bytes); }
};

// Magnitude of frequency f in x (Goertzel over the whole run, Hann-windowed).
double level(const std::vector<float>& x, double f, double rate) {
    double re = 0, im = 0;
    const size_t n = x.size();
    for (size_t i = 0; i < n; i++) {
        const double w = 0.5 - 0.5 * std::cos(2 * kPi * double(i) / double(n));
        re += w * x[i] * std::cos(2 * kPi * f * double(i) / rate);
        im -= w * x[i] * std::sin(2 * kPi * f * double(i) / rate);
    }
    return std::sqrt(re * re + im * im) / (double(n) / 4);
}

// Runs `blocks` blocks of a tone through the shifter; answers channel 0 of the later half.
std::vector<float> run(Shifter& s, double tone, double rate, u32 blocks, bool check_channel_1 = false) {
    std::vector<float> out;
    for (u32 b = 0; b < blocks; b++) {
        Context ctx;
        for (u32 i = 0; i < 256; i++) {
            ctx.in(0)[i] = float(0.5 * std::sin(2 * kPi * tone * double(256 * b + i) / rate));
            ctx.in(1)[i] = 0.25f;
            ctx.out(1)[i] = 7.0f;
        }
        const u32 first = load32(ctx.addr() + kCtxInput), second = load32(ctx.addr() + kCtxOutput);
        EXPECT_EQ(f_002df3e8(s.addr(), ctx.addr(), 0, 0, gsp()), 1u);
        // Swapped once by the shift, and once more by the pre-filter when it runs.
        EXPECT_EQ(load32(ctx.addr() + kCtxInput), s.bytes[264] == 1 ? first : second) << "records swapped";
        if (check_channel_1 && s.bytes[264] == 0)
            for (u32 i = 0; i < 256; i++) EXPECT_EQ(ctx.in(1)[i], 7.0f) << "channel 1 not written";
        if (b >= blocks / 2) out.insert(out.end(), ctx.in(0), ctx.in(0) + 256);
        const float phase = ref<float>(s.addr() + 260);
        EXPECT_LT(std::fabs(phase), 6.3f) << "the phase is reduced once per block";
    }
    EXPECT_EQ(ref<float>(s.addr() + 268), ref<float>(s.addr() + 56)) << "last shift";
    return out;
}

TEST(FrequencyShifter, ATonesSpectrumMovesByTheShift) {
    audiotest::ensure_environment();
    const double rate = 48000;
    const struct { double tone, shift; } cases[] = {{1000, 500}, {3000, -1200}, {6000, 2500}, {440, 60}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tone << " Hz shifted by " << c.shift);
        Shifter s(float(c.shift), float(rate), 0, 2);
        const auto out = run(s, c.tone, rate, 32, true);
        const double moved = level(out, c.tone + c.shift, rate);
        const double image = level(out, c.tone - c.shift, rate);
        const double original = level(out, c.tone, rate);
        EXPECT_NEAR(moved, 0.5, 0.05) << "the all-pass chains keep the level";
        EXPECT_LT(image, moved * 0.05) << "the mirror image is at least 26 dB down";
        EXPECT_LT(original, moved * 0.05);
    }
}

// Shift 0 at phase 0: the in-phase chain alone, an all-pass, so a steady tone keeps its level.
TEST(FrequencyShifter, ShiftZeroPassesTheToneAtItsLevel) {
    audiotest::ensure_environment();
    Shifter s(0.0f, 48000.0f, 0, 1);
    const auto out = run(s, 2000, 48000, 16);
    EXPECT_NEAR(level(out, 2000, 48000), 0.5, 0.01);
    EXPECT_EQ(ref<float>(s.addr() + 260), 0.0f);
}

// With the pre-filter a tone that the shift would carry past the Nyquist frequency is removed;
// one that stays below it passes.
TEST(FrequencyShifter, ThePrefilterKeepsTheShiftedBandBelowNyquist) {
    audiotest::ensure_environment();
    const double rate = 48000, shift = 4000;
    for (u32 mode : {0u, 1u}) {
        Shifter high(float(shift), float(rate), mode, 1), low(float(shift), float(rate), mode, 1);
        const auto over = run(high, 22000, rate, 32);
        const auto under = run(low, 5000, rate, 32);
        double energy = 0;
        for (float v : over) energy += double(v) * v;
        const double rms = std::sqrt(energy / double(over.size()));
        if (mode == 1)
            EXPECT_LT(rms, 0.05) << "removed before the shift";
        else
            EXPECT_GT(rms, 0.2) << "without the pre-filter it folds back";
        EXPECT_NEAR(level(under, 9000, rate), 0.5, 0.06) << "mode " << mode;
    }
}

}  // namespace
