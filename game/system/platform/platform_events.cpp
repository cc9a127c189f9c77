// Atomically counted objects and the platform event record: construction with count 0, acquire,
// and the release that destroys the object and frees it through the allocator it came from.
#include "game/system/platform/platform_events.h"

#include <cstddef>

#include "guest_data.h"
#include "protos.h"

GUEST_TABLE(vt_AtomicRefCounted, f_002806b4, f_0028071c, f_0028078c, f_00280730);
GUEST_TABLE(vt_PlatformEvent, f_002806b8, f_00280708, f_0028078c, f_00280730);

// Empty operations: the object.
GUEST_FN(f_002806b4) { return ret(r0, r1); }
// The (empty) destructor of an event record.
GUEST_FN(f_002806b8) { return ret(r0); }

// Deleting destructors: global delete and nothing else.
GUEST_FN(f_00280708) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_0028071c) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Release (counted object): the new count; 0 once the object was destroyed and freed.
GUEST_FN(f_00280730) {
    auto& e = ref<PlatformEvent>(r0);
    const s32 before = s32(lo32(imp___atomic_dec(gaddr(&e.count), 0, 0, 0, sp)));
    if (before != 1) return ret(u32(before - 1));
    // Parked at 1 so that a release from inside the destructor cannot reach zero again.
    imp___atomic_swap(1, gaddr(&e.count), 0, 0, sp);
    const u32 allocator = e.allocator;
    vcall(r0, 0, 0, 0, 0, sp);
    vcall(allocator, 4, r0, 0, 0, sp);
    return ret(0);
}

// Acquire (counted object): the new count.
GUEST_FN(f_0028078c) {
    auto& e = ref<PlatformEvent>(r0);
    return ret(lo32(imp___atomic_inc(gaddr(&e.count), 0, 0, 0, sp)) + 1);
}

// Construct an event record (storage of 48 bytes, the allocator it came from).
GUEST_FN(f_002807a0) {
    auto& e = ref<PlatformEvent>(r0);
    e.vtable = gaddr(vt_AtomicRefCounted);
    imp___atomic_swap(0, gaddr(&e.count), 0, 0, sp);
    e.allocator = r1;
    e.vtable = gaddr(vt_PlatformEvent);
    return ret(r0);
}

// Event id classes: device events have bit 8 clear, framework events have it set.
GUEST_FN(f_002806bc) { return ret((r0 & 0x100) == 0 ? 1 : 0); }
GUEST_FN(f_002806cc) { return ret((r0 & 0x100) != 0 ? 1 : 0); }
