// The player's path request on the fixture world with a real navigation graph: no goal gives no
// route; a flat middle point is dropped and a climbing one kept; a blocked line keeps the route
// as found and stops the look-ahead at the last point in sight; the look-ahead limit bounds it.
#include <memory>
#include <vector>

#include "game/behaviour/behaviour_layout.h"
#include "game/behaviour/navigation_support.h"
#include "player_fixture.h"

using namespace pltest;

namespace {

// The objective record the world's current goal is read from: its target entity.
struct Objective {
    u32 vtable = 0, world = 0, record = 0;
    s32 state = 0;
    SharedPtr target{0, 0};
};

uint64_t walks_anywhere(u32, u32, u32, u32, u32) { return ret(0x1F); }

struct Rig {
    enttest::TestWorld w;
    TestPlayer t{w};
    alignas(8) u8 follower[PATH_FOLLOWER_SIZE] = {};
    Objective goal_record;
    u32 goal = 0;
    std::vector<u32> nodes;

    Rig() {
        t.test_slots(w);
        ref<u32>(p().entity.vtable + 4 * BehaviourEntitySlot::GetNavigationMask) =
            ktest::stub_of("path_test_mask", walks_anywhere);
        f_0017f5f8(t.addr(), 0, 0, 0, sp());
        place(t.addr(), 0, 1, 0);
        NavGraph& g = ref<NavGraph>(gaddr(w.game().navGraph));
        for (ListEntry* l : {&g.nodes, &g.links}) l->next = l->prev = gaddr(l);
        f_0011ecdc(gaddr(follower), t.addr(), 0, 0, sp());
        p().entity.pathFollower = gaddr(follower);
        goal = w.built();
        goal_record.world = w.addr();
        goal_record.target.obj = goal;
        w.game().currentCheckpoint = gaddr(&goal_record);
        p().lookAtPoint = {-7, -7, -7, -7};
    }
    ~Rig() {
        w.game().currentCheckpoint = 0;
        p().entity.pathFollower = 0;
        f_0011f680(gaddr(follower), 0, 0, 0, sp());
        f_001a1280(gaddr(w.game().navGraph), 0, 0, 0, sp());
    }
    Player& p() { return t.p(); }
    static void place(u32 e, float x, float y, float z) {
        const GuestTransform at = enttest::at(x, y, z);
        body_set_transform(ref<Entity>(e).body.ptr.obj, gaddr(&at));
    }
    // A chain of floor nodes, each linked to the one before; the goal stands on the last.
    void route(std::vector<Vec4> points) {
        for (const Vec4& at : points) {
            const Vec4 up{0, 1, 0, 0};
            cu::LocalText n(u"n", sp());
            const u32 node = lo32(f_001a19a0(gaddr(w.game().navGraph), NAV_NODE_FLOOR, gaddr(&at), gaddr(&up),
                                             StackArgs(sp(), {n.addr()}).sp));
            if (!nodes.empty()) f_001a2730(gaddr(w.game().navGraph), nodes.back(), node, 0, sp());
            nodes.push_back(node);
        }
        place(goal, points.back().x, points.back().y, points.back().z);
    }
    bool request() { return (lo32(f_00189094(t.addr(), 0, 0, 0, sp())) & 0xFF) != 0; }
    std::vector<u32> kept() {
        std::vector<u32> out;
        const u32 head = gaddr(follower) + offsetof(PathFollower, waypoints);
        for (u32 e = nav::L(head).next; e != head; e = nav::L(e).next) out.push_back(nav::L(e).item);
        return out;
    }
    // A point raised along the floor's normal as the look-ahead raises it.
    static Vec4 raised(Vec4 v) {
        v.y += pl::tuning_float(TUNING_PLAYER_HEIGHT, sp()) * 0.5f;
        return v;
    }
    void wall(float x, float y, float z) {
        const u32 e = w.built();
        w.solid(e, 0.25f, 0.0f);
        place(e, x, y, z);
        world_add_body(w.physics(), ref<Entity>(e).body.ptr.obj, 1, -1);
        w.step(1);
    }
};

bool same(const Vec4& a, const Vec4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

TEST(PlayerPathRequest, WithoutAGoalThereIsNoRoute) {
    Rig r;
    r.route({{1, 0, 0, 1}, {2, 0, 0, 1}});
    r.w.game().currentCheckpoint = 0;
    EXPECT_FALSE(r.request());
    EXPECT_TRUE(r.kept().empty());
    EXPECT_TRUE(same(r.p().lookAtPoint, {-7, -7, -7, -7}));
}

// A flat middle point adds nothing and goes; a climbing one stays. The look-ahead then follows
// the route as far as it is in sight, at most two points beyond the first (limit 3).
TEST(PlayerPathRequest, FlatMiddlePointsGoClimbingOnesStay) {
    {
        Rig r;
        r.route({{1, 0, 0, 1}, {2, 0, 0, 1}, {3, 0.25f, 0, 1}});
        ASSERT_TRUE(r.request());
        EXPECT_EQ(r.kept(), (std::vector<u32>{r.nodes[0], r.nodes[2]}));
        EXPECT_TRUE(same(r.p().lookAtPoint, Rig::raised({3, 0.25f, 0, 1})));
    }
    {
        Rig r;
        r.route({{1, 0, 0, 1}, {2, 0, 0, 1}, {3, 2, 0, 1}, {4, 2, 0, 1}});
        ASSERT_TRUE(r.request());
        EXPECT_EQ(r.kept(), r.nodes) << "the rise to the third point keeps the second";
        EXPECT_TRUE(same(r.p().lookAtPoint, Rig::raised({3, 2, 0, 1}))) << "two points beyond the first";
    }
}

// A wall between the first and the second point: nothing is dropped, and the player, who cannot
// see past the wall, looks at the first point.
TEST(PlayerPathRequest, ABlockedLineKeepsTheRouteAndTheLastPointInSight) {
    Rig r;
    r.route({{1, 1, 0, 1}, {3, 1, 0, 1}, {5, 1, 0, 1}});
    r.wall(2, 1, 0);
    ASSERT_TRUE(r.request());
    EXPECT_EQ(r.kept(), r.nodes);
    EXPECT_TRUE(same(r.p().lookAtPoint, {1, 1, 0, 1}));
}

TEST(PlayerPathRequest, ALookAheadLimitOfOneKeepsTheFirstPoint) {
    Rig r;
    r.route({{1, 0, 0, 1}, {2, 3, 0, 1}});
    s32& limit = ref<s32>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + 2536);
    const s32 saved = limit;
    limit = 1;
    EXPECT_TRUE(r.request());
    limit = saved;
    EXPECT_TRUE(same(r.p().lookAtPoint, {1, 0, 0, 1}));
}

}  // namespace
