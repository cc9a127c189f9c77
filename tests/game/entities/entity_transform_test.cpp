// An entity's pose on the fixture world: placing with and without a centre-of-mass offset, the
// motion-state pair as the physics library calls it during real steps, the body's world axes
// against the library's basis, taking the body in and out of the world, and the no-model and
// no-body cases.
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <limits>
#include <string>

#include "entity_fixture.h"
#include "game/camera/animation_layout.h"
#include "game/scene/scene_types.h"

using namespace enttest;

namespace {

btTransform body_pose(u32 e) {
    GuestTransform t{};
    body_transform(ref<Entity>(e).body.ptr.obj, gaddr(&t));
    return bt(t);
}

// The model node's transform as a physics-layout transform.
btTransform node_pose(u32 e) {
    const u32 node = ref<ModelHolder>(ref<Entity>(e).model.ptr.obj).node;
    Transform t{};
    f_0036b780(gaddr(&t), 0, 0, 0, sp());
    f_0036c44c(node, gaddr(&t), 0, 0, sp());
    GuestTransform g = identity();
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) g.rows[r][c] = t.m[4 * c + r];
        g.origin[r] = t.m[12 + r];
    }
    f_0036f3c0(gaddr(&t), 0, 0, 0, sp());
    return bt(g);
}

void set_com(u32 e, const GuestTransform& t) { std::memcpy(&ref<Entity>(e).comOffset, &t, sizeof t); }

TEST(EntityTransform, PlaceWithIdentityOffsetPutsBodyGraphicsAndNodeAtTheMatrix) {
    TestWorld w;
    const u32 e = w.built();
    GuestTransform m = rotated(0, 1, 0, 0.7f, 1, 2, 3);
    ref<Entity>(e).flags &= ~EF_MOVED;
    f_0017edf8(e, gaddr(&m), 0, 0, sp());
    EXPECT_LT(difference(body_pose(e), bt(m)), 1e-6f);
    EXPECT_LT(difference(bt(ref<Entity>(e).graphicsTransform), bt(m)), 1e-6f);
    EXPECT_LT(difference(node_pose(e), bt(m)), 1e-6f);
    EXPECT_TRUE(ref<Entity>(e).flags & EF_MOVED);
}

TEST(EntityTransform, PlaceWithOffsetMovesTheBodyAwayFromTheModelOrigin) {
    TestWorld w;
    const u32 e = w.built();
    set_com(e, at(0, -1, 0));
    GuestTransform m = identity();
    f_0017edf8(e, gaddr(&m), 0, 0, sp());
    EXPECT_LT(difference(body_pose(e), bt(at(0, 1, 0))), 1e-6f);
    EXPECT_LT(difference(bt(ref<Entity>(e).graphicsTransform), btTransform::getIdentity()), 1e-6f);
    // The motion-state get gives back the body pose: graphics · inverse(offset).
    GuestTransform got{};
    vcall(e + 4, MOTION_STATE_SLOT_GET, gaddr(&got), 0, 0, sp());
    EXPECT_LT(difference(bt(got), body_pose(e)), 1e-6f);
}

// A falling box: after each real step the graphics transform is the body pose times the offset,
// and the model node shows it.
TEST(EntityTransform, MotionStateFollowsTheBodyThroughRealSteps) {
    TestWorld w;
    const u32 e = w.built();
    w.solid(e, 0.5f, 2.0f);
    set_com(e, rotated(1, 0, 0, 0.3f, 0, -0.5f, 0));
    GuestTransform m = at(0, 10, 0);
    f_0017edf8(e, gaddr(&m), 0, 0, sp());
    world_add_body(w.physics(), ref<Entity>(e).body.ptr.obj, 1, -1);
    const float start = body_pose(e).getOrigin().y();
    for (int i = 0; i < 30; i++) {
        ref<Entity>(e).flags &= ~EF_MOVED;
        w.step(1);
        const btTransform expected = body_pose(e) * bt(ref<Entity>(e).comOffset);
        ASSERT_LT(difference(bt(ref<Entity>(e).graphicsTransform), expected), 1e-5f) << "step " << i;
        ASSERT_TRUE(ref<Entity>(e).flags & EF_MOVED);
    }
    EXPECT_LT(body_pose(e).getOrigin().y(), start - 1.0f);  // it fell for half a second
    EXPECT_LT(difference(node_pose(e), bt(ref<Entity>(e).graphicsTransform)), 1e-5f);
}

TEST(EntityTransform, GraphicsFromBodyTakesTheBodyPoseInsteadOfTheArgument) {
    TestWorld w;
    const u32 e = w.built(EF_GRAPHICS_FROM_BODY);
    GuestTransform pose = at(4, 5, 6), other = at(-1, -1, -1);
    body_set_transform(ref<Entity>(e).body.ptr.obj, gaddr(&pose));
    vcall(e, EntitySlot::SetMotionTransform, gaddr(&other), 0, 0, sp());
    EXPECT_LT(difference(bt(ref<Entity>(e).graphicsTransform), bt(pose)), 1e-6f);
}

TEST(EntityTransform, NoModelKeepsAGraphicsTransformWithoutANode) {
    TestWorld w;
    const u32 e = w.built(EF_NO_MODEL);
    set_com(e, at(0, 2, 0));
    GuestTransform t = at(1, 0, 0);
    vcall(e, EntitySlot::SetMotionTransform, gaddr(&t), 0, 0, sp());
    EXPECT_LT(difference(bt(ref<Entity>(e).graphicsTransform), bt(at(1, 2, 0))), 1e-6f);
    EXPECT_FALSE(ref<Entity>(e).flags & EF_MOVED);
}

TEST(EntityTransform, NoBodyPlacesOnlyTheGraphics) {
    TestWorld w;
    const u32 e = w.built(EF_NO_BODY);
    GuestTransform m = at(3, 0, 0);
    f_0017edf8(e, gaddr(&m), 0, 0, sp());
    EXPECT_LT(difference(bt(ref<Entity>(e).graphicsTransform), bt(m)), 1e-6f);
    // The axes have no body to read: the output stays as it was.
    GuestVector out{{7, 7, 7, 7}};
    f_0017ec74(gaddr(&out), e, 0, 0, sp());
    EXPECT_EQ(out.v[0], 7.0f);
    EXPECT_EQ(out.v[3], 7.0f);
}

// X, Y and Z are the basis columns of the body, as the library's own basis gives them; a
// non-finite entry of another column reaches every axis through the zero products.
TEST(EntityTransform, AxesAreTheBodyBasisColumns) {
    TestWorld w;
    const u32 e = w.built();
    GuestTransform pose = rotated(1, 2, 3, 1.1f, 0, 0, 0);
    body_set_transform(ref<Entity>(e).body.ptr.obj, gaddr(&pose));
    const fn_t axes[3] = {f_0017ec74, f_0017ea40, f_0017e868};
    for (int c = 0; c < 3; c++) {
        GuestVector out{{9, 9, 9, 9}};
        axes[c](gaddr(&out), e, 0, 0, sp());
        const btVector3 col = bt(pose).getBasis().getColumn(c);
        for (int i = 0; i < 3; i++) EXPECT_NEAR(out.v[i], col[i], 1e-6f) << c << " " << i;
        EXPECT_EQ(out.v[3], 0.0f);
    }
    GuestTransform bad = identity();
    bad.rows[0][2] = std::numeric_limits<float>::infinity();
    body_set_transform(ref<Entity>(e).body.ptr.obj, gaddr(&bad));
    GuestVector x{};
    f_0017ec74(gaddr(&x), e, 0, 0, sp());
    EXPECT_TRUE(std::isnan(x.v[0]));  // 1·1 + 0·0 + inf·0
}

// The range check's request against the body's state: only a change of state acts, never while
// pinned; a body that returns keeps its own gravity.
TEST(EntityTransform, BodyInAndOutOfTheWorld) {
    const struct {
        u32 flags;
        u32 request;
        bool in_world_before, in_world_after, out_flag_after;
    } rows[] = {
        {0, 0, true, false, true},
        {0, 1, true, true, false},  // already in
        {EF_BODY_OUT, 1, false, true, false},
        {EF_BODY_OUT, 0, false, false, true},  // already out
        {EF_BODY_PINNED, 0, true, true, false},
        {EF_BODY_PINNED | EF_BODY_OUT, 1, false, false, true},
        {EF_BODY_OUT, 2, false, false, true},  // not a request
    };
    for (const auto& row : rows) {
        TestWorld w;
        const u32 e = w.built();
        w.solid(e, 0.5f, 1.0f);
        Entity& ent = ref<Entity>(e);
        ent.collisionGroup = 2;
        ent.collisionMask = 0x11;
        const u32 b = ent.body.ptr.obj;
        if (row.in_world_before) world_add_body(w.physics(), b, 2, 0x11);
        ent.flags |= row.flags;
        GuestVector g{{0, -2, 0, 0}};
        body_set_gravity(b, gaddr(&g));
        f_0017cb30(e, row.request, 0, 0, sp());
        SCOPED_TRACE(testing::Message() << row.flags << " " << row.request);
        EXPECT_EQ(world_object_count(w.physics()), row.in_world_after ? 1 : 0);
        EXPECT_EQ((ent.flags & EF_BODY_OUT) != 0, row.out_flag_after);
        GuestVector after{};
        body_gravity(b, gaddr(&after));
        EXPECT_EQ(after.v[1], -2.0f);
        if (row.in_world_after) {
            EXPECT_EQ(proxy_group(b), 2);
            EXPECT_EQ(proxy_mask(b), 0x11);
        }
    }
}

// Sizing a box to a model node measures the node's meshes, asks the world's shape cache and
// places the body; the release of its shape handle comes last.
TEST(EntityTransform, CollisionFromTheModelAsksTheShapeCache) {
    const auto r = cvtest::run_in_child([] {
        static TestWorld w;
        const u32 e = w.built();
        const u32 node = ref<ModelHolder>(ref<Entity>(e).model.ptr.obj).node;
        f_0017cbe0(e, node, 0, 0, sp());
        std::exit(ref<Entity>(e).shape.ptr.obj != 0 ? 7 : 1);
    });
    EXPECT_EQ(r.status, 7) << "the entity holds the cached shape\n" << r.err;
}

}  // namespace
