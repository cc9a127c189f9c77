// Building and emptying the navigation graph (nodes, links with their kinds and costs, the pair
// marking that turns meeting wall nodes into corners) and the spatial queries on it: nearest
// node, nearest visible node in a band, nodes within a radius or a box, links crossing a box, and
// the link through a point.
//
// Links are made only between two existing nodes: an end that is missing (a link description
// naming no node of the graph) is refused with a log line.
#include <cstdio>

#include "game/behaviour/behaviour_layout.h"
#include "game/behaviour/behaviour_support.h"
#include "game/behaviour/navigation_layout.h"
#include "game/behaviour/navigation_support.h"
#include "game/entities/entity_support.h"
#include "protos.h"

using namespace nav;

namespace {

// Two wall nodes whose up directions meet below this dot product are both corners.
constexpr float kPairDot = 0.5f;
// Squared distances beyond which the nearest-node queries choose nothing.
constexpr float kNearestBound = 1.0e6f;
constexpr float kBandBound = 1.0e6f;
// The link through a point: squared distances of the point to both ends within these bounds,
// and the cosine of the angle at the point below the limit (the point lies between the ends).
constexpr float kThroughLower = 0.0f;
constexpr float kThroughUpper = 100.0f;
constexpr float kThroughLength = 1.0f;
constexpr float kThroughLimit = -0.9f;
constexpr u32 kSightMask = 23;
constexpr u32 kRadiusReserve = 16;

bool usable(u32 node, u32 mask, u32 sp) { return (lo32(f_001a2850(node, mask, 0, 0, sp)) & 0xFF) != 0; }

bool inside(const Vec4& p, const Vec4& lo, const Vec4& hi) {
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

// Appends a pointer to a vector of pointers, doubling its storage when it is full; when the heap
// has no room for the larger storage the pointer is left out.
void append(u32 vector, u32 value, u32 sp) {
    WordVector& v = ref<WordVector>(vector);
    if (v.end == v.cap) {
        const u32 count = (v.end - v.begin) / 4;
        const u32 grown = count ? 2 * count : 1;
        const u32 block = lo32(f_001a1250(vector + offsetof(WordVector, alloc), grown, 0, 0, sp));
        if (!block) return;
        for (u32 i = 0; i < count; i++) ref<u32>(block + 4 * i) = ref<u32>(v.begin + 4 * i);
        if (v.begin) cu::global_delete(v.begin, sp);
        v.begin = block;
        v.end = block + 4 * count;
        v.cap = block + 4 * grown;
    }
    ref<u32>(v.end) = value;
    v.end += 4;
}

u32 new_link(u32 a, u32 b, u32 sp) {
    const u32 link = cu::alloc_object(sizeof(NavLink), sp);
    if (link) f_001a1160(link, a, b, 0, sp);
    return link;
}

}  // namespace

// Adds a node (graph, type, position, up; stack: name) -> node.
GUEST_FN(f_001a19a0) {
    const u32 node = cu::alloc_object(sizeof(NavNode), sp);
    if (!node) return ret(0);
    f_001a29b4(node, r2, r3, r1, StackArgs(sp, {stack_arg(sp, 0)}).sp);
    list_push_back(gaddr(&G(r0).nodes), node, sp);
    return ret(node);
}

// NavNode constructor (node, position, up, type; stack: name).
GUEST_FN(f_001a29b4) {
    NavNode& n = N(r0);
    n.type = s32(r3);
    beh::copy_name(n.name, ref<WString>(stack_arg(sp, 0)), sp);
    list_init(gaddr(&n.links));
    n.spare = 0;
    n.position = ref<Vec4>(r1);
    n.up = ref<Vec4>(r2);
    n.parent = 0;
    n.g = n.h = n.f = 0.0f;
    return ret(r0);
}

// NavNode destructor (node): its link entries (not the links) and its name.
GUEST_FN(f_001a2954) {
    list_clear(gaddr(&N(r0).links), sp);
    cu::wstr_free(N(r0).name, sp);
    return ret(r0);
}

// Joins two nodes (graph, A, B) -> the link, an existing one when they are joined already.
GUEST_FN(f_001a2730) {
    if (!r1 || !r2) {
        std::fprintf(stderr, "[NAVIGATION] link_without_end a=%u b=%u\n", r1, r2);
        return ret(0);
    }
    if (const u32 existing = lo32(f_001a27e4(r1, r2, 0, 0, sp))) return ret(existing);
    const u32 link = new_link(r1, r2, sp);
    if (link) list_push_back(gaddr(&G(r0).links), link, sp);
    return ret(link);
}

// NavLink constructor (link, A, B): kind from the two node types, cost the distance scaled for
// kinds 4 and 16; entered into both ends' link lists.
GUEST_FN(f_001a1160) {
    NavLink& l = ref<NavLink>(r0);
    l.endA = r1;
    l.endB = r2;
    l.enabled = 1;
    l.kind = s32(lo32(f_001a1074(r1, r2, 0, 0, sp)));
    float cost = cu::c_sqrtf(squared(N(r1).position, N(r2).position), sp);
    if (l.kind == NAV_KIND_4) cost *= ent::tuning(4 * TUNING_NAV_COST_KIND4, sp);
    if (l.kind == NAV_KIND_16) cost *= ent::tuning(4 * TUNING_NAV_COST_KIND16, sp);
    l.cost = cost;
    f_001a28f8(r1, r0, 0, 0, sp);
    f_001a28f8(r2, r0, 0, 0, sp);
    return ret(r0);
}

// Enters a link into a node's link list (node, link).
GUEST_FN(f_001a28f8) {
    list_push_back(gaddr(&N(r0).links), r1, sp);
    return ret(0);
}

// Removes every entry naming a link from a node's link list (node, link).
GUEST_FN(f_001a2894) {
    const u32 head = gaddr(&N(r0).links);
    for (u32 e = L(head).next; e != head;) {
        const u32 next = L(e).next;
        if (L(e).item == r1) list_remove(e, sp);
        e = next;
    }
    return ret(0);
}

// The link joining A and B in either order (node A, node B), or 0.
GUEST_FN(f_001a27e4) {
    const u32 head = gaddr(&N(r0).links);
    for (u32 e = L(head).next; e != head; e = L(e).next) {
        const NavLink& l = ref<NavLink>(L(e).item);
        if ((l.endA == r0 && l.endB == r1) || (l.endA == r1 && l.endB == r0)) return ret(L(e).item);
    }
    return ret(0);
}

// NavLink destructor (link): out of both ends' link lists.
GUEST_FN(f_001a103c) {
    const NavLink& l = ref<NavLink>(r0);
    if (l.endA) f_001a2894(l.endA, r0, 0, 0, sp);
    if (l.endB) f_001a2894(l.endB, r0, 0, 0, sp);
    return ret(r0);
}

// The first node of a name (graph, name), or 0.
GUEST_FN(f_001a1724) {
    const u32 head = gaddr(&G(r0).nodes);
    for (u32 e = L(head).next; e != head; e = L(e).next)
        if (ent::same_text(gaddr(&N(L(e).item).name), r1)) return ret(L(e).item);
    return ret(0);
}

// Pair marking (graph, A, B): two meeting wall nodes both become corners.
GUEST_FN(f_001a1550) {
    if (!r1 || !r2) {
        std::fprintf(stderr, "[NAVIGATION] pair_without_node a=%u b=%u\n", r1, r2);
        return ret(0);
    }
    NavNode &a = N(r1), &b = N(r2);
    const bool pair = (a.type == NAV_NODE_WALL && (b.type == NAV_NODE_WALL || b.type == NAV_NODE_CORNER)) ||
                      (a.type == NAV_NODE_CORNER && b.type == NAV_NODE_WALL);
    if (!pair) return ret(0);
    if (!(dot3(a.up, b.up) < kPairDot) && !(lo32(f_001a1490(r1, r2, 0, 0, sp)) & 0xFF)) return ret(0);
    a.type = b.type = NAV_NODE_CORNER;
    return ret(1);
}

// Clear (graph): every link and node destroyed and freed, both lists empty.
GUEST_FN(f_001a1280) {
    NavGraph& g = G(r0);
    const u32 links = gaddr(&g.links), nodes = gaddr(&g.nodes);
    for (u32 e = L(links).next; e != links; e = L(e).next) {
        const u32 link = L(e).item;
        f_001a103c(link, 0, 0, 0, sp);
        ent::free_object(link, sp);
    }
    for (u32 e = L(nodes).next; e != nodes; e = L(e).next) {
        const u32 node = L(e).item;
        f_001a2954(node, 0, 0, 0, sp);
        ent::free_object(node, sp);
    }
    list_clear(links, sp);
    list_clear(nodes, sp);
    return ret(0);
}

// Destructor (graph).
GUEST_FN(f_001a1378) {
    f_001a1280(r0, 0, 0, 0, sp);
    list_clear(gaddr(&G(r0).links), sp);
    list_clear(gaddr(&G(r0).nodes), sp);
    return ret(r0);
}

// Nearest node (graph, point, mask, excluded node) -> node or 0.
GUEST_FN(f_001a13d8) {
    const Vec4 p = ref<Vec4>(r1);
    float best_d = kNearestBound;
    u32 best = 0;
    const u32 head = gaddr(&G(r0).nodes);
    for (u32 e = L(head).next; e != head; e = L(e).next) {
        const u32 n = L(e).item;
        if (n == r3 || !usable(n, r2, sp)) continue;
        const float d = squared(p, N(n).position);
        if (d < best_d) best_d = d, best = n;
    }
    return ret(best);
}

// Nearest visible node in a band (graph, entity, inner, outer; stack: mask, excluded node).
GUEST_FN(f_001a160c) {
    const u32 entity = r1;
    const float inner = asf(r2), outer = asf(r3);
    const u32 mask = stack_arg(sp, 0), excluded = stack_arg(sp, 1);
    const Vec4 p = entity_position(entity, sp);
    float best_d = kBandBound;
    u32 best = 0;
    const u32 head = gaddr(&G(r0).nodes);
    for (u32 e = L(head).next; e != head; e = L(e).next) {
        const u32 n = L(e).item;
        if (n == excluded || !usable(n, mask, sp)) continue;
        const float d = squared(p, N(n).position);
        if (!(d < best_d) || !(d > inner * inner) || !(d < outer * outer)) continue;
        if (!(lo32(f_0017e9f0(entity, n, 0, 0, StackArgs(sp, {kSightMask}).sp)) & 0xFF)) continue;
        best_d = d;
        best = n;
    }
    return ret(best);
}

// Nodes within a radius (graph, vector, point, radius).
GUEST_FN(f_001a1df4) {
    WordVector& v = ref<WordVector>(r1);
    v.end = v.begin;
    if ((v.cap - v.begin) / 4 < kRadiusReserve) {
        // Without room for the reserve the vector keeps its storage and grows as it fills.
        if (const u32 block = lo32(f_001a1250(r1 + offsetof(WordVector, alloc), kRadiusReserve, 0, 0, sp))) {
            if (v.begin) cu::global_delete(v.begin, sp);
            v.begin = v.end = block;
            v.cap = block + 4 * kRadiusReserve;
        }
    }
    const Vec4 p = ref<Vec4>(r2);
    const float radius = asf(r3);
    const u32 head = gaddr(&G(r0).nodes);
    for (u32 e = L(head).next; e != head; e = L(e).next)
        if (squared(p, N(L(e).item).position) < radius * radius) append(r1, L(e).item, sp);
    return ret(0);
}

// Nodes inside a box (vector, graph, lower corner, upper corner).
GUEST_FN(f_001a1f08) {
    ref<WordVector>(r0).end = ref<WordVector>(r0).begin;
    const Vec4 lo = ref<Vec4>(r2), hi = ref<Vec4>(r3);
    const u32 head = gaddr(&G(r1).nodes);
    for (u32 e = L(head).next; e != head; e = L(e).next)
        if (inside(N(L(e).item).position, lo, hi)) append(r0, L(e).item, sp);
    return ret(r0);
}

// Links crossing the surface of a box (vector, graph, lower corner, upper corner): one end in.
GUEST_FN(f_001a1b5c) {
    ref<WordVector>(r0).end = ref<WordVector>(r0).begin;
    const Vec4 lo = ref<Vec4>(r2), hi = ref<Vec4>(r3);
    const u32 head = gaddr(&G(r1).links);
    for (u32 e = L(head).next; e != head; e = L(e).next) {
        const NavLink& l = ref<NavLink>(L(e).item);
        if (!l.endA || !l.endB) continue;
        if (inside(N(l.endA).position, lo, hi) != inside(N(l.endB).position, lo, hi))
            append(r0, L(e).item, sp);
    }
    return ret(r0);
}

// The link through a point (graph, point) -> link or 0.
GUEST_FN(f_001a1834) {
    const Vec4 x = ref<Vec4>(r1);
    const u32 head = gaddr(&G(r0).links);
    for (u32 e = L(head).next; e != head; e = L(e).next) {
        const NavLink& l = ref<NavLink>(L(e).item);
        if (!l.endA || !l.endB) continue;
        const Vec4 &a = N(l.endA).position, &b = N(l.endB).position;
        const float da = squared(x, a), db = squared(x, b);
        if (!(da >= kThroughLower && da <= kThroughUpper && db >= kThroughLower && db <= kThroughUpper))
            continue;
        const float ka = kThroughLength / cu::c_sqrtf(da, sp), kb = kThroughLength / cu::c_sqrtf(db, sp);
        const float c = (x.x - a.x) * ka * (x.x - b.x) * kb + (x.y - a.y) * ka * (x.y - b.y) * kb +
                        (x.z - a.z) * ka * (x.z - b.z) * kb;
        if (c < kThroughLimit) return ret(L(e).item);
    }
    return ret(0);
}
