// The counted bases of every scene-engine object: RefCounted (class table and count) and
// EngineObject above it, with their constructors, destructors, release test and addRef.
#include "game/scene/scene_types.h"
#include "guest_data.h"

GUEST_TABLE(vt_RefCounted, f_0036f5b8, f_0036f604, f_0036f5d8, f_0036f5f4);
GUEST_TABLE(vt_EngineObject, f_0036f398, f_0036f410, f_0036f5d8, f_0036f5f4, f_0036f384, f_0036f394);

namespace {

u64 destroy_refcounted(u32 obj) {
    auto& o = ref<RefCountedWords>(obj);
    o.vtable = gaddr(vt_RefCounted);
    o.count = -1;
    return ret(obj);
}

u64 destroy_engine_object(u32 obj) {
    ref<RefCountedWords>(obj).vtable = gaddr(vt_EngineObject);
    return destroy_refcounted(obj);
}

}  // namespace

// RefCounted construct: its table, count 0.
GUEST_FN(f_0036f578) {
    auto& o = ref<RefCountedWords>(r0);
    o.vtable = gaddr(vt_RefCounted);
    o.count = 0;
    return ret(r0);
}

// RefCounted destroy, the base part every derived destructor ends with.
GUEST_FN(f_0036f598) { return destroy_refcounted(r0); }
GUEST_FN(f_0036f5b8) { return destroy_refcounted(r0); }

// Destroy and free.
GUEST_FN(f_0036f604) {
    destroy_refcounted(r0);
    scene::global_delete(r0, sp);
    return ret(r0);
}

// Release test: 1 when this release took the last reference.
GUEST_FN(f_0036f5d8) {
    auto& o = ref<RefCountedWords>(r0);
    o.count -= 1;
    return ret(o.count == 0 ? 1 : 0);
}

// addRef
GUEST_FN(f_0036f5f4) {
    ref<RefCountedWords>(r0).count += 1;
    return ret(r0);
}

// EngineObject construct.
GUEST_FN(f_0036f3e8) {
    f_0036f578(r0, 0, 0, 0, sp);
    ref<RefCountedWords>(r0).vtable = gaddr(vt_EngineObject);
    return ret(r0);
}

// EngineObject destroy (base part and table entry).
GUEST_FN(f_0036f3c0) { return destroy_engine_object(r0); }
GUEST_FN(f_0036f398) { return destroy_engine_object(r0); }

GUEST_FN(f_0036f410) {
    destroy_engine_object(r0);
    scene::global_delete(r0, sp);
    return ret(r0);
}

// equals (object, other)
GUEST_FN(f_0036f384) { return ret(r0 == r1 ? 1 : 0); }

// An operation without effect.
GUEST_FN(f_0036f394) { return ret(r0); }

// The holder of a counted array's elements: a plain RefCounted with a table of its own.
GUEST_TABLE(vt_ArrayBlock, f_0036f5b8, f_0036f604, f_0036f5d8, f_0036f5f4);
