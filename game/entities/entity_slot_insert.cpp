// The generic insert of the entity lists: one 12-byte {object, control block, word} entry put
// into a vector at a position, growing the vector when it is full. The vector keeps a counted
// copy of the entry (the caller still owns its own); the word travels with it.
#include "game/camera/utility_support.h"
#include "game/world/game_world_layout.h"
#include "protos.h"

// Insert (vector, position, entry): the address of the new entry, or 0 when the vector cannot
// grow (it is then unchanged). A position outside the vector inserts at its end.
GUEST_FN(f_001c4cac) {
    ObjectVector& v = ref<ObjectVector>(r0);
    const SharedSlot entry = ref<SharedSlot>(r2);
    u32 index = cu::slot_vector_size(v);
    if (r1 >= v.begin && r1 < v.end) index = (r1 - v.begin) / sizeof(SharedSlot);
    if (!cu::slot_vector_push(v, entry.ptr, sp)) return ret(0);
    ObjectVector& w = ref<ObjectVector>(r0);
    SharedSlot last = ref<SharedSlot>(w.end - sizeof(SharedSlot));
    last.unused = entry.unused;
    const u32 at = w.begin + index * sizeof(SharedSlot);
    for (u32 e = w.end - sizeof(SharedSlot); e > at; e -= sizeof(SharedSlot))
        ref<SharedSlot>(e) = ref<SharedSlot>(e - sizeof(SharedSlot));
    ref<SharedSlot>(at) = last;
    return ret(at);
}
