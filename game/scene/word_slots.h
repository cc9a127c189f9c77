// Counted arrays of a fixed number of 32-bit slots embedded in scene objects (texture units,
// texture coordinate sets): built zero-filled with an owning ArrayBlock, cleared like every
// counted array.
#pragma once

#include "game/scene/counted_arrays.h"

namespace scene {

inline void construct_word_slots(u32 array, u32 vtable, s32 count, u32 sp) {
    construct_counted(array, vtable, count, 4, sp);
}

inline void clear_word_slots(u32 array, u32 sp) { clear_counted(array, sp); }

// Address of slot `index`, or 0 outside the array.
inline u32 word_slot(const CountedArray& a, s32 index) {
    if (index < 0 || index >= a.count || !a.block) return 0;
    const u32 data = ref<ArrayBlock>(a.block).data;
    return data ? data + 4 * u32(index) : 0;
}

}  // namespace scene
