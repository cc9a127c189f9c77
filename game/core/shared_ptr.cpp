// Shared pointers ({object, control block}): the release every owner of a shared pointer uses.
// The game has several identical copies of the release; each entry below is one of them.
#include "game/core/sync_types.h"
#include "protos.h"

void shared_release(SharedPtr& p, u32 sp) {
    const u32 ctrl = p.ctrl;
    if (!ctrl) return;
    const bool block_disposes = ref<u8>(ctrl + 13) & 0x80;
    if (atomic_dec(ctrl + 4) == 1) {
        if (block_disposes)
            vcall(ctrl, 2, 0, 0, 0, sp);
        else if (p.obj)
            vcall(p.obj, 1, 0, 0, 0, sp);
    }
    if (atomic_dec(ctrl + 8) == 1) {
        if (block_disposes) vcall(ctrl, 0, 0, 0, 0, sp);
        f_0027e660(ctrl, 0, 0, 0, sp);
    }
}

void shared_copy(SharedPtr& dst, const SharedPtr& src) {
    dst = src;
    if (src.ctrl) {
        atomic_inc(src.ctrl + 4);
        atomic_inc(src.ctrl + 8);
    }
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
