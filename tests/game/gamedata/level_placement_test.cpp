// Placement transforms: a placement node's position and rotation children become three basis rows
// and an origin; the rotation checked against the physics library's own quaternion products.
#include <btBulletDynamicsCommon.h>

#include <array>
#include <cmath>
#include <optional>

#include "gamedata_test_util.h"

namespace {

using namespace gdtest;
namespace dw = docwriter;
using W = dw::Writer;
using Transform = std::array<float, 16>;

// An unset optional leaves that child out of the placement node altogether, while a set one writes
// just the members it names, so a missing child and a missing member can be tested apart.
struct Placement {
    std::optional<std::vector<std::pair<std::string, dw::Value>>> position, rotation;
};

class Placements : public testing::Test {
protected:
    void SetUp() override { environment(); }
    // Builds a document whose root has one placement node, loads it, and passes a cursor on that
    // node to f_001041cc, which fills sixteen floats and must return 1.
    Transform read(const Placement& p) {
        W w;
        W::Entries members;
        if (p.position) members.push_back({"position", W::node(w.map_node(*p.position))});
        if (p.rotation) members.push_back({"rotation", W::node(w.map_node(*p.rotation))});
        w.set_root({{"placement", W::node(w.map_node(members))}});
        doctest::Document d;
        d.from(w.file());
        EXPECT_EQ(d.d.loaded, 1);
        DocCursor root = d.root();
        doctest::Access a;
        DocCursor c = a.cursor(root, u"placement");
        Transform t;
        // No expected element is near -7, so an element the call leaves unwritten fails the
        // comparison instead of passing as a zero.
        t.fill(-7.0f);
        EXPECT_EQ(lo32(f_001041cc(gaddr(&c), gaddr(t.data()), 0, 0, sp())), 1u);
        return t;
    }
    Transform angles(float a1, float a2, float a3) {
        return read({std::nullopt, std::vector<std::pair<std::string, dw::Value>>{
                                       {"yaw", W::f32(a1)}, {"pitch", W::f32(a2)}, {"roll", W::f32(a3)}}});
    }
};

// Four rows of four floats: the basis rows start at 0, 4 and 8, and the origin is at 12 to 14.
// Elements 3, 7, 11 and 15 stay zero.
constexpr Transform kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};

// Ry(-t1) Rx(-t2) Rz(-t3) through the physics library (angles in degrees).
btMatrix3x3 reference(float a1, float a2, float a3) {
    const float k = float(M_PI / 180.0);
    // The product order matters, since quaternion multiplication does not commute. With a1 = 90
    // and the rest zero, row 0 comes out as (0, 0, -1), which agrees with the first quarter-turn
    // case.
    const btQuaternion q = btQuaternion(btVector3(0, 1, 0), -a1 * k) *
                           btQuaternion(btVector3(1, 0, 0), -a2 * k) *
                           btQuaternion(btVector3(0, 0, 1), -a3 * k);
    return btMatrix3x3(q);
}

TEST_F(Placements, MissingChildrenLeaveTheIdentity) {
    EXPECT_EQ(read({}), kIdentity) << "entry 15 is 0, not 1";
    Transform only_y =
        read({std::vector<std::pair<std::string, dw::Value>>{{"y", W::f32(3.5f)}}, std::nullopt});
    Transform expected = kIdentity;
    // The origin starts at element 12, so y lands in 13; the absent x and z stay zero.
    expected[13] = 3.5f;
    EXPECT_EQ(only_y, expected);
    Transform ints = read(
        {std::vector<std::pair<std::string, dw::Value>>{{"x", W::s32(-2)}, {"z", W::u8(9)}}, std::nullopt});
    EXPECT_EQ(ints[12], -2.0f);
    EXPECT_EQ(ints[14], 9.0f) << "any numeric member is read as a float";
    EXPECT_EQ(angles(0, 0, 0), kIdentity);
}

TEST_F(Placements, QuarterTurnsGiveTheBasisRows) {
    // The expected rows are packed three to a row, hence the index 3 * r + j against 4 * r + j in
    // the transform.
    struct Case {
        float a[3];
        float rows[9];
    } cases[] = {
        {{90, 0, 0}, {0, 0, -1, 0, 1, 0, 1, 0, 0}},
        {{0, 90, 0}, {1, 0, 0, 0, 0, 1, 0, -1, 0}},
        {{0, 0, 90}, {0, 1, 0, -1, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        const Transform t = angles(c.a[0], c.a[1], c.a[2]);
        for (int r = 0; r < 3; r++) {
            for (int j = 0; j < 3; j++)
                EXPECT_NEAR(t[4 * r + j], c.rows[3 * r + j], 1e-6) << c.a[0] << c.a[1] << c.a[2];
            EXPECT_EQ(t[4 * r + 3], 0.0f);
        }
        EXPECT_EQ(t[15], 0.0f);
    }
}

TEST_F(Placements, RotationsMatchThePhysicsLibrary) {
    // Single-axis turns come first, then mixed ones with negative angles, a near-zero angle and
    // 400, which is past a full turn.
    const float sets[][3] = {{30, 0, 0},   {0, -45, 0},     {0, 0, 120},
                             {10, 20, 30}, {-170, 85, 400}, {1e-3f, 359, -90}};
    for (const auto& a : sets) {
        const Transform t = angles(a[0], a[1], a[2]);
        const btMatrix3x3 m = reference(a[0], a[1], a[2]);
        for (int r = 0; r < 3; r++)
            for (int j = 0; j < 3; j++)
                EXPECT_NEAR(t[4 * r + j], m[r][j], 2e-6) << a[0] << " " << a[1] << " " << a[2];
    }
}

TEST_F(Placements, TheQuaternionStartsFromTheIdentityAndTurnsYThenXThenZ) {
    float q[4];
    f_00103424(gaddr(q), fbits(0.0f), fbits(0.0f), fbits(0.0f), sp());
    EXPECT_EQ(q[3], 1.0f);
    for (int i = 0; i < 3; i++) EXPECT_EQ(std::fabs(q[i]), 0.0f);
    f_00103424(gaddr(q), fbits(60.0f), fbits(0.0f), fbits(0.0f), sp());
    // The quaternion holds half the angle: 60 degrees gives sin 30 = 0.5, so y is -0.5 and w about
    // 0.866.
    EXPECT_NEAR(q[1], -std::sin(M_PI / 6), 1e-7) << "the sine is negated";
    EXPECT_NEAR(q[3], std::cos(M_PI / 6), 1e-7);
    f_00103424(gaddr(q), fbits(std::nanf("")), fbits(0.0f), fbits(0.0f), sp());
    EXPECT_TRUE(std::isnan(q[1]) && std::isnan(q[3]));
}

}  // namespace
