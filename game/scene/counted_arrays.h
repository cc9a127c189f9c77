// Construction and clearing of the scene engine's counted element arrays (a count and a shared,
// counted ArrayBlock of zero-filled elements), and their short and integer classes.
#pragma once

#include "game/scene/scene_types.h"

extern u32 vt_CountedShortArray[7];
extern u32 vt_CountedIntArray[7];
extern u32 vt_CountedByteArray[7];
extern u32 vt_CountedVertexShortArray[7];

namespace scene {

// Makes `array` an array of `count` zeroed elements of `element_size` bytes (empty for count <= 0).
void construct_counted(u32 array, u32 vtable, s32 count, u32 element_size, u32 sp);
// Gives up the block; the elements go with the block's last holder.
void clear_counted(u32 array, u32 sp);
// First element, or 0 for an array without a block.
inline u32 counted_data(u32 array) {
    const u32 block = ref<CountedArray>(array).block;
    return block ? ref<ArrayBlock>(block).data : 0;
}

}  // namespace scene
