// World: the root group of a scene, naming the active camera and the background.
#include "game/scene/scene_types.h"
#include "guest_data.h"

// Builds, destroys and type-checks a scene root that holds two references, a camera and a
// background, on top of the group base. The factory allocates and then runs the constructor; both
// destructor entries go through one shared teardown. The setters replace a reference through the
// counted store, while the getters return the bare address.
GUEST_TABLE(vt_World, f_0036f254, f_0036f334, f_0036f5d8, f_0036f5f4, f_0036f384, f_0036f394, f_003628a4,
            f_003676bc, f_0036765c, f_0036c87c, f_00362708, f_003625ec, f_003623e8, f_00362680, f_0036f184,
            f_0036f18c, f_003674bc, f_003674d0);

namespace {
World& world(u32 a) { return ref<World>(a); }

u64 destroy(u32 a, u32 sp) {
    World& w = world(a);
    // A derived destructor may have left its own table here, so World's goes back before its part
    // is torn down.
    w.base.base.base.base.vtable = gaddr(vt_World);
    scene::release(w.background, sp);
    scene::release(w.active_camera, sp);
    // Cleared before the base teardown runs, so no released address stays in the object.
    w.background = w.active_camera = 0;
    return f_00362400(a, 0, 0, 0, sp);
}
}  // namespace

// construct
GUEST_FN(f_0036f29c) {
    f_00362494(r0, 0, 0, 0, sp);
    World& w = world(r0);
    w.base.base.base.base.vtable = gaddr(vt_World);
    // Both must start null, since the setters and the teardown treat them as held references.
    w.background = w.active_camera = 0;
    return ret(r0);
}

// factory (the create-empty slot stays the Group one)
GUEST_FN(f_0036f2d0) {
    const u32 a = scene::allocate_object(sizeof(World), sp);
    if (!a) return ret(0);
    return f_0036f29c(a, 0, 0, 0, sp);
}

GUEST_FN(f_0036f254) { return destroy(r0, sp); }
GUEST_FN(f_0036f334) {
    destroy(r0, sp);
    scene::global_delete(r0, sp);
    return ret(r0);
}

GUEST_FN(f_0036f184) { return ret(u32(CLASS_WORLD)); }
GUEST_FN(f_0036f18c) {
    const s32 id = s32(r1);
    if (id == CLASS_WORLD || id == CLASS_GROUP || id == CLASS_NODE || id == CLASS_TRANSFORMABLE)
        return ret(1);
    // Any other id matches only if it equals the object's own reported class.
    return ret(id == scene::class_id(r0, sp) ? 1 : 0);
}

GUEST_FN(f_0036f1e4) { return ret(world(r0).active_camera); }
GUEST_FN(f_0036f1ec) { return ret(world(r0).background); }
GUEST_FN(f_0036f224) {
    scene::counted_store(world(r0).active_camera, r1, sp);
    return ret(r0);
}
GUEST_FN(f_0036f1f4) {
    scene::counted_store(world(r0).background, r1, sp);
    return ret(r0);
}
