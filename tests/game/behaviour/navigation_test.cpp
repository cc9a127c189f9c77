// The navigation graph: link kinds of every node-type pair, the off-plane test and the mask's
// usable nodes, building (pair marking to a fixed point, one link per pair, refused missing ends,
// clearing and building again), the A* search (equal-f order, ties and late cheaper routes,
// disabled links, one-node paths, failure keeping the old list) checked on random graphs
// against a plain Dijkstra, and the spatial queries at their boundaries.
#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <random>
#include <tuple>

#include "behaviour_fixture.h"
#include "game/behaviour/navigation_support.h"
#include "game/entities/entity_support.h"

using namespace btest;
using namespace nav;

namespace {

struct Graph {
    NavGraph g{};
    std::vector<u32> nodes;
    Graph() {
        animtest::ensure_environment();
        list_init(gaddr(&g.nodes));
        list_init(gaddr(&g.links));
    }
    ~Graph() { f_001a1378(addr(), 0, 0, 0, sp()); }
    u32 addr() { return gaddr(&g); }
    u32 node(float x, float y, float z, s32 type = NAV_NODE_FLOOR, Vec4 up = {0, 1, 0, 0},
             const std::u16string& name = u"n") {
        const Vec4 p{x, y, z, 1};
        cu::LocalText n(name.c_str(), sp());
        const u32 r =
            lo32(f_001a19a0(addr(), u32(type), gaddr(&p), gaddr(&up), StackArgs(sp(), {gaddr(&n.s)}).sp));
        nodes.push_back(r);
        return r;
    }
    u32 link(u32 a, u32 b) { return lo32(f_001a2730(addr(), a, b, 0, sp())); }
};

// A path list owned by the test.
struct Path {
    ListEntry head{};
    Path() { list_init(addr()); }
    ~Path() { list_clear(addr(), sp()); }
    u32 addr() { return gaddr(&head); }
    std::vector<u32> items() {
        std::vector<u32> v;
        for (u32 e = head.next; e != addr(); e = L(e).next) v.push_back(L(e).item);
        return v;
    }
};

bool search(Graph& g, u32 from, u32 to, u32 mask, Path& p) {
    return (lo32(f_001a20e0(g.addr(), from, to, mask, StackArgs(sp(), {p.addr()}).sp)) & 0xFF) != 0;
}

s32 kind(u32 a, u32 b) { return s32(lo32(f_001a1074(a, b, 0, 0, sp()))); }

TEST(Navigation, LinkKindOfEveryTypePair) {
    Graph g;
    // Rows: type of A; columns: type of B (0 to 3, then an unknown type 7).
    const s32 expected[5][5] = {
        {2, 2, 4, 4, 2}, {2, 8, 2, 2, 2}, {4, 2, 16, 16, 2}, {4, 2, 16, 0, 2}, {2, 2, 2, 2, 2}};
    const s32 types[5] = {0, 1, 2, 3, 7};
    for (int i = 0; i < 5; i++)
        for (int j = 0; j < 5; j++) {
            if (i == 3 && j == 3) continue;  // corners: by their geometry, below
            const u32 a = g.node(0, 0, 0, types[i]), b = g.node(1, 0, 0, types[j]);
            EXPECT_EQ(kind(a, b), expected[i][j]) << types[i] << "/" << types[j];
        }
    // Two corners: facing apart (dot below the limit) 4; coplanar 16; parallel but off the plane 4.
    const u32 c1 = g.node(0, 0, 0, 3, {0, 0, 1, 0});
    EXPECT_EQ(kind(c1, g.node(1, 0, 0, 3, {1, 0, 0, 0})), 4);
    EXPECT_EQ(kind(c1, g.node(1, 1, 0.2f, 3, {0, 0, 1, 0})), 16);
    EXPECT_EQ(kind(c1, g.node(1, 1, 2.0f, 3, {0, 0, 1, 0})), 4);
}

TEST(Navigation, OffPlaneAndUsableNodes) {
    Graph g;
    const u32 a = g.node(0, 0, 0, 2, {0, 1, 0, 0});
    EXPECT_EQ(lo32(f_001a1490(a, g.node(5, 0.4f, 5, 2), 0, 0, sp())), 0u);
    EXPECT_EQ(lo32(f_001a1490(a, g.node(5, -0.6f, 5, 2), 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(f_001a1490(a, g.node(5, NAN, 5, 2), 0, 0, sp())), 0u);
    struct Case {
        s32 type;
        u32 mask;
        u32 usable;
    };
    const Case cases[] = {{0, 2, 1}, {0, 4, 0}, {1, 8, 1}, {1, 2, 1}, {1, 4, 0},   {2, 16, 1},
                          {3, 4, 1}, {3, 2, 0}, {9, 2, 1}, {9, 8, 0}, {2, 0x20, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(lo32(f_001a2850(g.node(0, 0, 0, c.type), c.mask, 0, 0, sp())), c.usable)
            << c.type << " " << c.mask;
}

TEST(Navigation, PairMarkingReachesAFixedPointAndLinksAreUnique) {
    Graph g;
    // A chain of wall nodes: only the last pair meets at a sharp angle.
    const u32 a = g.node(0, 0, 0, 2, {0, 0, 1, 0}), b = g.node(1, 0, 0, 2, {0, 0, 1, 0}),
              c = g.node(2, 0, 0, 2, {0, 0, 1, 0}), d = g.node(2, 0, 1, 2, {1, 0, 0, 0});
    const std::pair<u32, u32> pairs[] = {{a, b}, {b, c}, {c, d}};
    int passes = 0;
    for (bool changed = true; changed; passes++) {
        changed = false;
        for (auto [x, y] : pairs) changed = (lo32(f_001a1550(g.addr(), x, y, 0, sp())) & 0xFF) || changed;
    }
    EXPECT_EQ(passes, 2);
    EXPECT_EQ(N(a).type, 2);
    EXPECT_EQ(N(b).type, 2);
    EXPECT_EQ(N(c).type, 3);
    EXPECT_EQ(N(d).type, 3);
    const u32 l = g.link(c, b);
    EXPECT_EQ(g.link(b, c), l);
    EXPECT_EQ(list_size(gaddr(&g.g.links)), 1u);
    EXPECT_EQ(ref<NavLink>(l).kind, 16);
    EXPECT_EQ(ref<NavLink>(l).enabled, 1);
    EXPECT_EQ(list_size(gaddr(&N(b).links)), 1u);
    EXPECT_EQ(list_size(gaddr(&N(c).links)), 1u);
    // Floor to wall: kind 4, cost scaled by its tuning word.
    const u32 f = g.node(0, 0, 4, 0);
    const u32 l4 = g.link(f, a);
    EXPECT_EQ(ref<NavLink>(l4).kind, 4);
    EXPECT_FLOAT_EQ(ref<NavLink>(l4).cost, 4.0f * ent::tuning(4 * TUNING_NAV_COST_KIND4, sp()));
}

TEST(Navigation, MissingLinkEndsAreRefusedAndNamesFound) {
    testing::internal::CaptureStderr();
    Graph g;
    const u32 a = g.node(0, 0, 0, 2, {0, 1, 0, 0}, u"alpha");
    g.node(0, 0, 0, 2, {0, 1, 0, 0}, u"beta");
    EXPECT_EQ(g.link(a, 0), 0u);
    EXPECT_EQ(lo32(f_001a1550(g.addr(), 0, a, 0, sp())), 0u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[NAVIGATION] link_without_end"),
              std::string::npos);
    EXPECT_TRUE(list_empty(gaddr(&g.g.links)));
    cu::LocalText beta(u"beta", sp()), gamma(u"gamm", sp());
    EXPECT_EQ(lo32(f_001a1724(g.addr(), gaddr(&beta.s), 0, 0, sp())), g.nodes[1]);
    EXPECT_EQ(lo32(f_001a1724(g.addr(), gaddr(&gamma.s), 0, 0, sp())), 0u);
}

TEST(Navigation, ClearEmptiesTheGraphForANewBuild) {
    Graph g;
    for (int round = 0; round < 2; round++) {
        const u32 a = g.node(0, 0, 0), b = g.node(1, 0, 0), c = g.node(2, 0, 0);
        g.link(a, b);
        g.link(b, c);
        EXPECT_EQ(list_size(gaddr(&g.g.nodes)), 3u);
        f_001a1280(g.addr(), 0, 0, 0, sp());
        EXPECT_TRUE(list_empty(gaddr(&g.g.nodes)));
        EXPECT_TRUE(list_empty(gaddr(&g.g.links)));
    }
}

TEST(Navigation, SearchOrderTiesDisabledLinksAndFailure) {
    Graph g;
    // Two equal routes S-A-G and S-B-G: A was linked first, so it is expanded first and G's parent
    // stays A (the route through B has exactly the same cost).
    // Both have heuristic 0 towards the goal and cost sqrt 2 from S and to G.
    const u32 s = g.node(0, 0, 0), a = g.node(1, 0, 1), b = g.node(1, 1, 0), goal = g.node(2, 0, 0);
    g.link(s, a);
    g.link(s, b);
    g.link(a, goal);
    g.link(b, goal);
    Path p;
    ASSERT_TRUE(search(g, s, goal, 2, p));
    EXPECT_EQ(p.items(), (std::vector<u32>{s, a, goal}));
    // Heuristic: offsets summed with their signs before the magnitude (the start's own h).
    const u32 h1 = g.node(5, -5, 0), h2 = g.node(1.7f, 0, 0);
    Path q;
    search(g, h1, s, 2, q);
    EXPECT_EQ(N(h1).h, 0.0f);
    search(g, h2, s, 2, q);
    EXPECT_EQ(N(h2).h, 1.0f);
    // A disabled link is crossed only with bit 0x20; a kind not in the mask never.
    const u32 x = g.node(9, 0, 0), y = g.node(10, 0, 0);
    ref<NavLink>(g.link(x, y)).enabled = 0;
    Path r;
    ASSERT_TRUE(search(g, x, x, 2, r));  // start is goal: a one-node path
    EXPECT_EQ(r.items(), (std::vector<u32>{x}));
    EXPECT_FALSE(search(g, x, y, 2, r));
    EXPECT_EQ(r.items(), (std::vector<u32>{x}));  // failure keeps the old list
    EXPECT_TRUE(search(g, x, y, 2 | NAV_MASK_DISABLED_LINKS, r));
    EXPECT_FALSE(search(g, x, y, 4 | NAV_MASK_DISABLED_LINKS, r));
    EXPECT_FALSE(search(g, 0, y, 2, r));
}

TEST(Navigation, ExpandedNodeKeepsItsFirstParent) {
    Graph g;
    // Heuristics towards G: S 20, D 15, C 10. C (f 22) is expanded before D (f 23); the cheaper
    // route S-D-C found afterwards does not reopen it.
    const u32 s = g.node(0, 0, 0), c = g.node(0, 0, 10), d = g.node(0, 0, 5), goal = g.node(0, 0, 20);
    const std::tuple<u32, u32, float> links[] = {{s, c, 12}, {s, d, 8}, {d, c, 2}, {c, goal, 30}};
    for (auto [x, y, cost] : links) ref<NavLink>(g.link(x, y)).cost = cost;
    Path p;
    ASSERT_TRUE(search(g, s, goal, 2, p));
    EXPECT_EQ(N(c).parent, s);
    EXPECT_EQ(p.items(), (std::vector<u32>{s, c, goal}));
}

// A plain Dijkstra over the same links under the mask.
float dijkstra(const std::vector<u32>& nodes, u32 from, u32 to, u32 mask) {
    std::map<u32, float> dist;
    for (u32 n : nodes) dist[n] = std::numeric_limits<float>::infinity();
    using Item = std::pair<float, u32>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> q;
    dist[from] = 0;
    q.push({0, from});
    while (!q.empty()) {
        auto [d, n] = q.top();
        q.pop();
        if (d > dist[n]) continue;
        const u32 head = gaddr(&N(n).links);
        for (u32 e = L(head).next; e != head; e = L(e).next) {
            const NavLink& l = ref<NavLink>(L(e).item);
            if (!(l.enabled || (mask & 0x20)) || !(u32(l.kind) & mask)) continue;
            const u32 m = l.endA == n ? l.endB : l.endA;
            if (d + l.cost < dist[m]) dist[m] = d + l.cost, q.push({dist[m], m});
        }
    }
    return dist[to];
}

TEST(Navigation, SearchAgreesWithDijkstraOnRandomGraphs) {
    std::mt19937 rng(12345);
    int found = 0;
    for (int round = 0; round < 40; round++) {
        Graph g;
        std::uniform_real_distribution<float> coord(-20, 20);
        const int n = 30;
        // Nodes on x + y + z = 5, where the heuristic is 0: the costs must then equal Dijkstra's.
        const bool flat = round % 2 == 0;
        for (int i = 0; i < n; i++) {
            const float x = coord(rng), z = coord(rng);
            const float y = flat ? 5 - x - z : coord(rng);
            g.node(x, y, z, rng() % 3 == 0 ? 2 : 0, {0, 1, 0, 0});
        }
        for (int i = 0; i < 2 * n; i++) {
            const u32 l = g.link(g.nodes[rng() % n], g.nodes[rng() % n]);
            if (l && rng() % 7 == 0) ref<NavLink>(l).enabled = 0;
        }
        const u32 masks[] = {2, 6, 6 | 0x20, 0x3e};
        const u32 mask = masks[round % 4];
        for (int t = 0; t < 5; t++) {
            const u32 from = g.nodes[rng() % n], to = g.nodes[rng() % n];
            Path p;
            const bool ok = search(g, from, to, mask, p);
            const float best = dijkstra(g.nodes, from, to, mask);
            ASSERT_EQ(ok, std::isfinite(best)) << round << " " << t;
            if (!ok) continue;
            found++;
            // Each step an allowed link; the path's cost never below the best.
            const std::vector<u32> items = p.items();
            ASSERT_EQ(items.front(), from);
            ASSERT_EQ(items.back(), to);
            float cost = 0;
            for (size_t i = 0; i + 1 < items.size(); i++) {
                const u32 l = lo32(f_001a27e4(items[i], items[i + 1], 0, 0, sp()));
                ASSERT_NE(l, 0u);
                const NavLink& k = ref<NavLink>(l);
                ASSERT_TRUE((k.enabled || (mask & 0x20)) && (u32(k.kind) & mask));
                cost += k.cost;
            }
            EXPECT_GE(cost, best * (1 - 1e-5f) - 1e-4f);
            if (flat) EXPECT_NEAR(cost, best, 1e-3f * (1 + best));
        }
    }
    EXPECT_GT(found, 40);
}

TEST(Navigation, QueriesAtTheirBoundaries) {
    Graph g;
    const u32 a = g.node(0, 0, 0), b = g.node(2, 0, 0), c = g.node(4, 0, 0, 2), d = g.node(NAN, 0, 0);
    g.link(a, b);
    const u32 bc = g.link(b, c);
    (void)d;
    // Nearest node: the excluded one and unusable ones are skipped.
    const Vec4 p{1.1f, 0, 0, 1};
    EXPECT_EQ(lo32(f_001a13d8(g.addr(), gaddr(&p), 2, 0, sp())), b);
    EXPECT_EQ(lo32(f_001a13d8(g.addr(), gaddr(&p), 2, b, sp())), a);
    EXPECT_EQ(lo32(f_001a13d8(g.addr(), gaddr(&p), 4, 0, sp())), c);
    // Vectors with room, so that nothing has to grow.
    u32 store[32] = {};
    WordVector v{gaddr(store), gaddr(store), gaddr(store + 32), 0};
    auto items = [&] {
        std::vector<u32> out;
        for (u32 at = v.begin; at != v.end; at += 4) out.push_back(ref<u32>(at));
        return out;
    };
    // Radius: strict.
    const Vec4 o{0, 0, 0, 1};
    f_001a1df4(g.addr(), gaddr(&v), gaddr(&o), fbits(2.0f), sp());
    EXPECT_EQ(items(), (std::vector<u32>{a}));
    f_001a1df4(g.addr(), gaddr(&v), gaddr(&o), fbits(2.01f), sp());
    EXPECT_EQ(items(), (std::vector<u32>{a, b}));
    // Box: faces included; NaN never inside.
    const Vec4 lo{0, -1, -1, 0}, hi{2, 1, 1, 0};
    f_001a1f08(gaddr(&v), g.addr(), gaddr(&lo), gaddr(&hi), sp());
    EXPECT_EQ(items(), (std::vector<u32>{a, b}));
    // Links crossing the box: exactly one end inside (b on the face, c outside).
    f_001a1b5c(gaddr(&v), g.addr(), gaddr(&lo), gaddr(&hi), sp());
    EXPECT_EQ(items(), (std::vector<u32>{bc}));
    // The link through a point: between its ends, near the line.
    const Vec4 mid{3, 0.05f, 0, 1}, off{3, 1.5f, 0, 1};
    EXPECT_EQ(lo32(f_001a1834(g.addr(), gaddr(&mid), 0, 0, sp())), bc);
    EXPECT_EQ(lo32(f_001a1834(g.addr(), gaddr(&off), 0, 0, sp())), 0u);
}

// Result vectors that start empty get their storage from the pointer-vector allocation: the box
// query doubles it from one entry as it fills, the radius query reserves sixteen at once.
TEST(Navigation, QueriesGrowAnEmptyResultVector) {
    Graph g;
    std::vector<u32> nodes;
    for (int i = 0; i < 5; i++) nodes.push_back(g.node(float(i), 0, 0));
    auto items = [](const WordVector& v) { return std::vector<u32>(ptr<u32>(v.begin), ptr<u32>(v.end)); };
    WordVector box{};
    const Vec4 lo{-1, -1, -1, 0}, hi{10, 1, 1, 0};
    f_001a1f08(gaddr(&box), g.addr(), gaddr(&lo), gaddr(&hi), sp());
    EXPECT_EQ(items(box), nodes);
    EXPECT_EQ((box.cap - box.begin) / 4, 8u) << "1, 2, 4, then 8 entries";
    WordVector near{};
    const Vec4 o{0, 0, 0, 1};
    f_001a1df4(g.addr(), gaddr(&near), gaddr(&o), fbits(2.5f), sp());
    EXPECT_EQ(items(near), (std::vector<u32>{nodes[0], nodes[1], nodes[2]}));
    EXPECT_EQ((near.cap - near.begin) / 4, 16u);
    for (WordVector* v : {&box, &near}) f_0027e660(v->begin, 0, 0, 0, sp());
    // A count of pointers beyond the address space is refused, not wrapped.
    EXPECT_EQ(lo32(f_001a1250(0, 0x40000000u, 0, 0, sp())), 0u);
}

}  // namespace
