// A level scene read from file bytes into a world with a real physics world: the static
// collision of its nodes built merged or per node, meshes turned into a triangle-mesh shape, the
// game's ray queries into it, and everything taken down again. Shared by the static collision
// tests, the fuzz harness of the same build and the benchmarks (no test framework calls here).
#pragma once

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../core/kernel_test_util.h"
#include "game/core/heap.h"
#include "game/scene/m3g_loader.h"
#include "game/scene/scene_types.h"
#include "game/shell/physics_world_state.h"
#include "game/world/collision_shapes.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/body_adapter.h"
#include "game/world/physics/physics_records.h"
#include "game/world/physics/shape_adapter.h"
#include "game/world/physics/world_adapter.h"
#include "game/world/world_support.h"

namespace staticlevel {

inline u32 sp() { return ktest::gsp(); }

constexpr s32 CLASS_GROUP = 9, CLASS_MESH = 14, CLASS_WORLD = 22;
constexpr u32 OPTION_STATIC_BODIES = 104, OPTION_MERGE_BOXES = 156;
constexpr size_t MAX_NODES = 256;

// The guest environment the scene engine, the loader and the world need.
inline void ensure_environment() {
    ktest::ensure_loaded();
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
    static bool made = false;
    if (!made) {
        f_0003ccd0(0, 0, 0, 0, sp());  // the physics library allocates through the game's heap
        f_00357a58(0, 0, 0, 0, sp());  // the name table the loader interns names in
        const u32 n = lo32(f_003677d4(0, 0, 0, 0, sp()));  // the process-wide node lock
        scene::add_ref(n, sp());
        scene::release(n, sp());
        made = true;
    }
}

inline u32 options() { return lo32(f_00047260(0, 0, 0, 0, sp())); }

// The closest hit of the game's ray record.
struct Hit {
    bool hit = false;
    float fraction = 1, normal[3] = {}, point[3] = {};
    u32 object = 0;
};

// The world and physics world of one level; the level's scene read from bytes.
struct Level {
    alignas(16) PhysicsWorldState state{};
    GameWorld* g = nullptr;
    M3gLoader loader{};
    std::vector<u32> roots;  // held
    u32 root = 0;            // the first group (or world) among the roots
    u8 saved_merge = 1;

    explicit Level(const uint8_t* data, size_t size) {
        ensure_environment();
        f_000c4038(gaddr(&state), 0, 0, 0, sp());
        g = static_cast<GameWorld*>(std::calloc(1, sizeof(GameWorld)));
        g->flag8000Entities[0] = g->flag8000Entities[1] = gaddr(g->flag8000Entities);
        for (SharedSlot* s : {&g->saveSlot, &g->levelMode, &g->gameCamera, &g->levelDefinition, &g->target})
            world::make_empty(*s, sp());
        g->physicsWorld = state.world;
        saved_merge = ref<u8>(options() + OPTION_MERGE_BOXES);

        f_00324a6c(gaddr(&loader), 0, 0, 0, sp());
        u32 view[4] = {};
        f_003529ac(gaddr(view), gaddr(data), u32(size), 0, sp());
        SharedPtr stream{gaddr(view), 0};
        WString directory{};
        f_00348210(gaddr(&directory.alloc), 0, 0, 0, sp());
        f_0003dbb0(gaddr(&directory), 0, 0, 0, sp());
        WordVector found{};
        f_0032aed4(gaddr(&found), gaddr(&loader), gaddr(&stream), gaddr(&directory), StackArgs(sp(), {1}).sp);
        f_00048dc4(gaddr(&directory), 0, 0, 0, sp());
        for (u32 at = found.begin; at != found.end; at += 4) roots.push_back(ref<u32>(at));
        if (found.begin) f_0027e660(found.begin, 0, 0, 0, sp());
        for (u32 r : roots) {
            const s32 id = scene::class_id(r, sp());
            if (!root && (id == CLASS_GROUP || id == CLASS_WORLD)) root = r;
        }
        g->levelRoot = root;
    }
    explicit Level(const std::vector<uint8_t>& bytes) : Level(bytes.data(), bytes.size()) {}

    ~Level() {
        const u32 world = state.world;
        for (u32 i = 0; i < cu::slot_vector_size(g->staticBodies); i++)
            world_remove_object(world, ref<u32>(cu::slot_at(g->staticBodies, i).ptr.obj));
        cu::slot_vector_free(g->staticBodies, sp());
        shared_release(g->staticShape.ptr, sp());
        f_001a44d0(0, 0, 0, 0, sp());
        f_000c4264(gaddr(&state), 0, 0, 0, sp());
        ref<u8>(options() + OPTION_MERGE_BOXES) = saved_merge;
        for (u32 r : roots) f_0003da64(r, 0, 0, 0, sp());
        f_003659bc(gaddr(&loader), 0, 0, 0, sp());
        std::free(g);
    }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;

    u32 world() const { return gaddr(g); }

    // Every node below the root (the root included), each held; give them back with release().
    std::vector<u32> nodes() const {
        std::vector<u32> out;
        if (!root) return out;
        ObjectVector v{0, 0, 0, 0};
        f_000589d4(gaddr(&v), root, 0, 0, sp());
        for (u32 n = v.begin; n < v.end; n += 4)
            if (const u32 node = ref<u32>(n)) out.push_back(node);  // the search may leave empty entries
        if (v.begin) cu::global_delete(v.begin, sp());
        return out;
    }
    static void release(const std::vector<u32>& nodes) {
        for (u32 n : nodes) scene::release(n, sp());
    }

    // The level's set-up of its scene root: the nodes named by the level-art rules become records,
    // the collision nodes among them static collision; then the merged level body.
    void set_up(bool merge) {
        ref<u8>(options() + OPTION_MERGE_BOXES) = merge ? 1 : 0;
        if (root) f_00227888(world(), root, 0, 0, sp());
        f_00222c1c(world(), 0, 0, 0, sp());
    }
    // The static collision of the given nodes, whatever their names; then the merged level body.
    void collide(const std::vector<u32>& which, bool merge) {
        ref<u8>(options() + OPTION_MERGE_BOXES) = merge ? 1 : 0;
        for (u32 n : which) f_00223068(world(), n, 0, 0, sp());
        f_00222c1c(world(), 0, 0, 0, sp());
    }

    u32 static_bodies() const { return cu::slot_vector_size(g->staticBodies); }
    u32 static_body(u32 i) const { return ref<u32>(cu::slot_at(g->staticBodies, i).ptr.obj); }

    // The game's surface probe along a segment (group and mask of the ray queries).
    Hit ray(const float from[3], const float to[3]) const {
        RayResultRecord r{};
        r.vtable = gaddr(vt_ClosestRayResultCallback);
        r.closestHitFraction = 1.0f;
        r.collisionFilterGroup = 1024;
        r.collisionFilterMask = 23;
        for (int k = 0; k < 3; k++) r.rayFromWorld.v[k] = from[k], r.rayToWorld.v[k] = to[k];
        f_0023e12c(state.world, gaddr(&r.rayFromWorld), gaddr(&r.rayToWorld), gaddr(&r), sp());
        Hit h;
        h.hit = r.collisionObject != 0;
        h.object = r.collisionObject;
        h.fraction = r.closestHitFraction;
        for (int k = 0; k < 3; k++) h.normal[k] = r.hitNormalWorld.v[k], h.point[k] = r.hitPointWorld.v[k];
        return h;
    }
};

// The meshes among the nodes.
inline std::vector<u32> meshes_of(const std::vector<u32>& nodes) {
    std::vector<u32> out;
    for (u32 n : nodes)
        if (scene::class_id(n, sp()) == CLASS_MESH) out.push_back(n);
    return out;
}

// A triangle-mesh shape made from scene meshes in the reference node's coordinates; its handle
// (release it with shared_release).
inline SharedPtr mesh_shape(const std::vector<u32>& meshes, u32 reference) {
    std::vector<u32> list(meshes);
    const u32 range[2] = {gaddr(list.data()), gaddr(list.data() + list.size())};
    SharedPtr out{0, 0};
    f_001a5df4(gaddr(&out), gaddr(range), reference, 0, sp());
    return out;
}

// The whole build on a level read from outside input: every node below the root (up to a bound)
// gets static collision, merged or per node; the meshes become a triangle-mesh shape; a few rays
// probe the result. False when a hit lies outside its segment or at a point that is not finite,
// or the options record does not count the bodies built.
inline bool exercise(Level& level, bool merge, size_t bound = 64) {
    std::vector<u32> nodes = level.nodes();
    std::vector<u32> colliding(nodes.begin(), nodes.begin() + long(std::min(nodes.size(), bound)));
    level.collide(colliding, merge);
    bool ok = level.static_bodies() == 0 ||
              ref<u32>(options() + OPTION_STATIC_BODIES) == level.static_bodies();
    std::vector<u32> meshes = meshes_of(nodes);
    if (meshes.size() > bound) meshes.resize(bound);
    SharedPtr shape = mesh_shape(meshes, level.root);
    shared_release(shape, sp());
    const float rays[][6] = {{1, 10, 1, 1, -10, 1}, {0, 3, 0, 0, 3, -40}, {-30, 30, -30, 30, -30, 30},
                             {5, 1, 5, 5, 1, 5},    {1e30f, 0, 0, -1e30f, 0, 0}};
    for (const auto& r : rays) {
        const Hit h = level.ray(r, r + 3);
        if (!h.hit) continue;
        ok = ok && h.fraction >= 0.0f && h.fraction <= 1.0f;
        for (float v : h.point) ok = ok && std::isfinite(v);
    }
    Level::release(nodes);
    return ok;
}

}  // namespace staticlevel
