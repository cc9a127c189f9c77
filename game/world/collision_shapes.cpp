// Collision-shape handles of boxes, capsules and spheres, the process-wide cache that shares box
// shapes of equal size, and the rigid bodies made for entities with their owner records.
#include "game/world/collision_shapes.h"

#include <LinearMath/btAlignedAllocator.h>

#include <cmath>
#include <cstring>
#include <unordered_map>

#include "game/camera/debug/debug_settings.h"
#include "game/camera/utility_support.h"
#include "game/entities/entity_support.h"
#include "game/world/physics/body_adapter.h"
#include "game/world/physics/shape_adapter.h"
#include "guest_data.h"
#include "host.h"
#include "protos.h"

GUEST_TABLE(vt_ShapeHandle, f_001a75d0, f_001a75d8, 0, 0);

namespace {

// Box sizes are quantised to this many steps per unit before they are compared; each of the
// three quantised half extents must fit in KEY_FIELD_BITS to be shared.
constexpr float BOX_QUANTUM_SCALE = 1000.0f;
constexpr u32 KEY_FIELD_BITS = 20, KEY_FLAG_BITS = 4;
// The cylinder length of a capsule: the height given less twice the radius.
constexpr float CAPSULE_RADIUS_FACTOR = -2.0f;
constexpr u32 OPTION_BOX_AS_MESH = DEBUG_PHYSICS_SHAPES, OPTION_SHARE_BOXES = DEBUG_PHYSICS_SHAPES + 1;
constexpr u32 OPTION_CACHED_BOXES = 108;
constexpr int CUSTOM_MATERIAL_CALLBACK = 8;

u64 block_destroy(u32 r0, u32, u32, u32, u32) { return ret(r0); }
u64 block_delete(u32 r0, u32, u32, u32, u32 sp) {
    cu::global_delete(r0, sp);
    return ret(r0);
}
u32& held(u32 block) { return ref<cu::OwningBlock>(block).object; }

u64 handle_dispose(u32 block, u32, u32, u32, u32 sp) {
    if (const u32 h = held(block)) vcall(h, SHAPE_SLOT_DELETE, 0, 0, 0, sp);
    held(block) = 0;
    return ret(block);
}

u32 block_table(u32 (&t)[3], const char* name, fn_t dispose) {
    keep_stub(t[0], "shape_block_destroy", block_destroy);
    keep_stub(t[1], "shape_block_delete", block_delete);
    keep_stub(t[2], name, dispose);
    return gaddr(t);
}

// Destroys a library object built in aligned memory and frees the memory.
template <void (*Destruct)(u32)>
void destroy_aligned(u32 object) {
    Destruct(object);
    btAlignedFree(ptr<void>(object));
}
// The dispose operation of a block owning such an object.
template <void (*Destruct)(u32)>
u64 aligned_dispose(u32 block, u32, u32, u32, u32) {
    if (const u32 o = held(block)) destroy_aligned<Destruct>(o);
    held(block) = 0;
    return ret(block);
}
// The object under a new block of its kind; destroyed at once (and an empty pointer) when no
// block can be made.
template <void (*Destruct)(u32)>
SharedPtr own_aligned(u32 object, const char* name, u32 sp) {
    static u32 table[3];
    SharedPtr p = cu::shared_owning(object, block_table(table, name, aligned_dispose<Destruct>), sp);
    if (!p.ctrl) {
        destroy_aligned<Destruct>(object);
        p.obj = 0;
    }
    return p;
}

// The plain handle's destructor releases its shape; the deleting form also frees the handle.
u64 handle_destroy(u32 r0, u32, u32, u32, u32 sp) {
    shared_release(ref<ShapeHandle>(r0).shape.ptr, sp);
    return ret(r0);
}
u64 handle_delete(u32 r0, u32, u32, u32, u32 sp) {
    handle_destroy(r0, 0, 0, 0, sp);
    gallocator_free(cu::default_allocator(sp), r0, 0, sp);
    return ret(r0);
}

DebugSettings& options(u32 sp) { return ref<DebugSettings>(lo32(f_00047260(0, 0, 0, 0, sp))); }
u8 option_byte(u32 offset, u32 sp) { return ref<u8>(gaddr(&options(sp)) + offset); }

// The box cache: quantised size and mesh flags -> the shared handle.
using BoxCache = std::unordered_map<u64, SharedPtr>;
BoxCache* g_box_cache = nullptr;

// The key of a box request, or false when its size cannot be shared: the three quantised half
// extents in 20 bits each (negative, too large or not finite sizes are never shared) and the
// flags that decide how the box is built.
bool box_key(const float half[3], u32 build_flags, u64& key) {
    key = 0;
    for (int i = 0; i < 3; i++) {
        const float q = std::trunc(half[i] * BOX_QUANTUM_SCALE);
        if (!(q >= 0.0f && q < float(1u << KEY_FIELD_BITS))) return false;
        key = (key << KEY_FIELD_BITS) | u64(q);
    }
    key = (key << KEY_FLAG_BITS) | (build_flags & ((1u << KEY_FLAG_BITS) - 1));
    return true;
}

// A plain handle around a library shape; the handle takes its own reference to the shape.
void plain_handle(u32 out, u32 shape, u32 sp) {
    SharedPtr& result = ref<SharedPtr>(out);
    result = {0, 0};
    SharedPtr s = shapes::own_physics_shape(shape, sp);
    const u32 h = s.ctrl ? cu::alloc_object(sizeof(ShapeHandle), sp) : 0;
    if (h) {
        ShapeHandle& handle = ref<ShapeHandle>(h);
        handle = ShapeHandle{};
        handle.vtable = shapes::plain_handle_vtable();
        shared_copy(handle.shape.ptr, s);
        result = shapes::own_handle(h, sp);
    }
    if (s.ctrl) shared_release(s, sp);
    if (!result.ctrl) cu::shared_empty(result, sp);
}

}  // namespace

namespace shapes {

u32 plain_handle_vtable() {
    keep_stub(vt_ShapeHandle[SHAPE_SLOT_DESTROY], "shape_handle_destroy", handle_destroy);
    keep_stub(vt_ShapeHandle[SHAPE_SLOT_DELETE], "shape_handle_delete", handle_delete);
    return gaddr(vt_ShapeHandle);
}

SharedPtr own_handle(u32 handle, u32 sp) {
    static u32 table[3];
    SharedPtr p = cu::shared_owning(handle, block_table(table, "shape_handle_dispose", handle_dispose), sp);
    if (!p.ctrl) {
        vcall(handle, SHAPE_SLOT_DELETE, 0, 0, 0, sp);
        p.obj = 0;
    }
    return p;
}

SharedPtr own_physics_shape(u32 shape, u32 sp) {
    return own_aligned<shape_destruct>(shape, "physics_shape_dispose", sp);
}
SharedPtr own_mesh_array(u32 mesh, u32 sp) {
    return own_aligned<mesh_array_destruct>(mesh, "mesh_array_dispose", sp);
}
SharedPtr own_triangle_info(u32 info, u32 sp) {
    return own_aligned<triangle_info_destruct>(info, "triangle_info_dispose", sp);
}

u32 library_memory(u32 size) { return gaddr(btAlignedAlloc(size, PHYSICS_SHAPE_ALIGN)); }

}  // namespace shapes

// Mesh tests of the handle family: constant answers.
GUEST_FN(f_001a35c8) { return ret(1); }
GUEST_FN(f_001a35d0) { return ret(1); }
GUEST_FN(f_001a75d0) { return ret(0); }
GUEST_FN(f_001a75d8) { return ret(0); }

// Box handle (out handle, half extents, flags): boxes of one quantised size and build share one
// handle, which keeps the size of the request that made it. Built as a triangle mesh unless
// the flags or the options ask for the library's box.
GUEST_FN(f_001a6c38) {
    const u32 out = r0, half_extents = r1, flags = r2;
    if (!g_box_cache) g_box_cache = new BoxCache();
    const bool as_mesh = !(flags & BOX_PLAIN) && option_byte(OPTION_BOX_AS_MESH, sp);
    const u32 build = as_mesh ? (flags & (BOX_NO_TOP | BOX_NO_BOTTOM | BOX_NO_BACK)) : BOX_PLAIN;
    u64 key = 0;
    const bool shared =
        option_byte(OPTION_SHARE_BOXES, sp) && box_key(ref<GuestVector>(half_extents).v, build, key);
    if (shared) {
        if (auto it = g_box_cache->find(key); it != g_box_cache->end()) {
            shared_copy(ref<SharedPtr>(out), it->second);
            return ret(out);
        }
    }
    if (as_mesh) {
        f_001a5784(out, half_extents, flags, 0, sp);
    } else {
        const u32 memory = shapes::library_memory(PHYSICS_BOX_SIZE);
        if (memory) {
            plain_handle(out, box_shape_construct(memory, half_extents), sp);
        } else {
            cu::shared_empty(ref<SharedPtr>(out), sp);
        }
    }
    SharedPtr& result = ref<SharedPtr>(out);
    if (!result.obj) return ret(out);
    std::memcpy(ref<ShapeHandle>(result.obj).size, ptr<void>(half_extents), sizeof(GuestVector));
    if (shared) {
        SharedPtr& entry = (*g_box_cache)[key];
        shared_copy(entry, result);
        ref<u32>(gaddr(&options(sp)) + OPTION_CACHED_BOXES) = u32(g_box_cache->size());
    }
    return ret(out);
}

// Capsule handle (out handle, height, radius) along y: the height given includes both caps.
GUEST_FN(f_001a682c) {
    const float height = asf(r1), radius = asf(r2);
    const u32 memory = shapes::library_memory(PHYSICS_CAPSULE_SIZE);
    if (!memory) {
        cu::shared_empty(ref<SharedPtr>(r0), sp);
        return ret(r0);
    }
    plain_handle(r0, capsule_shape_construct(memory, radius, height + CAPSULE_RADIUS_FACTOR * radius), sp);
    return ret(r0);
}

// Sphere handle (out handle, radius).
GUEST_FN(f_001a6a10) {
    const u32 memory = shapes::library_memory(PHYSICS_SPHERE_SIZE);
    if (!memory) {
        cu::shared_empty(ref<SharedPtr>(r0), sp);
        return ret(r0);
    }
    plain_handle(r0, sphere_shape_construct(memory, asf(r1)), sp);
    return ret(r0);
}

// Rigid body (out body, owner entity or 0): mass 0, no shape, the owner's motion state, the
// library's default damping, friction and thresholds, custom material contacts, and an owner
// record leading back to the owner.
GUEST_FN(f_001a3e08) {
    SharedPtr& out = ref<SharedPtr>(r0);
    const u32 owner = r1;
    void* memory = btAlignedAlloc(PHYSICS_BODY_SIZE, PHYSICS_BODY_ALIGN);
    if (!memory) {
        cu::shared_empty(out, sp);
        return ret(r0);
    }
    GuestVector inertia{};
    const u32 body = body_construct(gaddr(memory), 0.0f, owner ? owner + 4 : 0, 0, gaddr(&inertia), sp);
    out = cu::shared_owning(body, ent::body_block_table(), sp);
    if (!out.ctrl) {
        body_destruct(body);
        btAlignedFree(memory);
        cu::shared_empty(out, sp);
        return ret(r0);
    }
    body_set_collision_flags(body, body_collision_flags(body) | CUSTOM_MATERIAL_CALLBACK);
    if (const u32 rec = cu::alloc_object(sizeof(BodyOwnerRecord), sp)) {
        ref<BodyOwnerRecord>(rec) = {0, owner, 0};
        body_set_owner_record(body, rec);
    }
    return ret(r0);
}

// Owner of a body (owner record) -> the owner entity, or 0.
GUEST_FN(f_001a35a0) {
    const BodyOwnerRecord& rec = ref<BodyOwnerRecord>(r0);
    if (rec.kind == 0) return ret(rec.pointer);
    if (rec.kind == 1) return ret(ref<u32>(ref<u32>(rec.pointer + BODY_PART_HOLDER)));
    return ret(0);
}

// Clear the box cache: the cache's references go; handles held elsewhere stay alive.
GUEST_FN(f_001a44d0) {
    if (!g_box_cache) return ret(0);
    for (auto& [key, handle] : *g_box_cache) shared_release(handle, sp);
    delete g_box_cache;
    g_box_cache = nullptr;
    return ret(0);
}
