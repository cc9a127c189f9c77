// The path follower on hand-made waypoint lists: points at a distance along the path, the
// closest point of the first two segments, advancing (announcing the first segment, dropping the
// head on arrival, finishing with two nodes left), the segment switch test, following with no
// valid path, and a failed request that keeps the old list but stops the following.
#include "behaviour_fixture.h"
#include "frame_stats.h"
#include "game/behaviour/navigation_support.h"

using namespace btest;
using namespace nav;

namespace {

using Lines = std::vector<std::string>;

struct Follower {
    Fixture fx;
    PathFollower f{};
    std::vector<u32> nodes;
    // The owner's world's graph.
    u32 graph() { return gaddr(ref<GameWorld>(fx.world).navGraph); }
    Follower() {
        list_init(gaddr(&G(graph()).nodes));
        list_init(gaddr(&G(graph()).links));
        f_0011ecdc(addr(), fx.owner, 0, 0, sp());
    }
    ~Follower() {
        f_0011f680(addr(), 0, 0, 0, sp());
        f_001a1378(graph(), 0, 0, 0, sp());
    }
    u32 addr() { return gaddr(&f); }
    u32 list() { return gaddr(&f.waypoints); }
    u32 node(float x, float y, float z, s32 type = NAV_NODE_FLOOR) {
        const Vec4 p{x, y, z, 1}, up{0, 1, 0, 0};
        cu::LocalText n(u"w", sp());
        const u32 r =
            lo32(f_001a19a0(graph(), u32(type), gaddr(&p), gaddr(&up), StackArgs(sp(), {gaddr(&n.s)}).sp));
        nodes.push_back(r);
        return r;
    }
    // The waypoint list holds these nodes, the path valid.
    void path(std::initializer_list<u32> items) {
        list_clear(list(), sp());
        for (u32 n : items) list_push_back(list(), n, sp());
        f.pathValid = 1;
    }
    std::vector<u32> items() {
        std::vector<u32> v;
        for (u32 e = f.waypoints.next; e != list(); e = L(e).next) v.push_back(L(e).item);
        return v;
    }
};

TEST(PathFollower, PointAtADistanceAlongThePath) {
    Follower t;
    const u32 a = t.node(0, 0, 0), b = t.node(3, 0, 0), c = t.node(3, 0, 4), d = t.node(3, 0, 4);
    t.path({a, b, c, d});
    struct Case {
        float d;
        Vec4 p;
    };
    const Case cases[] = {{0, {0, 0, 0, 1}}, {1.5f, {1.5f, 0, 0, 1}}, {3, {3, 0, 0, 1}},
                          {5, {3, 0, 2, 1}}, {7, {3, 0, 4, 1}},       {50, {3, 0, 4, 1}}};
    for (const Case& c : cases) {
        Vec4 out{};
        f_0011f384(gaddr(&out), t.list(), fbits(c.d), 0, sp());
        EXPECT_FLOAT_EQ(out.x, c.p.x) << c.d;
        EXPECT_FLOAT_EQ(out.z, c.p.z) << c.d;
        EXPECT_FALSE(std::isnan(out.w));
    }
}

TEST(PathFollower, ClosestPointOfTheFirstTwoSegments) {
    Follower t;
    const u32 a = t.node(0, 0, 0), b = t.node(4, 0, 0), c = t.node(4, 0, 4), far = t.node(4, 0, 100);
    t.path({a, b, c, far});
    struct Case {
        Vec4 x;
        Vec4 p;
        float along;
    };
    const Case cases[] = {{{1, 0, 1, 1}, {1, 0, 0, 1}, 1},    // on the first segment
                          {{5, 0, 3, 1}, {4, 0, 3, 1}, 7},    // on the second: 4 + 3
                          {{4, 0, 50, 1}, {4, 0, 4, 1}, 8}};  // the third is never examined
    for (const Case& c : cases) {
        Vec4 out{};
        float along = -1;
        f_0011f444(gaddr(&out), t.list(), gaddr(&c.x), gaddr(&along), sp());
        EXPECT_FLOAT_EQ(out.x, c.p.x);
        EXPECT_FLOAT_EQ(out.z, c.p.z);
        EXPECT_FLOAT_EQ(along, c.along);
    }
    Follower e;
    const Vec4 x{2, 3, 4, 1};
    Vec4 out{};
    float along = -1;
    f_0011f444(gaddr(&out), e.list(), gaddr(&x), gaddr(&along), sp());
    EXPECT_EQ(out.y, 3.0f);
    EXPECT_EQ(along, 0.0f);
}

TEST(PathFollower, AdvanceAnnouncesDropsAndFinishes) {
    Follower t;
    const u32 floor1 = t.node(0, 0, 0), floor2 = t.node(1, 0, 0), wall = t.node(2, 0, 0, NAV_NODE_WALL),
              wall2 = t.node(3, 0, 0, NAV_NODE_WALL);
    // Announce: nothing for kind 2, the kind otherwise; nothing removed.
    t.path({floor1, floor2, wall});
    journal().clear();
    EXPECT_EQ(lo32(f_0011ee7c(t.addr(), 1, 0, 0, sp())), 0u);
    EXPECT_TRUE(journal().empty());
    t.path({floor2, wall, wall2});
    EXPECT_EQ(lo32(f_0011ee7c(t.addr(), 1, 0, 0, sp())), 0u);
    EXPECT_EQ(journal(), (Lines{"owner.segment(4)"}));
    EXPECT_EQ(t.items().size(), 3u);
    t.path({floor1});
    EXPECT_EQ(lo32(f_0011ee7c(t.addr(), 1, 0, 0, sp())), 1u);
    // Arrival: the head goes and the next segment's kind is told, kind 2 included.
    t.path({floor1, floor2, wall, wall2});
    journal().clear();
    EXPECT_EQ(lo32(f_0011ee7c(t.addr(), 0, 0, 0, sp())), 0u);
    EXPECT_EQ(t.items(), (std::vector<u32>{floor2, wall, wall2}));
    EXPECT_EQ(lo32(f_0011ee7c(t.addr(), 0, 0, 0, sp())), 0u);
    EXPECT_EQ(journal(), (Lines{"owner.segment(4)", "owner.segment(16)"}));
    // Two nodes left: finished, nothing removed.
    EXPECT_EQ(lo32(f_0011ee7c(t.addr(), 0, 0, 0, sp())), 1u);
    EXPECT_EQ(t.items(), (std::vector<u32>{wall, wall2}));
}

TEST(PathFollower, SegmentSwitchTest) {
    Follower t;
    const u32 a = t.node(0, 0, 0), b = t.node(4, 0, 0), c = t.node(4, 0, 4);
    t.path({a, b});
    EXPECT_EQ(lo32(f_0011ed08(t.addr(), 0, 0, 0, sp())), 0u);  // fewer than three
    t.path({a, b, c});
    struct Case {
        float x, z, radius;
        u32 expected;
    };
    const Case cases[] = {{1, 1, 0.5f, 0},      // nearer the first segment
                          {3.5f, 2, 0.1f, 1},   // nearer the second
                          {2, 0.5f, 2.5f, 1},   // the second within the radius
                          {2, 0.5f, 2.0f, 0}};  // exactly at the radius: not within
    for (const Case& c : cases) {
        t.fx.owner_pos[0] = c.x, t.fx.owner_pos[2] = c.z;
        t.fx.owner_radius = c.radius;
        EXPECT_EQ(lo32(f_0011ed08(t.addr(), 0, 0, 0, sp())), c.expected) << c.x << " " << c.z;
    }
}

// Starting a path far from its first node leads through a temporary waypoint put first under the
// owner; starting a new path from as far replaces it, and the follower's end frees it: nothing
// of either is left on the game's heap.
TEST(PathFollower, AFarStartLeadsThroughATemporaryWaypointThatIsFreed) {
    // What the first follower and waypoint of the process make once and keep is made before the
    // count.
    {
        Follower t;
        t.path({t.node(10, 0, 0), t.node(14, 0, 0)});
        f_0011ef84(t.addr(), 0, 0, 0, sp());
    }
    const u32 blocks = game_heap_use().blocks;
    {
        Follower t;
        const u32 a = t.node(10, 0, 0), b = t.node(14, 0, 0);
        t.path({a, b});
        f_0011ef84(t.addr(), 0, 0, 0, sp());
        const u32 first = t.f.temporaryWaypoint;
        ASSERT_NE(first, 0u);
        EXPECT_EQ(t.items(), (std::vector<u32>{first, a, b}));
        // A new path of the same nodes, as a new request leaves the list, started from as far.
        t.path({a, b});
        const u32 with_one = game_heap_use().blocks;
        f_0011ef84(t.addr(), 0, 0, 0, sp());
        ASSERT_NE(t.f.temporaryWaypoint, 0u);
        EXPECT_EQ(t.items(), (std::vector<u32>{t.f.temporaryWaypoint, a, b}));
        // The new waypoint's blocks replace the first one's; the list has one entry more.
        EXPECT_EQ(game_heap_use().blocks, with_one + 1) << "the first temporary waypoint is freed";
    }
    EXPECT_EQ(game_heap_use().blocks, blocks) << "the follower's end frees the last";
}

TEST(PathFollower, NothingToFollowWithoutAValidPath) {
    Follower t;
    const auto follow = [&] {
        return lo32(f_0011f790(t.addr(), 16, fbits(1), fbits(1), StackArgs(sp(), {fbits(0.5f), 0}).sp));
    };
    EXPECT_EQ(follow(), 1u);
    const u32 a = t.node(0, 0, 0), b = t.node(4, 0, 0);
    t.path({a, b});
    // The owner has no body here, so no start node faces it: the request fails, the old list
    // stays, and following reports finished at once.
    EXPECT_EQ(lo32(f_0011f2d0(t.addr(), b, 0, 0, sp())), 0u);
    EXPECT_EQ(t.f.pathValid, 0);
    EXPECT_EQ(t.items(), (std::vector<u32>{a, b}));
    EXPECT_EQ(t.f.goalNode, 0u);
    EXPECT_EQ(follow(), 1u);
    // Replanning without a goal does nothing.
    EXPECT_EQ(lo32(f_0011f6f4(t.addr(), 0, 0, 0, sp())), 0u);
}

}  // namespace
