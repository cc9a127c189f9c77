// The touch handler base: enabled byte, two receivers and the shared pointer of the screen
// region that limits where the handler reacts.
#include "game/camera/utility_support.h"
#include "game/controls/touch/touch_support.h"
#include "guest_data.h"
#include "protos.h"

// The base class is never made on its own: its open slots do nothing and consume nothing.
GUEST_TABLE(vt_TouchHandler, f_0007ccfc, f_0007cdf4, f_0007d3a8, f_0007d3ac, f_0007d3ac);

// Constructor: enabled, no receivers, an empty region pointer.
GUEST_FN(f_0007cd4c) {
    auto& h = ref<TouchHandler>(r0);
    h.vtable = gaddr(vt_TouchHandler);
    h.enabled = 1;
    h.pad[0] = h.pad[1] = h.pad[2] = 0;
    h.receiver = h.receiver2 = 0;
    cu::shared_empty(h.region.ptr, sp);
    return ret(r0);
}

// Destructors (complete and base object): the base table, then the region pointer is released.
GUEST_FN(f_0007ccfc) {
    auto& h = ref<TouchHandler>(r0);
    h.vtable = gaddr(vt_TouchHandler);
    shared_release(h.region.ptr, sp);
    return ret(r0);
}
GUEST_FN(f_0007cd24) { return f_0007ccfc(r0, 0, 0, 0, sp); }

GUEST_FN(f_0007cdf4) {
    f_0007ccfc(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Region test (handler, x, y): inside when there is no region, else the region's own test.
GUEST_FN(f_0007cbf0) {
    const u32 region = ref<TouchHandler>(r0).region.ptr.obj;
    if (!region) return ret(1);
    return ret(lo32(vcall(region, 2, r1, r2, 0, sp)) & 0xFF);
}
