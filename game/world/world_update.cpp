// The world's frame: two entity passes before one physics step, the environment, animated nodes
// and camera, a late pass with the activation range around the target, timed events, the level
// mode, the end-of-level check and the play time.
#include "game/world/physics/world_adapter.h"
#include "game/world/world_constants.h"
#include "game/world/world_support.h"
#include "guest.h"
#include "protos.h"

namespace {

using world::at;
using world::entity;

constexpr u32 STATE_FRAME_SIGNALS = 0x11C;
constexpr u32 LEVEL_POINT_PLAYER = 72;  // the point's animation player
constexpr u32 PLAYER_FLAGS = 44, PLAYER_RUNNING = 0x2;
constexpr u32 LEVEL_MODE_UPDATE = 5, LEVEL_MODE_ENDED = 6;
constexpr u32 TARGET_ENDED = 95;
constexpr u32 T_ACTIVATION_MIN = 884, T_END_DELAY = 2516;

const float* position_of(u32 e, u32 sp) {
    return ptr<float>(lo32(vcall(e, EntitySlot::GetPosition, 0, 0, 0, sp)));
}

// The activation range: the larger of the far plane and the fog ticker, limited by the cap, and
// at least the tuned minimum. A NaN on either side of a comparison takes the value the rules name.
float activation_range(const GameWorld& g, u32 sp) {
    const float fog = asf(lo32(f_00064bd4(gaddr(&g.fogTickerB), 0, 0, 0, sp)));
    const float a = g.farPlane > fog ? g.farPlane : fog;
    const float b = a > world_k::ACTIVATION_CAP ? world_k::ACTIVATION_CAP : a;
    const float floor = world::tuning_float(T_ACTIVATION_MIN, sp);
    return b > floor ? b : floor;
}

// Calls an operation of an object's table; a class whose table holds none in that slot has
// nothing to do there and answers 0.
u32 held_call(u32 o, u32 slot, u32 a, u32 b, u32 sp) {
    return ref<u32>(ref<u32>(o) + 4 * slot) ? lo32(vcall(o, slot, a, b, 0, sp)) : 0;
}
void update(u32 e, u32 slot, u32 ms, u32 sp) { held_call(e, slot, ms, 0, sp); }

}  // namespace

// First update pass (world, ms): slot 33 on every update entity, including those spawned during
// the pass.
GUEST_FN(f_0021cf14) {
    const GameWorld& g = at(r0);
    for (u32 i = 0; i < world::ptr_count(g.updateEntities); i++)
        update(world::ptr_at(g.updateEntities, i), EntitySlot::Update, r1, sp);
    return ret(r0);
}

// Second update pass (world, ms): clears the frame signals, then slot 34 on the update entities
// counted at the start that are neither removed nor idle, and are near or not near-only.
GUEST_FN(f_0021df5c) {
    GameWorld& g = at(r0);
    g.stateMask &= ~STATE_FRAME_SIGNALS;
    const u32 n = world::ptr_count(g.updateEntities);
    for (u32 i = 0; i < n; i++) {
        const u32 e = world::ptr_at(g.updateEntities, i);
        const u32 f = entity(e).flags;
        if (f & (EF_REMOVED | EF_NO_UPDATE)) continue;
        if ((f & EF_NEAR) || !(f & EF_UPDATE_NEAR_ONLY)) update(e, EntitySlot::UpdateActive, r1, sp);
    }
    return ret(r0);
}

// Step animated nodes (world, ms): the running animation players of the level points.
GUEST_FN(f_0021d52c) {
    const ObjectVector& points = at(r0).levelPoints;
    const u32 n = cu::slot_vector_size(points);
    for (u32 i = 0; i < n; i++) {
        const u32 record = cu::slot_at(points, i).ptr.obj;
        const u32 player = record ? ref<u32>(record + LEVEL_POINT_PLAYER) : 0;
        if (player && (ref<u32>(player + PLAYER_FLAGS) & PLAYER_RUNNING)) f_00053d3c(player, r1, 0, 0, sp);
    }
    return ret(r0);
}

// Late update and activation range (world, ms).
GUEST_FN(f_00225660) {
    const u32 w = r0;
    GameWorld& g = at(w);
    const u32 n_late = world::ptr_count(g.lateUpdateEntities);
    for (u32 i = 0; i < n_late; i++) {
        const u32 e = world::ptr_at(g.lateUpdateEntities, i);
        if (!(entity(e).flags & EF_REMOVED)) update(e, EntitySlot::PostPhysicsUpdate, r1, sp);
    }
    f_00224aac(w, 0, 0, 0, sp);

    const u32 target = g.target.ptr.obj;
    if (!target) return ret(r0);
    const float* p = position_of(target, sp);
    const float px = p[0], py = p[1], pz = p[2];
    const float range = activation_range(g, sp);
    const float range2 = range * range;
    const u32 n = world::ptr_count(g.sceneEntities);
    for (u32 i = 0; i < n; i++) {
        const u32 e = world::ptr_at(g.sceneEntities, i);
        const float* q = position_of(e, sp);
        const float dx = q[0] - px, dy = q[1] - py, dz = q[2] - pz;
        const bool near = dx * dx + dy * dy + dz * dz < range2;
        f_00178014(e, EF_NEAR, near ? 1 : 0, 0, sp);
        if (!(entity(e).flags & (EF_NO_BODY | EF_BODY_NOT_ADDED))) f_0017cb30(e, near ? 1 : 0, 0, 0, sp);
    }
    return ret(r0);
}

// Level end check (world, ms): the end is sticky; the delay counts from the frame it is reported.
GUEST_FN(f_0021c878) {
    GameWorld& g = at(r0);
    if (!g.levelEnded) {
        u8 ended = 0;
        if (g.levelMode.ptr.obj) ended = u8(held_call(g.levelMode.ptr.obj, LEVEL_MODE_ENDED, 0, 0, sp));
        if (g.target.ptr.obj) ended |= u8(held_call(g.target.ptr.obj, TARGET_ENDED, 0, 0, sp));
        g.levelEnded = ended;
        if (!ended) return ret(r0);
    }
    if (!g.endDelayElapsed) {
        g.endedTime += s32(r1);
        if (g.endedTime > world::tuning_int(T_END_DELAY, sp)) g.endDelayElapsed = 1;
    }
    return ret(r0);
}

// World update (world, elapsed ms).
GUEST_FN(f_0022a20c) {
    const u32 w = r0, t = r1;
    GameWorld& g = at(w);
    f_0021cf14(w, t, 0, 0, sp);
    f_0021df5c(w, t, 0, 0, sp);

    g.stateMask |= WORLD_STATE_STEPPING;
    if (g.physicsWorld)
        world_step(g.physicsWorld, float(s32(t)) * world_k::STEP_PER_MS, world_k::MAX_SUBSTEPS,
                   world_k::FIXED_SUBSTEP, sp);
    g.stateMask &= ~WORLD_STATE_STEPPING;

    if (const u32 target = g.target.ptr.obj) {
        if (entity(target).flags & EF_MOVED) {
            f_00178014(target, EF_MOVED, 0, 0, sp);
            held_call(target, HotspotSlot::TapHandling, 0, 0, sp);
        }
    }
    f_00223b14(w, t, 0, 0, sp);
    f_0021d52c(w, t, 0, 0, sp);
    if (g.gameCamera.ptr.obj) f_00040164(g.gameCamera.ptr.obj, t, 0, 0, sp);
    f_00225660(w, t, 0, 0, sp);
    f_00229f5c(w, t, 0, 0, sp);
    if (g.levelMode.ptr.obj) held_call(g.levelMode.ptr.obj, LEVEL_MODE_UPDATE, t, 0, sp);
    f_00222aa8(w, 0, 0, 0, sp);
    f_0021c878(w, t, 0, 0, sp);
    if (g.saveSlot.ptr.obj) f_001af1f8(g.saveSlot.ptr.obj, t, 0, 0, sp);
    return ret(r0);
}
