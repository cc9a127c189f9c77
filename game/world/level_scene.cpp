// Records made from the level's named nodes: level points, screen markers, facing points,
// oriented markers, nodes animated while their area is visible, flickering nodes, proximity-faded
// meshes, atlas animations and the fade layer; and the walk over a placed model that makes them.
#include <cstring>

#include "game/camera/animation/animation_types.h"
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
u32 units(const char16_t* literal) {
    u32 n = 0;
    while (literal[n]) n++;
    return n;
}
s32 find_in(u32 string, const char16_t* literal, u32 sp) {
    return s32(lo32(f_0021cc2c(string, gaddr(literal), units(literal), 0, sp)));
}
s32 rfind_in(u32 string, const char16_t* literal, u32 sp) {
    return s32(lo32(f_0021cb30(string, gaddr(literal), units(literal), 0, sp)));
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

// The node's full transform relative to the scene root: rotation rows, then the position.
void scene_transform(const GameWorld& g, u32 node, float rotation[3][4], float position[4], u32 sp) {
    alignas(16) float t[16] = {};
    f_0005c330(gaddr(t), node, g.levelRoot, 0, sp);
    std::memcpy(rotation, t, 12 * sizeof(float));
    std::memcpy(position, t + 12, 4 * sizeof(float));
}

// The level's clip definition handle, from the record the level mode answers (the level scene's
// holder: its definition handle at +12); 0 when the world has no level mode or the mode no record.
constexpr u32 LEVEL_INFO_DEFINITION = 12;
u32 level_definition(const GameWorld& g, u32 sp) {
    const u32 mode = g.levelMode.ptr.obj;
    if (!mode) return 0;
    const u32 info = lo32(vcall(mode, MODE_LEVEL_INFO, 0, 0, 0, sp));
    return info ? info + LEVEL_INFO_DEFINITION : 0;
}

// A new animation player under a shared handle, bound to the model with the level's animation
// definition. An empty handle when the player cannot be made.
SharedPtr bound_player(const GameWorld& g, u32 model, u32 sp) {
    SharedPtr handle{0, 0};
    const u32 player = cu::alloc_object(sizeof(AnimationPlayer), sp);
    if (!player) return handle;
    f_0005236c(player, 0, 0, 0, sp);
    handle = cu::shared_plain(player, sp);
    if (!handle.ctrl) {
        vcall(player, 1, 0, 0, 0, sp);
        handle.obj = 0;
        return handle;
    }
    if (const u32 definition = level_definition(g, sp)) {
        u32 root = model;
        scene::add_ref(root, sp);
        f_00053284(player, gaddr(&root), definition, 0, sp);
        scene::release(root, sp);
    }
    return handle;
}

}  // namespace

// Level point (world, model root, node, kind): the node's placement and kind; perch and patrol
// points also get an animation player bound to the model. The node leaves the scene.
GUEST_FN(f_00222044) {
    GameWorld& g = at(r0);
    const u32 model = r1, node = r2;
    const u32 rec = level_records::allocate(sizeof(LevelPoint), sp);
    if (!rec) return ret(r0);
    LevelPoint& p = ref<LevelPoint>(rec);
    cu::shared_empty(p.player.ptr, sp);
    p.kind = s32(r3);
    scene_transform(g, node, p.rotation, p.position, sp);
    p.model = model;
    if (r3 == world_k::POINT_KIND_PERCH || r3 == world_k::POINT_KIND_PATROL) {
        SharedPtr player = bound_player(g, model, sp);
        if (player.ctrl) {
            SharedPtr empty = p.player.ptr;
            p.player.ptr = player;
            shared_release(empty, sp);
        }
    }
    level_records::append(g.levelPoints, rec, level_records::Owns::HandleAt72, sp);
    f_000590c4(node, 0, 0, 0, sp);
    return ret(r0);
}

// Screen marker (result handle, world, node, area): the node's position, hidden; the node leaves
// the scene and the caller lists the handle. An empty handle when no record can be made.
GUEST_FN(f_0021dbb4) {
    SharedPtr& out = ref<SharedPtr>(r0);
    const GameWorld& g = at(r1);
    const u32 node = r2, area = r3;
    out = {0, 0};
    const u32 rec = level_records::allocate(sizeof(LevelMarker), sp);
    if (!rec) {
        cu::shared_empty(out, sp);
        return ret(r0);
    }
    LevelMarker& m = ref<LevelMarker>(rec);
    f_00058f3c(gaddr(m.position), node, g.levelRoot, 0, sp);
    m.shown = 0;
    m.fadeTime = 0;
    m.ratio = world_k::MARKER_INITIAL_RATIO;
    m.area = area;
    f_000590c4(node, 0, 0, 0, sp);
    out = level_records::own(rec, level_records::Owns::Nothing, sp);
    if (!out.ctrl) cu::shared_empty(out, sp);
    return ret(r0);
}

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
    scene_transform(g, mesh, f.rotation, f.position, sp);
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

namespace {

u32 name_length(u32 node) {
    const WString& s = ref<WString>(node + NODE_NAME);
    return (s.end - s.begin) / 2;
}
bool begins(u32 node, const char16_t* prefix, u32 sp) { return find_in(node + NODE_NAME, prefix, sp) == 0; }
bool contains(u32 node, const char16_t* tag, u32 sp) { return find_in(node + NODE_NAME, tag, sp) != -1; }
// The last occurrence of the suffix begins `k` units before the end of the name.
bool ends_at(u32 node, const char16_t* suffix, u32 k, u32 sp) {
    return rfind_in(node + NODE_NAME, suffix, sp) == s32(name_length(node) - k);
}

void list_marker(GameWorld& g, ObjectVector& list, u32 node, u32 area, u32 sp) {
    SharedPtr h{0, 0};
    f_0021dbb4(gaddr(&h), gaddr(&g), node, area, sp);
    if (h.obj) cu::slot_vector_push(list, h, sp);
    shared_release(h, sp);
}

// The first Mesh among the group's children, or 0.
u32 first_mesh_child(u32 group, u32 sp) {
    const Group& gr = ref<Group>(group);
    for (u32 c = gr.children_begin; c < gr.children_end; c += 4)
        if (const u32 child = ref<u32>(c); child && scenegraph::is_class(child, CLASS_MESH_ID, sp))
            return child;
    return 0;
}

// The records one node of a placed model makes; each rule tests the node afresh.
void record_node(GameWorld& g, u32 root, u32 node, u32 area, bool keep, u32 sp) {
    using namespace world_k;
    const u32 length = name_length(node);
    const u32 world = gaddr(&g);
    if (length >= 5 && begins(node, STATIC_COLLISION_PREFIX, sp) &&
        find_in(node + NODE_NAME, STATIC_COLLISION_SUFFIX, sp) == s32(length - 4))
        f_00223068(world, node, 0, 0, sp);
    for (const PointPrefix& p : POINT_PREFIXES) {
        if (!begins(node, p.prefix, sp)) continue;
        f_00222044(world, root, node, p.kind, sp);
        break;
    }
    if (length >= 5 && ends_at(node, AREA_ANIMATION_SUFFIX, 4, sp)) f_0021f994(world, area, node, 0, sp);
    bool fades = length >= 6 && ends_at(node, PROXIMITY_FADE_SUFFIX, 5, sp);
    for (const char16_t* prefix : PROXIMITY_FADE_PREFIXES) fades = fades || begins(node, prefix, sp);
    if (fades) f_00227358(world, node, 0, 0, sp);

    if (begins(node, SECONDARY_MARKER_PREFIXES[0], sp) || begins(node, SECONDARY_MARKER_PREFIXES[1], sp))
        list_marker(g, g.secondaryMarkers, node, area, sp);
    else if (begins(node, MARKER_PREFIX, sp))
        list_marker(g, g.markers, node, area, sp);
    else if (begins(node, ORIENTED_MARKER_PREFIX, sp))
        f_002238d8(world, area, node, keep ? 1 : 0, sp);
    else if (begins(node, FACING_POINT_PREFIX, sp))
        f_00223708(world, node, 0, 0, sp);

    if (node != root && contains(node, FADE_LAYER_TAG, sp)) world::ptr_push(g.fadeLayerNodes, node, sp);
    if ((length >= 9 && ends_at(node, FLICKER_SUFFIX_8, 8, sp)) ||
        (length >= 13 && ends_at(node, FLICKER_SUFFIX_12, 12, sp)))
        f_0021fe88(world, node, 0, 0, sp);
    if ((begins(node, ATLAS_PREFIXES[0], sp) || begins(node, ATLAS_PREFIXES[1], sp)) &&
        scenegraph::is_class(node, CLASS_GROUP_ID, sp))
        if (const u32 mesh = first_mesh_child(node, sp)) f_00220a40(world, mesh, 0, 0, sp);
}

}  // namespace

// Level set-up of one placed model (world, root, area): every node of the model whose name follows
// the level-art naming rules becomes world records; the whole model collides when its root is
// named so.
GUEST_FN(f_00227888) {
    GameWorld& g = at(r0);
    const u32 root = r1, area = r2;
    ObjectVector nodes{0, 0, 0, 0};
    f_000589d4(gaddr(&nodes), root, 0, 0, sp);
    if (name_is(root, world_k::WHOLE_MODEL_COLLISION_NAME, sp)) f_00223068(r0, root, 0, 0, sp);
    const bool keep = contains(root, world_k::KEEP_TAG, sp);
    for (u32 n = nodes.begin; n < nodes.end; n += 4)
        if (const u32 node = ref<u32>(n)) record_node(g, root, node, area, keep, sp);
    for (u32 n = nodes.begin; n < nodes.end; n += 4) scene::release(ref<u32>(n), sp);
    if (nodes.begin) cu::global_delete(nodes.begin, sp);
    return ret(r0);
}
