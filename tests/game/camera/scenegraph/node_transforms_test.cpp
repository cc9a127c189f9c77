// Node-relative transforms and node editing: positions and rigid transforms between nodes of one
// tree and of different trees, the holder's reference node, the cached composite, copying a
// relative transform onto a node, the ancestor test; detaching, moving, replacing a holder's
// model, a fresh player for a holder, and flattening a hierarchy in pre-order.
#include <cmath>

#include "../camera_test_util.h"
#include "game/camera/animation_layout.h"

using namespace camtest;

namespace {

class NodeTransforms : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_environment();
        f_000599d4(gaddr(&holder), 0, 0, 0, sp());
    }
    void TearDown() override { f_0005e7dc(gaddr(&holder), 0, 0, 0, sp()); }
    static void translate(u32 n, float x, float y, float z) { f_0036bc00(n, f(x), f(y), f(z), sp()); }
    static void turn(u32 n, float degrees, float ax, float ay, float az) {
        f_0036c128(n, f(degrees), f(ax), f(ay), StackArgs(sp(), {f(az)}).sp);
    }
    SceneHolder holder{};
};

struct Point {
    float v[4] = {7, 7, 7, 7};
};
struct Rigid {
    float v[16];
    Rigid() {
        for (float& x : v) x = 9;
    }
};

TEST_F(NodeTransforms, PositionsAndRigidTransformsBetweenNodes) {
    const u32 root = group(u"root"), arm = group(u"arm"), hand = node(u"hand"), elsewhere = node(u"else");
    add(root, arm);
    add(arm, hand);
    translate(arm, 1, 0, 0);
    turn(arm, 90, 0, 0, 1);
    translate(hand, 2, 0, 0);
    Point p;
    f_00058f3c(gaddr(p.v), hand, root, 0, sp());
    EXPECT_NEAR(p.v[0], 1, 1e-5);
    EXPECT_NEAR(p.v[1], 2, 1e-5);
    EXPECT_NEAR(p.v[2], 0, 1e-5);
    EXPECT_EQ(p.v[3], 1.0f);
    Rigid r;
    f_0005c330(gaddr(r.v), hand, root, 0, sp());
    // rows of the basis: the hand's x axis points along the root's y axis
    EXPECT_NEAR(r.v[0], 0, 1e-5);
    EXPECT_NEAR(r.v[1], -1, 1e-5);
    EXPECT_NEAR(r.v[4], 1, 1e-5);
    EXPECT_NEAR(r.v[12], 1, 1e-5);
    EXPECT_NEAR(r.v[13], 2, 1e-5);
    for (int row = 0; row < 4; row++) EXPECT_EQ(r.v[4 * row + 3], 0.0f);
    // to itself and across trees: the identity
    for (u32 other : {hand, elsewhere}) {
        Point q;
        f_00058f3c(gaddr(q.v), hand, other, 0, sp());
        EXPECT_EQ(q.v[0], 0.0f);
        EXPECT_EQ(q.v[1], 0.0f);
        EXPECT_EQ(q.v[2], 0.0f);
        Rigid s;
        f_0005c330(gaddr(s.v), hand, other, 0, sp());
        EXPECT_EQ(s.v[0], 1.0f);
        EXPECT_EQ(s.v[5], 1.0f);
        EXPECT_EQ(s.v[10], 1.0f);
        EXPECT_EQ(s.v[1], 0.0f);
        EXPECT_EQ(s.v[12], 0.0f);
    }
    // the ancestor test
    EXPECT_EQ(lo32(f_000582dc(hand, hand, 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(f_000582dc(hand, root, 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(f_000582dc(root, hand, 0, 0, sp())), 0u);
    EXPECT_EQ(lo32(f_000582dc(0, root, 0, 0, sp())), 0u);
    for (u32 o : {root, arm, hand, elsewhere}) drop(o);
}

TEST_F(NodeTransforms, HolderReferencesAndTheCachedComposite) {
    const u32 scene_root = group(u"scene");
    add(scene_root, holder.node);
    translate(holder.node, 10, 0, 0);
    const u32 part = node(u"part");
    add(holder.node, part);
    translate(part, 0, 3, 0);
    Point with_flag, without;
    f_0005af7c(gaddr(with_flag.v), gaddr(&holder), part, 1, sp());
    f_0005af7c(gaddr(without.v), gaddr(&holder), part, 0, sp());
    EXPECT_NEAR(with_flag.v[0], 0, 1e-5);  // measured against the holder's node
    EXPECT_NEAR(without.v[0], 10, 1e-5);   // against its parent
    EXPECT_NEAR(without.v[1], 3, 1e-5);
    Text part_name(u"part"), missing(u"missing");
    Point by_name, untouched;
    f_0005c494(gaddr(by_name.v), gaddr(&holder), part_name.addr(), 0, sp());
    EXPECT_NEAR(by_name.v[0], 10, 1e-5);
    f_0005c494(gaddr(untouched.v), gaddr(&holder), missing.addr(), 0, sp());
    EXPECT_EQ(untouched.v[0], 7.0f);
    Rigid rr;
    f_0005c400(gaddr(rr.v), gaddr(&holder), part_name.addr(), 1, sp());
    EXPECT_NEAR(rr.v[13], 3, 1e-5);
    // a holder node without a parent and flag 0: against the node itself
    f_00362528(scene_root, holder.node, 0, 0, sp());
    Point alone;
    f_0005af7c(gaddr(alone.v), gaddr(&holder), part, 0, sp());
    EXPECT_NEAR(alone.v[1], 3, 1e-5);
    // the cached composite is read as it was last composed
    auto& cached = ref<Transformable>(part).composite;
    for (int i = 0; i < 16; i++) cached.m[i] = float(i);
    translate(part, 50, 50, 50);
    Rigid c;
    f_0005c6d0(gaddr(c.v), gaddr(&holder), part_name.addr(), 0, sp());
    EXPECT_EQ(c.v[0], 0.0f);
    EXPECT_EQ(c.v[1], 4.0f);
    EXPECT_EQ(c.v[12], 12.0f);
    Point cp;
    f_00058254(gaddr(cp.v), part, 0, 0, sp());
    EXPECT_EQ(cp.v[0], 12.0f);
    EXPECT_EQ(cp.v[2], 14.0f);
    drop(part);
    drop(scene_root);
}

TEST_F(NodeTransforms, CopyingARelativeTransformLeavesTheTargetNeutral) {
    const u32 root = group(u"root"), a = node(u"a"), target = node(u"t");
    add(root, a);
    translate(a, 1, 2, 3);
    turn(a, 30, 0, 1, 0);
    translate(target, 9, 9, 9);
    f_0036bb94(target, f(2), f(2), f(2), sp());
    f_0005901c(target, a, root, 0, sp());
    scenetest::LocalTransform want, got;
    f_00367d28(a, root, want.addr(), 0, sp());
    f_0036c398(target, got.addr(), 0, 0, sp());
    EXPECT_TRUE(scenetest::near(got.m(), [&] {
        scenetest::Mat m{};
        for (int i = 0; i < 16; i++) m[i] = want.m()[i];
        return m;
    }()));
    for (u32 o : {root, a, target}) drop(o);
}

TEST_F(NodeTransforms, EditingDetachesMovesAndFlattens) {
    const u32 g1 = group(u"g1"), g2 = group(u"g2"), n = node(u"n"), o = node(u"o");
    add(g1, n);
    add(g1, o);
    f_00059d78(n, g1, 0, 0, sp());  // already there: moved to the end
    EXPECT_EQ(scenetest::refs(n), 2);
    EXPECT_EQ(ref<u32>(ref<Group>(g1).children_begin + 4), n);
    f_00059d78(n, g2, 0, 0, sp());
    EXPECT_EQ(ref<Node>(n).parent, g2);
    EXPECT_EQ(ref<Group>(g1).children_end - ref<Group>(g1).children_begin, 4u);
    f_000590c4(n, 0, 0, 0, sp());
    EXPECT_EQ(ref<Node>(n).parent, 0u);
    f_000590c4(n, 0, 0, 0, sp());  // no parent: nothing
    f_000590c4(0, 0, 0, 0, sp());

    // flatten: every node a child of the root, in pre-order, with neutral transforms
    const u32 root = group(u"root"), a = group(u"a"), b = group(u"b"), c = node(u"c"), d = node(u"d");
    add(root, a);
    add(a, b);
    add(b, c);
    add(root, d);
    translate(c, 1, 1, 1);
    translate(root, 5, 5, 5);
    u32 r = root;
    f_0005ba70(gaddr(&r), 0, 0, 0, sp());
    std::vector<u32> children;
    for (u32 at = ref<Group>(root).children_begin; at != ref<Group>(root).children_end; at += 4)
        children.push_back(ref<u32>(at));
    EXPECT_EQ(children, (std::vector<u32>{a, b, c, d}));
    for (u32 x : {root, a, b, c, d}) {
        EXPECT_EQ(ref<Transformable>(x).translation[0], 0.0f);
        EXPECT_EQ(ref<Transformable>(x).orientation[3], 1.0f);
    }
    u32 lone = group(u"lone");
    translate(lone, 3, 0, 0);
    f_0005ba70(gaddr(&lone), 0, 0, 0, sp());
    EXPECT_EQ(ref<Transformable>(lone).translation[0], 0.0f);
    u32 nothing = 0;
    f_0005ba70(gaddr(&nothing), 0, 0, 0, sp());
    for (u32 x : {g1, g2, n, o, root, a, b, c, d, lone}) drop(x);
}

TEST_F(NodeTransforms, SettingAHoldersModelKeepsOneChild) {
    for (int i = 0; i < 3; i++) {
        const u32 c = node(u"old");
        add(holder.node, c);
        drop(c);
    }
    const u32 model = group(u"model");
    f_00059948(gaddr(&holder), model, 0, 0, sp());  // no player: nothing bound
    ASSERT_EQ(ref<Group>(holder.node).children_end - ref<Group>(holder.node).children_begin, 4u);
    EXPECT_EQ(ref<u32>(ref<Group>(holder.node).children_begin), model);
    f_00059948(gaddr(&holder), 0, 0, 0, sp());  // a null model only empties
    EXPECT_EQ(ref<Group>(holder.node).children_end, ref<Group>(holder.node).children_begin);

    // a fresh player for the holder, bound to the model, the holder's own definition kept
    const SharedPtr definition = holder.definition.ptr;
    f_0005aaac(gaddr(&holder), gaddr(&holder.definition.ptr), model, 0, sp());
    EXPECT_EQ(holder.definition.ptr.ctrl, definition.ctrl);
    const u32 first = holder.player.ptr.obj;
    ASSERT_NE(first, 0u);
    EXPECT_EQ(ref<u32>(first + 48), model);  // the player's root
    f_0005aaac(gaddr(&holder), gaddr(&holder.definition.ptr), model, 0, sp());
    EXPECT_NE(holder.player.ptr.obj, 0u);
    drop(model);
}

}  // namespace
