// Push-back of a 4-byte element onto a plain vector ({begin, end, capacity end, allocator word}),
// the growth the game world's lists of entity pointers use. Full storage moves into a block of
// global new twice the element count, at least four; a block that cannot be had leaves the vector
// as it was.
#include "game/world/world_support.h"

// (vector, element): appends the element.
GUEST_FN(f_00046264) {
    world::ptr_push(ref<ObjectVector>(r0), r1, sp, 4);
    return ret(r0);
}
