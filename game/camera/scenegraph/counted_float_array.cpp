// The counted float array of the camera utilities: a count and a shared, counted block of float
// elements (the scene engine's counted element arrays), carrying floats to and from the engine.
#include "game/scene/counted_arrays.h"
#include "guest_data.h"

GUEST_TABLE(vt_CountedFloatArray, f_000572bc, f_00057300, f_0036f5d8, f_0036f5f4, f_0036f384, f_0036f394,
            f_00057240);

// construct (array, count): count elements of 0.0f; count <= 0 leaves it empty
GUEST_FN(f_00057128) {
    scene::construct_counted(r0, gaddr(vt_CountedFloatArray), s32(r1), 4, sp);
    return ret(r0);
}

// clear (array): gives up the block; the elements go with the block's last holder
GUEST_FN(f_00057240) {
    auto& a = ref<CountedArray>(r0);
    const u32 block = a.block;
    a.count = 0;
    a.block = 0;
    if (!block) {
        scene::release(0, sp);
        return ret(r0);
    }
    const u8 owns = ref<ArrayBlock>(block).owns_data;
    const u32 data = ref<ArrayBlock>(block).data;
    const bool destroyed = scene::release(block, sp);
    if (destroyed && owns == 1 && data) gallocator_free(scene::default_allocator(sp), data - 4, 0, sp);
    return ret(r0);
}

// destroy and destroy-and-free
GUEST_FN(f_000572bc) {
    ref<CountedArray>(r0).vtable = gaddr(vt_CountedFloatArray);
    f_00057240(r0, 0, 0, 0, sp);
    return f_0036f3c0(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00057300) {
    f_000572bc(r0, 0, 0, 0, sp);
    scene::global_delete(r0, sp);
    return ret(r0);
}

// detach (array) -> the data when the array owned it and held the last reference, else 0; the
// data is not freed (the caller takes it)
GUEST_FN(f_00056b70) {
    auto& a = ref<CountedArray>(r0);
    const u32 block = a.block;
    a.count = 0;
    a.block = 0;
    if (!block) return ret(0);
    const u8 owns = ref<ArrayBlock>(block).owns_data;
    const u32 data = ref<ArrayBlock>(block).data;
    const bool destroyed = scene::release(block, sp);
    return ret(destroyed && owns == 1 ? data : 0);
}
