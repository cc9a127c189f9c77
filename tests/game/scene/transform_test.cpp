// Transform and Transformable: products in the right order, rotations, inverse and transpose
// against independently computed matrices; the composite T R S M and its animation.
#include <algorithm>
#include <functional>

#include "scene_test_util.h"

using namespace scenetest;

namespace {

// Runs the guest's matrix routines on transforms and nodes and compares the stored floats with
// matrices worked out separately in double precision. The post_ wrappers turn floats into bit
// patterns for the guest calls. Tests of a bare matrix use LocalTransform, which starts as the
// identity and destroys itself; tests of a node set its components, ask for the composite and then
// drop the reference they hold. SetUp must come first, because it loads the image and installs the
// default allocator.
class TransformTest : public ::testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

void post_translate(u32 t, float x, float y, float z) { f_0036b4d8(t, f(x), f(y), f(z), sp()); }
void post_scale(u32 t, float x, float y, float z) { f_0036b7bc(t, f(x), f(y), f(z), sp()); }
// The guest call has room for four values before the stack pointer, so z goes through StackArgs,
// whose temporary lives until the call has returned.
void post_rotate(u32 t, float deg, float x, float y, float z) {
    f_0036b828(t, f(deg), f(x), f(y), StackArgs(sp(), {f(z)}).sp);
}
// The order is x, y, z, w, with the half angle inside: (0, 0, sin 22.5°, cos 22.5°) is the turn of
// 45 degrees about z used below.
void post_quaternion(u32 t, float x, float y, float z, float w) {
    float q[4] = {x, y, z, w};
    f_0036b898(t, gaddr(q), 0, 0, sp());
}

// One product to check: apply works on a transform that starts as the identity, and want is the
// same product built with the reference matrices.
struct ProductCase {
    const char* name;
    std::function<void(u32)> apply;
    Mat want;
};

TEST_F(TransformTest, ProductsMatchIndependentMatrices) {
    // Scales (1, 1, 1) to unit length, which matters because the rotation takes its axis as given;
    // 120 degrees about it carries x to y, y to z and z to x.
    const double r = 1 / std::sqrt(3.0);
    const ProductCase cases[] = {
        {"translate", [](u32 t) { post_translate(t, 1, 2, 3); }, translation(1, 2, 3)},
        {"scale", [](u32 t) { post_scale(t, 2, 3, 4); }, scaling(2, 3, 4)},
        {"rotate x", [](u32 t) { post_rotate(t, 90, 1, 0, 0); }, rotation(90, 1, 0, 0)},
        {"rotate y", [](u32 t) { post_rotate(t, 30, 0, 1, 0); }, rotation(30, 0, 1, 0)},
        {"rotate z", [](u32 t) { post_rotate(t, -45, 0, 0, 1); }, rotation(-45, 0, 0, 1)},
        {"rotate diagonal", [r](u32 t) { post_rotate(t, 120, float(r), float(r), float(r)); },
         rotation(120, r, r, r)},
        {"quaternion", [](u32 t) { post_quaternion(t, 0, 0, std::sin(M_PI / 8), std::cos(M_PI / 8)); },
         rotation(45, 0, 0, 1)},
        // The later factor acts first on vectors.
        {"scale then translate",
         [](u32 t) {
             // The order shows in the last column: scaling times translation puts (2, 3, 4) there,
             // while the opposite order would leave (1, 1, 1).
             post_scale(t, 2, 3, 4);
             post_translate(t, 1, 1, 1);
         },
         mul(scaling(2, 3, 4), translation(1, 1, 1))},
        {"translate rotate scale",
         [](u32 t) {
             post_translate(t, 5, -1, 2);
             post_rotate(t, 60, 0, 1, 0);
             post_scale(t, 0.5f, 2, 1);
         },
         mul(mul(translation(5, -1, 2), rotation(60, 0, 1, 0)), scaling(0.5, 2, 1))},
        {"post multiply",
         [](u32 t) {
             // The second factor gets its own product before it is multiplied in, so a result that
             // mixed up the two operands would not match.
             LocalTransform other;
             post_rotate(other.addr(), 10, 1, 0, 0);
             post_translate(other.addr(), 0, 7, 0);
             post_scale(t, 3, 3, 3);
             f_0036b7b0(t, other.addr(), 0, 0, sp());
         },
         mul(scaling(3, 3, 3), mul(rotation(10, 1, 0, 0), translation(0, 7, 0)))},
    };
    // A new transform for each case keeps one product from leaking into the next.
    for (const auto& c : cases) {
        LocalTransform t;
        c.apply(t.addr());
        EXPECT_TRUE(near(t.m(), c.want)) << c.name;
    }
}

// The translation read back is the matrix's last column, each axis its own.
TEST_F(TransformTest, TranslationReadsBackEachAxis) {
    LocalTransform t;
    post_translate(t.addr(), 1, 2, 3);
    float x = 0, y = 0, z = 0;
    f_0036b4bc(t.addr(), gaddr(&x), gaddr(&y), gaddr(&z), sp());
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(y, 2.0f);
    EXPECT_EQ(z, 3.0f);
}

// The caller must supply a unit axis. Had the routine normalised (0, 0, 2) to (0, 0, 1), element
// 10 would be 1.
TEST_F(TransformTest, AxisIsNotNormalised) {
    LocalTransform t;
    post_rotate(t.addr(), 90, 0, 0, 2);
    // (1 - cos) z^2 + cos = 4 on the z axis: the rotation scales as well.
    EXPECT_NEAR(t.m()[10], 4.0f, 1e-6);
}

TEST_F(TransformTest, InverseTransposeAndVectors) {
    LocalTransform t;
    post_translate(t.addr(), 3, -2, 1);
    post_rotate(t.addr(), 33, 0, 1, 0);
    post_scale(t.addr(), 2, 2, 0.5f);
    LocalTransform inv;
    // The inversion works in place, so it gets a copy and t stays available for the product check.
    for (int i = 0; i < 16; i++) inv.m()[i] = t.m()[i];
    f_0036b934(inv.addr(), 0, 0, 0, sp());
    Mat a{}, b{};
    for (int i = 0; i < 16; i++) {
        a[i] = t.m()[i];
        b[i] = inv.m()[i];
    }
    // The inverse of T R S is the inverted factors in reverse order: scales 1/2, 1/2 and 2, then
    // -33 degrees, then (-3, 2, -1).
    EXPECT_TRUE(near(ptr<float>(gaddr(inv.m())),
                     mul(mul(scaling(0.5, 0.5, 2), rotation(-33, 0, 1, 0)), translation(-3, 2, -1))));
    // Multiplying in double precision keeps the check independent of the guest's own multiply; the
    // result is narrowed only because near() takes floats.
    Mat product = mul(a, b);
    float pf[16];
    for (int i = 0; i < 16; i++) pf[i] = float(product[i]);
    EXPECT_TRUE(near(pf, identity()));

    // row-major set and get transpose the storage
    float rows[16], back[16];
    for (int i = 0; i < 16; i++) rows[i] = float(i);
    f_0036b5ec(t.addr(), gaddr(rows), 0, 0, sp());
    EXPECT_EQ(t.m()[4], 1.0f);  // row 0, column 1
    // Small whole numbers are exact as floats and are only moved around here, so exact equality is
    // the right test.
    f_0036b670(t.addr(), gaddr(back), 0, 0, sp());
    for (int i = 0; i < 16; i++) EXPECT_EQ(back[i], rows[i]);

    // a singular matrix inverts to the identity
    for (int i = 0; i < 16; i++) inv.m()[i] = 0;
    f_0036b934(inv.addr(), 0, 0, 0, sp());
    EXPECT_TRUE(near(inv.m(), identity()));

    // transform vectors: a count of 8 changes exactly two vectors
    f_0036c1c4(t.addr(), 0, 0, 0, sp());
    // Relies on the reset just above: with the 0 to 15 matrix still in place, the first x below
    // would come out as 0*1 + 1*2 + 2*3 + 3 = 11 instead of 1.
    post_translate(t.addr(), 1, 2, 3);
    // Three points of four floats each. The count passed next is in floats, so 8 stops after the
    // second point, whose z becomes 1 + 3 = 4.
    float v[12] = {0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 1};
    f_0036b548(t.addr(), gaddr(v), 8, 0, sp());
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[6], 4.0f);
    EXPECT_EQ(v[8], 0.0f);  // third vector untouched
    float d[3] = {1, 1, 1};
    f_0036b588(t.addr(), gaddr(d), 0, 0, sp());
    EXPECT_EQ(d[0], 1.0f);  // a direction ignores the translation
}

TEST_F(TransformTest, QuaternionFromAngleAndAxis) {
    float q[4];
    // Arguments are angle, x, y, z and, on the stack, the output address. Half of 180 degrees
    // gives sine 1 on y and cosine 0 in w; the tolerance covers a float cosine that misses zero
    // slightly.
    f_0036b6f8(f(180), 0, f(1), 0, StackArgs(sp(), {gaddr(q)}).sp);
    EXPECT_NEAR(q[0], 0, 1e-7);
    EXPECT_NEAR(q[1], 1, 1e-7);
    EXPECT_NEAR(q[3], 0, 1e-7);
}

// ---- Transformable ----

TEST_F(TransformTest, CompositeIsTranslateRotateScaleGeneral) {
    // Declared before the node exists so that the node's blocks are counted, and in force until
    // the final check.
    CountingDefault counting;
    const u32 n = new_node();
    f_0036bc00(n, f(1), 0, 0, sp());
    f_0036bb94(n, f(2), f(2), f(2), sp());
    f_0036c128(n, f(90), 0, 0, StackArgs(sp(), {f(1)}).sp);
    LocalTransform c;
    f_0036c398(n, c.addr(), 0, 0, sp());
    // Followed by hand: (1, 0, 0) is scaled to (2, 0, 0), turned to (0, 2, 0) and moved to (1, 2,
    // 0).
    float p[4] = {1, 0, 0, 1};
    f_0036b580(c.addr(), gaddr(p), 0, 0, sp());
    EXPECT_NEAR(p[0], 1, 1e-6);
    EXPECT_NEAR(p[1], 2, 1e-6);

    // with a general matrix M last
    float general[16];
    const Mat g = rotation(20, 1, 0, 0);
    for (int i = 0; i < 16; i++) general[i] = float(g[i]);
    f_0036c5f4(n, gaddr(general), 0, 0, sp());
    f_0036c398(n, c.addr(), 0, 0, sp());
    EXPECT_TRUE(near(c.m(), mul(mul(mul(translation(1, 0, 0), rotation(90, 0, 0, 1)), scaling(2, 2, 2)), g)));

    // the same values again leave the composite valid; setTransform(null) drops M
    f_0036bc00(n, f(1), 0, 0, sp());
    // The composite is cached. Setting x to the 1 it already has must not mark it stale.
    EXPECT_EQ(ref<Transformable>(n).composite_valid, 1);
    f_0036c4e4(n, 0, 0, 0, sp());
    EXPECT_EQ(ref<Transformable>(n).general, 0u);
    // This reads back the general matrix alone, not the composite: the node still has its
    // translation, rotation and scale, yet identity is expected once M is gone.
    f_0036c44c(n, c.addr(), 0, 0, sp());
    EXPECT_TRUE(near(c.m(), identity()));
    drop(n);
    EXPECT_EQ(counting.live(), 0);
}

// Each component of a Transformable reaches the composite on its own, also when it differs from
// its neutral value on one axis only.
TEST_F(TransformTest, EachComponentAloneReachesTheComposite) {
    const struct {
        const char* what;
        std::function<void(u32)> set;
        Mat want;
    } cases[] = {
        {"translation x", [](u32 n) { f_0036bc00(n, f(3), 0, 0, sp()); }, translation(3, 0, 0)},
        {"translation y", [](u32 n) { f_0036bc00(n, 0, f(3), 0, sp()); }, translation(0, 3, 0)},
        {"translation z", [](u32 n) { f_0036bc00(n, 0, 0, f(3), sp()); }, translation(0, 0, 3)},
        {"scale x", [](u32 n) { f_0036bb94(n, f(2), f(1), f(1), sp()); }, scaling(2, 1, 1)},
        {"scale y", [](u32 n) { f_0036bb94(n, f(1), f(2), f(1), sp()); }, scaling(1, 2, 1)},
        {"scale z", [](u32 n) { f_0036bb94(n, f(1), f(1), f(2), sp()); }, scaling(1, 1, 2)},
        {"orientation", [](u32 n) { f_0036c128(n, f(90), 0, 0, StackArgs(sp(), {f(1)}).sp); },
         rotation(90, 0, 0, 1)},
    };
    for (const auto& c : cases) {
        const u32 n = new_node();
        c.set(n);
        // Starts as the identity, which equals none of the wanted matrices, so a composite call
        // that wrote nothing would fail.
        LocalTransform m;
        f_0036c398(n, m.addr(), 0, 0, sp());
        EXPECT_TRUE(near(m.m(), c.want)) << c.what;
        drop(n);
    }
}

// The getters write exactly their values: three of the translation and the scale, four of the
// orientation, sixteen of a transform's matrix.
TEST_F(TransformTest, GettersWriteExactlyTheirValues) {
    const u32 n = new_node();
    f_0036bc00(n, f(1), f(2), f(3), sp());
    f_0036bb94(n, f(4), f(5), f(6), sp());
    LocalTransform t;
    const struct {
        const char* what;
        std::function<void(u32)> get;
        int count;
    } getters[] = {
        {"translation", [&](u32 out) { f_0036bac8(n, out, 0, 0, sp()); }, 3},
        {"scale", [&](u32 out) { f_0036bae4(n, out, 0, 0, sp()); }, 3},
        {"orientation", [&](u32 out) { f_0036bb00(n, out, 0, 0, sp()); }, 4},
        {"matrix by rows", [&](u32 out) { f_0036b670(t.addr(), out, 0, 0, sp()); }, 16},
    };
    for (const auto& g : getters) {
        // Twenty slots leave four beyond the longest output of sixteen, so an overrun there is
        // seen as well.
        float out[20];
        // 99 is a marker that none of the values set here equals: a changed slot was written, an
        // unchanged one was not.
        std::fill(std::begin(out), std::end(out), 99.0f);
        g.get(gaddr(out));
        for (int i = 0; i < g.count; i++) EXPECT_NE(out[i], 99.0f) << g.what << " " << i;
        for (int i = g.count; i < 20; i++)
            EXPECT_EQ(out[i], 99.0f) << g.what << " wrote past its values at " << i;
    }
    drop(n);
}

TEST_F(TransformTest, AnimatedValuesAccumulateAndApply) {
    const u32 n = new_node();
    float q[4] = {0, 0, 0.6f, 0.8f}, neg[4] = {0, 0, -0.6f, -0.8f};
    // Each call adds to the running sum for its property; the node's own values stay as they are
    // until the sums are applied.
    f_0036bd5c(n, PROPERTY_ORIENTATION, gaddr(q), 0, sp());
    f_0036bd5c(n, PROPERTY_ORIENTATION, gaddr(neg), 0, sp());
    float t[3] = {5, 0, 0};
    f_0036bd5c(n, PROPERTY_TRANSLATION, gaddr(t), 0, sp());
    // q and -q accumulate to 2q rather than cancelling
    EXPECT_EQ(ref<Transformable>(n).anim_orientation[2], 1.2f);
    // Applying moves the sums into the node's values and clears them, so the next round starts
    // from nothing.
    f_0036c87c(n, 0, 0, 0, sp());
    // A reference into the node, not a copy, so the checks after the second round see the updated
    // values.
    const auto& tf = ref<Transformable>(n);
    EXPECT_EQ(tf.translation[0], 5.0f);
    EXPECT_EQ(tf.orientation[3], 1.6f);  // stored as summed, not normalised
    EXPECT_EQ(tf.anim_translation[0], 0.0f);
    EXPECT_EQ(tf.orientation_animated, 0);

    // a zero orientation sum leaves the orientation as it was
    float zero[4] = {0, 0, 0, 0};
    f_0036bd5c(n, PROPERTY_ORIENTATION, gaddr(zero), 0, sp());
    f_0036c87c(n, 0, 0, 0, sp());
    EXPECT_EQ(tf.orientation[3], 1.6f);
    drop(n);
}

TEST_F(TransformTest, DuplicateCopiesTransformationWithItsOwnMatrix) {
    const u32 n = new_node();
    f_0036bc00(n, f(1), f(2), f(3), sp());
    f_0036c128(n, f(90), f(1), 0, StackArgs(sp(), {0}).sp);
    float general[16];
    // Sixteen different values, so a transposed or partly copied matrix cannot pass.
    for (int i = 0; i < 16; i++) general[i] = float(i + 1);
    f_0036c5f4(n, gaddr(general), 0, 0, sp());
    const u32 copy = held(f_00368efc(n, 0, 0, 0, sp()));
    const auto& a = ref<Transformable>(n);
    const auto& b = ref<Transformable>(copy);
    for (int i = 0; i < 3; i++) EXPECT_EQ(b.translation[i], a.translation[i]);
    for (int i = 0; i < 4; i++) EXPECT_NEAR(b.orientation[i], a.orientation[i], 1e-4);
    // Stops the test here on a null matrix, because the loop below reads through the address.
    ASSERT_NE(b.general, 0u);
    // Equal contents at different addresses: each node has its own matrix, and dropping one leaves
    // the other's intact.
    EXPECT_NE(b.general, a.general);
    for (int i = 0; i < 16; i++) EXPECT_EQ(ref<Transform>(b.general).m[i], general[i]);
    drop(copy);
    drop(n);
}

}  // namespace
