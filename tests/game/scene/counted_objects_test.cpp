// Counted bases, the random generator and the free-standing matrix operations.
#include <cmath>
#include <cstdlib>

#include "scene_test_util.h"

using namespace scenetest;

namespace {

class CountedTest : public ::testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

TEST_F(CountedTest, ReleaseDestroysOnTheLastReferenceOnly) {
    CountingDefault counting;
    const u32 t = lo32(f_003628a4(0, 0, 0, 0, sp()));  // any counted scene object
    EXPECT_EQ(refs(t), 0);
    scene::add_ref(t, sp());
    scene::add_ref(t, sp());
    EXPECT_FALSE(drop(t));
    EXPECT_EQ(refs(t), 1);
    // Storing the object a counted field already holds keeps it alive.
    u32 field = t;
    scene::counted_store(field, t, sp());
    EXPECT_EQ(refs(t), 1);
    EXPECT_TRUE(drop(t));
    EXPECT_EQ(counting.live(), 0);
    EXPECT_FALSE(drop(0));
}

TEST_F(CountedTest, DestroyedObjectsReadCountMinusOneAndEqualsIsIdentity) {
    RefCountedWords a{}, b{};
    f_0036f3e8(gaddr(&a), 0, 0, 0, sp());
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(lo32(f_0036f384(gaddr(&a), gaddr(&a), 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(f_0036f384(gaddr(&a), gaddr(&b), 0, 0, sp())), 0u);
    f_0036f3c0(gaddr(&a), 0, 0, 0, sp());
    EXPECT_EQ(a.count, -1);
    EXPECT_EQ(a.vtable, gaddr(vt_RefCounted));
}

// The generator is drand48's: the same state sequence as the host's erand48, whose result holds
// the 48-bit state; ours keeps its top 24 bits.
TEST_F(CountedTest, RandomGeneratorFollowsTheHostsDrand48) {
    RandomGenerator g{gaddr(vt_RandomGenerator), 0, 0, 0};
    EXPECT_EQ(fr(f_0036f440(gaddr(&g), 0, 0, 0, sp())), 0.0f);
    EXPECT_EQ(g.state_low, 11u);
    EXPECT_EQ(g.state_high, 0u);

    g.state_low = 0x12345678u;
    g.state_high = 0x9ABCu;
    unsigned short xsubi[3] = {0x5678, 0x1234, 0x9ABC};
    for (int i = 0; i < 1000; i++) {
        const double want = erand48(xsubi);
        const float got = fr(f_0036f440(gaddr(&g), 0, 0, 0, sp()));
        ASSERT_EQ(got, float(std::floor(want * 16777216.0) / 16777216.0)) << "step " << i;
        ASSERT_LT(got, 1.0f);
        ASSERT_EQ(g.state_high >> 16, 0u);
    }
}

TEST_F(CountedTest, CountedFloatArraysShareTheirBlock) {
    CountingDefault counting;
    CountedArray a{}, copy{};
    f_00057128(gaddr(&a), 3, 0, 0, sp());
    ASSERT_EQ(a.count, 3);
    const auto& block = ref<ArrayBlock>(a.block);
    EXPECT_EQ(ref<s32>(block.data - 4), 3);
    for (int i = 0; i < 3; i++) EXPECT_EQ(ref<float>(block.data + 4 * i), 0.0f);
    copy = a;
    scene::add_ref(a.block, sp());
    f_00057240(gaddr(&a), 0, 0, 0, sp());
    EXPECT_EQ(counting.live(), 2);  // the block and its elements stay with the copy
    f_00057240(gaddr(&copy), 0, 0, 0, sp());
    EXPECT_EQ(counting.live(), 0);
    CountedArray empty{};
    f_00057128(gaddr(&empty), u32(-2), 0, 0, sp());
    EXPECT_EQ(empty.count, 0);
    EXPECT_EQ(empty.block, 0u);
}

TEST_F(CountedTest, MatrixOperations) {
    // transpose twice gives the start back, and once moves (r, c) to (c, r)
    float m[16], t[16], back[16];
    for (int i = 0; i < 16; i++) m[i] = float(i * 3 + 1);
    f_0032c148(gaddr(m), gaddr(t), 0, 0, sp());
    f_0032c148(gaddr(t), gaddr(back), 0, 0, sp());
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) EXPECT_EQ(t[4 * c + r], m[4 * r + c]);
    for (int i = 0; i < 16; i++) EXPECT_EQ(back[i], m[i]);

    // transform vector with a translation: points move, directions do not
    Mat tr = translation(4, 5, 6);
    float tm[16];
    for (int i = 0; i < 16; i++) tm[i] = float(tr[i]);
    float point[4] = {1, 2, 3, 1}, dir[4] = {1, 2, 3, 0};
    f_0032c0a4(gaddr(tm), gaddr(point), 0, 0, sp());
    f_0032c0a4(gaddr(tm), gaddr(dir), 0, 0, sp());
    EXPECT_EQ(point[0], 5.0f);
    EXPECT_EQ(point[1], 7.0f);
    EXPECT_EQ(point[2], 9.0f);
    EXPECT_EQ(point[3], 1.0f);
    EXPECT_EQ(dir[0], 1.0f);
    EXPECT_EQ(dir[2], 3.0f);

    // every row rounds as m[r] x + m[4 + r] y + m[8 + r] z + m[12 + r] w summed left to right, for
    // values whose sums lose bits in any other order, infinities and NaN included
    {
        const float big = 1.0e8f, tiny = 1.5e-38f, inf = INFINITY;
        const float mats[][16] = {
            {big, 1, -big, 3, 1, big, 7, -1, -big, 0.5f, big, 9, 3, -3, 1, big},
            {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.1f, 1.3f, 1.7f, 1.9f, 2.3f, 2.9f, 3.1f},
            {tiny, -tiny, 1, 0, inf, 1, 0, 2, 1, -inf, NAN, 3, 0, 0, 0, 1},
        };
        const float vecs[][4] = {{1, 1, 1, 1}, {3.3f, -7.1f, 1e-3f, 1}, {tiny, big, -big, 0.25f}};
        for (const auto& mat : mats)
            for (const auto& vec : vecs) {
                float got[4] = {vec[0], vec[1], vec[2], vec[3]};
                f_0032c0a4(gaddr(mat), gaddr(got), 0, 0, sp());
                for (int r = 0; r < 4; r++) {
                    float want = mat[r] * vec[0];
                    want = want + mat[4 + r] * vec[1];
                    want = want + mat[8 + r] * vec[2];
                    want = want + mat[12 + r] * vec[3];
                    if (std::isnan(want))
                        EXPECT_TRUE(std::isnan(got[r])) << r;
                    else
                        EXPECT_EQ(got[r], want) << r;
                }
            }
    }

    // axis rotation against the reference, for a unit axis
    const double len = std::sqrt(14.0);
    float axis[3] = {float(1 / len), float(2 / len), float(3 / len)};
    float rot[16];
    f_0032c1cc(gaddr(rot), f(float(M_PI / 3)), gaddr(axis), 0, sp());
    EXPECT_TRUE(near(rot, rotation(60, 1 / len, 2 / len, 3 / len)));

    // look-at from (0, 0, 5) at the origin: identity rotation, translation (0, 0, 5)
    float eye[3] = {0, 0, 5}, target[3] = {0, 0, 0}, up[3] = {0, 1, 0}, frame[16];
    f_0032c2c0(gaddr(frame), gaddr(eye), gaddr(target), gaddr(up), sp());
    EXPECT_TRUE(near(frame, translation(0, 0, 5)));
}

}  // namespace
