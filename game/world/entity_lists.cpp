// The world's entity lists: removal in two phases (a request that takes the entity out of the
// scene and the physics world at once, and a flush that drops it from every list), removal of all
// entities, and the lookups that answer a counted handle.
#include <cstring>

#include "game/world/physics/body_adapter.h"
#include "game/world/physics/world_adapter.h"
#include "game/world/world_support.h"
#include "guest.h"
#include "protos.h"

namespace {

using world::at;
using world::entity;

constexpr u32 MODEL_NODE = 8;  // the scene component's M3G node

u32 entry_count(const ObjectVector& v) { return cu::slot_vector_size(v); }
SharedSlot& entry(const ObjectVector& v, u32 i) { return cu::slot_at(v, i); }

// Drops `e` from every list (one flush step).
void drop_from_lists(GameWorld& g, u32 e, u32 sp) {
    for (ObjectVector* v : {&g.flag10000Entities, &g.updateEntities, &g.lateUpdateEntities,
                            &g.flag4000Entities, &g.sceneEntities})
        world::ptr_erase_first(*v, e);

    const u32 head = gaddr(g.flag8000Entities);
    for (u32 n = ref<u32>(head); n != head;) {
        const u32 next = ref<u32>(n);
        if (ref<u32>(n + 8) == e) {
            const u32 prev = ref<u32>(n + 4);
            ref<u32>(prev) = next;
            ref<u32>(next + 4) = prev;
            cu::global_delete(n, sp);
        }
        n = next;
    }

    ObjectVector& all = g.allEntities;
    const u32 n = entry_count(all);
    for (u32 i = 0; i < n; i++) {
        if (entry(all, i).ptr.obj != e) continue;
        for (u32 k = i; k + 1 < n; k++) {
            SharedPtr old = entry(all, k).ptr;
            shared_copy(entry(all, k).ptr, entry(all, k + 1).ptr);
            shared_release(old, sp);
        }
        shared_release(entry(all, n - 1).ptr, sp);
        all.end -= sizeof(SharedSlot);
        return;
    }
}

// Asks every entity counted at the start to remove itself (slot 32), those that fail the keep
// test only when `keep_test` is set, then flushes.
void remove_entities(u32 w, bool keep_test, u32 sp) {
    GameWorld& g = at(w);
    const u32 n = entry_count(g.allEntities);
    for (u32 i = 0; i < n; i++) {
        SharedPtr copy;
        shared_copy(copy, entry(g.allEntities, i).ptr);
        const bool keep = keep_test && (lo32(vcall(copy.obj, EntitySlot::ContactQuery, 0, 0, 0, sp)) & 0xFF);
        if (!keep) vcall(copy.obj, EntitySlot::Remove, 0, 0, 0, sp);
        shared_release(copy, sp);
    }
    f_00224aac(w, 0, 0, 0, sp);
}

const float* position_of(u32 e, u32 sp) {
    return ptr<float>(lo32(vcall(e, EntitySlot::GetPosition, 0, 0, 0, sp)));
}

}  // namespace

// Request removal (world, entity): out of the scene, the physics world, the helpers and the
// path network at once; dropped from the lists by the next flush.
GUEST_FN(f_002257f0) {
    const u32 w = r0, e = r1;
    GameWorld& g = at(w);
    Entity& en = entity(e);
    if (e && g.target.ptr.obj == e) {
        SharedPtr old = g.target.ptr;
        g.target.ptr = world::owning(0, sp);
        shared_release(old, sp);
    }
    if (const u32 model = en.model.ptr.obj) f_000590c4(ref<u32>(model + MODEL_NODE), 0, 0, 0, sp);
    if (const u32 body = en.body.ptr.obj) {
        if (const u32 record = body_owner_record(body)) {
            gallocator_free(cu::default_allocator(sp), record, 0, sp);
            body_set_owner_record(body, 0);
        }
        if (g.physicsWorld) world_remove_body(g.physicsWorld, body);
    }
    if (en.flags & EF_ANIMATED) f_0004379c(gaddr(g.nodeTagHelpers), e, 0, 0, sp);
    f_0011e864(gaddr(g.pathNetwork), e, 0, 0, sp);
    f_00046264(gaddr(&g.pendingRemovals), e, 0, 0, sp);
    return ret(r0);
}

// Flush the removals (world): each pending entity leaves every list; the pending list empties.
GUEST_FN(f_00224aac) {
    GameWorld& g = at(r0);
    for (u32 i = 0; i < world::ptr_count(g.pendingRemovals); i++)
        drop_from_lists(g, world::ptr_at(g.pendingRemovals, i), sp);
    g.pendingRemovals.end = g.pendingRemovals.begin;
    return ret(r0);
}

// Remove every entity that its keep test does not keep (world).
GUEST_FN(f_00224e84) {
    remove_entities(r0, true, sp);
    return ret(r0);
}

// Remove every entity (world).
GUEST_FN(f_002250d4) {
    remove_entities(r0, false, sp);
    return ret(r0);
}

// Handle of an entity (result, world, entity).
GUEST_FN(f_00224750) {
    const ObjectVector& all = at(r1).allEntities;
    for (u32 i = 0; i < entry_count(all); i++)
        if (entry(all, i).ptr.obj == r2) {
            world::copy_handle(r0, entry(all, i).ptr);
            return ret(r0);
        }
    return f_0013baec(r0, 0, 0, 0, sp);
}

// An empty entity handle (result).
GUEST_FN(f_0013baec) {
    world::empty_handle(r0, sp);
    return ret(r0);
}

// Nearest entity of a type (result, world, type, x; stack: y, z): the earlier one of equal
// distance; a NaN distance never wins.
GUEST_FN(f_002248c8) {
    const ObjectVector& all = at(r1).allEntities;
    const float p[3] = {asf(r3), asf(stack_arg(sp, 0)), asf(stack_arg(sp, 1))};
    s32 best = -1;
    float best_d2 = 0.0f;
    for (u32 i = 0; i < entry_count(all); i++) {
        const u32 e = entry(all, i).ptr.obj;
        if (entity(e).typeId != r2) continue;
        const float* q = position_of(e, sp);
        const float dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
        const float d2 = dx * dx + dy * dy + dz * dz;
        if (best < 0 || d2 < best_d2) best = s32(i), best_d2 = d2;
    }
    if (best < 0)
        world::empty_handle(r0, sp);
    else
        world::copy_handle(r0, entry(all, u32(best)).ptr);
    return ret(r0);
}

// Entity by persistent record name (result, world, name).
GUEST_FN(f_0021e900) {
    const ObjectVector& all = at(r1).allEntities;
    for (u32 i = 0; i < entry_count(all); i++) {
        const u32 name = lo32(f_0017fa34(entry(all, i).ptr.obj, 0, 0, 0, sp));
        if (cu::wstr_equal(name, r2, sp)) {
            world::copy_handle(r0, entry(all, i).ptr);
            return ret(r0);
        }
    }
    world::empty_handle(r0, sp);
    return ret(r0);
}
