// The counted float array of the camera utilities: a count and a shared, counted block of float
// elements (the scene engine's counted element arrays), carrying floats to and from the engine.
#include "game/scene/scene_types.h"
#include "guest_data.h"

GUEST_TABLE(vt_CountedFloatArray, f_000572bc, f_00057300, f_0036f5d8, f_0036f5f4, f_0036f384, f_0036f394,
            f_00057240);

namespace {
constexpr float FILL = 0.0f;
}  // namespace

// construct (array, count): count elements set to the fill value; count <= 0 leaves it empty
GUEST_FN(f_00057128) {
    f_0036f3e8(r0, 0, 0, 0, sp);
    auto& a = ref<CountedArray>(r0);
    a.vtable = gaddr(vt_CountedFloatArray);
    a.count = 0;
    a.block = 0;
    const s32 count = s32(r1);
    if (count <= 0) return ret(r0);
    const u32 alloc = scene::default_allocator(sp);
    const u32 raw = gallocator_allocate(alloc, u32(count) * 4 + 4, 0, 0, sp);
    ref<s32>(raw) = count;
    const u32 data = raw + 4;
    for (s32 i = 0; i < count; i++) ref<float>(data + 4 * i) = FILL;
    const u32 block = gallocator_aligned(alloc, sizeof(ArrayBlock), 0, 0, 4, 0, sp);
    f_0036f578(block, 0, 0, 0, sp);
    auto& b = ref<ArrayBlock>(block);
    b.vtable = gaddr(vt_ArrayBlock);
    b.data = data;
    b.element_size = 4;
    b.count = count;
    b.owns_data = 1;
    scene::add_ref(block, sp);
    vcall(r0, SLOT_ARRAY_CLEAR, 0, 0, 0, sp);
    a.count = count;
    a.block = block;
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
