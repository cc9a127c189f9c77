// The system layer's state monitor base: a small service object that subscribes to two
// application events and the state event on the bus, and reports state changes through its
// own virtual operations.
#include "game/core/kernel_types.h"
#include "game/shell/types.h"
#include "game/system/platform/platform_events.h"
#include "guest_data.h"
#include "protos.h"

extern u32 vt_ServiceObjectBase[];

namespace {
constexpr u32 EVENT_STATE = 269;
// The application events the monitor follows: E and E + 0x20000.
constexpr u32 EVENT_APP = LIFECYCLE_EVENT_RESUMED;
constexpr u32 EVENT_APP_2 = EVENT_APP + 0x20000;

constexpr u32 MONITOR_SLOT_READ_STATE = 5;
constexpr u32 MONITOR_SLOT_APPLY = 6;
constexpr u32 MONITOR_SLOT_STATE_EVENT = 7;
constexpr u32 MONITOR_SLOT_APP = 8;
constexpr u32 MONITOR_SLOT_APP_2 = 9;
}  // namespace

// Base constructor (monitor).
GUEST_FN(f_002828ac) {
    auto& m = ref<ServiceObjectBase>(r0);
    m.vtable = gaddr(vt_ServiceObjectBase);
    m.allocator = m.bus = m.bus_owner = 0;
    m.enabled = m.active = m.last_state = 0;
    return ret(r0);
}

// Query (monitor): the active flag while enabled.
GUEST_FN(f_00282898) {
    auto& m = ref<ServiceObjectBase>(r0);
    return ret(m.enabled ? m.active : 0);
}

// Attach (monitor, bus owner, allocator): subscribes to the two application events and the state
// event, becomes active and enabled, and applies the state.
GUEST_FN(f_002828e4) {
    auto& m = ref<ServiceObjectBase>(r0);
    m.allocator = r2;
    m.bus_owner = r1;
    m.bus = lo32(vcall(r1, 9, r1, r2, 0, sp));
    for (u32 id : {EVENT_APP, EVENT_APP_2, EVENT_STATE})
        vcall(m.bus, BUS_SLOT_SUBSCRIBE, r0, id, 0, StackArgs(sp, {0}).sp);
    m.active = 1;
    m.enabled = 1;
    return vcall(r0, MONITOR_SLOT_APPLY, 1, EVENT_STATE, 0, sp);
}

// Detach (monitor, two arguments).
GUEST_FN(f_002829a4) {
    auto& m = ref<ServiceObjectBase>(r0);
    m.enabled = 0;
    m.active = 0;
    vcall(r0, MONITOR_SLOT_APPLY, r1, r2, 0, sp);
    for (u32 id : {EVENT_APP, EVENT_APP_2, EVENT_STATE})
        vcall(m.bus, BUS_SLOT_UNSUBSCRIBE, r0, id, u32(BUS_ANY_PRIORITY), sp);
    m.allocator = m.bus = m.bus_owner = 0;
    return ret(r0);
}

// Event handler (monitor, event id, event): 1.
GUEST_FN(f_00282a48) {
    if (r1 == EVENT_APP)
        vcall(r0, MONITOR_SLOT_APP, r1, r2, 0, sp);
    else if (r1 == EVENT_APP_2)
        vcall(r0, MONITOR_SLOT_APP_2, r1, r2, 0, sp);
    else if (r1 == EVENT_STATE && r2)
        vcall(r0, MONITOR_SLOT_STATE_EVENT, ref<u8>(r2 + 24), r2, 0, sp);
    return ret(1);
}

// The base class's table: destructor and deleting destructor, the handler, attach, detach, query.
GUEST_TABLE(vt_ServiceObjectBase, f_002806b4, f_00282be0, f_00282a48, f_002828e4, f_002829a4, f_00282898,
            f_0028a710, f_0028a710, f_0028a710, f_0028a710);

// Deleting destructor (monitor).
GUEST_FN(f_00282be0) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Enable and disable (monitor, argument): the answer of the apply slot.
GUEST_FN(f_00282ac0) {
    ref<ServiceObjectBase>(r0).enabled = 1;
    return vcall(r0, MONITOR_SLOT_APPLY, r1, 1, 0, sp);
}
GUEST_FN(f_00282adc) {
    ref<ServiceObjectBase>(r0).enabled = 0;
    return vcall(r0, MONITOR_SLOT_APPLY, r1, 0, 0, sp);
}

// Set active (monitor, value, argument): the answer of the apply slot.
GUEST_FN(f_00282af8) {
    ref<ServiceObjectBase>(r0).active = u8(r1);
    return vcall(r0, MONITOR_SLOT_APPLY, r1, r2, 0, sp);
}

// Set active on the platform's state monitor (platform object, value, argument).
GUEST_FN(f_0027fd20) { return f_00282af8(ref<PlatformObject>(r0).callback, r1, r2, 0, sp); }

// Poll (monitor, two arguments passed to the state read): a changed state is remembered and
// posted on the bus as a state event carrying the new state; the bus's answer, or the state
// read's when nothing changed.
GUEST_FN(f_00282b40) {
    auto& m = ref<ServiceObjectBase>(r0);
    const uint64_t read = vcall(r0, MONITOR_SLOT_READ_STATE, r1, r2, 0, sp);
    const u8 state = u8(lo32(read));
    if (state == m.last_state) return read;
    m.last_state = state;
    const u32 event =
        lo32(vcall(m.allocator, ALLOC_SLOT_ALIGNED, sizeof(PlatformEvent), 0, 0, StackArgs(sp, {8, 0}).sp));
    if (!event) return ret(0);
    f_002807a0(event, m.allocator, 0, 0, sp);
    ref<u8>(event + offsetof(PlatformEvent, payload)) = state;
    return vcall(m.bus, BUS_SLOT_POST, EVENT_STATE, event, 0, StackArgs(sp, {0}).sp);
}
