// Panning laws on hand-built speaker layouts (pair selection, power sums, stereo folding) and the
// surround panner's matrix glide.
#include <cmath>

#include "../effects_test_util.h"

using namespace fxtest;

namespace {

// Multiplies an angle in degrees into radians; the layouts and expected positions below use it,
// while the panner's own parameters stay in degrees.
constexpr float deg = float(M_PI / 180.0);

// VBAP inverse of the pair (A at angle a, B at angle b): gA = m0 sin + m1 cos, gB = m2 sin + m3 cos.
void pair_matrix(float* m, float a, float b) {
    // Solves gA * (cos a, sin a) + gB * (cos b, sin b) = source direction by Cramer's rule. The
    // determinant is sin(b - a), so the two speakers must neither coincide nor lie opposite each
    // other. With a = -30 and b = 30 degrees, a source at 30 degrees gives gA = 0 and gB = 1.
    const float det = std::sin(b - a);
    m[0] = -std::cos(b) / det, m[1] = std::sin(b) / det;
    m[2] = std::cos(a) / det, m[3] = -std::sin(a) / det;
}

// A layout as the layout initialiser builds it: speaker angles per channel, pair matrices.
SpeakerLayout make_layout(s32 channels, float front, float second, float third) {
    // Angles are in radians and count from straight ahead, positive to the left.
    // Value-initialisation leaves the pair matrices that a layout does not use at zero.
    SpeakerLayout l{};
    l.channels = channels, l.front = front, l.second = second, l.third = third;
    // This is the length of the sum of the two front speaker vectors, about 1.732 for speakers at
    // 30 degrees.
    l.centre_factor = 2 * std::cos(front);
    float angle[7] = {};
    l.left_front = 0;
    // Without a centre speaker the channels run left, right, rear left, rear right. Stereo shares
    // these indices although only the first two are its real channels.
    if (channels == 2 || channels == 4) {
        l.right_front = 1, l.left_rear = 2, l.right_rear = 3;
        angle[0] = front, angle[1] = -front, angle[2] = second, angle[3] = -second;
    } else {
        // Channel 1 is the centre here, which moves the right front to 2 and the rears to 3 and 4.
        // The low-frequency channel is the last one and has no angle.
        l.right_front = 2, l.left_rear = 3, l.right_rear = 4;
        angle[0] = front, angle[1] = 0, angle[2] = -front, angle[3] = second, angle[4] = -second;
        angle[5] = third, angle[6] = -third;
    }
    for (int k = 0; k < 7; k++) l.speaker[k][0] = std::cos(angle[k]), l.speaker[k][1] = std::sin(angle[k]);
    // The right rear angle is written as a full turn minus the left one, so that each pair runs
    // counter-clockwise with b greater than a. At 110 degrees the right rear is 250, and its pair
    // with the right front goes from 250 to 330, a positive determinant of sin 80.
    const float lf = front, rf = -front, lr = second, rr = 2 * float(M_PI) - second;
    pair_matrix(l.front_pair, rf, lf);
    pair_matrix(l.left_pair, lf, lr);
    pair_matrix(l.right_pair, rr, 2 * float(M_PI) + rf);
    // Eight channels need two more pairs to close the ring: the second speakers no longer face
    // each other across the back, so the rear pair spans the third ones, from 150 to 210 degrees
    // when third is 150.
    if (channels == 8) {
        pair_matrix(l.left_back_pair, second, third);
        pair_matrix(l.rear_pair, third, 2 * float(M_PI) - third);
        pair_matrix(l.right_back_pair, 2 * float(M_PI) - third, rr);
    } else {
        pair_matrix(l.rear_pair, lr, rr);
    }
    return l;
}

// Sets up the environment before each test body, so the bodies can build their layouts, panners
// and rings directly.
class SpatialEffects : public testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
    // The three panning steps for one source; answers the row.
    std::array<float, 8> pan(SpeakerLayout& l, float x, float y, float k = 0.5f, float a = 1.0f,
                             float b = 1.0f) {
        // The position step comes first because the azimuth must be taken from the x and y it
        // stores, not from the caller's, which may lie outside the circle. The last step gets the
        // source's focus on the stack and scales the row by a times b, so only a product of 1
        // leaves unit power.
        VirtualSource s{};
        f_002b5ed8(gaddr(&s), fbits(x), fbits(y), 0, gsp());
        s.azimuth = std::atan2(s.y, s.x);
        std::array<float, 8> row{};
        f_002b5ab8(gaddr(&l), gaddr(&s), fbits(k), gaddr(row.data()), gsp());
        if (l.channels == 2)
            f_002b9408(gaddr(&l), gaddr(&s), gaddr(row.data()), 0, gsp());
        else
            f_002b9050(gaddr(&l), gaddr(&s), fbits(k), gaddr(row.data()), gsp());
        StackArgs st(gsp(), {fbits(s.focus)});
        f_002b58e8(gaddr(&l), fbits(a), fbits(b), gaddr(row.data()), st.sp);
        return row;
    }
};

// Sums the squared gains over all eight columns; skip leaves out one column, such as the
// low-frequency channel, and the default of -1 leaves out none.
float power(const std::array<float, 8>& r, s32 skip = -1) {
    float p = 0;
    for (int i = 0; i < 8; i++)
        if (i != skip) p += r[i] * r[i];
    return p;
}

// The point (3, 4) has length 5 and is pulled back to (0.6, 0.8), while (0.3, 0.4) is already
// inside and stays. Focus is 0 at the centre and 1 for the two farther points; at radius 0.001 it
// is the squared radius, 1e-6, hence the tight 1e-9 tolerance that tells it from 0.
TEST_F(SpatialEffects, SourcePositionIsKeptInsideTheCircleWithItsFocus) {
    struct Case {
        float x, y, want_x, want_y, focus;
    } cases[] = {
        {3, 4, 0.6f, 0.8f, 1}, {0.3f, 0.4f, 0.3f, 0.4f, 1}, {0, 0, 0, 0, 0}, {0.001f, 0, 0.001f, 0, 1e-6f}};
    for (const auto& c : cases) {
        VirtualSource s{};
        f_002b5ed8(gaddr(&s), fbits(c.x), fbits(c.y), 0, gsp());
        EXPECT_NEAR(s.x, c.want_x, 1e-6);
        EXPECT_NEAR(s.y, c.want_y, 1e-6);
        EXPECT_NEAR(s.focus, c.focus, 1e-9) << c.x << "," << c.y;
    }
}

// Sweeps the circle in steps of 7 degrees, so sources fall between the speakers of each pair. The
// scales 0.5 and 2 cancel, which keeps the expected power at 1.
TEST_F(SpatialEffects, RingPanningKeepsUnitPowerAndPicksTheSpeakerPair) {
    struct Layout {
        s32 channels;
        float front, second, third;
    } layouts[] = {
        {4, 30 * deg, 110 * deg, 0}, {6, 30 * deg, 110 * deg, 0}, {8, 30 * deg, 90 * deg, 150 * deg}};
    for (const auto& lay : layouts) {
        auto l = make_layout(lay.channels, lay.front, lay.second, lay.third);
        for (int a = -180; a < 180; a += 7) {
            const float az = float(a) * deg;
            const auto row = pan(l, std::cos(az), std::sin(az), 0.5f, 0.5f, 2.0f);
            // Only the layouts with six or eight channels have a low-frequency column, at index 5
            // or 7. It is left out of the power and must stay exactly 0.
            const s32 lfe = lay.channels > 5 ? lay.channels - 1 : -1;
            EXPECT_NEAR(power(row, lfe), 1.0f, 1e-4) << lay.channels << " channels at " << a;
            if (lfe >= 0) EXPECT_EQ(row[lfe], 0.0f);
            for (float g : row)
                EXPECT_GE(g, -1e-6f) << a;  // a source inside its pair never gets negative gains
        }
        // A source on a speaker plays from that speaker alone.
        for (int k = 0; k < 7 && k < lay.channels - (lay.channels > 5 ? 1 : 0); k++) {
            if (lay.channels < 6 && k >= 4) break;
            // Here k is 1 instead of the sweep's 0.5, and the centre speaker at index 1 is among
            // those that must play alone in the six and eight channel layouts.
            const auto row = pan(l, l.speaker[k][0], l.speaker[k][1], 1.0f);
            EXPECT_NEAR(row[k], 1.0f, 1e-3) << lay.channels << " speaker " << k;
        }
    }
}

// A source at the origin has focus 0 and no direction. The scales 0.5 and 3 multiply to 1.5, so
// the summed power must be 1.5 squared, 2.25, whatever the channel count.
TEST_F(SpatialEffects, SpreadSourceIsPowerNormalisedAndScaled) {
    for (s32 channels : {2, 4, 6, 8}) {
        auto l = make_layout(channels, 30 * deg, channels == 8 ? 90 * deg : 110 * deg, 150 * deg);
        const auto row = pan(l, 0.0f, 0.0f, 0.5f, 0.5f, 3.0f);
        EXPECT_NEAR(power(row), 2.25f, 1e-4) << channels;
        // The centre source spreads: every positioned speaker plays.
        for (s32 k : {l.left_front, l.right_front}) EXPECT_GT(row[k], 0.1f) << channels;
    }
}

// Layouts of two channels take the stereo branch of pan, so sources behind the listener must still
// reach the two front speakers at full power.
TEST_F(SpatialEffects, StereoFoldsTheRearOntoTheFrontPair) {
    auto l = make_layout(2, 30 * deg, 0, 0);
    const auto behind = pan(l, -1.0f, 0.0f);
    EXPECT_NEAR(behind[0], behind[1], 1e-5);
    EXPECT_NEAR(power(behind), 1.0f, 1e-4);
    const auto left = pan(l, std::cos(30 * deg), std::sin(30 * deg));
    EXPECT_NEAR(left[0], 1.0f, 1e-4);
    EXPECT_NEAR(left[1], 0.0f, 1e-4);
    // Rear left folds towards the left speaker, mirrored by the rear right.
    const auto rl = pan(l, std::cos(150 * deg), std::sin(150 * deg));
    const auto rr = pan(l, std::cos(150 * deg), -std::sin(150 * deg));
    EXPECT_GT(rl[0], rl[1]);
    EXPECT_NEAR(rl[0], rr[1], 1e-4);
    // A pair wider than a quarter turn pans linearly in y and ignores the rest.
    auto wide = make_layout(2, 100 * deg, 0, 0);
    // The gains follow (1 + y) / 2 and (1 - y) / 2, so y = 0.5 gives 0.75 and 0.25. Their power is
    // 0.625: this branch does not keep unit power.
    const auto w = pan(wide, 0.0f, 0.5f);
    EXPECT_FLOAT_EQ(w[0], 0.75f);
    EXPECT_FLOAT_EQ(w[1], 0.25f);
}

}  // namespace

namespace {

// Surround panner instance: parameters, the output layout, sources, matrix, copies, counts.
struct Panner {
    // The instance needs at most 772 bytes from its aligned start, and rounding up to 16 can skip
    // up to 15, so 800 bytes are enough.
    std::vector<uint8_t> raw = std::vector<uint8_t>(800, 0);
    u32 addr() { return (gaddr(raw.data()) + 15) & ~15u; }
    float& param(u32 off) { return ref<float>(addr() + off); }
    // Eight rows of eight floats, one row per input and one column per output, so the gain from
    // input j to output o is at 8 * j + o. The 256 bytes end at 716, where the parameter copies
    // begin.
    float* matrix() { return ptr<float>(addr() + 460); }
    // The copies start as zeros and so differ from the parameters set here. A test that wants the
    // stored matrix to be used must call keep_copies first.
    Panner(u32 inputs, const SpeakerLayout& layout) {
        ref<SpeakerLayout>(addr() + 144) = layout;
        store32(addr() + 764, inputs);
        store32(addr() + 768, u32(layout.channels));
        param(64) = 1.0f, param(72) = 0.2f, param(88) = 0.5f, param(96) = 1.0f;
        param(112) = 30.0f, param(120) = 110.0f, param(128) = 150.0f, param(136) = 1.0f;
        ref<float>(addr() + 760) = 1.0f;
    }
    // Records the current parameters as those of the last block, so that the next run sees no
    // change. The copies are not in offset order: the one for 136 sits between those for 104 and
    // 112, and the order list has to match that.
    void keep_copies() {
        const u32 order[11] = {56, 64, 72, 80, 88, 96, 104, 136, 112, 120, 128};
        for (u32 i = 0; i < 11; i++) ref<float>(addr() + 716 + 4 * i) = param(order[i]);
    }
    // Processing is in place: the outputs replace the inputs in ctx.in, so tests save the inputs
    // beforehand. A flag of 1 marks a node's first block.
    void run(Context& ctx, u32 flag) { EXPECT_EQ(lo32(f_002d5598(addr(), ctx.addr(), flag, 0, gsp())), 1u); }
};

// Gives each channel its own noise, so swapped inputs would show in the mix. It must be called
// again before another run, since a run overwrites the channels.
void fill_inputs(Context& ctx, u32 n) {
    for (u32 c = 0; c < n; c++) {
        const auto v = noise(256, 20 + c);
        std::copy(v.begin(), v.end(), ctx.in(c));
    }
}

TEST_F(SpatialEffects, PannerMixesThroughItsStoredMatrixWhileNothingChanged) {
    Panner pn(2, make_layout(4, 30 * deg, 110 * deg, 0));
    pn.keep_copies();
    // Each gain is different, 1 to 4 for the first input and 11 to 14 for the second. Output 2,
    // for example, must be 3 times input 0 plus 13 times input 1.
    for (u32 j = 0; j < 2; j++)
        for (u32 o = 0; o < 4; o++) pn.matrix()[8 * j + o] = float(1 + o + 10 * j);
    Context ctx;
    fill_inputs(ctx, 2);
    std::vector<float> in0(ctx.in(0), ctx.in(0) + 256), in1(ctx.in(1), ctx.in(1) + 256);
    pn.run(ctx, 0);
    for (u32 o = 0; o < 4; o++)
        for (u32 t = 0; t < 256; t++)
            ASSERT_FLOAT_EQ(ctx.in(o)[t], in0[t] * float(1 + o) + in1[t] * float(11 + o)) << o << "," << t;
    EXPECT_EQ(pn.matrix()[0], 1.0f);  // not recomputed
}

TEST_F(SpatialEffects, PannerGlidesFromTheOldMatrixOverSixtyFourFrames) {
    Panner pn(2, make_layout(4, 30 * deg, 110 * deg, 0));
    pn.keep_copies();
    std::vector<float> old(64, 0.0f);
    for (u32 o = 0; o < 4; o++) old[o] = 0.25f, old[8 + o] = 0.5f;
    std::copy(old.begin(), old.end(), pn.matrix());
    // Changed after keep_copies, so this is the one parameter that differs from its copy and sets
    // off the new matrix.
    pn.param(56) = 40.0f;  // the source centre turns
    Context ctx;
    fill_inputs(ctx, 2);
    std::vector<float> in0(ctx.in(0), ctx.in(0) + 256), in1(ctx.in(1), ctx.in(1) + 256);
    pn.run(ctx, 0);
    // Points into the instance rather than at a copy: after the second run below, the same pointer
    // shows the second matrix.
    const float* m = pn.matrix();
    EXPECT_NE(m[0], 0.25f);
    for (u32 o = 0; o < 4; o++) {
        const float d0 = (m[o] - old[o]) / 64, d1 = (m[8 + o] - old[8 + o]) / 64;
        for (u32 t = 0; t < 256; t++) {
            // Frame 0 still plays with the old gains, frame 32 is halfway, and from frame 64 to
            // the end of the block the new gains hold.
            const float k = float(std::min(t, 64u));
            const float want = in0[t] * (old[o] + k * d0) + in1[t] * (old[8 + o] + k * d1);
            ASSERT_NEAR(ctx.in(o)[t], want, 1e-5) << o << "," << t;
        }
    }
    // The copy has caught up with the parameter, so an unchanged next block would count as
    // unchanged.
    EXPECT_EQ(ref<float>(pn.addr() + 716), 40.0f);
    // The first block of a node (position flag) takes the new matrix at once.
    pn.param(56) = -40.0f;
    fill_inputs(ctx, 2);
    std::copy(ctx.in(0), ctx.in(0) + 256, in0.begin());
    std::copy(ctx.in(1), ctx.in(1) + 256, in1.begin());
    pn.run(ctx, 1);
    // Covers just the 64 frames a glide would have taken, where the old gains would still be
    // heard.
    for (u32 o = 0; o < 4; o++)
        for (u32 t = 0; t < 64; t++) ASSERT_NEAR(ctx.in(o)[t], in0[t] * m[o] + in1[t] * m[8 + o], 1e-5);
}

// NaN compares unequal even to itself, so the parameter never matches its stored copy. The 99
// written before each block must therefore be replaced both times.
TEST_F(SpatialEffects, PannerRecomputesOnEveryBlockWhileAParameterIsNaN) {
    Panner pn(2, make_layout(2, 30 * deg, 0, 0));
    pn.param(88) = std::nanf("");
    Context ctx;
    for (int b = 0; b < 2; b++) {
        pn.matrix()[0] = 99.0f;
        fill_inputs(ctx, 2);
        pn.run(ctx, 1);
        EXPECT_NE(pn.matrix()[0], 99.0f) << b;
    }
}

TEST_F(SpatialEffects, PannerRoutesTheLfeInputOnlyThroughTheLfeColumn) {
    auto layout = make_layout(6, 30 * deg, 110 * deg, 0);
    Panner pn(6, layout);
    pn.param(104) = 0.5f, pn.param(136) = 0.8f;
    Context ctx;
    fill_inputs(ctx, 6);
    pn.run(ctx, 1);
    const float* m = pn.matrix();
    // Input 5 is the low-frequency one. Its row may feed only column 5, with the 0.8 set at offset
    // 136, while the five main inputs reach that column with 0.5 squared, 0.25.
    for (u32 o = 0; o < 5; o++) EXPECT_EQ(m[8 * 5 + o], 0.0f) << o;
    EXPECT_FLOAT_EQ(m[8 * 5 + 5], 0.8f);
    for (u32 j = 0; j < 5; j++) EXPECT_FLOAT_EQ(m[8 * j + 5], 0.25f) << j;  // b s^2
    // Sources on a circle of radius 0.2 around the front: each row keeps unit power.
    for (u32 j = 0; j < 5; j++) {
        float p = 0;
        for (u32 o = 0; o < 5; o++) p += m[8 * j + o] * m[8 * j + o];
        EXPECT_NEAR(p, 1.0f, 1e-4) << j;
    }
    // On speakers without an LFE channel the LFE input's row is not computed: it is not heard.
    Panner quad(6, make_layout(4, 30 * deg, 110 * deg, 0));
    quad.param(104) = 0.5f, quad.param(136) = 0.8f;
    fill_inputs(ctx, 6);
    quad.run(ctx, 1);
    for (u32 o = 0; o < 8; o++) EXPECT_EQ(quad.matrix()[8 * 5 + o], 0.0f) << o;
    float power = 0;
    for (u32 o = 0; o < 4; o++) power += quad.matrix()[8 * 4 + o] * quad.matrix()[8 * 4 + o];
    EXPECT_NEAR(power, 1.0f, 1e-4);  // the last main input's row is
}

// At distance zero both sources collapse onto the origin, with the azimuth atan2 gives there, 0.
TEST_F(SpatialEffects, PlacementAtTheListenerAndBehindIt) {
    VirtualSource src[8] = {};
    StackArgs st(gsp(), {fbits(0.0f), fbits(0.0f), fbits(0.0f), fbits(30.0f), fbits(110.0f), fbits(150.0f)});
    f_002c9934(0, gaddr(src), 2, fbits(45.0f), st.sp);
    for (int j = 0; j < 2; j++) {
        EXPECT_EQ(src[j].x, 0.0f);
        EXPECT_EQ(src[j].y, 0.0f);
        EXPECT_EQ(src[j].azimuth, std::atan2(0.0f, 0.0f));
    }
    StackArgs mono(gsp(), {fbits(-1.0f), 0, 0, 0, 0, 0});
    f_002c9934(0, gaddr(src), 1, fbits(30.0f), mono.sp);
    // The factor -1 mirrors the 30 degree direction through the listener. The azimuth is stored as
    // 210 degrees, not folded to the -150 that atan2 would give for the same point.
    EXPECT_NEAR(src[0].x, -std::cos(30 * deg), 1e-6);
    EXPECT_NEAR(src[0].y, -std::sin(30 * deg), 1e-6);
    EXPECT_NEAR(src[0].azimuth, 30 * deg + float(M_PI), 1e-6);
}

}  // namespace

namespace {

// Voice context with a ring of N samples holding 0, 1, 2, ..., and a source whose own low-pass
// passes its input unchanged.
struct VoiceRing {
    static constexpr u32 N = 1000;
    std::vector<uint8_t> ctx = std::vector<uint8_t>(400, 0);
    std::vector<uint8_t> source = std::vector<uint8_t>(128, 0);
    std::vector<float> ring = std::vector<float>(N);
    std::vector<float> a = std::vector<float>(256), b = std::vector<float>(256), c = std::vector<float>(256);
    u32 ctx_addr() { return gaddr(ctx.data()); }
    u32 src() { return gaddr(source.data()); }
    float& delay() { return ref<float>(src() + 100); }
    float& change() { return ref<float>(src() + 104); }
    VoiceRing() {
        // Each sample holds its own index, so an interpolated output reads directly as the ring
        // position it came from.
        for (u32 i = 0; i < N; i++) ring[i] = float(i);
        store32(ctx_addr() + 272, gaddr(ring.data()));
        store32(ctx_addr() + 312, N);
        // The other coefficients stay zero, so the filter's output equals its input.
        ref<float>(src() + 24) = 1.0f;  // b0 of the low-pass
    }
    // Reads n samples into a; b and c are working buffers. The source's delay is moved on by the
    // call, so a second read would start from the new value.
    void read(u32 p, u32 n, u32 f) {
        StackArgs st(gsp(), {gaddr(c.data()), p, n, f});
        f_002c08d8(ctx_addr(), src(), gaddr(a.data()), gaddr(b.data()), st.sp);
    }
};

TEST_F(SpatialEffects, DelayReaderInterpolatesAlongTheRing) {
    struct Case {
        u32 p;
        float delay, change;
    } cases[] = {{500, 100.0f, 0.0f}, {500, 100.25f, 0.0f}, {40, 100.0f, 0.0f},
                 {40, 100.5f, 0.0f},  {700, 50.0f, 0.125f}, {700, 50.0f, -0.25f}};
    // Covers whole and fractional delays, a read that crosses the ring's end, and a delay that
    // grows or shrinks. At p = 40 and delay 100.5, sample 44 falls at -0.5, wraps to 999.5 and
    // blends samples 999 and 0 into 499.5.
    for (const auto& c : cases) {
        VoiceRing v;
        v.delay() = c.delay, v.change() = c.change;
        v.read(c.p, 128, 16);
        // Sample k reads the ring at P + f + k - (delay + k x change), wrapped into the ring.
        for (u32 k = 0; k < 128; k++) {
            double at = double(c.p + 16 + k) - (double(c.delay) + double(k) * c.change);
            if (at < 0) at += VoiceRing::N;
            const u32 i0 = u32(at);
            const double fr = at - i0;
            const double want = v.ring[i0] * (1 - fr) + v.ring[(i0 + 1) % VoiceRing::N] * fr;
            // The allowance grows with k, from 0.002 at the first sample to 0.256 at the last.
            ASSERT_NEAR(v.a[k], want, 2e-3 * float(k + 1)) << c.p << "," << c.delay << "," << k;
        }
        // The delay left behind is where the next block continues: 50 with a change of 0.125 ends
        // at 66, and with -0.25 at 18.
        EXPECT_FLOAT_EQ(v.delay(), c.delay + 128 * c.change);
    }
}

TEST_F(SpatialEffects, DelayWindowStraddlingTheRingStartIsCopied) {
    VoiceRing v;
    // Carries the copy buffer's address in and the window's address out. The straddling case runs
    // first, while slot still names the buffer.
    u32 slot = gaddr(v.c.data());
    float fraction = -1;
    StackArgs st(gsp(), {gaddr(&slot), 0, 64, gaddr(&fraction)});
    f_002b8240(v.ctx_addr(), 20, fbits(50.5f), 0, st.sp);
    EXPECT_EQ(slot, gaddr(v.c.data()));
    EXPECT_FLOAT_EQ(fraction, 0.5f);
    // The start 20 - 50.5 is -30.5, that is index -31 plus a fraction of 0.5. The window of 64 + 2
    // samples thus takes 31 from the ring's end, 969 to 999, and the other 35 from its start.
    for (u32 i = 0; i < 31; i++) EXPECT_EQ(v.c[i], float(VoiceRing::N - 31 + i));
    for (u32 i = 31; i < 31 + 35; i++) EXPECT_EQ(v.c[i], float(i - 31));  // F + 2 = 35 samples
    // Wholly inside: the window points into the ring itself.
    f_002b8240(v.ctx_addr(), 500, fbits(50.0f), 0, st.sp);
    EXPECT_EQ(slot, gaddr(v.ring.data() + 450));
    // Wholly before the start: the index wraps once.
    f_002b8240(v.ctx_addr(), 20, fbits(200.0f), 0, st.sp);
    // 20 - 200 is -180, which wraps to 820. The 66 samples from there end before 1000, so nothing
    // needs copying.
    EXPECT_EQ(slot, gaddr(v.ring.data() + VoiceRing::N - 180));
}

}  // namespace
