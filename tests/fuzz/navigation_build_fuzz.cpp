// Fuzz target of the navigation graph's build from a level's waypoint and link records: the bytes
// give the level name, the waypoints (kind text, position, surface direction, node name; any
// float, NaN and infinities included) and the links (two node names, which may name nothing, the
// same node twice or a node excluded from navigation). The world (a real physics world with a
// floor, or none) builds its graph twice; after each build every link joins two nodes of the
// graph and sits in both ends' link lists, no pair is joined twice and every node type is one
// the build gives. Searches between nodes give paths of allowed links, the nearest-node query
// never answers a node with a NaN coordinate, and clearing leaves the graph empty.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../game/entities/entity_fixture.h"
#include "fuzz_bytes.h"
#include "fuzz_target.h"
#include "game/behaviour/navigation_support.h"
#include "game/gamedata/level_data_layout.h"

using enttest::sp;
using namespace nav;

namespace {

constexpr u32 kMaxWaypoints = 24, kMaxLinks = 48;

void check(bool ok) {
    if (!ok) std::abort();
}

std::u16string node_name(fuzzbytes::Reader& in) {
    const uint8_t c = in.byte();
    if (c < 200) return u"wp" + std::u16string(1, char16_t(u'a' + c % 16));
    return in.text(6, u"wpa_n");
}

// The level's records, owned by the harness.
struct Records {
    std::vector<LevelWaypoint> waypoints;
    std::vector<LevelWaypointLink> links;
    std::vector<SharedSlot> waypointSlots, linkSlots;
    LevelDataSet set{};

    explicit Records(fuzzbytes::Reader& in) {
        const u32 n = in.byte() % (kMaxWaypoints + 1), m = in.byte() % (kMaxLinks + 1);
        waypoints.resize(n);
        for (LevelWaypoint& w : waypoints) {
            static const char16_t* const kinds[] = {u"walk", u"nonav_ledge", u"nonav_", u"", u"nonav"};
            const uint8_t k = in.byte();
            const std::u16string kind = k < 250 ? std::u16string(kinds[k % 5]) : in.text(8, u"non_av");
            cu::wstr_literal(w.kind, kind.c_str(), sp());
            for (float& f : w.position) f = in.real();
            for (int i = 0; i < 3; i++) w.up[i] = in.real();
            w.up[3] = 0;
            cu::wstr_literal(w.nodeName, node_name(in).c_str(), sp());
        }
        links.resize(m);
        for (LevelWaypointLink& l : links) {
            cu::wstr_literal(l.firstNode, node_name(in).c_str(), sp());
            cu::wstr_literal(l.secondNode, node_name(in).c_str(), sp());
        }
        for (LevelWaypoint& w : waypoints) waypointSlots.push_back({{gaddr(&w), 0}, 0});
        for (LevelWaypointLink& l : links) linkSlots.push_back({{gaddr(&l), 0}, 0});
        // A null record among them is skipped.
        if (in.byte() & 1) waypointSlots.push_back({{0, 0}, 0});
        if (in.byte() & 1) linkSlots.push_back({{0, 0}, 0});
        set.waypoints = span(waypointSlots);
        set.links = span(linkSlots);
    }
    ~Records() {
        for (LevelWaypoint& w : waypoints) cu::wstr_free(w.kind, sp()), cu::wstr_free(w.nodeName, sp());
        for (LevelWaypointLink& l : links) cu::wstr_free(l.firstNode, sp()), cu::wstr_free(l.secondNode, sp());
    }
    static ObjectVector span(std::vector<SharedSlot>& v) {
        ObjectVector o{};
        o.begin = v.empty() ? 0 : gaddr(v.data());
        o.end = o.cap_end = o.begin + u32(v.size() * sizeof(SharedSlot));
        return o;
    }
};

std::vector<u32> items(u32 head) {
    std::vector<u32> v;
    for (u32 e = L(head).next; e != head; e = L(e).next) v.push_back(L(e).item);
    return v;
}

// The graph's own consistency after a build.
void check_graph(u32 graph, size_t waypoints) {
    const std::vector<u32> nodes = items(gaddr(&G(graph).nodes)), links = items(gaddr(&G(graph).links));
    check(nodes.size() <= waypoints);
    const std::set<u32> node_set(nodes.begin(), nodes.end());
    std::set<std::pair<u32, u32>> pairs;
    for (u32 n : nodes) {
        const s32 t = N(n).type;
        check(t == NAV_NODE_FLOOR || t == NAV_NODE_WALL || t == NAV_NODE_CORNER);
        for (u32 l : items(gaddr(&N(n).links))) check(ref<NavLink>(l).endA == n || ref<NavLink>(l).endB == n);
    }
    for (u32 l : links) {
        const NavLink& k = ref<NavLink>(l);
        check(node_set.count(k.endA) && node_set.count(k.endB));
        check(pairs.insert({std::min(k.endA, k.endB), std::max(k.endA, k.endB)}).second);
        for (u32 end : {k.endA, k.endB}) {
            const std::vector<u32> own = items(gaddr(&N(end).links));
            check(std::find(own.begin(), own.end(), l) != own.end());
        }
        check(k.kind == 0 || k.kind == NAV_KIND_2 || k.kind == NAV_KIND_4 || k.kind == NAV_KIND_8 ||
              k.kind == NAV_KIND_16);
        check(k.enabled == 1);
    }
}

void search_some(u32 graph, fuzzbytes::Reader& in) {
    const std::vector<u32> nodes = items(gaddr(&G(graph).nodes));
    if (nodes.empty()) return;
    for (int t = 0; t < 4; t++) {
        const u32 from = nodes[in.byte() % nodes.size()], to = nodes[in.byte() % nodes.size()];
        const u32 mask = in.byte() & 0x3e;
        ListEntry head{};
        list_init(gaddr(&head));
        const bool found =
            (lo32(f_001a20e0(graph, from, to, mask, StackArgs(sp(), {gaddr(&head)}).sp)) & 0xFF) != 0;
        const std::vector<u32> path = items(gaddr(&head));
        if (found) {
            check(!path.empty() && path.front() == from && path.back() == to);
            for (size_t i = 0; i + 1 < path.size(); i++) {
                const u32 l = lo32(f_001a27e4(path[i], path[i + 1], 0, 0, sp()));
                check(l != 0);
                const NavLink& k = ref<NavLink>(l);
                check((k.enabled || (mask & NAV_MASK_DISABLED_LINKS)) && (u32(k.kind) & mask));
            }
        } else {
            check(path.empty());
        }
        list_clear(gaddr(&head), sp());
    }
    const Vec4 point{in.real(), in.real(), in.real(), 1};
    if (const u32 n = lo32(f_001a13d8(graph, gaddr(&point), 0x3e, 0, sp())))
        check(!std::isnan(N(n).position.x) && !std::isnan(N(n).position.y) && !std::isnan(N(n).position.z));
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    std::vector<std::vector<uint8_t>> seeds;
    // A 3 x 3 grid on the floor, linked along rows and columns, with one excluded waypoint and a
    // link to a name nobody has.
    std::vector<uint8_t> grid = {0x04, 10, 15};
    for (int i = 0; i < 9; i++) {
        const uint8_t x = uint8_t(125 + 8 * (i % 3)), z = uint8_t(125 + 8 * (i / 3));
        grid.insert(grid.end(), {uint8_t(i == 4 ? 1 : 0), x, 129, z, 129, 125, 129, 125, uint8_t(i)});
    }
    grid.push_back(0);
    grid.insert(grid.end(), {120, 125, 129, 125, 125, 129, 125, 9});
    const uint8_t pairs[][2] = {{0, 1}, {1, 2}, {3, 4}, {4, 5}, {6, 7}, {7, 8}, {0, 3}, {3, 6}, {2, 5}, {5, 15},
                                {8, 8}, {1, 0}, {2, 9}, {6, 3}, {9, 8}};
    for (const auto& p : pairs) grid.insert(grid.end(), {p[0], p[1]});
    grid.insert(grid.end(), {1, 0, 0, 8, 0x02, 4, 2, 0x3e, 1, 7, 0x06, 125, 129, 125});
    seeds.push_back(grid);
    // Walls without a floor: the records' own directions, a sharp corner, NaN and infinities.
    std::vector<uint8_t> walls = {0x01, 6, 8};
    const uint8_t w[6][7] = {{125, 129, 125, 125, 125, 129, 0}, {129, 129, 125, 125, 125, 129, 1},
                             {133, 129, 125, 129, 125, 125, 2}, {250, 129, 125, 125, 125, 129, 3},
                             {251, 252, 125, 125, 253, 125, 4}, {125, 125, 125, 254, 255, 125, 5}};
    for (const auto& r : w) walls.insert(walls.end(), {0, r[0], r[1], r[2], 129, r[3], r[4], r[5], r[6]});
    const uint8_t wl[8][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {0, 2}, {1, 3}};
    for (const auto& p : wl) walls.insert(walls.end(), {p[0], p[1]});
    walls.insert(walls.end(), {1, 1, 0, 2, 0x14, 1, 5, 0x3e, 250, 125, 125});
    seeds.push_back(walls);
    return seeds;
}

void fuzz_one(const uint8_t* data, size_t size) {
    fuzzbytes::Reader in(data, size);
    const uint8_t setup = in.byte();
    enttest::TestWorld w;
    if (setup & 4) w.floor();
    GameWorld& g = w.game();
    const u32 graph = gaddr(g.navGraph);
    list_init(gaddr(&G(graph).nodes));
    list_init(gaddr(&G(graph).links));
    static const char16_t* const levels[] = {u"level_caves", u"level_cliffs", u"level_docks", u""};
    cu::wstr_literal(g.levelName, levels[setup % 4], sp());
    {
        Records records(in);
        g.levelDefinition.ptr.obj = gaddr(&records.set);
        for (int round = 0; round < 2; round++) {
            f_00222404(w.addr(), 0, 0, 0, sp());
            check_graph(graph, records.waypoints.size());
        }
        search_some(graph, in);
        g.levelDefinition.ptr.obj = 0;
        f_001a1280(graph, 0, 0, 0, sp());
        check(list_empty(gaddr(&G(graph).nodes)) && list_empty(gaddr(&G(graph).links)));
    }
    cu::wstr_free(g.levelName, sp());
}
