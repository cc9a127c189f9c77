// Biquad designs, the direct-form-I filter and the biquad effects against an independent
// double-precision reference (cookbook coefficients, direct form I), within 1e-5.
#include <cmath>
#include <stdexcept>
#include <string>

#include "../engine_test_util.h"

using namespace enginetest;

namespace {

// a1 and a2 keep the sign of the transfer function's denominator, so direct_form subtracts them.
struct Ref {
    double b0, b1, b2, a1, a2;  // normalised by a0
};

// Dividing by a0 makes the output's own coefficient one, so the recursion needs no scaling at each
// sample.
Ref normalise(double b0, double b1, double b2, double a0, double a1, double a2) {
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

// w is in radians per sample and g is a linear gain. Taking a as the square root of g makes the
// peaking shape reach (1 + alpha * a) / (1 + alpha / a) = a * a = g at its centre: with g = 4, a
// is 2 and the centre gain is 4. Only bandpass and peaking calls pass their own q; the default
// suits the plain low-pass and high-pass, and the shelves do not use q.
Ref cookbook(const std::string& shape, double w, double g = 1.0, double q = M_SQRT1_2) {
    const double s = std::sin(w), c = std::cos(w), alpha = s / (2 * q), a = std::sqrt(g);
    if (shape == "lowpass") return normalise((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
    if (shape == "highpass")
        return normalise((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
    if (shape == "bandpass") return normalise(alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha);
    if (shape == "peaking")
        return normalise(1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a);
    // At slope 1 the gain-dependent term of the general shelf alpha drops out, leaving s / 2 *
    // sqrt(2), which is s / sqrt(2) whatever the gain.
    const double sa = std::sqrt(a), al = s / std::sqrt(2.0);  // shelf slope 1
    if (shape == "lowshelf")
        return normalise(a * ((a + 1) - (a - 1) * c + 2 * sa * al), 2 * a * ((a - 1) - (a + 1) * c),
                         a * ((a + 1) - (a - 1) * c - 2 * sa * al), (a + 1) + (a - 1) * c + 2 * sa * al,
                         -2 * ((a - 1) + (a + 1) * c), (a + 1) + (a - 1) * c - 2 * sa * al);
    // Reached for "highshelf" and also for any name not matched above, so a misspelt shape yields
    // a high shelf instead of an error.
    return normalise(a * ((a + 1) + (a - 1) * c + 2 * sa * al), -2 * a * ((a - 1) + (a + 1) * c),
                     a * ((a + 1) + (a - 1) * c - 2 * sa * al), (a + 1) - (a - 1) * c + 2 * sa * al,
                     2 * ((a - 1) - (a + 1) * c), (a + 1) - (a - 1) * c - 2 * sa * al);
}

// Runs the difference equation from rest in double precision, so rounding in the reference stays
// far below the 1e-5 tolerance.
std::vector<double> direct_form(const Ref& k, const std::vector<float>& x) {
    std::vector<double> y(x.size());
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (size_t i = 0; i < x.size(); i++) {
        y[i] = k.b0 * x[i] + k.b1 * x1 + k.b2 * x2 - k.a1 * y1 - k.a2 * y2;
        // The order matters: each older value must be taken over before the newer one is
        // overwritten, or x2 and y2 would equal x1 and y1.
        x2 = x1, x1 = x[i], y2 = y1, y1 = y[i];
    }
    return y;
}

// Filters x from rest in pieces of at most chunk samples, with one state carried across the calls,
// so the result should not depend on chunk. A chunk of zero would never advance the loop.
std::vector<float> run_filter(const float* coeffs, const std::vector<float>& x, u32 chunk) {
    std::vector<float> y(x.size());
    float state[4] = {};
    for (size_t at = 0; at < x.size(); at += chunk) {
        // The last piece may be short: 256 samples in chunks of 7 give 36 full pieces and one of
        // 4.
        const u32 n = u32(std::min<size_t>(chunk, x.size() - at));
        f_002ddff0(gaddr(state), gaddr(y.data() + at), gaddr(x.data() + at), gaddr(coeffs), args({n}));
    }
    return y;
}

// The assertions return from this helper only, so a calling test goes on to its next check after a
// mismatch. Stopping at the first bad sample keeps the output to one message per signal.
void expect_close(const std::vector<float>& got, const std::vector<double>& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++) ASSERT_NEAR(got[i], want[i], 1e-5) << what << " sample " << i;
}

TEST(BiquadDesign, EveryShapeFiltersLikeTheCookbookReference) {
    ensure_environment();
    const auto x = noise(256, 7);
    struct Case {
        const char* shape;
        // A q of 0 marks shapes whose design takes none; it is not passed to them.
        float w, g, q;
    } cases[] = {{"lowpass", 0.3f, 1, 0},       {"highpass", 0.7f, 1, 0},    {"bandpass", 0.5f, 1, 2},
                 {"peaking", 0.4f, 2.0f, 1.5f}, {"lowshelf", 0.5f, 2.0f, 0}, {"highshelf", 1.2f, 0.5f, 0}};
    for (const auto& c : cases) {
        float k[64] = {};
        const std::string s = c.shape;
        if (s == "lowpass") f_002b7bb8(gaddr(k), fb(c.w), 0, 0, sp());
        if (s == "highpass") f_002b7c48(gaddr(k), fb(c.w), 0, 0, sp());
        // The band-pass design takes a bandwidth rather than a Q: w = 0.5 with Q = 2 is passed as
        // 0.25.
        if (s == "bandpass") f_002b7cdc(gaddr(k), fb(c.w), fb(c.w / c.q), 0, sp());
        // This design writes its coefficients 212 bytes past the address it is given, which is
        // float 53 of k. The array of 64 floats leaves room for all five, and the reading side
        // below uses k + 53 to match.
        if (s == "peaking") f_002b7e20(gaddr(k) - 212 + 212, fb(c.w), fb(c.g), fb(c.q), sp());
        if (s == "lowshelf") f_002b7ee0(gaddr(k), fb(c.w), fb(c.g), 0, sp());
        if (s == "highshelf") f_002b8090(gaddr(k), fb(c.w), fb(c.g), 0, sp());
        const float* coeffs = s == "peaking" ? k + 53 : k;
        const Ref want = cookbook(s, c.w, c.g, s == "bandpass" || s == "peaking" ? c.q : M_SQRT1_2);
        expect_close(run_filter(coeffs, x, 256), direct_form(want, x), s);
    }
}

TEST(BiquadDesign, EdgeCases) {
    ensure_environment();
    // The five designed floats hold the two feedback coefficients first and the three feedforward
    // ones from k[2] on, so k[2] is the weight of the current input sample.
    float k[5], m[5];
    f_002b7bb8(gaddr(k), fb(0.0f), 0, 0, sp());  // c = one
    EXPECT_EQ(k[2], 0.0f);
    EXPECT_EQ(k[3], 0.0f);
    EXPECT_EQ(k[4], 0.0f);
    f_002b7cdc(gaddr(k), fb(1.0f), fb(1e-6f), 0, sp());  // Q far above the maximum
    // A bandwidth of 1/40 at w = 1 is a Q of exactly 40, while the call before asks for 1e6. Equal
    // coefficients show that Q is limited to 40.
    f_002b7cdc(gaddr(m), fb(1.0f), fb(1.0f / 40.0f), 0, sp());
    for (int i = 0; i < 5; i++) EXPECT_EQ(k[i], m[i]);
    // This design writes its block from the fifth float on, so 1 to 5 stand where the coefficients
    // would go and show whether they were overwritten.
    float rec[10] = {9, 9, 9, 9, 1, 2, 3, 4, 5};
    f_002b8464(0, gaddr(rec), fb(0.0f), 0, sp());  // x = 0 keeps the block
    EXPECT_EQ(rec[4], 1.0f);
    EXPECT_EQ(rec[8], 5.0f);
    f_002b8344(0, gaddr(k), fb(0.1f), fb(0.5f), sp());  // gain below the minimum: identity
    EXPECT_EQ(k[2], 1.0f);
    EXPECT_EQ(k[0] + k[1] + k[3] + k[4], 0.0f);
}

TEST(BiquadDesign, BilinearLowpassIsTheButterworthSection) {
    ensure_environment();
    const float x = 0.05f;
    float rec[9] = {};
    f_002b8464(0, gaddr(rec), fb(x), 0, sp());
    // kk is the prewarped cutoff, about 0.158 for x = 0.05, and n is the a0 by which every
    // coefficient is divided. The M_SQRT2 factor is 1 / Q of a second-order Butterworth section.
    const double kk = std::tan(M_PI * x), n = 1 + M_SQRT2 * kk + kk * kk;
    const Ref want{kk * kk / n, 2 * kk * kk / n, kk * kk / n, 2 * (kk * kk - 1) / n,
                   (1 - M_SQRT2 * kk + kk * kk) / n};
    const auto in = noise(256, 3);
    expect_close(run_filter(rec + 4, in, 256), direct_form(want, in), "butterworth");
}

// The comparisons are exact, not within a tolerance: splitting a block or overwriting the input
// must not change a single bit of the output.
TEST(BiquadFilter, ChunkSizesAndInPlaceGiveTheSameOutput) {
    ensure_environment();
    float k[5];
    f_002b7c48(gaddr(k), fb(0.9f), 0, 0, sp());
    const auto x = noise(256, 11);
    const auto whole = run_filter(k, x, 256);
    EXPECT_EQ(run_filter(k, x, 7), whole);
    EXPECT_EQ(run_filter(k, x, 8), whole);
    std::vector<float> inplace = x;
    float state[4] = {};
    f_002ddff0(gaddr(state), gaddr(inplace.data()), gaddr(inplace.data()), gaddr(k), args({256}));
    EXPECT_EQ(inplace, whole);
}

// A render context with one block of `channels` planes in its input record.
struct Block {
    // Two sets of eight planes of 256 samples, one for each record. An effect reads from the input
    // record's set and writes to the other, then swaps the two records in the context.
    alignas(128) float planes[2][8 * 256] = {};
    ChannelRecord records[2] = {};
    std::vector<uint8_t> ctx = std::vector<uint8_t>(31000);
    explicit Block(u32 channels, u32 seed) {
        // The records and the context hold addresses inside this object, so a Block must stay
        // where it was built; a copy would still point at the original's planes.
        for (int r = 0; r < 2; r++) records[r] = {0, gaddr(planes[r]), 0, 0, 256, 8, {}};
        store32(c() + kCtxInput, gaddr(&records[0]));
        store32(c() + kCtxOutput, gaddr(&records[1]));
        ref<u8>(c() + kCtxChannels) = u8(channels);
        store32(c() + kCtxFrames, 256);
        // The noise is laid out plane after plane, so each channel gets its own 256 samples and a
        // mix-up of channels shows. At most eight channels fit.
        const auto n = noise(256 * channels, seed);
        std::copy(n.begin(), n.end(), planes[0]);
    }
    u32 c() { return gaddr(ctx.data()); }
    // Reads the first plane set directly. Once a block has been filtered that set is the spare one
    // and a further block writes into it, so tests take their copy before processing.
    std::vector<float> input(u32 ch) {
        return std::vector<float>(planes[0] + 256 * ch, planes[0] + 256 * ch + 256);
    }
    // Follows the context's input record, so after a swap this is the effect's output and after a
    // bypass the untouched input.
    std::vector<float> current(u32 ch) {
        const u32 rec = load32(c() + kCtxInput);
        return std::vector<float>(ptr<float>(channel_of(rec, ch)), ptr<float>(channel_of(rec, ch)) + 256);
    }
};

TEST(BiquadEffects, LowpassFiltersEveryChannelAndBypassesNearNyquist) {
    ensure_environment();
    // The instance starts all zero, coefficients included, although the last designed cutoff set
    // below already equals the parameter. The output can match only if the first block designs in
    // spite of that equality.
    alignas(16) uint8_t inst[256] = {};
    const u32 i = gaddr(inst);
    ref<u8>(i + kInstChannels) = 2;
    ref<float>(i + 56) = 2000.0f;
    ref<float>(i + 212) = 2000.0f;  // as constructed: the cutoff in Hz
    ref<float>(i + 216) = 48000.0f;
    Block b(2, 5);
    const auto in0 = b.input(0), in1 = b.input(1);
    EXPECT_EQ(lo32(f_002de5f8(i, b.c(), 0, 0, sp())), 1u);
    // The product is computed in float and only then widened, so that the reference is designed
    // from the same rounded w as the effect, about 0.2618.
    const Ref want = cookbook("lowpass", double(float(6.28318530717958648f * 2000.0f / 48000.0f)));
    expect_close(b.current(0), direct_form(want, in0), "channel 0");
    expect_close(b.current(1), direct_form(want, in1), "channel 1");
    EXPECT_NE(ref<float>(i + 64), 0.0f) << "the state carries into the next block";
    // Near Nyquist: no filtering, no swap, states cleared.
    ref<float>(i + 56) = 23500.0f;
    // 23500 Hz gives w = 3.08, beyond the effect's upper limit of 3. An unchanged input record
    // address is how the tests recognise a bypass.
    const u32 before = load32(b.c() + kCtxInput);
    f_002de5f8(i, b.c(), 0, 0, sp());
    EXPECT_EQ(load32(b.c() + kCtxInput), before);
    // Eight words are two channels of four state values each.
    for (int k = 0; k < 8; k++) EXPECT_EQ(ref<float>(i + 64 + 4 * k), 0.0f);
}

TEST(BiquadEffects, PeakingRedesignsOnlyOnChangeAndBypassesAtUnity) {
    ensure_environment();
    alignas(16) uint8_t inst[256] = {};
    const u32 i = gaddr(inst);
    ref<u8>(i + kInstChannels) = 1;
    ref<float>(i + 56) = 1000.0f;
    ref<float>(i + 64) = 2.0f;
    ref<float>(i + 72) = 1.0f;
    ref<float>(i + 232) = 1000.0f;
    ref<float>(i + 236) = 2.0f;
    ref<float>(i + 240) = 1.0f;
    ref<float>(i + 244) = 48000.0f;
    Block b(1, 9);
    const auto in = b.input(0);
    f_002deb8c(i, b.c(), 0, 0, sp());
    const Ref want = cookbook("peaking", double(float(6.28318530717958648f * 1000.0f / 48000.0f)), 2.0, 1.0);
    expect_close(b.current(0), direct_form(want, in), "peaking");
    EXPECT_EQ(load32(i + 208), 1u);
    // Offset 212 is the first coefficient here. The mark survives as long as the stored design is
    // reused; the filtered samples of these later blocks are not looked at.
    ref<float>(i + 212) = 123.0f;  // a redesign would overwrite this
    f_002deb8c(i, b.c(), 0, 0, sp());
    EXPECT_EQ(ref<float>(i + 212), 123.0f);
    ref<float>(i + 72) = 2.0f;  // Q alone changes: redesign
    f_002deb8c(i, b.c(), 0, 0, sp());
    EXPECT_NE(ref<float>(i + 212), 123.0f);
    ref<float>(i + 64) = 1.0f;
    const u32 before = load32(b.c() + kCtxInput);
    f_002deb8c(i, b.c(), 0, 0, sp());
    EXPECT_EQ(load32(b.c() + kCtxInput), before);
    EXPECT_EQ(load32(i + 208), 0u);
}

TEST(BiquadEffects, BandpassCoveringTheSpectrumIsBypassed) {
    ensure_environment();
    alignas(16) uint8_t inst[256] = {};
    const u32 i = gaddr(inst);
    ref<u8>(i + kInstChannels) = 1;
    ref<float>(i + 56) = 1000.0f;   // centre in the lower half
    // From 1000 Hz the upper edge at 24000 Hz is 23000 Hz away, so a width above 46000 Hz covers
    // the whole spectrum and 60000 Hz is past that.
    ref<float>(i + 64) = 60000.0f;  // wider than twice the distance to the upper edge
    ref<float>(i + 228) = 48000.0f;
    Block b(1, 4);
    const u32 before = load32(b.c() + kCtxInput);
    f_002de908(i, b.c(), 0, 0, sp());
    EXPECT_EQ(load32(b.c() + kCtxInput), before);
    ref<float>(i + 64) = 500.0f;
    // The bypassed call swapped nothing, so the first plane set is still the input of the next
    // block.
    const auto in = b.input(0);
    f_002de908(i, b.c(), 0, 0, sp());
    // The reference takes Q, the ratio of centre to bandwidth: 1000 Hz over 500 Hz gives 2.
    const float wc = 6.28318530717958648f * 1000.0f / 48000.0f, wb = 6.28318530717958648f * 500.0f / 48000.0f;
    expect_close(b.current(0), direct_form(cookbook("bandpass", wc, 1.0, double(wc / wb)), in), "bandpass");
}

// The six effects' instance layouts, as their constructors leave them.
struct EffectKind {
    const char* name;
    uint64_t (*process)(u32, u32, u32, u32, u32);
    const char* shape;                                    // of the cookbook reference
    // Byte offsets into the instance. From states on there are 16 bytes for each of eight
    // channels, then the flag word if the effect has one, then five coefficients and the last
    // designed values. For the peaking effect that is 80 + 128 = 208 for the flag, 212 for the
    // coefficients and 212 + 20 = 232 for last_w.
    u32 states, flag, coeffs, last_w, last_second, rate;  // flag and last_second 0: none
};
const EffectKind kEffects[] = {
    {"low-pass", f_002de5f8, "lowpass", 64, 0, 192, 212, 0, 216},
    {"high-pass", f_002de780, "highpass", 64, 0, 192, 212, 0, 216},
    {"band-pass", f_002de908, "bandpass", 72, 0, 200, 220, 224, 228},
    {"peaking", f_002deb8c, "peaking", 80, 208, 212, 232, 236, 244},
    {"low shelf", f_002dedc8, "lowshelf", 72, 200, 204, 224, 228, 232},
    {"high shelf", f_002defc0, "highshelf", 72, 200, 204, 224, 228, 232},
};
// Throwing on an unknown name makes a typing error in a case table fail the test instead of
// running another effect. The reference points into the static table, so an Effect may keep it.
const EffectKind& effect(const std::string& name) {
    for (const auto& k : kEffects)
        if (name == k.name) return k;
    throw std::runtime_error(name);
}

// The angular frequency an effect makes of a frequency at 48 kHz, and the limits it keeps w in.
constexpr float kRate = 48000.0f;
// The order of the float operations matters, since the tests compare coefficients designed from
// this value with the effect's own bit for bit.
float omega(float hz) { return 6.28318530717958648f * hz / kRate; }
// At 48 kHz these limits lie near 0.76 Hz and 22918 Hz.
constexpr float kLowLimit = 1.0e-4f, kHighLimit = 3.0f;
// Frequencies whose w is exactly the lower and the upper limit.
float hz_of(float w) {
    // The inverse can be off by a rounding step, so the loops move hz one float at a time until
    // omega gives w again. Not every w need have such a float, which is why the test using this
    // asserts the round trip first.
    float hz = w * kRate / 6.28318530717958648f;
    while (omega(hz) < w) hz = std::nextafter(hz, 1e9f);
    while (omega(hz) > w) hz = std::nextafter(hz, 0.0f);
    return hz;
}

// A two-channel instance of an effect with its frequency, second and third parameters.
struct Effect {
    alignas(16) uint8_t bytes[256] = {};
    const EffectKind& k;
    Effect(const EffectKind& kind, float hz, float second = 0, float third = 0) : k(kind) {
        ref<u8>(i() + kInstChannels) = 2;
        at(56) = hz;
        // For the low-pass and high-pass effects offset 64 is already the first state word of
        // channel 0, so second must be 0 for them or the filter would not start from rest.
        at(64) = second;
        at(k.last_w) = hz;  // the last designed values start as the parameters
        if (k.last_second) at(k.last_second) = second;
        // A state offset of 80 singles out the peaking row. The guard is needed because offset 72
        // belongs to the filter states in the other effects.
        if (k.states == 80) at(72) = third, at(240) = third;  // the peaking effect's Q
        at(k.rate) = kRate;
    }
    u32 i() { return gaddr(bytes); }
    float& at(u32 offset) { return ref<float>(i() + offset); }
    float& state(u32 channel, u32 word) { return at(k.states + 16 * channel + 4 * word); }
    // Processes one block and tells from the input record whether the effect swapped, that is,
    // filtered. The return value must be 1 in both cases, so it cannot tell them apart.
    bool filters(Block& b) {
        const u32 before = load32(b.c() + kCtxInput);
        EXPECT_EQ(lo32(k.process(i(), b.c(), 0, 0, sp())), 1u) << k.name;
        return load32(b.c() + kCtxInput) != before;
    }
};

// The coefficients of a shape's design from w and its other two design values.
std::vector<float> design(const std::string& shape, float w, float v2, float v3) {
    float k[64] = {};
    if (shape == "lowpass") f_002b7bb8(gaddr(k), fb(w), 0, 0, sp());
    if (shape == "highpass") f_002b7c48(gaddr(k), fb(w), 0, 0, sp());
    if (shape == "bandpass") f_002b7cdc(gaddr(k), fb(w), fb(v2), 0, sp());
    // Moving the address back by 212 bytes makes the coefficients land at k + 10.
    if (shape == "peaking") f_002b7e20(gaddr(k + 10) - 212, fb(w), fb(v2), fb(v3), sp());
    if (shape == "lowshelf") f_002b7ee0(gaddr(k), fb(w), fb(v2), 0, sp());
    if (shape == "highshelf") f_002b8090(gaddr(k), fb(w), fb(v2), 0, sp());
    const float* c = shape == "peaking" ? k + 10 : k;
    return std::vector<float>(c, c + 5);
}

// Each effect designs its shape from the clamped w and filters every channel from rest with it,
// or passes the block on untouched (no swap) where its shape would change nothing: at and beyond
// its frequency limit, at a gain of exactly one.
TEST(BiquadEffects, EachFiltersLikeItsShapeOrPassesTheBlockOn) {
    ensure_environment();
    const float lo = hz_of(kLowLimit), hi = hz_of(kHighLimit);
    ASSERT_EQ(omega(lo), kLowLimit);
    ASSERT_EQ(omega(hi), kHighLimit);
    // The nearest floats inside the limits must still filter while the limits themselves bypass,
    // which pins the comparisons down to one float step.
    const float below_hi = std::nextafter(hi, 0.0f), above_lo = std::nextafter(lo, 1e9f);
    struct Case {
        const char* effect;
        float hz, second, third;
        bool filtered;
        // These are values after clamping: a peaking Q of 100 is expected as 40 and 0.01 as 0.1,
        // and 0.2 Hz as w = 1e-4. For cases that are not filtered they are unused and left at 0.
        float w, v2, v3;  // the design the effect makes
    } cases[] = {
        {"low-pass", 2000, 0, 0, true, omega(2000), 0, 0},
        {"low-pass", 0.2f, 0, 0, true, kLowLimit, 0, 0},
        {"low-pass", below_hi, 0, 0, true, omega(below_hi), 0, 0},
        {"low-pass", hi, 0, 0, false, 0, 0, 0},
        {"low-pass", 23900, 0, 0, false, 0, 0, 0},
        {"high-pass", 2000, 0, 0, true, omega(2000), 0, 0},
        {"high-pass", 23500, 0, 0, true, kHighLimit, 0, 0},
        {"high-pass", above_lo, 0, 0, true, omega(above_lo), 0, 0},
        {"high-pass", lo, 0, 0, false, 0, 0, 0},
        {"high-pass", 0.2f, 0, 0, false, 0, 0, 0},
        {"band-pass", 1000, 500, 0, true, omega(1000), omega(500), 0},
        {"band-pass", 0.2f, 0.1f, 0, true, kLowLimit, kLowLimit, 0},
        {"band-pass", 1000, 60000, 0, false, 0, 0, 0},
        {"peaking", 1000, 2, 1, true, omega(1000), 2, 1},
        {"peaking", 1000, 0.5f, 100, true, omega(1000), 0.5f, 40},
        {"peaking", 1000, 2, 0.01f, true, omega(1000), 2, 0.1f},
        {"peaking", 23500, 2, 1, true, kHighLimit, 2, 1},
        {"peaking", 0.2f, 2, 1, true, kLowLimit, 2, 1},
        {"peaking", 1000, 1, 1, false, 0, 0, 0},
        {"low shelf", 2000, 2, 0, true, omega(2000), 2, 0},
        {"low shelf", 2000, 1.001f, 0, true, omega(2000), 1.001f, 0},
        {"low shelf", 23500, 0.5f, 0, true, kHighLimit, 0.5f, 0},
        {"low shelf", above_lo, 2, 0, true, omega(above_lo), 2, 0},
        {"low shelf", 2000, 1, 0, false, 0, 0, 0},
        {"low shelf", lo, 2, 0, false, 0, 0, 0},
        {"low shelf", 0.2f, 2, 0, false, 0, 0, 0},
        {"high shelf", 2000, 0.5f, 0, true, omega(2000), 0.5f, 0},
        {"high shelf", 2000, 0.999f, 0, true, omega(2000), 0.999f, 0},
        {"high shelf", 0.2f, 2, 0, true, kLowLimit, 2, 0},
        {"high shelf", below_hi, 2, 0, true, omega(below_hi), 2, 0},
        {"high shelf", 2000, 1, 0, false, 0, 0, 0},
        {"high shelf", hi, 2, 0, false, 0, 0, 0},
        {"high shelf", 23900, 2, 0, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.effect) + " at " + std::to_string(c.hz) + " Hz, " +
                                 std::to_string(c.second) + ", " + std::to_string(c.third);
        Effect e(effect(c.effect), c.hz, c.second, c.third);
        Block b(2, 21);
        const auto in0 = b.input(0), in1 = b.input(1);
        // This call processes the block, so the inputs had to be copied before it and the checks
        // below look at its result.
        ASSERT_EQ(e.filters(b), c.filtered) << what;
        if (!c.filtered) {
            EXPECT_EQ(b.current(0), in0) << what;
            continue;
        }
        const auto k = design(e.k.shape, c.w, c.v2, c.v3);
        EXPECT_EQ(std::vector<float>(&e.at(e.k.coeffs), &e.at(e.k.coeffs) + 5), k) << what;
        // Both sides start from rest and use the same coefficients, so the samples must be equal
        // exactly. Channel 1 has different noise, which would expose state shared between
        // channels.
        EXPECT_EQ(b.current(0), run_filter(k.data(), in0, 256)) << what;
        EXPECT_EQ(b.current(1), run_filter(k.data(), in1, 256)) << what;
        if (e.k.flag) EXPECT_EQ(load32(e.i() + e.k.flag), 1u) << what;
    }
}

// Going from filtering to passing the block on puts every channel's state at rest, so that the
// next filtered block starts from rest; staying bypassed, or going back to filtering, leaves the
// states alone. Each effect designs again only when what it designs from changed.
TEST(BiquadEffects, EachClearsItsStatesOnceBypassedAndDesignsOnlyOnChange) {
    ensure_environment();
    struct Case {
        const char* effect;
        float hz, second, third;   // filtered
        float off_hz, off_second;  // passed on
        // A byte offset into the instance: 56 for the frequency, 64 for the second parameter, 72
        // for the peaking Q.
        u32 change;                // the parameter whose change alone designs again
        float changed;
    } cases[] = {
        {"low-pass", 2000, 0, 0, 23900, 0, 56, 2500},
        {"high-pass", 2000, 0, 0, 0.2f, 0, 56, 2500},
        {"band-pass", 1000, 500, 0, 1000, 60000, 64, 400},
        {"peaking", 1000, 2, 1, 1000, 1, 72, 2},
        {"low shelf", 2000, 2, 0, 2000, 1, 64, 3},
        {"high shelf", 2000, 0.5f, 0, 23900, 0.5f, 64, 0.25f},
    };
    for (const Case& c : cases) {
        Effect e(effect(c.effect), c.hz, c.second, c.third);
        Block b(2, 22);
        ASSERT_TRUE(e.filters(b)) << c.effect;
        // The second channel's state must be non-zero here, or the later check that a bypass
        // clears it would prove nothing.
        ASSERT_NE(e.state(1, 2), 0.0f) << c.effect;
        // The same parameters again: the coefficients stay as they are.
        float* k = &e.at(e.k.coeffs);
        const float designed[5] = {k[0], k[1], k[2], k[3], k[4]};
        k[2] = 0.5f;
        k[0] = k[1] = k[3] = k[4] = 0;
        ASSERT_TRUE(e.filters(b)) << c.effect;
        EXPECT_EQ(k[2], 0.5f) << c.effect << ": designed again without a change";
        // One parameter changed: designed anew.
        e.at(c.change) = c.changed;
        ASSERT_TRUE(e.filters(b)) << c.effect;
        EXPECT_NE(k[2], 0.5f) << c.effect << ": not designed after parameter " << c.change << " changed";
        // Bypassed: both channels' states at rest.
        e.at(56) = c.off_hz;
        e.at(64) = c.off_second;
        ASSERT_FALSE(e.filters(b)) << c.effect;
        for (u32 ch = 0; ch < 2; ch++)
            for (u32 w = 0; w < 4; w++) EXPECT_EQ(e.state(ch, w), 0.0f) << c.effect << " channel " << ch;
        if (e.k.flag) EXPECT_EQ(load32(e.i() + e.k.flag), 0u) << c.effect;
        // Bypassed again: what the states hold is left alone.
        e.state(0, 0) = 9.0f;
        ASSERT_FALSE(e.filters(b)) << c.effect;
        EXPECT_EQ(e.state(0, 0), 9.0f) << c.effect << ": cleared while already bypassed";
        // Filtering again from rest gives the first block's output.
        e.state(0, 0) = 0.0f;
        e.at(56) = c.hz;
        e.at(64) = c.second;
        // The changed parameter goes back to its original value too, for the peaking effect the Q
        // that the two lines above do not cover. Otherwise the new design would differ from the
        // saved coefficients.
        e.at(c.change) = c.change == 56 ? c.hz : c.change == 64 ? c.second : c.third;
        // Equal seeds give both instances the same input, so a difference in output can come only
        // from leftover state or coefficients.
        Block fresh(2, 23), again(2, 23);
        Effect first(effect(c.effect), c.hz, c.second, c.third);
        ASSERT_TRUE(first.filters(fresh));
        ASSERT_TRUE(e.filters(again)) << c.effect;
        EXPECT_EQ(again.current(0), fresh.current(0)) << c.effect;
        for (int i = 0; i < 5; i++) EXPECT_EQ(k[i], designed[i]) << c.effect << " coefficient " << i;
    }
}

TEST(BiquadEffects, ZeroChannelsStillSwap) {
    ensure_environment();
    alignas(16) uint8_t inst[256] = {};
    const u32 i = gaddr(inst);
    ref<float>(i + 56) = 2000.0f;
    ref<float>(i + 216) = 48000.0f;
    // The instance's channel count stays 0 and the block carries no noise, so the swap is the only
    // visible effect of the call.
    Block b(0, 1);
    const u32 before = load32(b.c() + kCtxInput);
    f_002de5f8(i, b.c(), 0, 0, sp());
    EXPECT_NE(load32(b.c() + kCtxInput), before);
}

}  // namespace
