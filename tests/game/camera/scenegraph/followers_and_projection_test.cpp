// Node followers, the phase scroller, the rotation-to-quaternion conversion, the projected
// texture, and the parts that stop at functions of other trees (the prop-row scene set-up and
// the debug walk).
#include <cmath>

#include "../camera_test_util.h"
#include "game/camera/animation_layout.h"
#include "game/world/game_world_layout.h"

using namespace camtest;

namespace {

class Followers : public ::testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
    static void translate(u32 n, float x, float y, float z) { f_0036bc00(n, f(x), f(y), f(z), sp()); }
    static const float* translation(u32 n) { return ref<Transformable>(n).translation; }
};

struct Smoothed {
    u32 source, reference, destination;
    s32 property, channelCount;
    u32 tickers, offsets;
};
struct Delayed {
    u32 source, reference, destination;
    s32 property, channelCount;
    u32 offsets, ring;
    s32 ringLength, period, ringPos, time;
};

TEST_F(Followers, TheSmoothedFollowerTrailsTheSource) {
    const u32 root = group(u"root"), source = node(u"s"), dest = node(u"d");
    add(root, source);
    translate(source, 10, 0, 0);
    Smoothed s{};
    f_00063b98(gaddr(&s), 0, 0, 0, sp());
    EXPECT_EQ(s.property, -1);
    f_00063df4(gaddr(&s), source, root, dest, StackArgs(sp(), {275, 280}).sp);
    EXPECT_EQ(s.channelCount, 3);
    ASSERT_NE(s.tickers, 0u);
    EXPECT_EQ(ref<FixedStepTicker>(ref<u32>(s.tickers)).kind, 0);
    EXPECT_EQ(ref<FixedStepTicker>(ref<u32>(s.tickers)).N, 10);  // a window of 280
    EXPECT_EQ(translation(dest)[0], 0.0f);                       // set-up does not move it
    f_00063f38(gaddr(&s), 30, 0, 0, sp());
    EXPECT_FLOAT_EQ(translation(dest)[0], 10.0f);  // from the reset tickers
    translate(source, 20, 0, 0);
    f_00063f38(gaddr(&s), 30, 0, 0, sp());
    const float x = translation(dest)[0];
    EXPECT_GT(x, 9.99f);
    EXPECT_LT(x, 20.0f);
    for (int i = 0; i < 40; i++) f_00063f38(gaddr(&s), 30, 0, 0, sp());
    EXPECT_NEAR(translation(dest)[0], 20.0f, 1e-3);
    float offsets[3] = {1, 2, 3};
    f_00063bbc(gaddr(&s), gaddr(offsets), 0, 0, sp());
    f_00063f38(gaddr(&s), 30, 0, 0, sp());
    EXPECT_NEAR(translation(dest)[2], 3.0f, 1e-3);
    f_00063ce4(gaddr(&s), 0, 0, 0, sp());
    EXPECT_EQ(s.tickers | s.offsets, 0u);
    for (u32 o : {root, source, dest}) drop(o);
}

// Only a follower of the translation moves its node: set up again for another property, it keeps
// its channels but leaves the destination where it is.
TEST_F(Followers, ASmoothedFollowerOfAnotherPropertyLeavesItsNode) {
    const u32 root = group(u"root"), source = node(u"s"), dest = node(u"d");
    add(root, source);
    translate(source, 10, 0, 0);
    Smoothed s{};
    f_00063b98(gaddr(&s), 0, 0, 0, sp());
    f_00063df4(gaddr(&s), source, root, dest, StackArgs(sp(), {275, 280}).sp);
    f_00063df4(gaddr(&s), source, root, dest, StackArgs(sp(), {268, 280}).sp);
    EXPECT_EQ(s.property, 268);
    translate(dest, 4, 5, 6);
    for (int i = 0; i < 3; i++) f_00063f38(gaddr(&s), 30, 0, 0, sp());
    EXPECT_EQ(translation(dest)[0], 4.0f);
    EXPECT_EQ(translation(dest)[1], 5.0f);
    EXPECT_EQ(translation(dest)[2], 6.0f);
    f_00063ce4(gaddr(&s), 0, 0, 0, sp());
    for (u32 o : {root, source, dest}) drop(o);
}

TEST_F(Followers, TheDelayedFollowerReplaysOldSamples) {
    const u32 root = group(u"root"), source = node(u"s"), dest = node(u"d");
    add(root, source);
    Delayed d{};
    f_00064010(gaddr(&d), 0, 0, 0, sp());
    f_00064398(gaddr(&d), source, root, dest, StackArgs(sp(), {275, 560, 40}).sp);
    EXPECT_EQ(d.ringLength, 15);
    f_00064398(gaddr(&d), source, root, dest, StackArgs(sp(), {275, 840, 40}).sp);
    EXPECT_EQ(d.ringLength, 22);
    f_00064398(gaddr(&d), source, root, dest, StackArgs(sp(), {275, 120, 40}).sp);  // 4 slots
    ASSERT_EQ(d.ringLength, 4);
    // the sample of the first boundary appears L - 2 periods later
    std::vector<float> applied;
    for (int period = 1; period <= 5; period++) {
        translate(source, float(period), 0, 0);
        f_000644f4(gaddr(&d), 40, 0, 0, sp());
        applied.push_back(translation(dest)[0]);
    }
    EXPECT_EQ(applied, (std::vector<float>{0, 0, 1, 2, 3}));
    const s32 pos = d.ringPos;
    f_000644f4(gaddr(&d), 10, 0, 0, sp());  // within a period: no sample, the same slot
    EXPECT_EQ(d.ringPos, pos);
    EXPECT_EQ(translation(dest)[0], 3.0f);
    translate(source, 9, 0, 0);
    f_000644f4(gaddr(&d), 1000, 0, 0, sp());  // 25 periods at once: the whole ring is the new sample
    EXPECT_EQ(translation(dest)[0], 9.0f);
    for (s32 i = 0; i < d.channelCount * d.ringLength; i++)
        EXPECT_EQ(ptr<float>(d.ring)[i], i % 3 ? 0.0f : 9.0f);
    // a period of 0: inert, nothing divides by it
    f_00064398(gaddr(&d), source, root, dest, StackArgs(sp(), {275, 100, 0}).sp);
    EXPECT_EQ(d.ringLength, 0);
    f_000644f4(gaddr(&d), 40, 0, 0, sp());
    f_00064384(gaddr(&d), 0, 0, 0, sp());
    EXPECT_EQ(d.ring, 0u);
    for (u32 o : {root, source, dest}) drop(o);
}

// A delayed follower of the orientation (property 268) replays the source's turn as it does a
// translation: L - 2 periods later.
TEST_F(Followers, TheDelayedFollowerReplaysOldOrientations) {
    const u32 root = group(u"root"), source = node(u"s"), dest = node(u"d");
    add(root, source);
    Delayed d{};
    f_00064010(gaddr(&d), 0, 0, 0, sp());
    f_00064398(gaddr(&d), source, root, dest, StackArgs(sp(), {268, 120, 40}).sp);
    ASSERT_EQ(d.ringLength, 4);
    EXPECT_EQ(d.channelCount, 4);
    f_0036c128(source, f(90), 0, 0, StackArgs(sp(), {f(1)}).sp);  // a quarter turn about z
    const float h = std::sqrt(0.5f);
    std::vector<float> z;
    for (int period = 1; period <= 3; period++) {
        f_000644f4(gaddr(&d), 40, 0, 0, sp());
        float q[4];
        f_0036bb00(dest, gaddr(q), 0, 0, sp());
        z.push_back(std::fabs(q[2]));
    }
    EXPECT_NEAR(z[0], 0.0f, 1e-6);
    EXPECT_NEAR(z[1], 0.0f, 1e-6);
    EXPECT_NEAR(z[2], h, 1e-6);
    f_00064384(gaddr(&d), 0, 0, 0, sp());
    for (u32 o : {root, source, dest}) drop(o);
}

TEST_F(Followers, OrientationsAsQuaternionsAndThePhaseScroller) {
    struct Case {
        float m[12];
        float q[4];
    };
    const float h = std::sqrt(0.5f);
    const Case cases[] = {
        {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, {0, 0, 0, 1}},    // identity: the w case
        {{1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0}, {1, 0, 0, 0}},  // half a turn about x: the x case
        {{-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0}, {0, 1, 0, 0}},  // about y
        {{-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0}, {0, 0, 1, 0}},  // about z
        {{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0}, {0, 0, h, h}},   // a quarter turn about z
    };
    for (const Case& c : cases) {
        float q[4];
        f_00064040(gaddr(q), gaddr(c.m), 0, 0, sp());
        const float sign = q[0] * c.q[0] + q[1] * c.q[1] + q[2] * c.q[2] + q[3] * c.q[3] < 0 ? -1.0f : 1.0f;
        for (int i = 0; i < 4; i++) EXPECT_NEAR(sign * q[i], c.q[i], 1e-6) << i;
    }
    const u32 dest = node(u"texture");
    u32 scroller[5];
    f_000651e8(gaddr(scroller), dest, 0, 1500, sp());
    f_00065200(gaddr(scroller), 750, 0, 0, sp());
    EXPECT_EQ(translation(dest)[0], 0.0f);
    EXPECT_FLOAT_EQ(translation(dest)[1], 0.5f);
    f_00065200(gaddr(scroller), 1000, 0, 0, sp());  // wraps
    EXPECT_NEAR(translation(dest)[1], 250.0f / 1500.0f, 1e-6);
    f_000651e8(gaddr(scroller), dest, u32(-100), 0, sp());
    f_00065200(gaddr(scroller), 25, 0, 0, sp());
    EXPECT_FLOAT_EQ(translation(dest)[0], -0.25f);  // a negative period gives a negative phase
    drop(dest);
}

struct Projected {
    u32 vtable;
    u32 begin, end, cap;
    u32 texture;
};

// A mesh whose vertex buffer has signed byte normals of 3 (or `components`) components.
u32 mesh_with_normals(s32 components, s32 size) {
    const u32 m = mesh(u"m", {appearance(u"a")});
    const u32 vb = scenetest::held(f_0036e820(0, 0, 0, 0, sp()));
    const u32 normals = scene::allocate_object(sizeof(VertexArray), sp());
    f_0036e0d0(normals, 2, u32(components), u32(size), sp());
    scene::add_ref(normals, sp());
    f_0036e9b8(vb, normals, 0, 0, sp());
    f_00366498(m, vb, 0, 0, sp());
    drop(normals);
    drop(vb);
    return m;
}

TEST_F(Followers, TheProjectedTextureCopiesItsTextureAndAppearances) {
    Projected p{};
    f_00056b20(gaddr(&p), 0, 0, 0, sp());
    u32 source = scenetest::held(f_0036b254(0, 0, 0, 0, sp()));
    // no meshes: the texture copy is still made and configured
    u32 none[3] = {0, 0, 0};
    f_00057444(gaddr(&p), gaddr(none), gaddr(&source), 0, sp());
    ASSERT_NE(p.texture, 0u);
    EXPECT_NE(p.texture, source);
    EXPECT_EQ(ref<Texture2D>(p.texture).blending, 224);
    EXPECT_EQ(ref<Texture2D>(p.texture).wrapping_s, 240);
    // a usable mesh gets a private vertex buffer and, with appearances, private appearances
    const u32 good = mesh_with_normals(3, COMPONENT_BYTE), bad = mesh_with_normals(3, COMPONENT_SHORT);
    const u32 old_vb = lo32(f_00365b64(good, 0, 0, 0, sp()));
    const u32 old_app = lo32(f_00365b30(good, 0, 0, 0, sp()));
    u32 meshes[2] = {good, bad};
    u32 vec[3] = {gaddr(meshes), gaddr(meshes) + 8, gaddr(meshes) + 8};
    f_00057444(gaddr(&p), gaddr(vec), gaddr(&source), 1, sp());
    EXPECT_NE(lo32(f_00365b64(good, 0, 0, 0, sp())), old_vb);
    const u32 new_app = lo32(f_00365b30(good, 0, 0, 0, sp()));
    EXPECT_NE(new_app, old_app);
    const u32 vb = lo32(f_00365b64(good, 0, 0, 0, sp()));
    EXPECT_EQ(ref<VertexBuffer>(vb).normals, 0u);
    EXPECT_NE(lo32(f_0036e22c(vb, 1, 0, 0, sp())), 0u);
    // the second mesh has two-byte normals: the texture is dropped and set-up stops
    EXPECT_EQ(p.texture, 0u);
    f_00056ed4(gaddr(&p), 0, 0, 0, sp());  // no texture: nothing (the matrices are not read)
    // the texture matrix: the third row all zero, the translations of the first two 0.5
    float io[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1},
          inv[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    f_00056c78(gaddr(&p), gaddr(io), gaddr(inv), 0, sp());
    for (int c = 0; c < 4; c++) EXPECT_EQ(io[4 * c + 2], 0.0f) << c;
    EXPECT_EQ(io[12], 0.5f);
    EXPECT_EQ(io[13], 0.5f);
    f_0005734c(gaddr(&p), 0, 0, 0, sp());
    for (u32 o : {source, good, bad}) drop(o);
}

TEST_F(Followers, PartsThatReachFunctionsOfOtherTrees) {
    // The prop-row set-up starts with the common scene set-up, which goes on past the level's
    // registry, the scene model and the level's static physics to the level's records and the
    // scene's set-up (whose last step rebuilds the navigation graph); then the row itself: six
    // places from -240 in steps of 80, no prop where the missing scene model has no template, and
    // the looping counter.
    alignas(8) u8 scene[172] = {};
    alignas(8) static u8 world[sizeof(GameWorld)] = {};
    ref<u32>(gaddr(scene) + 4) = gaddr(world);
    // The world's navigation graph as the world's constructor leaves it: two empty circular lists.
    u32* graph = reinterpret_cast<GameWorld*>(world)->navGraph;
    for (u32 list : {0u, 3u}) graph[list] = graph[list + 1] = gaddr(&graph[list]);
    auto r = cvtest::run_in_child([&] {
        f_0004bbac(gaddr(scene), 0, 0, 0, sp());
        const auto& counter = ref<TimeCounter>(gaddr(scene) + 80);
        const u32* props = ptr<u32>(gaddr(scene) + 112);
        const float* places = ptr<float>(gaddr(scene) + 136);
        std::printf("props=%u places=", props[0] | props[1] | props[2] | props[3] | props[4] | props[5]);
        for (int k = 0; k < 6; k++) std::printf("%g ", places[k]);
        std::printf("counter=%u curve=%d\n", counter.flags, counter.curve);
        std::fflush(stdout);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "props=0 places=-240 -160 -80 0 80 160 counter=3 curve=14\n") << r.err;
    const u32 root = group(u"root"), child = node(u"c");
    add(root, child);
    // the debug line draws nothing: the walk ends normally
    r = cvtest::run_in_child([&] { f_0005c7bc(child, 0, root, 0, StackArgs(sp(), {0, 0}).sp); });
    EXPECT_EQ(r.status, 0) << r.err;
    const u32 alone = node(u"alone");
    f_0005c7bc(alone, 0, alone, 0, StackArgs(sp(), {0, 0}).sp);  // its own reference: nothing to draw
    drop(alone);
    drop(child);
    drop(root);
}

}  // namespace
