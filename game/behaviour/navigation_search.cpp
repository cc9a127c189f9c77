// Path search on the level's navigation graph: the link kind of two nodes, the off-plane test,
// the node-usable test of a navigation mask, the A* search from a start node to a goal node, and
// the choice of start and goal nodes near the entities concerned.
//
// The search expands nodes in the order of a list kept sorted by f with equal f in insertion
// order; here that order is kept by a heap keyed by (f, insertion number), and list membership
// in a map, so that large graphs are searched without linear scans.
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "game/behaviour/behaviour_layout.h"
#include "game/behaviour/navigation_layout.h"
#include "game/behaviour/navigation_support.h"
#include "game/camera/utility_support.h"
#include "game/core/sync_types.h"
#include "protos.h"

using namespace nav;

Vec4 nav::entity_up(u32 entity, u32 sp) {
    Vec4 up{};
    f_0017ea40(gaddr(&up), entity, 0, 0, sp);
    return up;
}

namespace {

constexpr float kStartCost = 0.0f;
// Two corner nodes whose up directions meet below this dot product are joined by a kind-4 link.
constexpr float kCornerDot = 0.5f;
// A node farther than this above or below another's surface plane is off that plane.
constexpr float kOffPlane = 0.5f;
// Squared distances beyond which no start or goal node is chosen, and the dot products of up
// directions a start or goal node must exceed.
constexpr float kStartBound = 10000.0f;
constexpr float kStartFacing = 0.5f;
constexpr float kGoalBound = 10000.0f;
constexpr float kGoalFacing = 0.5f;
constexpr u32 kSightMask = 23;

float heuristic(const NavNode& n, const NavNode& goal) {
    const float sum = ((goal.position.y - n.position.y) + (goal.position.x - n.position.x)) +
                      (goal.position.z - n.position.z);
    const s32 whole = arm_f2iz(sum);
    const s32 magnitude = whole < 0 ? s32(0u - u32(whole)) : whole;
    return float(magnitude);
}

u32 navigation_mask(u32 entity, u32 sp) {
    return lo32(vcall(entity, BehaviourEntitySlot::GetNavigationMask, 0, 0, 0, sp));
}

bool clear_line(u32 entity, u32 node, u32 sp) {
    return (lo32(f_0017e9f0(entity, node, 0, 0, StackArgs(sp, {kSightMask}).sp)) & 0xFF) != 0;
}

bool usable(u32 node, u32 mask, u32 sp) { return (lo32(f_001a2850(node, mask, 0, 0, sp)) & 0xFF) != 0; }

// The open list's order: f ascending (a NaN f after every number), then insertion order. The
// open list is a binary heap of (f, insertion number, node); a node whose g improves is inserted
// again with a new number and its older entry is skipped when it comes up, so the nodes leave the
// heap in exactly the order of the sorted list. One table holds each reached node's current
// insertion number, or the closed mark.
struct OpenEntry {
    float f;
    u64 number;
    u32 node;
    bool operator>(const OpenEntry& o) const { return f > o.f || (f == o.f && number > o.number); }
};
float order_of(float f) { return std::isnan(f) ? INFINITY : f; }
constexpr u64 kClosed = ~u64(0);

// The reached nodes' states: an open-addressing table keyed by node address (never 0), doubled
// when half full.
class Reached {
public:
    Reached() : keys_(kStart, 0), values_(kStart, 0) {}
    // The state of a node, or null when it was not reached.
    u64* find(u32 node) {
        for (size_t i = slot(node);; i = (i + 1) & (keys_.size() - 1)) {
            if (keys_[i] == node) return &values_[i];
            if (!keys_[i]) return nullptr;
        }
    }
    void set(u32 node, u64 value) {
        if (u64* v = find(node)) {
            *v = value;
            return;
        }
        if (2 * (used_ + 1) > keys_.size()) grow();
        put(node, value);
    }

private:
    static constexpr size_t kStart = 1024;
    size_t slot(u32 node) const { return (size_t(node >> 2) * 2654435761u) & (keys_.size() - 1); }
    void put(u32 node, u64 value) {
        size_t i = slot(node);
        while (keys_[i]) i = (i + 1) & (keys_.size() - 1);
        keys_[i] = node;
        values_[i] = value;
        used_++;
    }
    void grow() {
        std::vector<u32> keys(2 * keys_.size(), 0);
        std::vector<u64> values(2 * values_.size(), 0);
        keys.swap(keys_);
        values.swap(values_);
        used_ = 0;
        for (size_t i = 0; i < keys.size(); i++)
            if (keys[i]) put(keys[i], values[i]);
    }
    std::vector<u32> keys_;
    std::vector<u64> values_;
    size_t used_ = 0;
};

bool search(u32 start, u32 goal, u32 mask, u32 path, u32 sp) {
    std::vector<OpenEntry> heap;
    heap.reserve(256);
    Reached reached;
    const auto later = std::greater<OpenEntry>();
    u64 inserted = 0;
    auto insert = [&](u32 node) {
        const u64 number = inserted++;
        heap.push_back({order_of(N(node).f), number, node});
        std::push_heap(heap.begin(), heap.end(), later);
        reached.set(node, number);
    };
    NavNode& s = N(start);
    s.g = kStartCost;
    s.h = s.f = heuristic(s, N(goal));
    s.parent = 0;
    insert(start);
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), later);
        const OpenEntry top = heap.back();
        heap.pop_back();
        u64* state = reached.find(top.node);
        if (*state != top.number) continue;  // superseded by a cheaper entry, or closed
        const u32 f = top.node;
        if (f == goal) {
            f_001a178c(goal, path, 0, 0, sp);
            return true;
        }
        *state = kClosed;
        const u32 head = gaddr(&N(f).links);
        for (u32 e = N(f).links.next; e != head; e = L(e).next) {
            const NavLink& link = ref<NavLink>(L(e).item);
            if (!(link.enabled || (mask & NAV_MASK_DISABLED_LINKS)) || !(u32(link.kind) & mask)) continue;
            const u32 p = link.endA == f ? link.endB : link.endA;
            if (!p) continue;
            const u64* known = reached.find(p);
            if (known && *known == kClosed) continue;
            const float g = link.cost + N(f).g;
            if (known && !(g < N(p).g)) continue;
            NavNode& q = N(p);
            q.g = g;
            q.parent = f;
            q.h = heuristic(q, N(goal));
            q.f = g + q.h;
            insert(p);
        }
    }
    return false;
}

}  // namespace

// Link kind (node A, node B).
GUEST_FN(f_001a1074) {
    const NavNode &a = N(r0), &b = N(r1);
    const s32 ta = a.type, tb = b.type;
    s32 kind = NAV_KIND_2;
    switch (ta) {
        case NAV_NODE_FLOOR:
            kind = (tb == NAV_NODE_WALL || tb == NAV_NODE_CORNER) ? NAV_KIND_4 : NAV_KIND_2;
            break;
        case NAV_NODE_1:
            kind = tb == NAV_NODE_1 ? NAV_KIND_8 : NAV_KIND_2;
            break;
        case NAV_NODE_WALL:
            kind = tb == NAV_NODE_FLOOR                           ? NAV_KIND_4
                   : tb == NAV_NODE_WALL || tb == NAV_NODE_CORNER ? NAV_KIND_16
                                                                  : NAV_KIND_2;
            break;
        case NAV_NODE_CORNER:
            if (tb == NAV_NODE_FLOOR)
                kind = NAV_KIND_4;
            else if (tb == NAV_NODE_WALL)
                kind = NAV_KIND_16;
            else if (tb == NAV_NODE_CORNER)
                kind = dot3(a.up, b.up) < kCornerDot                 ? NAV_KIND_4
                       : (lo32(f_001a1490(r0, r1, 0, 0, sp)) & 0xFF) ? NAV_KIND_4
                                                                     : NAV_KIND_16;
            break;
        default:
            break;
    }
    return ret(u32(kind));
}

// Off-plane test (node A, node B): B lies farther than the limit from A's surface plane.
GUEST_FN(f_001a1490) {
    const NavNode &a = N(r0), &b = N(r1);
    const Vec4 along{a.position.x + a.up.x, a.position.y + a.up.y, a.position.z + a.up.z, a.position.w};
    Vec4 q{};
    f_002309fc(gaddr(&q), gaddr(&b.position), gaddr(&a.position), gaddr(&along), sp);
    return ret(squared(a.position, q) > kOffPlane * kOffPlane ? 1 : 0);
}

// Node usable under a navigation mask (node, mask).
GUEST_FN(f_001a2850) {
    const s32 t = N(r0).type;
    u32 bits = NAV_KIND_2;
    if (t == NAV_NODE_1)
        bits = NAV_KIND_2 | NAV_KIND_8;
    else if (t == NAV_NODE_WALL || t == NAV_NODE_CORNER)
        bits = NAV_KIND_4 | NAV_KIND_16;
    return ret((r1 & bits) ? 1 : 0);
}

// Path list from the goal (goal node, path list): cleared, then the parents pushed to the front.
GUEST_FN(f_001a178c) {
    list_clear(r1, sp);
    for (u32 n = r0; n; n = N(n).parent) list_push_front(r1, n, sp);
    return ret(0);
}

// Open-list insertion (node, open list): before the first entry of strictly greater f.
GUEST_FN(f_001a1ffc) {
    const float f = N(r0).f;
    u32 at = L(r1).next;
    while (at != r1 && !(N(L(at).item).f > f)) at = L(at).next;
    list_insert_before(at, r0, sp);
    return ret(0);
}

// A* search (graph, start, goal, mask; stack: path list): the path list is replaced only on
// success.
GUEST_FN(f_001a20e0) {
    if (!r1 || !r2) return ret(0);
    return ret(search(r1, r2, r3, stack_arg(sp, 0), sp) ? 1 : 0);
}

// Path from an entity to a node (graph, entity, goal node, path list).
GUEST_FN(f_001a2440) {
    const u32 graph = r0, entity = r1, goal = r2, path = r3;
    const u32 mask = navigation_mask(entity, sp);
    const Vec4 up = entity_up(entity, sp);
    const Vec4 at = entity_position(entity, sp);
    float best_d = kStartBound;
    u32 best = 0;
    const u32 head = gaddr(&G(graph).nodes);
    for (u32 e = G(graph).nodes.next; e != head; e = L(e).next) {
        const u32 n = L(e).item;
        if (!usable(n, mask, sp) || !(dot3(up, N(n).up) > kStartFacing)) continue;
        const float d = squared(at, N(n).position);
        if (!(d < best_d) || !clear_line(entity, n, sp)) continue;
        best_d = d;
        best = n;
    }
    if (!best || !goal) return ret(0);
    return ret(lo32(f_001a20e0(graph, best, goal, mask, StackArgs(sp, {path}).sp)));
}

// Path from an entity to another entity (graph, entity, target, path list): the goal is the
// node nearest the target that it faces and sees.
GUEST_FN(f_001a25d0) {
    const u32 graph = r0, entity = r1, target = r2, path = r3;
    if (!target) return ret(0);
    const u32 mask = navigation_mask(entity, sp);
    const Vec4 at = entity_position(target, sp);
    const Vec4 up = entity_up(target, sp);
    float best_d = kGoalBound;
    u32 best = 0;
    const u32 head = gaddr(&G(graph).nodes);
    for (u32 e = G(graph).nodes.next; e != head; e = L(e).next) {
        const u32 n = L(e).item;
        if (!usable(n, mask, sp) || !(dot3(up, N(n).up) > kGoalFacing) || !clear_line(target, n, sp))
            continue;
        const float d = squared(at, N(n).position);
        if (!(d < best_d)) continue;
        best_d = d;
        best = n;
    }
    return f_001a2440(graph, entity, best, path, sp);
}
