// Records made from the level's named nodes: facing points, oriented markers, nodes animated
// while their area is visible, and flickering nodes.
#include "game/scene/scene_types.h"
#include "game/world/level_records.h"
#include "game/world/world_constants.h"
#include "game/world/world_support.h"
#include "guest.h"
#include "protos.h"

namespace {

using world::at;

constexpr s32 FLICKER_START_PERIOD = 500;
constexpr float AXIS_ZERO = 0.0f;  // the zero components of the local z axis

// The node's position and local z axis relative to the level's scene root.
void placement(const GameWorld& g, u32 node, float position[4], float axis[4], u32 sp) {
    alignas(16) float t[16] = {};
    f_0005c330(gaddr(t), node, g.levelRoot, 0, sp);
    for (int k = 0; k < 4; k++) position[k] = t[12 + k];
    for (int k = 0; k < 3; k++) axis[k] = t[4 * k] * AXIS_ZERO + t[4 * k + 1] * AXIS_ZERO + t[4 * k + 2];
    axis[3] = world_k::VECTOR_W;
}

}  // namespace

// Facing point (world, node): the node's placement; the node leaves the scene.
GUEST_FN(f_00223708) {
    GameWorld& g = at(r0);
    const u32 node = r1;
    const u32 rec = level_records::allocate(sizeof(FacingPoint), sp);
    if (!rec) return ret(r0);
    FacingPoint& p = ref<FacingPoint>(rec);
    placement(g, node, p.position, p.axis, sp);
    level_records::append(g.facingPoints, rec, level_records::Owns::Nothing, sp);
    f_000590c4(node, 0, 0, 0, sp);
    return ret(r0);
}

// Oriented marker (world, area, node, keep): the node's placement; a kept node stays in the
// scene and is held by the record, any other leaves it.
GUEST_FN(f_002238d8) {
    GameWorld& g = at(r0);
    const u32 area = r1, node = r2;
    const bool keep = (r3 & 0xFF) != 0;
    const u32 rec = level_records::allocate(sizeof(OrientedMarker), sp);
    if (!rec) return ret(r0);
    OrientedMarker& m = ref<OrientedMarker>(rec);
    m.area = area;
    if (keep) scene::counted_store(m.node, node, sp);
    m.keep = keep ? 1 : 0;
    placement(g, node, m.position, m.axis, sp);
    level_records::append(g.orientedMarkers, rec, level_records::Owns::CountedAt4, sp);
    if (!keep) f_000590c4(node, 0, 0, 0, sp);
    return ret(r0);
}

// Area animation (world, area, node): the node stays and has its animations prepared.
GUEST_FN(f_0021f994) {
    GameWorld& g = at(r0);
    const u32 area = r1, node = r2;
    const u32 rec = level_records::allocate(sizeof(AreaAnimation), sp);
    if (!rec) return ret(r0);
    AreaAnimation& a = ref<AreaAnimation>(rec);
    a.area = area;
    scene::counted_store(a.node, node, sp);
    level_records::append(g.areaAnimations, rec, level_records::Owns::CountedAt4, sp);
    f_000588b0(node, 0, 0, 0, sp);
    return ret(r0);
}

// Flickering node (world, node): starts dark, waiting out its first period.
GUEST_FN(f_0021fe88) {
    GameWorld& g = at(r0);
    const u32 rec = level_records::allocate(sizeof(FlickerNode), sp);
    if (!rec) return ret(r0);
    FlickerNode& n = ref<FlickerNode>(rec);
    scene::counted_store(n.node, r1, sp);
    n.elapsed = 0;
    n.period = FLICKER_START_PERIOD;
    n.off = 1;
    level_records::append(g.flickerNodes, rec, level_records::Owns::CountedAt0, sp);
    return ret(r0);
}
