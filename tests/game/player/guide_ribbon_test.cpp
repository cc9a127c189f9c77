// The player's guide ribbon: its index pattern, the scene objects it builds, the cross-sections
// it lays from a start frame along paths of one, two and many nodes and around a corner, the
// start frame taken from the player over the floor, show, fade and update, the new-path step
// that drops a passed node, and the displacement.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../entities/entity_fixture.h"
#include "game/behaviour/navigation_layout.h"
#include "game/camera/utility_support.h"
#include "game/player/guide_ribbon_layout.h"
#include "game/scene/scene_types.h"
#include "game/world/physics/body_adapter.h"

using enttest::sp;

namespace {

u32 tuning() { return lo32(f_0022f7b8(0, 0, 0, 0, sp())); }
void tune(u32 word, u32 value) { ref<u32>(tuning() + 4 * word) = value; }
void tune_f(u32 word, float value) { ref<float>(tuning() + 4 * word) = value; }

// A path list as the path follower keeps it: a circular list of entries (from the global
// allocator, as the route search makes them) around a sentinel, each naming a navigation node.
struct Path {
    ListEntry sentinel{};
    std::vector<NavNode> nodes;
    explicit Path(const std::vector<btVector3>& points) : nodes(points.size()) {
        sentinel.next = sentinel.prev = gaddr(&sentinel);
        for (size_t i = 0; i < points.size(); i++) {
            nodes[i].position = {points[i].x(), points[i].y(), points[i].z(), 0};
            nodes[i].up = {0, 1, 0, 0};
            const u32 e = cu::global_new(sizeof(ListEntry), sp());
            ListEntry& entry = ref<ListEntry>(e);
            entry.item = gaddr(&nodes[i]);
            entry.next = gaddr(&sentinel);
            entry.prev = sentinel.prev;
            ref<ListEntry>(sentinel.prev).next = e;
            sentinel.prev = e;
        }
    }
    ~Path() {
        for (u32 e = sentinel.next; e != gaddr(&sentinel);) {
            const u32 next = ref<ListEntry>(e).next;
            cu::global_delete(e, sp());
            e = next;
        }
    }
    u32 addr() { return gaddr(&sentinel); }
    size_t size() {
        size_t n = 0;
        for (u32 e = sentinel.next; e != gaddr(&sentinel); e = ref<ListEntry>(e).next) n++;
        return n;
    }
};

struct Ribbon {
    enttest::TestWorld& world;
    alignas(8) GuideRibbon r{};
    explicit Ribbon(enttest::TestWorld& w) : world(w) { f_0010d1c4(addr(), w.addr(), 0, 0, sp()); }
    ~Ribbon() { f_0010d06c(addr(), 0, 0, 0, sp()); }
    u32 addr() { return gaddr(&r); }
};

struct Section {
    btVector3 plus, minus;
};
std::vector<Section> sections(const float* out) {
    std::vector<Section> s;
    for (int k = 0; k < 8; k++)
        s.push_back({btVector3(out[6 * k], out[6 * k + 1], out[6 * k + 2]),
                     btVector3(out[6 * k + 3], out[6 * k + 4], out[6 * k + 5])});
    return s;
}

// The positions from a start frame at the origin, facing +z, up +y, the model point 1 above.
std::vector<Section> lay(u32 ribbon, Path& path) {
    static Vec4 d{0, 0, 1, 0}, p0{0, 0, 0, 0}, rise{0, 1, 0, 0}, up{0, 1, 0, 0};
    float out[48] = {};
    f_0010d93c(ribbon, gaddr(out), gaddr(&d), gaddr(&p0),
               StackArgs(sp(), {gaddr(&rise), gaddr(&up), path.addr()}).sp);
    return sections(out);
}

void expect_near(const btVector3& a, const btVector3& b, const char* what) {
    EXPECT_NEAR(a.x(), b.x(), 1e-4) << what;
    EXPECT_NEAR(a.y(), b.y(), 1e-4) << what;
    EXPECT_NEAR(a.z(), b.z(), 1e-4) << what;
}

TEST(GuideRibbon, QuadIndicesComeInGroupsOfSix) {
    s32 out[48];
    for (s32& v : out) v = -7;
    f_0010cfcc(0, gaddr(out), 0, 0, sp());
    EXPECT_EQ(out[0], -7);
    f_0010cfcc(0, gaddr(out), 7, 0, sp());  // at least 7: two whole groups
    EXPECT_EQ(std::vector<s32>(out, out + 13), (std::vector<s32>{0, 1, 2, 1, 2, 3, 2, 3, 4, 3, 4, 5, -7}));
    f_0010cfcc(0, gaddr(out), 42, 0, sp());
    EXPECT_EQ(std::vector<s32>(out + 36, out + 42), (std::vector<s32>{12, 13, 14, 13, 14, 15}));
}

TEST(GuideRibbon, BuildsAHiddenAlphaAddedMeshBelowTheScene) {
    enttest::TestWorld w;
    const u32 root = scene::allocate_object(sizeof(Group), sp());
    f_0036245c(root, 0, 0, 0, sp());
    scene::add_ref(root, sp());
    w.game().sceneWorld = root;
    {
        Ribbon rb(w);
        const GuideRibbon& g = rb.r;
        ASSERT_NE(g.mesh, 0u);
        EXPECT_EQ(g.active, 0);
        EXPECT_EQ(g.fadeTimer, -1);
        EXPECT_EQ(g.segmentCount, 7);
        EXPECT_EQ(g.vertexCount, 16);
        EXPECT_EQ(ref<Node>(g.mesh).rendering_enabled, 0);
        const u32 group = ref<SceneHolder>(g.holder.ptr.obj).node;
        EXPECT_EQ(ref<Node>(g.mesh).parent, group);
        EXPECT_EQ(ref<Node>(group).parent, root);
        const u32 app = lo32(f_00365b30(g.mesh, 0, 0, 0, sp()));
        ASSERT_NE(app, 0u);
        const AppearanceBase& a = ref<AppearanceBase>(app);
        EXPECT_EQ(a.layer, 50);
        EXPECT_EQ(ref<CompositingMode>(a.compositing_mode).blending, 65);
        EXPECT_EQ(ref<CompositingMode>(a.compositing_mode).depth_write, 0);
        EXPECT_EQ(ref<CompositingMode>(a.compositing_mode).depth_test, 1);
        EXPECT_EQ(ref<PolygonMode>(a.polygon_mode).culling, 162);
        const u32 ib = lo32(f_00365b40(g.mesh, 0, 0, 0, sp()));
        EXPECT_EQ(ref<IndexBuffer>(ib).primitive_count, 14);
    }
    // The destructor takes the ribbon's group out of the scene.
    EXPECT_EQ(ref<Group>(root).children_begin, ref<Group>(root).children_end);
    scene::release(root, sp());
}

TEST(GuideRibbon, PathsOfOneTwoAndManyNodes) {
    enttest::TestWorld w;
    Ribbon rb(w);
    tune_f(721, 0.0f);
    {
        // One node: a strip from the model point to the floor, its width along U x D (+x).
        Path one({btVector3(0, 0, 5)});
        const auto s = lay(rb.addr(), one);
        expect_near(s[0].plus, btVector3(0.25f, 1, 0), "model point");
        expect_near(s[1].minus, btVector3(-0.25f, 0, 0), "start");
        for (int k = 2; k < 8; k++) {
            expect_near(s[k].plus, s[1].plus, "repeat");
            expect_near(s[k].minus, s[1].minus, "repeat");
        }
    }
    {
        // Two nodes: the second node's plain pair, then repeats; the start faces the second node.
        Path two({btVector3(0, 0, 1), btVector3(4, 0, 0)});
        const auto s = lay(rb.addr(), two);
        expect_near(s[1].plus, btVector3(0, 0, -0.25f), "start across the way to the second node");
        expect_near(s[2].plus, btVector3(4, 0, -0.25f), "second node");
        for (int k = 3; k < 8; k++) expect_near(s[k].minus, s[2].minus, "repeat");
    }
    {
        // Nine nodes in a straight line: nodes 2 to 6 are used, section 7 repeats node 6.
        std::vector<btVector3> line;
        for (int i = 1; i <= 9; i++) line.push_back(btVector3(0, 0, float(i)));
        Path many(line);
        const auto s = lay(rb.addr(), many);
        for (int k = 2; k <= 6; k++) expect_near(s[k].plus, btVector3(0.25f, 0, float(k)), "node");
        expect_near(s[7].plus, s[6].plus, "repeat of node 6");
    }
}

// A right-angle bend at (0, 0, 4) from +z to +x: the corner's edges meet where the offset lines
// of the two legs cross, on the inside and on the outside of the bend.
TEST(GuideRibbon, CornersMitreTheEdgesOfBothLegs) {
    enttest::TestWorld w;
    Ribbon rb(w);
    tune_f(721, 0.0f);
    Path bend({btVector3(0, 0, 0), btVector3(0, 0, 4), btVector3(4, 0, 4)});
    const auto s = lay(rb.addr(), bend);
    // Along +z the plus edge lies at x = +0.25; along +x it lies at z = 4 - 0.25.
    expect_near(s[2].plus, btVector3(0.25f, 0, 3.75f), "inside corner");
    expect_near(s[2].minus, btVector3(-0.25f, 0, 4.25f), "outside corner");
    expect_near(s[3].plus, btVector3(4, 0, 3.75f), "last node");
}

// The start frame from a player standing at (2, 1, 3) over the floor (its model has no start
// node, so it starts at its position): the start point lies on the floor, lifted.
TEST(GuideRibbon, StartFrameDropsFromThePlayerToTheFloor) {
    enttest::TestWorld w;
    // Level geometry (group 1, which the floor probe tests) with its top face at y = 0.
    btBoxShape shape(btVector3(50, 1, 50));
    btRigidBody floor(0.0f, nullptr, &shape);
    floor.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -1, 0)));
    ptr<btDynamicsWorld>(w.physics())->addRigidBody(&floor, 1, -1);
    const u32 player = w.built();
    w.test_slots(player);
    GuestVector at{{2, 1, 3, 0}};
    body_set_origin(ref<Entity>(player).body.ptr.obj, gaddr(&at));
    Ribbon rb(w);
    tune_f(721, 0.25f);
    tune_f(722, 0.5f);
    Path one({btVector3(2, 0, 9)});
    float out[48] = {};
    f_0010df8c(rb.addr(), gaddr(out), player, one.addr(), sp());
    const GuideRibbon& g = rb.r;
    EXPECT_NEAR(g.startPoint.y, 0.75f, 1e-4);
    EXPECT_NEAR(g.startPoint.x, 2.0f, 1e-4);
    EXPECT_NEAR(g.rise.y, 0.25f, 1e-4);
    EXPECT_NEAR(g.up.y, 1.0f, 1e-6);
    EXPECT_NEAR(out[1], 1.0f, 1e-4);  // section 0 at the model point
    ptr<btDynamicsWorld>(w.physics())->removeRigidBody(&floor);
}

TEST(GuideRibbon, ShowFadeAndUpdate) {
    enttest::TestWorld w;
    const u32 player = w.built();
    w.test_slots(player);
    Ribbon rb(w);
    GuideRibbon& g = rb.r;
    Path one({btVector3(0, 0, 5)});
    tune(726, 5000);
    f_0010d014(rb.addr(), 0, 0, 0, sp());
    EXPECT_EQ(g.fadeTimer, -1);  // an inactive ribbon does not fade
    f_0010e5c4(rb.addr(), 16, player, one.addr(), sp());
    EXPECT_EQ(ref<Node>(g.mesh).rendering_enabled, 0);
    f_0010d038(rb.addr(), 0, 0, 0, sp());
    EXPECT_EQ(g.active, 1);
    EXPECT_EQ(ref<Node>(g.mesh).rendering_enabled, 1);
    f_0010d014(rb.addr(), 0, 0, 0, sp());
    EXPECT_EQ(g.fadeTimer, 5000);
    f_0010e5c4(rb.addr(), 1250, player, one.addr(), sp());
    EXPECT_EQ(g.fadeTimer, 3750);
    f_0010e5c4(rb.addr(), 1250, player, one.addr(), sp());
    EXPECT_EQ(ref<Node>(g.mesh).alpha_factor, 0xC000);  // 3750 / 5000
    f_0010e5c4(rb.addr(), 1250, player, one.addr(), sp());
    EXPECT_EQ(g.active, 1);
    f_0010e5c4(rb.addr(), 1250, player, one.addr(), sp());  // exactly the time left
    EXPECT_EQ(g.active, 0);
    EXPECT_EQ(g.fadeTimer, -1);
    EXPECT_EQ(ref<Node>(g.mesh).rendering_enabled, 0);
    // A fade time of 0 never fades: the shown ribbon is rebuilt and stays shown.
    tune(726, 0);
    f_0010d038(rb.addr(), 0, 0, 0, sp());
    f_0010d014(rb.addr(), 0, 0, 0, sp());
    f_0010e5c4(rb.addr(), 16, player, one.addr(), sp());
    EXPECT_EQ(g.active, 1);
    EXPECT_EQ(ref<Node>(g.mesh).rendering_enabled, 1);
}

TEST(GuideRibbon, NewPathDropsAPassedSecondNodeAndDisplacementShifts) {
    enttest::TestWorld w;
    const u32 player = w.built();
    w.test_slots(player);
    GuestVector at{{0, 0, 3, 0}};
    body_set_origin(ref<Entity>(player).body.ptr.obj, gaddr(&at));
    Ribbon rb(w);
    GuideRibbon& g = rb.r;
    f_0010d038(rb.addr(), 0, 0, 0, sp());
    // The player at z 3 has passed the second node (z 1) on the way to the third (z 8).
    Path passed({btVector3(0, 0, 0), btVector3(0, 0, 1), btVector3(0, 0, 8)});
    f_0010e380(rb.addr(), player, passed.addr(), 0, sp());
    EXPECT_EQ(passed.size(), 2u);
    EXPECT_EQ(ref<Node>(g.mesh).rendering_enabled, 0);
    EXPECT_EQ(g.active, 1);
    Path ahead({btVector3(0, 0, 0), btVector3(0, 0, 5), btVector3(0, 0, 8)});
    f_0010e380(rb.addr(), player, ahead.addr(), 0, sp());
    EXPECT_EQ(ahead.size(), 3u);
    // The displacement moves the start point and lays the ribbon again from it.
    const Vec4 before = g.startPoint;
    float offset[3] = {1, 0, -2};
    f_0010e23c(rb.addr(), gaddr(offset), ahead.addr(), 0, sp());
    EXPECT_FLOAT_EQ(g.startPoint.x, before.x + 1);
    EXPECT_FLOAT_EQ(g.startPoint.z, before.z - 2);
    const VertexArray& va = ref<VertexArray>(g.positions);
    auto laid = [&](u32 vertex, u32 c) {
        return ref<float>(va.data + u32(va.offset) + vertex * u32(va.vertex_size) + 4 * c);
    };
    EXPECT_NEAR(laid(2, 0) + laid(3, 0), 2 * (before.x + 1), 1e-4);  // section 1 centred on it
    EXPECT_NEAR(laid(2, 2) + laid(3, 2), 2 * (before.z - 2), 1e-4);
}

}  // namespace
