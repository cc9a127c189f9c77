// Splice-shift node: the crossfade over one splice length, the drift and wrap of the read
// position, the channel reset, the rate update's modes and grants, and the buffer release.
#include "game/audio/effects/splice_shift.h"

#include <cmath>
#include <limits>

#include "../engine_test_util.h"

using namespace enginetest;

namespace {

struct Node {
    alignas(16) uint8_t bytes[152 + 28 * 4] = {};
    explicit Node(u32 records, s32 splice = 8) {
        store16(a() + 144, 152);
        store32(a() + 92, records);
        store32(a() + 100, u32(splice));
    }
    u32 a() { return gaddr(bytes); }
    u32 rec(u32 i) { return a() + 152 + 28 * i; }
};

TEST(SpliceShift, SizeGrowsByOneRecordPerChannel) {
    ensure_environment();
    for (auto [channels, size] : {std::pair{0u, 152u}, {1u, 180u}, {2u, 208u}, {8u, 376u}}) {
        u32 desc[3] = {0, 0, channels};
        EXPECT_EQ(lo32(f_002b1bfc(gaddr(desc), 0, 0, 0, sp())), size);
    }
}

// The splice written the long way: weight t and its step, y from A then B.
std::vector<float> splice_reference(const std::vector<float>& a, const std::vector<float>& b, s32 L, s32 n) {
    double t = n > 0 ? kSpliceC1 : kSpliceC3;
    const double step = n > 0 ? kSpliceC2 / double(L) : kSpliceC1 / double(L);
    const s32 m = std::min(n < 0 ? -n : n, L);
    std::vector<float> out(size_t(L), 0.0f);
    for (s32 k = 0; k < L; k++) {
        const double x = a[size_t(k)];
        const double y = k + m < L ? a[size_t(k + m)] : b[size_t(k + m - L)];
        out[size_t(k)] = float((kSpliceC1 - t) * x + t * y);
        t += step;
    }
    return out;
}

TEST(SpliceShift, CrossfadeMovesFromOneReadPositionToTheOther) {
    ensure_environment();
    const s32 L = 8;
    Node node(2, L);
    std::vector<float> a(L), b(L);
    for (s32 k = 0; k < L; k++) {
        a[size_t(k)] = float(k + 1);
        b[size_t(k)] = float(100 + k);
    }
    for (s32 n : {0, 3, -3, 8, -8, 11, -20}) {
        std::vector<float> out(L + 1, -7.0f);
        f_002b1c4c(node.a(), gaddr(a.data()), gaddr(b.data()), gaddr(out.data()), args({u32(n)}));
        const auto want = splice_reference(a, b, L, n);
        for (s32 k = 0; k < L; k++)
            EXPECT_NEAR(out[size_t(k)], want[size_t(k)], 1e-4f) << "n " << n << " k " << k;
        EXPECT_EQ(out[L], -7.0f) << "wrote past the splice, n " << n;
        if (n == 0)
            for (s32 k = 0; k < L; k++) EXPECT_EQ(out[size_t(k)], kSpliceC1 * a[size_t(k)]);
    }
    // Shift 3 fades from the shifted signal (t = 1) towards A: frame 0 is A[3] in full.
    std::vector<float> out(L);
    f_002b1c4c(node.a(), gaddr(a.data()), gaddr(b.data()), gaddr(out.data()), args({3}));
    EXPECT_EQ(out[0], a[3]);
    EXPECT_EQ(out[5], kSpliceC1 * a[5] + (1.0f - 5.0f / 8) * (b[0] - a[5]));
}

TEST(SpliceShift, DriftWrapsTheReadPositionTowardsZero) {
    ensure_environment();
    Node node(1, 10);
    struct Case {
        float rate, pos;
        s32 len;
        float want_pos;
        s32 want_wrap;
    } cases[] = {
        {1.0f, 5.0f, 100, 5.0f, 0},       // unity: the position stays
        {1.0f, -60.0f, 100, 40.0f, 100},  // closer after wrapping up by the length
        {0.5f, 10.0f, 100, 20.0f, 0},     // slower: moves by (1 - r) x 2L
        {0.5f, 45.0f, 100, -45.0f, -100}, {1.5f, 10.0f, 100, 5.0f, 0},  // faster: moves back by (r - 1) x L
        {1.5f, -45.0f, 100, 50.0f, 100},  {0.5f, 40.0f, 100, -50.0f, -100},  // a tie wraps
    };
    for (const auto& c : cases) {
        ref<float>(node.a() + 80) = c.rate;
        struct {
            float pos;
            u32 pad[3];
            s32 len;
        } rec = {c.pos, {}, c.len};
        const s32 wrap = s32(lo32(f_002b1d4c(node.a(), gaddr(&rec), 0, 0, sp())));
        EXPECT_EQ(wrap, c.want_wrap) << c.rate << " " << c.pos;
        EXPECT_EQ(rec.pos, c.want_pos) << c.rate << " " << c.pos;
    }
}

TEST(SpliceShift, RateUpdateModesAndGrants) {
    ensure_environment();
    Node node(3, 16);
    for (u32 i = 0; i < 3; i++) {
        ref<float>(node.rec(i)) = 9.0f;
        store32(node.rec(i) + 20, u32(10 + 5 * i));
        store32(node.rec(i) + 24, 7);
    }
    // Mode 0 and no change: the request passes through.
    ref<float>(node.a() + 72) = 0.0f;
    EXPECT_EQ(lo32(f_002b1e48(node.a(), 0, 0, 256, sp())), 256u);

    // Holding at the hold rate: mode 2, grant = request - (smallest count + offset).
    ref<float>(node.a() + 72) = kSpliceRateHold;
    store32(node.a() + 112, 6);
    EXPECT_EQ(lo32(f_002b1e48(node.a(), 0, 0, 256, sp())), 240u);
    EXPECT_EQ(load32(node.a() + 128), 2u);
    EXPECT_EQ(ref<float>(node.a() + 80), kSpliceRateHold);
    EXPECT_EQ(load32(node.a() + 124), 10u);
    EXPECT_EQ(load32(node.a() + 116), 256u);
    EXPECT_EQ(load32(node.a() + 120), 240u);
    EXPECT_EQ(lo32(f_002b1e48(node.a(), 0, 0, 12, sp())), 0u);  // never negative

    // Leaving the hold rate restarts: records reset, mode 1, grant = 2L - offset; the rate is
    // clamped with several channels.
    ref<float>(node.a() + 72) = 5.0f;
    EXPECT_EQ(lo32(f_002b1e48(node.a(), 0, 0, 256, sp())), 32u);
    EXPECT_EQ(load32(node.a() + 128), 1u);
    EXPECT_EQ(ref<float>(node.a() + 80), kSpliceRateMax);
    EXPECT_EQ(ref<float>(node.a() + 84), 5.0f);
    for (u32 i = 0; i < 3; i++) {
        EXPECT_EQ(ref<float>(node.rec(i)), kSpliceRecordReset);
        EXPECT_EQ(load32(node.rec(i) + 20), 0u);
        EXPECT_EQ(load32(node.rec(i) + 24), 0u);
    }
    // Unchanged request: the grant is still worked out.
    store32(node.a() + 112, 4);
    EXPECT_EQ(lo32(f_002b1e48(node.a(), 0, 0, 256, sp())), 28u);
    EXPECT_EQ(ref<float>(node.a() + 80), kSpliceRateMax);

    // Below the lower clamp; with one record, or the clamp switched off, no clamp.
    ref<float>(node.a() + 72) = 0.01f;
    f_002b1e48(node.a(), 0, 0, 256, sp());
    EXPECT_EQ(ref<float>(node.a() + 80), kSpliceRateMin);
    store32(node.a() + 96, 1);
    ref<float>(node.a() + 72) = 0.02f;
    f_002b1e48(node.a(), 0, 0, 256, sp());
    EXPECT_EQ(ref<float>(node.a() + 80), 0.02f);
    Node single(1, 16);
    ref<float>(single.a() + 72) = 7.0f;
    f_002b1e48(single.a(), 0, 0, 256, sp());
    EXPECT_EQ(ref<float>(single.a() + 80), 7.0f);

    // A NaN request counts as changed every time.
    ref<float>(single.a() + 72) = std::numeric_limits<float>::quiet_NaN();
    ref<float>(single.a() + 84) = std::numeric_limits<float>::quiet_NaN();
    ref<float>(single.a() + 80) = 3.0f;
    f_002b1e48(single.a(), 0, 0, 256, sp());
    EXPECT_TRUE(std::isnan(ref<float>(single.a() + 80)));
}

TEST(SpliceShift, ReleaseFreesTheBufferOnce) {
    ensure_environment();
    CountingAllocator alloc;
    const u32 e = make_engine(alloc);
    const int live = alloc.live;
    Node node(1);
    store32(node.a() + kInstEngine, e);
    store32(node.a() + 64, gallocator_aligned(alloc.addr(), 64, 0, 0, 16, 0, gsp()));
    EXPECT_EQ(alloc.live, live + 1);
    EXPECT_EQ(lo32(f_002b1c10(node.a(), 0, 0, 0, sp())), node.a());
    EXPECT_EQ(load32(node.a() + 64), 0u);
    EXPECT_EQ(alloc.live, live);
    f_002b1c10(node.a(), 0, 0, 0, sp());  // nothing left to free
    EXPECT_EQ(alloc.live, live);
}

}  // namespace
