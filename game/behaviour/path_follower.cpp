// Path following: a follower asks the path search for a way to a node or to an entity, keeps the
// nodes as its waypoint list, and steers its owner along it once per update: toward the next
// waypoint, or, along a run of segments of one kind (other than 4), toward a look-ahead point
// where the way is clear. It drops waypoints as the owner passes them, tells the owner the link
// kind of each segment it starts, and reports when there is nothing more to follow.
#include <cmath>

#include "game/behaviour/behaviour_layout.h"
#include "game/behaviour/navigation_layout.h"
#include "game/behaviour/navigation_support.h"
#include "game/entities/entity_support.h"
#include "game/world/game_world_layout.h"
#include "protos.h"

using namespace nav;

namespace {

// Squared distances of the owner to the first waypoint: beyond the far one a temporary waypoint
// below the owner starts the path; within the near one the first segment is announced at once.
constexpr float kFarSquared = 4.0f;
constexpr float kNearSquared = 0.25f;
// The ground ray below the owner: from this far above to this far below its position.
constexpr float kGroundAbove = 1.0f;
constexpr float kGroundBelow = 2.0f;
constexpr char16_t kTemporaryName[] = u"path_start";
// The closest point of the path: squared distances beyond the bound are not taken; distances
// along the path start at the base.
constexpr float kClosestBound = 1.0e6f;
constexpr float kDistanceBase = 0.0f;
constexpr float kPointW = 1.0f;
constexpr u32 kPassageMask = 23;

PathFollower& P(u32 f) { return ref<PathFollower>(f); }
u32 waypoints(u32 f) { return gaddr(&P(f).waypoints); }

float distance(const Vec4& a, const Vec4& b, u32 sp) { return cu::c_sqrtf(squared(a, b), sp); }

s32 kind_of(u32 a, u32 b, u32 sp) { return s32(lo32(f_001a1074(a, b, 0, 0, sp))); }

void tell_kind(u32 f, s32 kind, u32 sp) {
    vcall(P(f).owner, BehaviourEntitySlot::OnPathSegmentKind, u32(kind), 0, 0, sp);
}

Vec4 closest_on_segment(const Vec4& x, const Vec4& a, const Vec4& b, u32 sp) {
    Vec4 out{};
    f_00230e5c(gaddr(&out), gaddr(&x), gaddr(&a), gaddr(&b), StackArgs(sp, {0}).sp);
    return out;
}

// The steer point projected onto the plane through the owner with the owner's up axis.
void project_steer(u32 f, u32 sp) {
    const Vec4 at = entity_position(P(f).owner, sp);
    const Vec4 up = entity_up(P(f).owner, sp);
    f_002306f8(gaddr(&P(f).steerPoint), gaddr(&P(f).steerPoint), gaddr(&up), gaddr(&at), sp);
}

bool approach(u32 f, u32 elapsed, u32 speed, u32 rate, u32 radius, u32 tolerance, u32 sp) {
    return (lo32(f_0017ca88(P(f).owner, elapsed, speed, rate,
                            StackArgs(sp, {gaddr(&P(f).steerPoint), radius, tolerance}).sp)) &
            0xFF) != 0;
}

void free_temporary(u32 f, u32 sp) {
    if (const u32 t = P(f).temporaryWaypoint) {
        f_001a2954(t, 0, 0, 0, sp);
        ent::free_object(t, sp);
    }
    P(f).temporaryWaypoint = 0;
}

// The temporary waypoint left in the list once it is freed must not be followed: the entries
// naming it are dropped with it.
void drop_temporary(u32 f, u32 sp) {
    const u32 t = P(f).temporaryWaypoint;
    if (!t) return;
    const u32 head = waypoints(f);
    for (u32 e = L(head).next; e != head;) {
        const u32 next = L(e).next;
        if (L(e).item == t) list_remove(e, sp);
        e = next;
    }
    free_temporary(f, sp);
}

}  // namespace

// Constructor (follower, owner).
GUEST_FN(f_0011ecdc) {
    PathFollower& p = P(r0);
    p.owner = r1;
    p.goalNode = p.goalEntity = 0;
    p.pathValid = 0;
    p.temporaryWaypoint = 0;
    p.steerPoint = {};
    list_init(waypoints(r0));
    return ret(r0);
}

// Destructor (follower).
GUEST_FN(f_0011f680) {
    free_temporary(r0, sp);
    list_clear(waypoints(r0), sp);
    return ret(r0);
}

// Path to a node (follower, goal node) -> bool.
GUEST_FN(f_0011f2d0) {
    const u32 graph = gaddr(ref<GameWorld>(ref<Entity>(P(r0).owner).world).navGraph);
    const bool ok = (lo32(f_001a2440(graph, P(r0).owner, r1, waypoints(r0), sp)) & 0xFF) != 0;
    P(r0).pathValid = ok;
    if (!ok) return ret(0);
    f_0011ef84(r0, 0, 0, 0, sp);
    P(r0).goalNode = r1;
    P(r0).goalEntity = 0;
    return ret(1);
}

// Path to an entity (follower, target) -> bool.
GUEST_FN(f_0011f32c) {
    const u32 graph = gaddr(ref<GameWorld>(ref<Entity>(P(r0).owner).world).navGraph);
    const bool ok = (lo32(f_001a25d0(graph, P(r0).owner, r1, waypoints(r0), sp)) & 0xFF) != 0;
    P(r0).pathValid = ok;
    if (!ok) return ret(0);
    f_0011ef84(r0, 0, 0, 0, sp);
    P(r0).goalNode = 0;
    P(r0).goalEntity = r1;
    return ret(1);
}

// Replan (follower): the last successful request again.
GUEST_FN(f_0011f6f4) {
    if (const u32 node = P(r0).goalNode) return f_0011f2d0(r0, node, 0, 0, sp);
    if (const u32 target = P(r0).goalEntity) return f_0011f32c(r0, target, 0, 0, sp);
    return ret(0);
}

// Debug text (follower): nothing.
GUEST_FN(f_0011ed04) { return ret(0); }

// Start of a new path (follower).
GUEST_FN(f_0011ef84) {
    const u32 head = waypoints(r0);
    if (list_empty(head)) return ret(0);
    const u32 owner = P(r0).owner;
    const u32 first = list_item(head, 0);
    const Vec4 at = entity_position(owner, sp);
    const float d = squared(at, N(first).position);
    if (d > kFarSquared) {
        const Vec4 up = entity_up(owner, sp);
        Vec4 ground{};
        f_0021cee8(gaddr(&ground), ref<Entity>(owner).world, gaddr(&at), gaddr(&up),
                   StackArgs(sp, {fbits(kGroundAbove), fbits(kGroundBelow)}).sp);
        drop_temporary(r0, sp);
        const u32 t = cu::alloc_object(sizeof(NavNode), sp);
        if (t) {
            cu::LocalText name(kTemporaryName, sp);
            f_001a29b4(t, gaddr(&ground), gaddr(&up), u32(N(first).type), StackArgs(sp, {gaddr(&name.s)}).sp);
            P(r0).temporaryWaypoint = t;
            list_push_front(head, t, sp);
        }
    } else if (d <= kNearSquared) {
        f_0011ee7c(r0, 1, 0, 0, sp);
    }
    P(r0).steerPoint = N(list_item(head, 0)).position;
    project_steer(r0, sp);
    return ret(0);
}

// Advance (follower, announce) -> true when the path is finished.
GUEST_FN(f_0011ee7c) {
    const u32 head = waypoints(r0);
    const u32 n = list_size(head);
    if (r1 & 0xFF) {
        if (n <= 1) return ret(1);
        const s32 k = kind_of(list_item(head, 0), list_item(head, 1), sp);
        if (k != NAV_KIND_2) tell_kind(r0, k, sp);
        return ret(0);
    }
    if (n <= 2) return ret(1);
    const s32 k = kind_of(list_item(head, 1), list_item(head, 2), sp);
    list_remove(L(head).next, sp);
    tell_kind(r0, k, sp);
    return ret(0);
}

// Segment switch test (follower): the owner is nearer the second segment than the first, or
// within its radius of it.
GUEST_FN(f_0011ed08) {
    const u32 head = waypoints(r0);
    if (list_size(head) < 3) return ret(0);
    const u32 owner = P(r0).owner;
    const Vec4 x = entity_position(owner, sp);
    const Vec4 &a = N(list_item(head, 0)).position, &b = N(list_item(head, 1)).position,
               &c = N(list_item(head, 2)).position;
    const Vec4 p01 = closest_on_segment(x, a, b, sp), p12 = closest_on_segment(x, b, c, sp);
    const float radius = asf(lo32(vcall(owner, EntitySlot::Radius, 0, 0, 0, sp)));
    if (radius > distance(x, p12, sp)) return ret(1);
    return ret(squared(x, p12) <= squared(x, p01) ? 1 : 0);
}

// Closest point of the path's first two segments (out point, list, point, out distance).
GUEST_FN(f_0011f444) {
    Vec4& out = ref<Vec4>(r0);
    float& along = ref<float>(r3);
    const u32 head = r1;
    const Vec4 x = ref<Vec4>(r2);
    if (list_empty(head)) {
        along = kDistanceBase;
        out = x;
        return ret(r0);
    }
    const u32 n = list_size(head);
    const Vec4 n0 = N(list_item(head, 0)).position;
    out = n0;
    float bound = kClosestBound;
    if (n >= 2) {
        const Vec4 n1 = N(list_item(head, 1)).position;
        const Vec4 p01 = closest_on_segment(x, n0, n1, sp);
        const float d = squared(x, p01);
        if (d < bound) {
            out = p01;
            along = distance(p01, n0, sp) + kDistanceBase;
            bound = d;
        }
        if (n >= 3) {
            const Vec4 n2 = N(list_item(head, 2)).position;
            const Vec4 p12 = closest_on_segment(x, n1, n2, sp);
            if (squared(x, p12) < bound) {
                out = p12;
                along = distance(n1, n0, sp) + kDistanceBase + distance(p12, n1, sp);
            }
        }
    }
    return ret(r0);
}

// Point at a distance along the path (out point, list, distance).
GUEST_FN(f_0011f384) {
    Vec4& out = ref<Vec4>(r0);
    const u32 head = r1;
    float d = asf(r2);
    u32 e = L(head).next;
    if (e == head) return ret(r0);
    for (; L(e).next != head; e = L(e).next) {
        const Vec4& a = N(L(e).item).position;
        const Vec4& b = N(L(L(e).next).item).position;
        const float length = distance(a, b, sp);
        if (d <= length) {
            // A segment without length gives its start.
            const float t = length > 0.0f ? d / length : 0.0f;
            out = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, kPointW};
            return ret(r0);
        }
        d -= length;
    }
    out = N(L(e).item).position;
    return ret(r0);
}

// Follow (follower, elapsed, speed, turn rate; stack: arrival radius, facing tolerance) -> true
// when there is nothing (more) to follow.
GUEST_FN(f_0011f790) {
    const u32 f = r0, elapsed = r1, speed = r2, rate = r3;
    const u32 radius = stack_arg(sp, 0), tolerance = stack_arg(sp, 1);
    const u32 head = waypoints(f);
    if (list_empty(head) || !P(f).pathValid) return ret(1);
    const u32 n = list_size(head);
    const u32 n0 = list_item(head, 0);
    P(f).steerPoint = N(n >= 2 ? list_item(head, 1) : n0).position;
    if (n >= 3) {
        const u32 n1 = list_item(head, 1), n2 = list_item(head, 2);
        const s32 k = kind_of(n0, n1, sp);
        if (k == kind_of(n1, n2, sp) && k != NAV_KIND_4) {
            const u32 owner = P(f).owner;
            const float ahead = asf(lo32(vcall(owner, BehaviourEntitySlot::GetPathLookAhead, 0, 0, 0, sp)));
            const Vec4 at = entity_position(owner, sp);
            Vec4 near{}, point{};
            float along = 0.0f;
            f_0011f444(gaddr(&near), head, gaddr(&at), gaddr(&along), sp);
            f_0011f384(gaddr(&point), head, fbits(along + ahead), 0, sp);
            if (lo32(f_0017ebb8(owner, gaddr(&point), kPassageMask, 0, sp)) & 0xFF) P(f).steerPoint = point;
            project_steer(f, sp);
            approach(f, elapsed, speed, rate, radius, tolerance, sp);
            if (lo32(f_0011ed08(f, 0, 0, 0, sp)) & 0xFF) list_remove(L(head).next, sp);
            return ret(0);
        }
    }
    project_steer(f, sp);
    if (!approach(f, elapsed, speed, rate, radius, tolerance, sp)) return ret(0);
    return f_0011ee7c(f, 0, 0, 0, sp);
}
