// The scene renderer: the camera and the matrices derived from it, the scope mask, the orientation
// matrix, and the scene passes (a whole world, one node, collected nodes, lists of placed mesh
// instances), each filling the render queue, sorting it, drawing it and emptying it.
#include <cmath>
#include <cstring>

#include "game/render/render3d_types.h"
#include "game/render/renderer2d_types.h"
#include "guest_data.h"

// Draws scenes from a renderer object that holds the camera matrices, a scope mask and a reusable
// render queue. The world pass finds the camera, sets it through the renderer's table, clears the
// background and hands the root to the node pass. Node passes walk the tree in f_00386920, which
// refreshes world matrices and queues meshes; instance passes queue from a list through the same
// f_003864c0. A filled queue is sorted before it is drawn, then emptied. The camera has to be set
// before a pass, because the walk and the queue steps read its matrices and mask from the
// renderer.
GUEST_TABLE(vt_SceneRenderer, f_00384bb4, f_00384b98, f_0036f5d8, f_0036f5f4);
// The second class of the same layout.
GUEST_TABLE(vt_SceneRendererAlt, f_00384b0c, f_00384b98, f_0036f5d8, f_0036f5f4);

namespace render {
bool draw_entry(u32 renderer, const RenderQueueEntry& e, u32 sp);
}

namespace {

// Orientation angle (degrees) to radians: angle x K1 / K2.
constexpr double ORIENTATION_K1 = 3.14159265358979323846;
constexpr double ORIENTATION_K2 = 180.0;
constexpr float Z = 0.0f;
constexpr float O = 1.0f;

SceneRenderer& sr(u32 a) { return ref<SceneRenderer>(a); }

float* world_matrix_of(u32 node) { return ref<Transformable>(node).world.m; }
u32 world_transform_of(u32 node) { return gaddr(&ref<Transformable>(node).world); }
bool rendering_enabled(u32 node) { return ref<Node>(node).rendering_enabled != 0; }

// Moves end back to begin without visiting the entries, so the block stays allocated for the next
// pass; the destructor frees it.
void empty_queue(SceneRenderer& s) { s.queue.end = s.queue.begin; }

void set_identity(float* m) {
    // Indices 0, 5, 10 and 15 are the diagonal of the 4x4 matrix.
    for (int i = 0; i < 16; i++) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void apply_camera_matrices(u32 self, u32 projection, u32 view, u32 sp) {
    vcall(self, rslot::APPLY_CAMERA_MATRICES, projection, view, 0, sp);
}

void prepare_for_view(u32 self, u32 node, u32 sp) {
    SceneRenderer& s = sr(self);
    vcall(node, NODE_SLOT_PREPARE_FOR_VIEW, gaddr(&s.camera_to_world), gaddr(&s.world_to_camera), 0, sp);
}

// The instance step of the instance passes; `test_enable` says whether the mesh's own rendering
// flag is tested. Instances without a mesh, an owner or a transform node are skipped.
void enqueue_instances(u32 self, u32 list, bool test_enable, u32 sp) {
    SceneRenderer& s = sr(self);
    const RenderInstanceList& l = ref<RenderInstanceList>(list);
    const u32 queue = self + offsetof(SceneRenderer, queue);
    for (u32 p = l.begin; p < l.end; p += 4) {
        const u32 inst = ref<u32>(p);
        if (!inst) continue;
        const RenderInstance& i = ref<RenderInstance>(inst);
        if (!i.owner) continue;
        const RenderInstanceOwner& o = ref<RenderInstanceOwner>(i.owner);
        if (!(o.enabled_a && o.enabled_b && i.enabled_b && i.enabled_a)) continue;
        const u32 mesh = i.mesh;
        if (!mesh || !o.transform_node) continue;
        // The reference keeps the mesh alive across the calls below. There is no exit between here
        // and the release, so the two stay balanced.
        scene::add_ref(mesh, sp);
        // Without the test, a mesh whose own rendering flag is off is still queued; the four owner
        // and instance flags above apply either way.
        if (!test_enable || rendering_enabled(mesh)) {
            const u32 world = lo32(f_0038b8f4(o.transform_node, 0, 0, 0, sp));
            // The world matrix is the fifth argument after the four registers, so it goes on the
            // guest stack, and the callee gets out.sp instead of sp to find it.
            const StackArgs out(sp, {world});
            vcall(mesh, NODE_SLOT_PREPARE_FOR_VIEW_AT, gaddr(&s.camera_to_world), gaddr(&s.world_to_camera),
                  0, out.sp);
            f_003864c0(self, queue, mesh, world, sp);
        }
        scene::release(mesh, sp);
    }
}

void sort_draw_empty(u32 self, u32 sp) {
    SceneRenderer& s = sr(self);
    const u32 queue = self + offsetof(SceneRenderer, queue);
    // begin and end are read here, after the queue has been filled, so the range covers what was
    // just added.
    f_00385fec(s.queue.begin, s.queue.end, 0, 0, sp);
    f_00384d88(self, queue, 0, 0, sp);
    empty_queue(s);
}

}  // namespace

// ---- construction and destruction ----

GUEST_FN(f_00385040) {
    f_0036f3e8(r0, 0, 0, 0, sp);
    SceneRenderer& s = sr(r0);
    // Written after the base constructor has run, so this class's table is the one that stays.
    s.vtable = gaddr(vt_SceneRenderer);
    s.camera = 0;
    // With all bits set, a mesh passes if its scope has at least one bit; a mesh of scope 0 is
    // left out even then.
    s.scope_mask = 0xFFFFFFFFu;
    s.orientation_source = render::fresh_shared(sp);
    set_identity(s.orientation_matrix);
    f_0036b780(gaddr(&s.camera_to_world), 0, 0, 0, sp);
    f_0036b780(gaddr(&s.world_to_camera), 0, 0, 0, sp);
    f_0036b780(gaddr(&s.projection), 0, 0, 0, sp);
    f_0036b780(gaddr(&s.scratch), 0, 0, 0, sp);
    s.queue = {0, 0, 0};
    s.draw_budget = -1;
    return ret(r0);
}

namespace {
u64 destroy_scene_renderer(u32 self, u32 sp) {
    SceneRenderer& s = sr(self);
    if (s.queue.begin) scene::global_delete(s.queue.begin, sp);
    s.queue = {0, 0, 0};
    // The four transforms go in the reverse order of their construction, and the base part goes
    // last.
    f_0036f3c0(gaddr(&s.scratch), 0, 0, 0, sp);
    f_0036f3c0(gaddr(&s.projection), 0, 0, 0, sp);
    f_0036f3c0(gaddr(&s.world_to_camera), 0, 0, 0, sp);
    f_0036f3c0(gaddr(&s.camera_to_world), 0, 0, 0, sp);
    shared_release(s.orientation_source, sp);
    s.orientation_source = {0, 0};
    if (s.camera) scene::release(s.camera, sp);
    s.camera = 0;
    f_0036f3c0(self, 0, 0, 0, sp);
    return ret(self);
}
}  // namespace

GUEST_FN(f_00384bb4) { return destroy_scene_renderer(r0, sp); }
GUEST_FN(f_00384b0c) { return destroy_scene_renderer(r0, sp); }
// Serves both tables. It can call f_00384b0c for either class because the two destructors share
// one body. The returned address no longer points to a live object.
GUEST_FN(f_00384b98) {
    f_00384b0c(r0, 0, 0, 0, sp);
    scene::global_delete(r0, sp);
    return ret(r0);
}

// Returns the address of the field inside the renderer, with no reference added.
GUEST_FN(f_00384934) { return ret(r0 + offsetof(SceneRenderer, orientation_source)); }
GUEST_FN(f_00384930) { return ret(r0); }
GUEST_FN(f_0038493c) { return ret(r0); }

// ---- camera ----

// setCamera(renderer, camera, transform)
GUEST_FN(f_00385308) {
    SceneRenderer& s = sr(r0);
    // Setting the same camera again skips the reference exchange, but the matrices, the projection
    // and the mask are still refreshed below.
    if (r1 != s.camera) scene::counted_store(s.camera, r1, sp);
    if (!r2) {
        set_identity(s.camera_to_world.m);
        set_identity(s.world_to_camera.m);
    } else {
        std::memcpy(s.camera_to_world.m, ref<Transform>(r2).m, 64);
        // Starts as a copy of the camera's transform, which f_0036b934 then converts in place;
        // camera_to_world keeps the unconverted one.
        std::memcpy(s.world_to_camera.m, ref<Transform>(r2).m, 64);
        f_0036b934(gaddr(&s.world_to_camera), 0, 0, 0, sp);
    }
    if (!r1) {
        set_identity(s.projection.m);
        s.scope_mask = 0xFFFFFFFFu;
    } else {
        f_00361ae0(r1, gaddr(&s.projection), 0, 0, sp);
        s.scope_mask = ref<Node>(r1).scope;
    }
    apply_camera_matrices(r0, gaddr(s.projection.m), gaddr(s.world_to_camera.m), sp);
    return ret(0);
}

// setCameraMatrices(renderer, cameraHolder, projection, first; second on the stack)
GUEST_FN(f_00385124) {
    SceneRenderer& s = sr(r0);
    const u32 second = stack_arg(sp, 0);
    const u32 old = s.camera;
    // The field is cleared before the release, so code run by the release finds no camera here. It
    // stays 0 afterwards: the holder passed in lends its scope and is not stored, and f_003854b8
    // then returns 0.
    s.camera = 0;
    if (old) scene::release(old, sp);
    std::memcpy(s.camera_to_world.m, ptr<float>(r3), 64);
    std::memcpy(s.world_to_camera.m, ptr<float>(second), 64);
    std::memcpy(s.projection.m, ptr<float>(r2), 64);
    // A null holder and a holder of a null camera are treated alike: both give the full mask.
    const u32 camera = r1 ? ref<u32>(r1) : 0;
    s.scope_mask = camera ? ref<Node>(camera).scope : 0xFFFFFFFFu;
    apply_camera_matrices(r0, r2, r3, sp);
    return ret(0);
}

// getCamera(renderer, outTransform) -> camera (no reference added)
GUEST_FN(f_003854b8) {
    SceneRenderer& s = sr(r0);
    if (r1) std::memcpy(ref<Transform>(r1).m, s.camera_to_world.m, 64);
    return ret(s.camera);
}

// setOrientationSource(renderer, pointer to the source's SharedPtr)
GUEST_FN(f_00385548) {
    SceneRenderer& s = sr(r0);
    render::shared_assign(s.orientation_source, ref<SharedPtr>(r1), sp);
    float* m = s.orientation_matrix;
    // The rotation is read once, at this call. If the source turns later, the matrix keeps the old
    // angle until this is called again.
    if (const u32 source = s.orientation_source.obj) {
        // The source is the display's screen transform: its rotation in degrees.
        const s32 angle = ref<ScreenTransform>(source).rotation;
        // The sign is reversed: a rotation of 90 gives a = -1.5708, so sn is -1 and cs about 0,
        // and the first column becomes about (0, -1, 0, 0).
        const float a = -float(double(angle) * ORIENTATION_K1 / ORIENTATION_K2);
        const float sn = asf(lo32(imp_sinf(fbits(a), 0, 0, 0, sp)));
        const float cs = asf(lo32(imp_cosf(fbits(a), 0, 0, 0, sp)));
        const float cols[16] = {cs, sn, Z, Z, -sn, cs, Z, Z, Z, Z, O, Z, Z, Z, Z, O};
        std::memcpy(m, cols, 64);
    } else {
        const float cols[16] = {O, Z, Z, Z, Z, O, Z, Z, Z, Z, O, Z, Z, Z, Z, O};
        std::memcpy(m, cols, 64);
    }
    return ret(0);
}

// ---- passes ----

// renderWorld(renderer, world)
GUEST_FN(f_00384a8c) {
    SceneRenderer& s = sr(r0);
    const u32 camera = lo32(f_0036f1e4(r1, 0, 0, 0, sp));
    // The camera's transform goes to scratch rather than to camera_to_world, so a zero result ends
    // the pass with the current camera, background and queue untouched.
    if (!lo32(f_00367d28(camera, r1, gaddr(&s.scratch), 0, sp))) return ret(0);
    vcall(r0, rslot::SET_CAMERA, camera, gaddr(&s.scratch), 0, sp);
    vcall(r0, rslot::CLEAR_BACKGROUND, lo32(f_0036f1ec(r1, 0, 0, 0, sp)), 0, 0, sp);
    // The null transform makes the walk start from identity.
    vcall(r0, rslot::RENDER_NODE, r1, 0, 0, sp);
    return ret(0);
}

// traverse(renderer, queue, node, parentTransform; scopeMask on the stack)
GUEST_FN(f_00386920) {
    const u32 self = r0, queue = r1, node = r2, parent = r3;
    const u32 scope = stack_arg(sp, 0);
    // A null node is accepted, which lets the skeleton step below pass its pointer unchecked. A
    // disabled node cuts off its whole subtree.
    if (!node || !rendering_enabled(node)) return ret(0);
    prepare_for_view(self, node, sp);
    // The scope of a group is not tested, so its children are visited even when the group's own
    // bits miss the mask. For a mesh, scope 2 with mask 3 passes and scope 4 with mask 3 does not.
    if (scene::is_a(node, CLASS_GROUP, sp)) {
        const Group& g = ref<Group>(node);
        const u32 begin = g.children_begin;
        // Taken once, after the group was prepared, so the child list must not change while the
        // loop runs.
        const u32 count = (g.children_end - g.children_begin) / 4;
        for (u32 i = 0; i < count; i++) {
            const u32 child = ref<u32>(begin + 4 * i);
            if (!child || !rendering_enabled(child)) continue;
            const u32 world = world_transform_of(child);
            if (!parent) {
                set_identity(world_matrix_of(child));
                f_0036c398(child, world, 0, 0, sp);
            } else {
                // For a group, the transform passed in serves as the group's own world matrix: the
                // recursion below hands each child its freshly computed one. The result is stored
                // in the child, not in the queue.
                std::memcpy(world_matrix_of(child), ref<Transform>(parent).m, 64);
                f_0036c42c(child, world, 0, 0, sp);
            }
            f_00386920(self, queue, child, world, StackArgs(sp, {scope}).sp);
        }
    } else if (scene::is_a(node, CLASS_MESH, sp) && (ref<Node>(node).scope & scope)) {
        float* world = world_matrix_of(node);
        if (!parent)
            set_identity(world);
        else
            std::memcpy(world, ref<Transform>(parent).m, 64);
        if (scene::is_a(node, CLASS_SKINNED_MESH, sp)) {
            // The skeleton is walked under the mesh's world matrix before the mesh is queued, so
            // the bones' matrices are already up to date by then.
            const u32 skeleton = ref<SkinnedMesh>(node).skeleton;
            f_00386920(self, queue, skeleton, world_transform_of(node), StackArgs(sp, {scope}).sp);
        }
        f_003864c0(self, queue, node, gaddr(world), sp);
    }
    return ret(0);
}

// renderNode(renderer, node, transform)
GUEST_FN(f_00386c44) {
    SceneRenderer& s = sr(r0);
    const u32 queue = r0 + offsetof(SceneRenderer, queue);
    // Drops whatever an earlier collecting call left in the queue.
    empty_queue(s);
    f_00386920(r0, queue, r1, r2, StackArgs(sp, {s.scope_mask}).sp);
    f_00385fec(s.queue.begin, s.queue.end, 0, 0, sp);
    const u32 n = (s.queue.end - s.queue.begin) / sizeof(RenderQueueEntry);
    for (u32 i = 0; i < n; i++) {
        // The entry is copied out, so the calls below do not depend on the queue's memory staying
        // as it is.
        const RenderQueueEntry e = ref<RenderQueueEntry>(s.queue.begin + 32 * i);
        if (!e.mesh || !(ref<Node>(e.mesh).scope & s.scope_mask)) continue;
        render::draw_entry(r0, e, sp);
        // The answer is in the low byte, so 0x100 counts as no. A mesh that answers no has its
        // model matrix popped after drawing, which keeps the stack level for the next entry.
        if (!(lo32(vcall(e.mesh, MESH_SLOT_SKIPS_MODEL_TRANSFORM, 0, 0, 0, sp)) & 0xFF))
            vcall(r0, rslot::POP_MODEL, 0, 0, 0, sp);
    }
    empty_queue(s);
    return ret(0);
}

// collectNode(renderer, node, queue)
GUEST_FN(f_00386c18) { return f_00386920(r0, r2, r1, 0, StackArgs(sp, {sr(r0).scope_mask}).sp); }

// renderInstances(renderer, pointer to the list's SharedPtr)
GUEST_FN(f_00386658) {
    const u32 list = r1 ? ref<u32>(r1) : 0;
    if (!list) return ret(0);
    empty_queue(sr(r0));
    // Here a mesh's own rendering flag counts, unlike in the combined pass below.
    enqueue_instances(r0, list, true, sp);
    sort_draw_empty(r0, sp);
    return ret(0);
}

// renderNodeAndInstances(renderer, node, pointer to the list's SharedPtr)
GUEST_FN(f_00386e30) {
    SceneRenderer& s = sr(r0);
    empty_queue(s);
    f_00386920(r0, r0 + offsetof(SceneRenderer, queue), r1, 0, StackArgs(sp, {s.scope_mask}).sp);
    const u32 list = r2 ? ref<u32>(r2) : 0;
    // The instances join the node's meshes in one queue, so both are sorted and drawn together. A
    // missing list still leaves the node's meshes to be drawn.
    if (list) enqueue_instances(r0, list, false, sp);
    sort_draw_empty(r0, sp);
    return ret(0);
}
