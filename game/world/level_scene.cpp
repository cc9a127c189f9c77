// Records made from the level's named nodes: facing points, oriented markers, nodes animated
// while their area is visible, flickering nodes, proximity-faded meshes and atlas animations.
#include <cstring>

#include "game/camera/scenegraph/search_predicates.h"
#include "game/scene/scene_types.h"
#include "game/world/level_records.h"
#include "game/world/world_constants.h"
#include "game/world/world_support.h"
#include "guest.h"
#include "protos.h"

namespace {

using world::at;

constexpr s32 FLICKER_START_PERIOD = 500;
constexpr u32 ATLAS_RECORD_SIZE = 48;
constexpr u32 MODE_LEVEL_INFO = 11, LEVEL_INFO_NAME = 36, NODE_NAME = 36;
constexpr s32 CLASS_GROUP_ID = 9, CLASS_MESH_ID = 14;

bool name_is(u32 node, const char16_t* literal, u32 sp) {
    cu::LocalText l(literal, sp);
    return cu::wstr_equal(node + NODE_NAME, l.addr(), sp);
}
s32 find_in(u32 string, const char16_t* literal, u32 sp) {
    u32 n = 0;
    while (literal[n]) n++;
    return s32(lo32(f_0021cc2c(string, gaddr(literal), n, 0, sp)));
}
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

// Proximity fade (world, node): the node's first Mesh child, with its scene transform, fades with
// the target's distance; helper children are taken out first. A node without a Mesh child gets
// the faded appearance preset instead; a mesh with other than one submesh makes no record.
GUEST_FN(f_00227358) {
    using namespace world_k;
    GameWorld& g = at(r0);
    const u32 node = r1;
    const u32 rec = level_records::allocate(sizeof(ProximityFade), sp);
    if (!rec) return ret(r0);
    ProximityFade& f = ref<ProximityFade>(rec);
    bool near_allowed = false;
    if (const u32 mode = g.levelMode.ptr.obj) {
        const u32 info = lo32(vcall(mode, MODE_LEVEL_INFO, 0, 0, 0, sp));
        near_allowed = info && find_in(info + LEVEL_INFO_NAME, LEVEL_INFO_NEAR_TAG, sp) != -1;
    }
    f.nearKind = near_allowed && name_is(node, FADE_NEAR_NAME, sp) ? 1 : 0;

    u32 mesh = 0;
    if (scenegraph::is_class(node, CLASS_GROUP_ID, sp)) {
        const Group& group = ref<Group>(node);
        for (u32 i = 0; group.children_begin + 4 * i < group.children_end;) {
            const u32 child = ref<u32>(group.children_begin + 4 * i);
            if (child && find_in(child + NODE_NAME, FADE_CHILD_REMOVAL_PREFIX, sp) == 0) {
                f_000590c4(child, 0, 0, 0, sp);  // the following children move down
                continue;
            }
            if (child && !mesh && scenegraph::is_class(child, CLASS_MESH_ID, sp)) mesh = child;
            i++;
        }
    }
    if (!mesh) {
        cu::global_delete(rec, sp);
        cu::LocalText preset(FADE_APPEARANCE_PRESET, sp);
        f_0005ccb8(node, preset.addr(), 0, 0, sp);
        return ret(r0);
    }
    alignas(16) float t[16] = {};
    f_0005c330(gaddr(t), mesh, g.levelRoot, 0, sp);
    std::memcpy(f.rotation, t, sizeof f.rotation);
    std::memcpy(f.position, t + 12, sizeof f.position);
    f.pointKind = name_is(node, FADE_POINT_NAME, sp) ? 1 : 0;
    if (lo32(f_00365b50(mesh, 0, 0, 0, sp)) != 1) {
        cu::global_delete(rec, sp);
        return ret(r0);
    }
    scene::counted_store(f.mesh, mesh, sp);
    f.alpha = FADE_INITIAL_ALPHA;
    level_records::append(g.proximityFades, rec, level_records::Owns::CountedAt0, sp);
    return ret(r0);
}

// Atlas animation (world, mesh): a frame animation over the mesh's texture grid with a drawn
// frame time, started at once.
GUEST_FN(f_00220a40) {
    using namespace world_k;
    GameWorld& g = at(r0);
    const u32 mesh = r1;
    const u32 rec = level_records::allocate(ATLAS_RECORD_SIZE, sp);
    if (!rec) return ret(r0);
    f_000652b8(rec, 0, 0, 0, sp);
    const u32 frame_time = lo32(f_00230b70(ATLAS_FRAME_TIME_MIN, ATLAS_FRAME_TIME_END, 0, 0, sp));
    StackArgs st(sp, {ATLAS_COLUMNS, ATLAS_ROWS});
    f_000654e0(rec, mesh, ATLAS_FRAMES, frame_time, st.sp);
    f_000652e0(rec, 0, 0, 0, sp);
    level_records::append(g.atlasAnimations, rec, level_records::Owns::Nothing, sp);
    return ret(r0);
}
