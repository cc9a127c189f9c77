// The counted integer array's clear and destructor: the block is given up, and its elements go
// with the block's last holder.
#include "game/scene/counted_arrays.h"

// clear (array)
GUEST_FN(f_0005bc20) {
    scene::clear_counted(r0, sp);
    return ret(r0);
}
// destroy (array)
GUEST_FN(f_0005bc9c) {
    ref<CountedArray>(r0).vtable = gaddr(vt_CountedIntArray);
    f_0005bc20(r0, 0, 0, 0, sp);
    f_0036f3c0(r0, 0, 0, 0, sp);
    return ret(r0);
}
// destroy and free (array)
GUEST_FN(f_0005bce0) {
    f_0005bc9c(r0, 0, 0, 0, sp);
    scene::global_delete(r0, sp);
    return ret(r0);
}
