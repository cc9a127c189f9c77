// Triangle-mesh collision shapes: boxes merged into one mesh, a box built as a mesh, and meshes
// made from scene meshes; each handle keeps the vertex and index memory its shape reads.
#include <cstdio>
#include <cstring>

#include "game/camera/utility_support.h"
#include "game/scene/scene_types.h"
#include "game/world/collision_shapes.h"
#include "game/world/physics/shape_adapter.h"
#include "guest_data.h"
#include "protos.h"

GUEST_TABLE(vt_TriangleMeshHandle, f_001a35c8, f_001a75d8, f_001a41c0, f_001a42f8);
GUEST_TABLE(vt_BoxMeshHandle, f_001a75d0, f_001a35d0, f_001a4314, f_001a43bc);

namespace {

constexpr float VERTEX_W = 1.0f;         // fourth component of a box corner
constexpr float PLACED_VERTEX_W = 1.0f;  // and of a transformed one
constexpr u32 LIST_MIN_ROOM = 1;
constexpr u32 PLAIN_ALIGNMENT = 8;
constexpr u32 INDEX_COUNT = 76, INDEX_DATA = 80;  // of a scene index buffer
constexpr u32 ARRAY_VERTEX_COUNT = 60;            // of a scene vertex array
constexpr u32 ARRAY_COMPONENT_COUNT = offsetof(VertexArray, component_count);
constexpr s32 POSITION_COMPONENTS = 3;

// The box's faces: six indices each; the last three can be left out by flag.
struct Face {
    u32 flag;
    u32 index[6];
};
constexpr Face BOX_FACES[6] = {{0, {4, 5, 6, 6, 5, 7}},
                               {0, {2, 0, 4, 2, 4, 6}},
                               {0, {1, 3, 5, 5, 3, 7}},
                               {BOX_NO_TOP, {3, 2, 6, 3, 6, 7}},
                               {BOX_NO_BOTTOM, {0, 1, 4, 4, 1, 5}},
                               {BOX_NO_BACK, {1, 0, 2, 1, 2, 3}}};

// A count-prefixed buffer of `n` items of `words` words: word 0 holds n; 0 when it cannot be had.
u32 new_buffer(u32 n, u32 words, u32 sp) {
    const u32 data = cu::counted_array(s32(n * words), sp);
    if (data) ref<u32>(data - 4) = n;
    return data;
}

// Appends a buffer pointer to a handle's list (storage doubling, at least one entry).
void list_push(ObjectVector& v, u32 buffer, u32 sp) {
    if (v.end + 4 > v.cap_end) {
        const u32 n = (v.end - v.begin) / 4;
        const u32 room = n * 2 > LIST_MIN_ROOM ? n * 2 : LIST_MIN_ROOM;
        const u32 storage = lo32(f_001a3c18(room * 4, 4, 0, 0, sp));
        if (!storage) return;
        if (n) std::memcpy(ptr<void>(storage), ptr<void>(v.begin), n * 4);
        if (v.begin) cu::global_delete(v.begin, sp);
        v.begin = storage;
        v.end = storage + n * 4;
        v.cap_end = storage + room * 4;
    }
    ref<u32>(v.end) = buffer;
    v.end += 4;
}

// A new mesh interface under a shared pointer, or an empty pointer.
SharedPtr new_mesh_array(u32 sp) {
    const u32 memory = shapes::library_memory(PHYSICS_MESH_ARRAY_SIZE);
    if (!memory) return {0, 0};
    return shapes::own_mesh_array(mesh_array_construct(memory), sp);
}

void assign(SharedPtr& member, const SharedPtr& value, u32 sp) {
    SharedPtr old = member;
    member = value;
    shared_release(old, sp);
}

// A handle with its table, empty shared members and empty lists, in `out`; 0 when it cannot be
// made (out then holds an empty pointer).
u32 new_mesh_handle(u32 out, u32 size, u32 vtable, u32 sp) {
    SharedPtr& result = ref<SharedPtr>(out);
    result = {0, 0};
    const u32 h = cu::alloc_object(size, sp);
    if (h) {
        std::memset(ptr<void>(h), 0, size);
        ShapeHandle& base = ref<ShapeHandle>(h);
        base.vtable = shapes::plain_handle_vtable();
        cu::shared_empty(base.shape.ptr, sp);
        cu::shared_empty(ref<SharedPtr>(h + offsetof(TriangleMeshHandle, mesh)), sp);
        const u32 edge = size == sizeof(TriangleMeshHandle) ? offsetof(TriangleMeshHandle, edgeInfo)
                                                            : offsetof(BoxMeshHandle, edgeInfo);
        cu::shared_empty(ref<SharedPtr>(h + edge), sp);
        base.vtable = vtable;
        result = shapes::own_handle(h, sp);
    }
    if (!result.ctrl) cu::shared_empty(result, sp);
    return result.obj;
}

// The BVH shape over the handle's mesh interface, with internal-edge information when asked;
// a mesh without triangles gets no shape.
void build_shape(u32 handle, u32 mesh, SharedPtr* edge_info, u32 sp) {
    if (!mesh || mesh_array_part_count(mesh) == 0) return;
    const u32 memory = shapes::library_memory(PHYSICS_BVH_SHAPE_SIZE);
    if (!memory) return;
    const SharedPtr shape = shapes::own_physics_shape(bvh_shape_construct(memory, mesh), sp);
    if (!shape.ctrl) return;
    if (edge_info) {
        if (const u32 info_memory = shapes::library_memory(PHYSICS_TRIANGLE_INFO_SIZE)) {
            const SharedPtr info = shapes::own_triangle_info(triangle_info_construct(info_memory), sp);
            if (info.ctrl) {
                f_00245b60(shape.obj, info.obj, 0, 0, sp);
                assign(*edge_info, info, sp);
            }
        }
    }
    assign(ref<ShapeHandle>(handle).shape.ptr, shape, sp);
}

void destroy_mesh_shape(u32 h, u32 sp) { shared_release(ref<ShapeHandle>(h).shape.ptr, sp); }

}  // namespace

// List storage (size, alignment): global new up to 8-byte alignment, the heap's aligned
// allocation above.
GUEST_FN(f_001a3c18) {
    if (r1 <= PLAIN_ALIGNMENT) return ret(cu::global_new(r0, sp));
    return f_0027e768(r0, r1, 0, 0, sp);
}

// Empty merged mesh (out handle): a triangle-mesh handle with an empty mesh interface, no shape.
GUEST_FN(f_001a4748) {
    const u32 h = new_mesh_handle(r0, sizeof(TriangleMeshHandle), gaddr(vt_TriangleMeshHandle), sp);
    if (h) assign(ref<TriangleMeshHandle>(h).mesh.ptr, new_mesh_array(sp), sp);
    return ret(r0);
}

// Box part (pointer to a mesh handle, half extents, flags, transform or 0): eight corners, placed
// by the transform when given, and the faces the flags keep, added to the mesh interface.
GUEST_FN(f_001a4d2c) {
    const u32 h = ref<SharedPtr>(r0).obj;
    if (!h) return ret(r0);
    const u32 mesh = ref<SharedPtr>(h + offsetof(TriangleMeshHandle, mesh)).obj;
    if (!mesh) return ret(r0);
    const float* half = ptr<float>(r1);
    const u32 flags = r2, transform = r3;
    const u32 vertices = new_buffer(8, 4, sp);
    u32 count = 36;
    for (u32 bit : {BOX_NO_TOP, BOX_NO_BOTTOM, BOX_NO_BACK})
        if (flags & bit) count -= 6;
    const u32 indices = new_buffer(count, 1, sp);
    if (!vertices || !indices) {
        cu::free_counted_array(vertices, sp);
        cu::free_counted_array(indices, sp);
        return ret(r0);
    }
    float* v = ptr<float>(vertices);
    for (u32 k = 0; k < 8; k++) {
        float c[3] = {(k & 1) ? half[0] : -half[0], (k & 2) ? half[1] : -half[1],
                      (k & 4) ? half[2] : -half[2]};
        float* out = v + 4 * k;
        if (transform) {
            const GuestTransform& t = ref<GuestTransform>(transform);
            for (int r = 0; r < 3; r++)
                out[r] = t.rows[r][0] * c[0] + t.rows[r][1] * c[1] + t.rows[r][2] * c[2] + t.origin[r];
            out[3] = PLACED_VERTEX_W;
        } else {
            out[0] = c[0], out[1] = c[1], out[2] = c[2], out[3] = VERTEX_W;
        }
    }
    u32* idx = ptr<u32>(indices);
    for (const Face& f : BOX_FACES) {
        if (f.flag & flags) continue;
        for (u32 i : f.index) *idx++ = i;
    }
    mesh_array_add_part(mesh, indices, count, vertices, 8);
    if (lo32(vcall(h, SHAPE_SLOT_IS_TRIANGLE_MESH, 0, 0, 0, sp))) {
        TriangleMeshHandle& t = ref<TriangleMeshHandle>(h);
        list_push(t.vertexBuffers, vertices, sp);
        list_push(t.indexBuffers, indices, sp);
    } else if (lo32(vcall(h, SHAPE_SLOT_IS_BOX_MESH, 0, 0, 0, sp))) {
        BoxMeshHandle& b = ref<BoxMeshHandle>(h);
        b.vertices = vertices;
        b.indices = indices;
    }
    return ret(r0);
}

// Transformed box (pointer to a mesh handle, half extents, transform): all six faces.
GUEST_FN(f_001a5778) { return f_001a4d2c(r0, r1, BOX_PLAIN, r2, sp); }

// Build the merged mesh's shape (pointer to a triangle-mesh handle), without edge information.
GUEST_FN(f_001a4618) {
    const u32 h = ref<SharedPtr>(r0).obj;
    if (h) build_shape(h, ref<TriangleMeshHandle>(h).mesh.ptr.obj, nullptr, sp);
    return ret(r0);
}

// Box as a mesh (out handle, half extents, flags).
GUEST_FN(f_001a5784) {
    const u32 h = new_mesh_handle(r0, sizeof(BoxMeshHandle), gaddr(vt_BoxMeshHandle), sp);
    if (!h) return ret(r0);
    BoxMeshHandle& b = ref<BoxMeshHandle>(h);
    assign(b.mesh.ptr, new_mesh_array(sp), sp);
    f_001a4d2c(r0, r1, r2, 0, sp);
    build_shape(h, b.mesh.ptr.obj, &b.edgeInfo.ptr, sp);
    return ret(r0);
}

// Mesh from scene meshes (out handle, list {begin, end} of meshes, reference node): every mesh's
// positions (scale and bias applied) in the reference node's coordinates and the indices of its
// first submesh. A mesh without that submesh, with positions of other than three components, or
// whose indices are not whole triangles inside its vertices, is left out.
GUEST_FN(f_001a5df4) {
    const u32 h = new_mesh_handle(r0, sizeof(TriangleMeshHandle), gaddr(vt_TriangleMeshHandle), sp);
    if (!h) return ret(r0);
    TriangleMeshHandle& t = ref<TriangleMeshHandle>(h);
    assign(t.mesh.ptr, new_mesh_array(sp), sp);
    const u32 reference = r2;
    for (u32 p = ref<u32>(r1); p < ref<u32>(r1 + 4); p += 4) {
        const u32 mesh = ref<u32>(p);
        if (!mesh || !t.mesh.ptr.obj) continue;
        const u32 vb = lo32(f_00365b64(mesh, 0, 0, 0, sp));
        float scale_bias[4] = {1, 0, 0, 0};
        const u32 positions = vb ? lo32(f_0036e1fc(vb, gaddr(scale_bias), 0, 0, sp)) : 0;
        // A mesh's submesh entries may be empty: the first one must be there to have indices.
        const bool has_submesh =
            s32(lo32(f_00365b50(mesh, 0, 0, 0, sp))) > 0 && ref<u32>(ref<Mesh>(mesh).submeshes.begin) != 0;
        const u32 ib = has_submesh ? lo32(f_00365b40(mesh, 0, 0, 0, sp)) : 0;
        if (!positions || !ib) {
            std::fprintf(stderr, "[PHYSICS] mesh_without_geometry=%u\n", mesh);
            continue;
        }
        // Positions are read three floats a vertex; an array of another width is left out.
        if (ref<s32>(positions + ARRAY_COMPONENT_COUNT) != POSITION_COMPONENTS) {
            std::fprintf(stderr, "[PHYSICS] bad_mesh_positions=%u components=%d\n", mesh,
                         ref<s32>(positions + ARRAY_COMPONENT_COUNT));
            continue;
        }
        const s32 n = ref<s32>(positions + ARRAY_VERTEX_COUNT), m = ref<s32>(ib + INDEX_COUNT);
        const u32 indices = m > 0 && m % 3 == 0 ? new_buffer(u32(m), 1, sp) : 0;
        if (indices) f_003643d0(ib, indices, u32(m), 0, sp);
        bool whole = indices && n > 0;
        for (s32 i = 0; whole && i < m; i++) whole = ref<u32>(indices + 4 * u32(i)) < u32(n);
        if (!whole) {
            std::fprintf(stderr, "[PHYSICS] bad_mesh_indices=%u count=%d vertices=%d\n", mesh, m, n);
            cu::free_counted_array(indices, sp);
            continue;
        }
        const u32 raw = new_buffer(u32(n), 3, sp);
        const u32 vertices = new_buffer(u32(n), 4, sp);
        if (!raw || !vertices) {
            for (u32 b : {raw, vertices, indices}) cu::free_counted_array(b, sp);
            continue;
        }
        f_0036d610(positions, 0, u32(n), raw, sp);
        Transform x{};
        f_0036b780(gaddr(&x), 0, 0, 0, sp);
        f_00367d28(mesh, reference, gaddr(&x), 0, sp);
        const float* in = ptr<float>(raw);
        float* out = ptr<float>(vertices);
        for (s32 k = 0; k < n; k++) {
            const float q[4] = {in[3 * k] * scale_bias[0] + scale_bias[1],
                                in[3 * k + 1] * scale_bias[0] + scale_bias[2],
                                in[3 * k + 2] * scale_bias[0] + scale_bias[3], 1.0f};
            for (int r = 0; r < 4; r++)
                out[4 * k + r] = x.m[r] * q[0] + x.m[4 + r] * q[1] + x.m[8 + r] * q[2] + x.m[12 + r] * q[3];
        }
        mesh_array_add_part(t.mesh.ptr.obj, indices, u32(m), vertices, u32(n));
        list_push(t.vertexBuffers, vertices, sp);
        list_push(t.indexBuffers, indices, sp);
        cu::free_counted_array(raw, sp);
        f_0036f3c0(gaddr(&x), 0, 0, 0, sp);
    }
    build_shape(h, t.mesh.ptr.obj, &t.edgeInfo.ptr, sp);
    return ret(r0);
}

// Triangle-mesh handle destructor: the buffers, the edge information, the lists, the mesh
// interface, then the shape.
GUEST_FN(f_001a41c0) {
    TriangleMeshHandle& t = ref<TriangleMeshHandle>(r0);
    for (ObjectVector* list : {&t.vertexBuffers, &t.indexBuffers})
        for (u32 p = list->begin; p < list->end; p += 4) cu::free_counted_array(ref<u32>(p), sp);
    shared_release(t.edgeInfo.ptr, sp);
    for (ObjectVector* list : {&t.vertexBuffers, &t.indexBuffers}) {
        if (list->begin) cu::global_delete(list->begin, sp);
        list->begin = list->end = list->cap_end = 0;
    }
    shared_release(t.mesh.ptr, sp);
    destroy_mesh_shape(r0, sp);
    return ret(r0);
}
GUEST_FN(f_001a42f8) {
    f_001a41c0(r0, 0, 0, 0, sp);
    gallocator_free(cu::default_allocator(sp), r0, 0, sp);
    return ret(r0);
}

// Box-mesh handle destructor: its buffers, the edge information, the mesh interface, the shape.
GUEST_FN(f_001a4314) {
    BoxMeshHandle& b = ref<BoxMeshHandle>(r0);
    cu::free_counted_array(b.vertices, sp);
    cu::free_counted_array(b.indices, sp);
    b.vertices = b.indices = 0;
    shared_release(b.edgeInfo.ptr, sp);
    shared_release(b.mesh.ptr, sp);
    destroy_mesh_shape(r0, sp);
    return ret(r0);
}
GUEST_FN(f_001a43bc) {
    f_001a4314(r0, 0, 0, 0, sp);
    gallocator_free(cu::default_allocator(sp), r0, 0, sp);
    return ret(r0);
}
