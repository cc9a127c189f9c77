// Counted arrays of a fixed number of 32-bit slots embedded in scene objects (texture units,
// texture coordinate sets): built zero-filled with an owning ArrayBlock, cleared like every
// counted array.
#pragma once

#include "game/scene/scene_types.h"

namespace scene {

inline void construct_word_slots(u32 array, u32 vtable, s32 count, u32 sp) {
    f_0036f3e8(array, 0, 0, 0, sp);
    auto& a = ref<CountedArray>(array);
    a.vtable = vtable;
    a.count = 0;
    a.block = 0;
    const u32 alloc = default_allocator(sp);
    const u32 raw = gallocator_allocate(alloc, 4 * u32(count) + 4, 0, 0, sp);
    if (!raw) return;
    ref<s32>(raw) = count;
    const u32 data = raw + 4;
    for (s32 i = 0; i < count; i++) ref<u32>(data + 4 * u32(i)) = 0;
    const u32 block = gallocator_aligned(alloc, sizeof(ArrayBlock), 0, 0, 4, 0, sp);
    if (!block) {
        gallocator_free(alloc, raw, 0, sp);
        return;
    }
    f_0036f578(block, 0, 0, 0, sp);
    auto& b = ref<ArrayBlock>(block);
    b.vtable = gaddr(vt_ArrayBlock);
    b.data = data;
    b.element_size = 4;
    b.count = count;
    b.owns_data = 1;
    add_ref(block, sp);
    vcall(array, SLOT_ARRAY_CLEAR, 0, 0, 0, sp);
    a.count = count;
    a.block = block;
}

inline void clear_word_slots(u32 array, u32 sp) {
    auto& a = ref<CountedArray>(array);
    const u32 block = a.block;
    a.count = 0;
    a.block = 0;
    if (!block) return;
    const u8 owns = ref<ArrayBlock>(block).owns_data;
    const u32 data = ref<ArrayBlock>(block).data;
    if (release(block, sp) && owns == 1 && data) gallocator_free(default_allocator(sp), data - 4, 0, sp);
}

// Address of slot `index`, or 0 outside the array.
inline u32 word_slot(const CountedArray& a, s32 index) {
    if (index < 0 || index >= a.count || !a.block) return 0;
    const u32 data = ref<ArrayBlock>(a.block).data;
    return data ? data + 4 * u32(index) : 0;
}

}  // namespace scene
