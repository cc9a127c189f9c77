// The 4x4 routines: the matrix-vector product bit for bit against a reference summed in the
// same order, the four-vector product as a matrix product (also in place), and the inverse
// against a double-precision reference, with the singular case.
#include <cstring>
#include <random>

#include "../camera_test_util.h"

using namespace camtest;

namespace {

class MatrixTransforms : public ::testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

// Each output row as ((m[j] x + m[4+j] y) + m[8+j] z) + m[12+j] w, one rounding at a time.
void reference_product(float out[4], const float* m, const float* v) {
    for (int j = 0; j < 4; j++) {
        volatile float a = m[j] * v[0];
        volatile float b = m[4 + j] * v[1];
        volatile float s = a + b;
        volatile float c = m[8 + j] * v[2];
        s = s + c;
        volatile float d = m[12 + j] * v[3];
        out[j] = s + d;
    }
}

void random_floats(std::mt19937& rng, float* dst, int n) {
    std::uniform_real_distribution<float> d(-100.0f, 100.0f);
    for (int i = 0; i < n; i++) dst[i] = d(rng);
}

TEST_F(MatrixTransforms, VectorProductIsBitEqualToTheOrderedSum) {
    std::mt19937 rng(7);
    for (int round = 0; round < 2000; round++) {
        float m[16], v[4], want[4], got[4];
        random_floats(rng, m, 16);
        random_floats(rng, v, 4);
        reference_product(want, m, v);
        EXPECT_EQ(lo32(f_000569a4(gaddr(got), gaddr(m), gaddr(v), 0, sp())), gaddr(got));
        ASSERT_EQ(std::memcmp(got, want, sizeof got), 0) << "round " << round;
        // in place
        f_000569a4(gaddr(v), gaddr(m), gaddr(v), 0, sp());
        ASSERT_EQ(std::memcmp(v, want, sizeof v), 0) << "round " << round;
    }
    // (0, 0, 0, 1) picks the fourth column
    float m[16], v[4] = {0, 0, 0, 1}, out[4];
    for (int i = 0; i < 16; i++) m[i] = float(i + 1);
    f_000569a4(gaddr(out), gaddr(m), gaddr(v), 0, sp());
    EXPECT_EQ(out[0], 13.0f);
    EXPECT_EQ(out[3], 16.0f);
}

TEST_F(MatrixTransforms, FourVectorsAreTheMatrixProductEvenInPlace) {
    std::mt19937 rng(11);
    float m[16], v[16], want[16], got[16];
    random_floats(rng, m, 16);
    random_floats(rng, v, 16);
    for (int k = 0; k < 4; k++) reference_product(want + 4 * k, m, v + 4 * k);
    f_00056a48(gaddr(got), gaddr(m), gaddr(v), 0, sp());
    EXPECT_EQ(std::memcmp(got, want, sizeof got), 0);
    f_00056a48(gaddr(v), gaddr(m), gaddr(v), 0, sp());
    EXPECT_EQ(std::memcmp(v, want, sizeof v), 0);
    // the identity on the right returns m
    float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    f_00056a48(gaddr(got), gaddr(m), gaddr(id), 0, sp());
    EXPECT_EQ(std::memcmp(got, m, sizeof m), 0);
}

TEST_F(MatrixTransforms, InverseMatchesTheReferenceAndASingularMatrixGivesTheIdentity) {
    using scenetest::Mat;
    const Mat cases[] = {
        scenetest::identity(),
        scenetest::translation(3, -4, 5),
        scenetest::mul(scenetest::translation(1, 2, 3), scenetest::rotation(40, 0, 0.6, 0.8)),
        scenetest::mul(scenetest::rotation(-75, 1, 0, 0), scenetest::scaling(2, 0.5, 4)),
    };
    for (const Mat& m : cases) {
        float in[16], out[16];
        for (int i = 0; i < 16; i++) in[i] = float(m[i]);
        f_00056634(gaddr(out), gaddr(in), 0, 0, sp());
        Mat a{}, b{};
        for (int i = 0; i < 16; i++) {
            a[i] = in[i];
            b[i] = out[i];
        }
        float product[16];
        const Mat p = scenetest::mul(a, b);
        for (int i = 0; i < 16; i++) product[i] = float(p[i]);
        EXPECT_TRUE(scenetest::near(product, scenetest::identity(), 1e-5));
        // in place gives the same
        f_00056634(gaddr(in), gaddr(in), 0, 0, sp());
        EXPECT_EQ(std::memcmp(in, out, sizeof out), 0);
    }
    float t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1}, ti[16];
    f_00056634(gaddr(ti), gaddr(t), 0, 0, sp());
    EXPECT_EQ(ti[12], -2.0f);
    EXPECT_EQ(ti[13], -3.0f);
    EXPECT_EQ(ti[14], -4.0f);

    // a zero column: singular
    float s[16] = {1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 9, 1, 2, 3}, si[16];
    f_00056634(gaddr(si), gaddr(s), 0, 0, sp());
    EXPECT_TRUE(scenetest::near(si, scenetest::identity(), 0));
}

}  // namespace
