// The navigation graph build: it starts by clearing the graph, and a world without a level
// definition then has nothing to add; corrupt and unusual waypoint and link records (names nobody
// has, excluded waypoints, pairs given twice, names given twice, null records, NaN and infinite
// coordinates) build the graph that can be made of them, the same on a second build.
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "../shell/child_stop.h"
#include "game/behaviour/navigation_layout.h"
#include "game/entities/mechanisms/mechanism_layout.h"
#include "game/gamedata/level_data_layout.h"
#include "world_test_util.h"

namespace {

using namespace worldtest;

TEST(NavigationBuild, StartsByClearingTheGraph) {
    ensure_environment();
    auto r = childstop::run([] {
        static BareWorld w;
        const u32 graph = gaddr(w.g->navGraph);
        for (u32 head : {graph, graph + 12}) ref<u32>(head) = ref<u32>(head + 4) = head;
        f_00222404(w.addr(), 0, 0, 0, sp());
        std::printf("empty=%d\n", ref<u32>(graph) == graph && ref<u32>(graph + 12) == graph + 12);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("empty=1"), std::string::npos) << r.out;
}

}  // namespace

namespace {

using namespace worldtest;

// A level's waypoint and link records (owned by the test) and a world with a real physics world
// whose floor's top is y = 0 from x = -10 to 10.
struct NavLevel {
    struct Waypoint {
        std::u16string kind, name;
        float position[4], up[4];
    };
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld physics{&dispatcher, &broadphase, &solver, &config};
    btBoxShape floor_shape{btVector3(10, 1, 10)};
    btRigidBody floor{0, nullptr, &floor_shape};
    BareWorld w;
    std::vector<LevelWaypoint> waypoints;
    std::vector<LevelWaypointLink> links;
    std::vector<SharedSlot> waypoint_slots, link_slots;
    LevelDataSet set{};

    NavLevel(const std::vector<Waypoint>& wps, const std::vector<std::pair<std::u16string, std::u16string>>& ls,
             bool null_records = false) {
        floor.getWorldTransform().setOrigin(btVector3(0, -1, 0));
        physics.addRigidBody(&floor, 1, -1);
        w.g->physicsWorld = gaddr(static_cast<btDynamicsWorld*>(&physics));
        const u32 graph = gaddr(w.g->navGraph);
        for (u32 head : {graph, graph + 12}) ref<u32>(head) = ref<u32>(head + 4) = head;
        waypoints.resize(wps.size());
        for (size_t i = 0; i < wps.size(); i++) {
            cu::wstr_literal(waypoints[i].kind, wps[i].kind.c_str(), sp());
            cu::wstr_literal(waypoints[i].nodeName, wps[i].name.c_str(), sp());
            std::memcpy(waypoints[i].position, wps[i].position, 16);
            std::memcpy(waypoints[i].up, wps[i].up, 16);
        }
        links.resize(ls.size());
        for (size_t i = 0; i < ls.size(); i++) {
            cu::wstr_literal(links[i].firstNode, ls[i].first.c_str(), sp());
            cu::wstr_literal(links[i].secondNode, ls[i].second.c_str(), sp());
        }
        if (null_records) waypoint_slots.push_back({{0, 0}, 0}), link_slots.push_back({{0, 0}, 0});
        for (LevelWaypoint& x : waypoints) waypoint_slots.push_back({{gaddr(&x), 0}, 0});
        for (LevelWaypointLink& x : links) link_slots.push_back({{gaddr(&x), 0}, 0});
        set.waypoints = span(waypoint_slots);
        set.links = span(link_slots);
        w.g->levelDefinition.ptr.obj = gaddr(&set);
    }
    ~NavLevel() {
        f_001a1280(gaddr(w.g->navGraph), 0, 0, 0, sp());
        w.g->levelDefinition.ptr.obj = 0;
        for (LevelWaypoint& x : waypoints) cu::wstr_free(x.kind, sp()), cu::wstr_free(x.nodeName, sp());
        for (LevelWaypointLink& x : links) cu::wstr_free(x.firstNode, sp()), cu::wstr_free(x.secondNode, sp());
        physics.removeRigidBody(&floor);
    }
    static ObjectVector span(std::vector<SharedSlot>& v) {
        ObjectVector o{};
        o.begin = v.empty() ? 0 : gaddr(v.data());
        o.end = o.cap_end = o.begin + u32(v.size() * sizeof(SharedSlot));
        return o;
    }
    void build() { f_00222404(w.addr(), 0, 0, 0, sp()); }
    u32 graph() { return gaddr(w.g->navGraph); }
    static std::string name(u32 node) {
        const WString& s = ref<NavNode>(node).name;
        std::string out;
        for (u32 c = s.begin; c < s.end; c += 2) out += char(ref<u16>(c));
        return out;
    }
    // "name/type" of each node, in order.
    std::string nodes() {
        std::string out;
        for (u32 e = ref<u32>(graph()); e != graph(); e = ref<ListEntry>(e).next) {
            const u32 n = ref<ListEntry>(e).item;
            out += name(n) + "/" + std::to_string(ref<NavNode>(n).type) + " ";
        }
        return out;
    }
    // "a-b" of each link, in order; a node's place in the node list tells two of one name apart.
    std::string joined() {
        std::vector<u32> order;
        for (u32 e = ref<u32>(graph()); e != graph(); e = ref<ListEntry>(e).next) order.push_back(ref<ListEntry>(e).item);
        auto label = [&](u32 n) {
            return name(n) + std::to_string(std::find(order.begin(), order.end(), n) - order.begin());
        };
        std::string out;
        const u32 head = graph() + 12;
        for (u32 e = ref<u32>(head); e != head; e = ref<ListEntry>(e).next) {
            const NavLink& l = ref<NavLink>(ref<ListEntry>(e).item);
            out += label(l.endA) + "-" + label(l.endB) + " ";
        }
        return out;
    }
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Corrupt and unusual level records: each builds a graph of the nodes and links that can be
// made of them, the same on a second build.
TEST(NavigationBuild, CorruptRecordsBuildWhatCanBeMade) {
    ensure_environment();
    using W = NavLevel::Waypoint;
    const W a{u"walk", u"a", {0, 0.2f, 0, 1}, {0, 1, 0, 0}}, b{u"walk", u"b", {2, 0.2f, 0, 1}, {0, 1, 0, 0}},
        c{u"walk", u"c", {4, 0.2f, 0, 1}, {0, 1, 0, 0}};
    const struct Case {
        const char* what;
        std::vector<W> waypoints;
        std::vector<std::pair<std::u16string, std::u16string>> links;
        bool null_records;
        const char *nodes, *links_made;
    } cases[] = {
        {"a link to a name nobody has", {a, b}, {{u"a", u"b"}, {u"a", u"zz"}, {u"", u"b"}}, false,
         "a/0 b/0 ", "a0-b1 "},
        {"an excluded waypoint and its links", {a, {u"nonav_ledge", u"b", {2, 0.2f, 0, 1}, {0, 1, 0, 0}}, c},
         {{u"a", u"b"}, {u"b", u"c"}, {u"a", u"c"}}, false, "a/0 c/0 ", "a0-c1 "},
        {"one pair given three times, both ways", {a, b}, {{u"a", u"b"}, {u"b", u"a"}, {u"a", u"b"}}, false,
         "a/0 b/0 ", "a0-b1 "},
        {"two waypoints of one name: links join the first", {a, {u"walk", u"a", {3, 0.2f, 0, 1}, {0, 1, 0, 0}}, b},
         {{u"a", u"b"}}, false, "a/0 a/0 b/0 ", "a0-b2 "},
        {"null records among them", {a, b}, {{u"a", u"b"}}, true, "a/0 b/0 ", "a0-b1 "},
        // Away from every surface the record's own direction classes the node.
        {"a waypoint in the air takes the record's direction",
         {a, {u"walk", u"w", {30, 5, 0, 1}, {1, 0, 0, 0}}}, {{u"a", u"w"}}, false, "a/0 w/2 ", "a0-w1 "},
        {"NaN and infinite positions and directions",
         {{u"walk", u"n", {kNaN, 0, 0, 1}, {kNaN, kNaN, kNaN, 0}}, {u"walk", u"i", {INFINITY, 0, -INFINITY, 1}, {0, 1, 0, 0}},
          a},
         {{u"n", u"a"}, {u"i", u"a"}, {u"n", u"i"}}, false, "n/2 i/0 a/0 ", "n0-a2 i1-a2 n0-i1 "},
        {"no waypoints at all", {}, {{u"a", u"b"}}, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NavLevel level(c.waypoints, c.links, c.null_records);
        for (int round = 0; round < 2; round++) {
            level.build();
            EXPECT_EQ(level.nodes(), c.nodes) << round;
            EXPECT_EQ(level.joined(), c.links_made) << round;
        }
    }
}

// A node with a NaN coordinate is never the nearest node, and a search from it or to it ends.
TEST(NavigationBuild, NaNNodesAreNeverNearestAndSearchesEnd) {
    ensure_environment();
    NavLevel level({{u"walk", u"n", {kNaN, 0.2f, 0, 1}, {0, 1, 0, 0}}, {u"walk", u"a", {5, 0.2f, 0, 1}, {0, 1, 0, 0}}},
                   {{u"n", u"a"}});
    level.build();
    const u32 n = ref<ListEntry>(ref<u32>(level.graph())).item;
    const u32 a = ref<ListEntry>(ref<ListEntry>(ref<u32>(level.graph())).next).item;
    const float origin[4] = {0, 0, 0, 1};
    EXPECT_EQ(lo32(f_001a13d8(level.graph(), gaddr(origin), 2, 0, sp())), a);
    ListEntry path{};
    path.next = path.prev = gaddr(&path);
    const bool found = lo32(f_001a20e0(level.graph(), n, a, 2, StackArgs(sp(), {gaddr(&path)}).sp)) & 0xFF;
    EXPECT_TRUE(found) << "the link's cost is NaN, but it is a link";
    for (u32 e = path.next; e != gaddr(&path);) {
        const u32 next = ref<ListEntry>(e).next;
        cu::global_delete(e, sp());
        e = next;
    }
}

}  // namespace

namespace {

using namespace worldtest;

// A door already in the world when the graph is built takes the link through its doorway, blocked
// while the door is shut; built again, the graph's new link is the door's (the old one is gone
// with the old graph).
TEST(NavigationBuild, ADoorInTheWorldTakesTheLinkThroughItsDoorwayOnEveryBuild) {
    ensure_environment();
    auto r = childstop::run([] {
        NavLevel level(
            {{u"walk", u"a", {0, 0.2f, 4, 1}, {0, 1, 0, 0}}, {u"walk", u"b", {0, 0.2f, -4, 1}, {0, 1, 0, 0}}},
            {{u"a", u"b"}});
        // The door stands at the origin, between the two waypoints.
        const u32 door = gaddr(std::calloc(1, LOCKABLE_DOOR_SIZE));
        f_00121598(door, level.w.addr(), 11, 0, sp());
        SharedPtr p = world::owning(door, sp());
        cu::slot_vector_push(level.w.g->allEntities, p, sp());
        shared_release(p, sp());
        auto first_link = [&] {
            const u32 head = level.graph() + 12;
            const u32 e = ref<u32>(head);
            return e == head ? 0u : ref<ListEntry>(e).item;
        };
        for (int build = 1; build <= 2; build++) {
            level.build();
            const u32 link = ref<LockableDoor>(door).navNode;
            std::printf("[build %d] link %d theirs %d enabled %d\n", build, link != 0,
                        link && link == first_link(), link ? ref<u8>(link + 8) : -1);
        }
        std::fflush(stdout);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("[build 1] link 1 theirs 1 enabled 0\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[build 2] link 1 theirs 1 enabled 0\n"), std::string::npos) << r.out;
}

}  // namespace
