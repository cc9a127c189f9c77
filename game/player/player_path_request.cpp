// The player's path request: a route from the player to the level's current goal through the
// navigation graph, handed to the guide ribbon, thinned of the points that add nothing, and the
// point the player looks at while the route is shown.
#include <cmath>

#include "game/behaviour/behaviour_layout.h"
#include "game/behaviour/navigation_support.h"
#include "game/player/player_support.h"
#include "game/world/game_world_layout.h"
#include "protos.h"

using pl::P;

namespace {

// Route thinning: a middle point whose height differs from the next one's by at most this is
// dropped; so is one whose weighted rise to the next point is not above the threshold (the
// horizontal weight is 0: only climbing keeps a point).
constexpr float kSameHeight = 0.5f;
constexpr float kHorizontalWeight = 0.0f;
constexpr float kRiseThreshold = 0.0f;
// The look-at point is raised along a node's normal by this share of the player's height.
constexpr float kLookRaise = 0.5f;
// Collision masks of the route's line tests and of the player's line of sight.
constexpr u32 kRouteMask = 31, kSightMask = 23;
// The tuning field of the look-ahead node limit (int, read as unsigned; default 3).
constexpr u32 TUNING_LOOK_AHEAD_NODES = 2536;

const Vec4& node_position(u32 entry) { return nav::N(nav::L(entry).item).position; }

bool segment_clear(u32 world, const Vec4& a, const Vec4& b, u32 sp) {
    return (lo32(f_0021c7d0(world, gaddr(&a), gaddr(&b), 0, StackArgs(sp, {kRouteMask, 0}).sp)) & 0xFF) != 0;
}

// Drops the middle points of the route's first three while they add nothing.
void thin(u32 world, u32 route, u32 sp) {
    while (nav::list_size(route) >= 3) {
        const u32 a = nav::L(route).next, b = nav::L(a).next, c = nav::L(b).next;
        const Vec4 pa = node_position(a), pb = node_position(b), pc = node_position(c);
        if (!segment_clear(world, pa, pb, sp) || !segment_clear(world, pa, pc, sp)) return;
        const float dy = pc.y - pb.y;
        // A comparison with a value that is not a number drops the point too.
        if (!(std::fabs(dy) > kSameHeight)) {
            nav::list_remove(b, sp);
            continue;
        }
        const float d = kHorizontalWeight * (pc.x - pb.x) + dy + kHorizontalWeight * (pc.z - pb.z);
        if (!(d > kRiseThreshold)) {
            nav::list_remove(b, sp);
            continue;
        }
        return;
    }
}

}  // namespace

// Path request (player) -> true when a route to the current goal was found.
GUEST_FN(f_00189094) {
    const u32 self = r0;
    Player& p = P(self);
    const u32 world = p.entity.world;
    const u32 goal = lo32(f_0021cb1c(world, 0, 0, 0, sp));
    if (!goal) return ret(0);
    const Vec4 at = ref<Vec4>(lo32(vcall(goal, EntitySlot::GetPosition, 0, 0, 0, sp)));
    const u32 mask = lo32(vcall(self, BehaviourEntitySlot::GetNavigationMask, 0, 0, 0, sp));
    const u32 node = lo32(f_001a13d8(gaddr(&ref<GameWorld>(world).navGraph), gaddr(&at), mask, 0, sp));
    const u32 follower = p.entity.pathFollower;
    if (!node || !follower) return ret(0);  // no node to walk to, or nobody to walk there
    f_0011f2d0(follower, node, 0, 0, sp);
    const u32 route = follower + offsetof(PathFollower, waypoints);
    if (!ref<PathFollower>(follower).pathValid || nav::list_empty(route)) return ret(0);
    if (const u32 ribbon = p.effectMesh.ptr.obj) f_0010e380(ribbon, self, route, 0, sp);
    thin(world, route, sp);

    u32 entry = nav::L(route).next;
    p.lookAtPoint = node_position(entry);
    const u32 limit = u32(pl::tuning_int(TUNING_LOOK_AHEAD_NODES, sp));
    if (limit <= 1) return ret(1);
    const float raise = pl::tuning_float(TUNING_PLAYER_HEIGHT, sp) * kLookRaise;
    u32 count = 1;
    for (entry = nav::L(entry).next; entry != route; entry = nav::L(entry).next) {
        count++;
        const Vec4 there = node_position(entry);
        if (!(lo32(f_0017e8d0(self, gaddr(&there), 0, 0, StackArgs(sp, {kSightMask}).sp)) & 0xFF))
            return ret(1);
        const Vec4& normal = nav::N(nav::L(entry).item).up;
        p.lookAtPoint = {there.x + normal.x * raise, there.y + normal.y * raise, there.z + normal.z * raise,
                         there.w};
        if (count >= limit) return ret(1);
    }
    return ret(1);
}
