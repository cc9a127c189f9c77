// Shared pointers ({object, control block}): the release every owner of a shared pointer uses.
// The game has several identical copies of the release; each entry below is one of them.
#include "game/core/sync_types.h"
#include "protos.h"

void shared_release_last_use(const SharedPtr& p, u32 ctrl, bool block_disposes, u32 sp) {
    if (block_disposes)
        vcall(ctrl, 2, 0, 0, 0, sp);
    else if (p.obj)
        vcall(p.obj, 1, 0, 0, 0, sp);
    if (atomic_dec(ctrl + 8) == 1) shared_release_last_weak(ctrl, block_disposes, sp);
}

void shared_release_last_weak(u32 ctrl, bool block_disposes, u32 sp) {
    if (block_disposes) vcall(ctrl, 0, 0, 0, 0, sp);
    f_0027e660(ctrl, 0, 0, 0, sp);
}

namespace {
u64 release_entry(u32 handle, u32 sp) {
    shared_release(ref<SharedPtr>(handle), sp);
    return ret(handle);
}
}  // namespace

// Release (shared pointer): drops one use and one weak count of the pair.
GUEST_FN(f_000559dc) { return release_entry(r0, sp); }
GUEST_FN(f_00055a98) { return release_entry(r0, sp); }
GUEST_FN(f_0004692c) { return release_entry(r0, sp); }
GUEST_FN(f_0003cf80) { return release_entry(r0, sp); }
