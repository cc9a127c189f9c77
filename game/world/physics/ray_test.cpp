// The physics world's ray test as the game calls it, with its diagnostic trace: while CV_AIM_DIAG
// is on (set, to anything but "0"), the first 120 calls of the process print one line each.
#include <cstdio>

#include "game/world/physics/world_adapter.h"
#include "host.h"
#include "protos.h"

namespace {

constexpr u32 TRACED_CALLS = 120;
u32 g_traced_rays = 0;

}  // namespace

// Ray test (physics world, start vector, end vector, ray result callback record): the hits of the
// segment go to the record's report operation; the record holds the outcome.
GUEST_FN(f_0023e12c) {
    if (aim_trace_on()) {
        const u32 count = ++g_traced_rays;
        if (count <= TRACED_CALLS)
            std::fprintf(stderr,
                         "[AIM_PHYSICS_WORLD_RAY] world=%08x from=%08x to=%08x callback=%08x count=%u\n", r0,
                         r1, r2, r3, count);
    }
    world_ray_test(r0, r1, r2, r3, sp);
    return ret(0);
}
