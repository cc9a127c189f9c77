// The device information module (framework module 300) and its orientation watcher, with their
// platform classes: the module answers the context's per-type device queries and the current
// device orientation; the watcher takes the raw orientation event 11, keeps the orientation,
// re-sends changes as 0x10b and tells its listeners, and switches the Java orientation handler on
// while the application is resumed. Also the native that posts the raw orientation event.
#include "game/shell/device_info_module.h"

#include <cstring>

#include "game/core/limits_record.h"
#include "game/shell/types.h"
#include "game/system/jni/jni_calls.h"
#include "game/system/platform/platform_events.h"
#include "guest_data.h"
#include "protos.h"

// Texts of the Java side (the host's emulated handler accepts every method).
const char kOrientationHandlerClass[] = "com/qx/nimbus/DeviceOrientationHandlerAndroidDelegate";
const char kOrientationUpdateMethod[] = "RequestOrientation";
const char kOrientationEnableMethod[] = "SetEnabled";

// One record per module type the module answers for.
// The first is the device's name (interface entry 2), the eighth the system's locale (entry 15),
// the last the platform version (entry 12); the others ask for device counts. A module type
// without a device property of its own asks about a name the platform does not set and hears ""
// from it.
const DeviceRecord kDeviceQueryRecords[9] = {
    {gaddr("device.name"), 300},       {gaddr("input.accelerometers"), 100},
    {gaddr("input.displays"), 400},    {gaddr("input.physical_keyboards"), 600},
    {gaddr("input.module_700"), 700},  {gaddr("input.touch_screens"), 1000},
    {gaddr("input.touch_pads"), 1100}, {gaddr("locale.name"), 1400},
    {gaddr("platform.version"), 1500}};

namespace {

constexpr u32 MODULE_SIZE = sizeof(DeviceInfoModule);
constexpr u32 WATCHER_SIZE = sizeof(AndroidOrientationWatcher);
constexpr u32 EVENT_SIZE = sizeof(PlatformEvent);
constexpr char kModuleAllocName[] = "device information module";
constexpr char kWatcherAllocName[] = "orientation watcher";
constexpr char kNoArgumentsVoid[] = "()V";
constexpr char kIntArgumentVoid[] = "(I)V";

// The lifecycle notifications that resume and suspend the watcher, and the resumed state.
constexpr u32 EVENT_RESUME = LIFECYCLE_EVENT_RESUMED;
constexpr u32 EVENT_SUSPEND = LIFECYCLE_EVENT_PAUSED;
constexpr s32 STATE_RESUMED = 5;

s32 g_limits[2][6];

DeviceInfoModule& module_at(u32 a) { return ref<DeviceInfoModule>(a); }
OrientationWatcher& watcher_at(u32 a) { return ref<OrientationWatcher>(a); }
AndroidOrientationWatcher& platform_watcher_at(u32 a) { return ref<AndroidOrientationWatcher>(a); }
u32 list_of(u32 watcher) { return gaddr(&watcher_at(watcher).listeners); }

u32 aligned_alloc(u32 allocator, u32 size, const char* name, u32 sp) {
    return lo32(vcall(allocator, ALLOC_SLOT_ALIGNED, size, gaddr(name), 1, StackArgs(sp, {4, 0}).sp));
}

void set_module_tables(u32 module, u32* primary, u32* iface) {
    module_at(module).vtable = gaddr(primary);
    module_at(module).iface = gaddr(iface);
}

// Query n: the context's answer for the n-th type record (0 before init).
u64 query(u32 module, u32 n, u32 sp) {
    const u32 context = module_at(module).context;
    if (!context) return ret(0);
    return ret(device_text(context, kDeviceQueryRecords[n], sp));
}

// Stores a changed orientation and tells everyone.
void store_if_changed(u32 watcher, s32 value, u32 sp) {
    if (value == watcher_at(watcher).orientation) return;
    watcher_at(watcher).orientation = value;
    f_003bf80c(watcher, u32(value), 0, 0, sp);
}

u32 watcher_bus_ids(u32 i) {
    const u32 ids[3] = {EVENT_RAW_ORIENTATION, EVENT_RESUME, EVENT_SUSPEND};
    return ids[i];
}

// CallVoidMethodV on the handler instance with up to one integer argument.
void call_handler(u32 watcher, u32 method, u32 argument, u32 sp) {
    u32 args[2] = {argument, 0};
    const u32 env = lo32(f_0027e930(0, 0, 0, 0, sp));
    jni::call(env, jni::CallVoidMethodV, platform_watcher_at(watcher).handler.obj, method, gaddr(args), sp);
}

}  // namespace

// Entries common to both module classes after the destructors (primary table), and of the
// interface table after its destructor thunks: 2 the device text, 10 the orientation, 11 and 13
// add and remove an orientation listener, 12 the platform version text, 15 the locale text. The
// descriptor forwarders sit in entries no caller of the interface reaches for a text.
#define DEVICE_INFO_PRIMARY_ENTRIES                                                                     \
    f_003bf3dc, f_003bf308, f_003bf0f4, f_003bf1f0, f_003bf1dc, f_003bf168, f_003bf170, f_003bf178,     \
        f_003bf180, f_003bf104, f_003bf128, f_003bf190, f_003bf14c, f_003bf28c, f_003bf038, f_003bf064, \
        f_003bee64, f_003bee98, f_003beecc, f_003bef00, f_003bef34, f_003bef68, f_003bef9c, f_003befd0, \
        f_003bf004
#define DEVICE_INFO_IFACE_ENTRIES                                                                       \
    f_003bee5c, f_003bee90, f_003beec4, f_003beef8, f_003bef2c, f_003bef60, f_003bef94, f_003bf120,     \
        f_003bf284, f_003bf030, f_003beffc, f_003bf05c, f_003bf0fc, f_003befc8, f_003bf188, f_003bf144, \
        f_003bee50, f_003bf088

GUEST_TABLE(vt_DeviceInfoModule, f_003bee58, f_003bf390, DEVICE_INFO_PRIMARY_ENTRIES);
GUEST_TABLE(vt_DeviceInfoModuleIface, f_003bf3a4, f_003bf388, DEVICE_INFO_IFACE_ENTRIES);
GUEST_TABLE(vt_AndroidDeviceInfoModule, f_003c664c, f_003c66b4, DEVICE_INFO_PRIMARY_ENTRIES);
GUEST_TABLE(vt_AndroidDeviceInfoModuleIface, f_003c6644, f_003c66ac, DEVICE_INFO_IFACE_ENTRIES);

// Watchers: 0 destructor, 1 deleting destructor, 2 event handler, 3 init, 4 deinit, 5 and 6 add
// and remove a listener, 7 enabled, 8 set enabled, 9 take a raw orientation, 10 suppress,
// 11 resume, 12 convert a raw orientation, 13 the platform's current orientation. The base class
// leaves 12 and 13 to the platform class.
GUEST_TABLE(vt_OrientationWatcher, f_003bfc20, f_003bfba8, f_003bf658, f_003bf458, f_003bf544, f_003bfa58,
            f_003bf5dc, f_003bf450, f_003bf5d4, f_003bfae0, f_003bf638, f_003bfb34, 0, 0);
// The platform watcher reports orientation changes through the native, so it resumes by asking
// the handler for an update and answers the stored orientation as the current one.
GUEST_TABLE(vt_AndroidOrientationWatcher, f_003c684c, f_003c6904, f_003bf658, f_003bf458, f_003bf544,
            f_003bfa58, f_003bf5dc, f_003bf450, f_003c681c, f_003bfae0, f_003bf638, f_003c67ec, f_003c66ec,
            f_003bf6cc);
GUEST_TABLE(vt_OrientationListenerList, f_003bf8c0, f_003bfd00);

// ---- device information module ----

// Constructor (module): the framework module base, the module's tables, no watcher.
GUEST_FN(f_003bf29c) {
    auto& m = module_at(r0);
    set_module_tables(r0, vt_DeviceInfoModule, vt_DeviceInfoModuleIface);
    m.allocator = m.descriptor = m.context = m.registry = m.bus = 0;
    imp___atomic_swap(0, gaddr(&m.refcount), 0, 0, sp);
    m.watcher = 0;
    return ret(r0);
}

// Create function of type 300 (allocator, context): the platform module.
GUEST_FN(f_003bf280) { return f_003c5ebc(r0, 0, 0, 0, sp); }

// Init (module, context, module descriptor, allocator): the watcher, initialised with the module's
// interface as its sender; answers the watcher's init, or 0 without a watcher.
GUEST_FN(f_003bf3dc) {
    f_003bf094(r0, r1, r2, r3, sp);
    const u32 watcher = lo32(f_003c5f3c(r3, 0, 0, 0, sp));
    module_at(r0).watcher = watcher;
    if (!watcher) return ret(0);
    return vcall(watcher, WATCHER_SLOT_INIT, r1, r3, r0 + 4, sp);
}

// Deinit (module, a, b): the watcher deinitialised, destroyed and freed, then the base cleared.
GUEST_FN(f_003bf308) {
    const u32 watcher = module_at(r0).watcher;
    if (watcher) {
        vcall(watcher, WATCHER_SLOT_DEINIT, r1, r2, 0, sp);
        vcall(watcher, 0, 0, 0, 0, sp);
        vcall(module_at(r0).allocator, ALLOC_SLOT_FREE, watcher, 0, 0, sp);
        module_at(r0).watcher = 0;
    }
    return f_003bf0d8(r0, 0, 0, 0, sp);
}

// Frees the object; the second form resets the tables first.
GUEST_FN(f_003bf390) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_003bf388) { return f_003bf390(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_003bf3ac) {
    set_module_tables(r0, vt_DeviceInfoModule, vt_DeviceInfoModuleIface);
    return f_003bf390(r0, 0, 0, 0, sp);
}
GUEST_FN(f_003bf3a4) { return f_003bf3ac(r0 - 4, 0, 0, 0, sp); }

// The current device orientation (0 without a watcher).
GUEST_FN(f_003bf28c) {
    const u32 watcher = module_at(r0).watcher;
    return ret(watcher ? u32(watcher_at(watcher).orientation) : 0);
}
GUEST_FN(f_003bf284) { return f_003bf28c(r0 - 4, r1, r2, r3, sp); }

// Add and remove an orientation listener through the watcher.
GUEST_FN(f_003bf038) {
    const u32 watcher = module_at(r0).watcher;
    return watcher ? vcall(watcher, WATCHER_SLOT_ADD, r1, r2, 0, sp) : ret(r0);
}
GUEST_FN(f_003bf030) { return f_003bf038(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003bf064) {
    const u32 watcher = module_at(r0).watcher;
    return watcher ? vcall(watcher, WATCHER_SLOT_REMOVE, r1, r2, 0, sp) : ret(r0);
}
GUEST_FN(f_003bf05c) { return f_003bf064(r0 - 4, r1, r2, r3, sp); }

// The nine per-type queries and their interface thunks.
GUEST_FN(f_003bee64) { return query(r0, 0, sp); }
GUEST_FN(f_003bee98) { return query(r0, 1, sp); }
GUEST_FN(f_003beecc) { return query(r0, 2, sp); }
GUEST_FN(f_003bef00) { return query(r0, 3, sp); }
GUEST_FN(f_003bef34) { return query(r0, 4, sp); }
GUEST_FN(f_003bef68) { return query(r0, 5, sp); }
GUEST_FN(f_003bef9c) { return query(r0, 6, sp); }
GUEST_FN(f_003befd0) { return query(r0, 7, sp); }
GUEST_FN(f_003bf004) { return query(r0, 8, sp); }
GUEST_FN(f_003bee5c) { return f_003bee64(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003bee90) { return f_003bee98(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003beec4) { return f_003beecc(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003beef8) { return f_003bef00(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003bef2c) { return f_003bef34(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003bef60) { return f_003bef68(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003bef94) { return f_003bef9c(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003befc8) { return f_003befd0(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003beffc) { return f_003bf004(r0 - 4, r1, r2, r3, sp); }

// ---- the framework module base: this source's copies run the shared operations ----

// Base init (module, context, module descriptor, allocator): answers the event bus.
GUEST_FN(f_003bf094) { return f_003bffc4(r0, r1, r2, r3, sp); }

// Base deinit (module).
GUEST_FN(f_003bf0d8) { return f_003c0008(r0, r1, r2, r3, sp); }

// Reference count: release answers the new value, add answers the previous one.
GUEST_FN(f_003bf1dc) { return f_003c010c(r0, r1, r2, r3, sp); }
GUEST_FN(f_003bf1f0) { return f_003c0120(r0, r1, r2, r3, sp); }

// Forwarders to entries 0 to 3 of the module descriptor, and their interface thunks.
GUEST_FN(f_003bf104) { return f_003c0034(r0, r1, r2, r3, sp); }
GUEST_FN(f_003bf128) { return f_003c0058(r0, r1, r2, r3, sp); }
GUEST_FN(f_003bf190) { return f_003c007c(r0, r1, r2, r3, sp); }
GUEST_FN(f_003bf14c) { return f_003c00a0(r0, r1, r2, r3, sp); }
GUEST_FN(f_003bf0fc) { return f_003bf104(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003bf120) { return f_003bf128(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003bf188) { return f_003bf190(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003bf144) { return f_003bf14c(r0 - 4, r1, r2, r3, sp); }

// Small queries and casts.
GUEST_FN(f_003bf168) { return f_003c00bc(r0, r1, r2, r3, sp); }
GUEST_FN(f_003bf170) { return f_003c00c4(r0, r1, r2, r3, sp); }
GUEST_FN(f_003bf178) { return ret(1); }
GUEST_FN(f_003bf180) { return ret(1); }
GUEST_FN(f_003bee50) { return ret(r0 - 4); }
GUEST_FN(f_003bf088) { return ret(r0 - 4); }
GUEST_FN(f_003bf0f4) { return ret(r0 + 4); }
GUEST_FN(f_003bee4c) { return ret(r0); }
GUEST_FN(f_003bee58) { return ret(r0); }
GUEST_FN(f_003bf090) { return ret(r0); }

// ---- platform device information module ----

// Creates the platform module (allocator); null when the allocation fails.
GUEST_FN(f_003c5ebc) {
    const u32 m = aligned_alloc(r0, MODULE_SIZE, kModuleAllocName, sp);
    return m ? f_003c667c(m, 0, 0, 0, sp) : ret(0);
}

GUEST_FN(f_003c667c) {
    f_003bf29c(r0, 0, 0, 0, sp);
    set_module_tables(r0, vt_AndroidDeviceInfoModule, vt_AndroidDeviceInfoModuleIface);
    return ret(r0);
}

// Destructor and deleting destructor, and their interface thunks.
GUEST_FN(f_003c664c) {
    set_module_tables(r0, vt_AndroidDeviceInfoModule, vt_AndroidDeviceInfoModuleIface);
    return f_003bee4c(r0, 0, 0, 0, sp);
}
GUEST_FN(f_003c6644) { return f_003c664c(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_003c66b4) {
    f_003c664c(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_003c66ac) { return f_003c66b4(r0 - 4, 0, 0, 0, sp); }

// ---- orientation watcher ----

// Constructor (watcher): everything 0, an empty list on the system allocator.
GUEST_FN(f_003bf704) {
    auto& w = watcher_at(r0);
    w.vtable = gaddr(vt_OrientationWatcher);
    w.enabled = 0;
    w.orientation = w.suppressed = 0;
    w.listeners = {gaddr(vt_OrientationListenerList), 0, 0, 0, lo32(f_0027e560(0, 0, 0, 0, sp)), 0, 0};
    w.allocator = w.bus = w.sender = 0;
    return ret(r0);
}

// Init (watcher, context, allocator, sender): subscribes to the raw orientation and the two
// lifecycle notifications, and resumes at once when the application is resumed already.
GUEST_FN(f_003bf458) {
    auto& w = watcher_at(r0);
    w.allocator = r2;
    w.listeners.allocator = r2;
    w.bus = lo32(vcall(r1, 9, 0, 0, 0, sp));
    w.sender = r3;
    for (u32 i = 0; i < 3; i++)
        vcall(watcher_at(r0).bus, BUS_SLOT_SUBSCRIBE, r0, watcher_bus_ids(i), 0, StackArgs(sp, {0}).sp);
    const u32 lifecycle = lo32(vcall(r1, 7, 0, 0, 0, sp));
    if (s32(lo32(vcall(lifecycle, 0, 0, 0, 0, sp))) == STATE_RESUMED)
        vcall(r0, WATCHER_SLOT_RESUME, 0, 0, 0, sp);
    return ret(r0);
}

// Deinit (watcher): the subscriptions dropped and the platform handler switched off.
GUEST_FN(f_003bf544) {
    const u32 bus = watcher_at(r0).bus;
    if (bus)
        for (u32 i = 0; i < 3; i++)
            vcall(bus, BUS_SLOT_UNSUBSCRIBE, r0, watcher_bus_ids(i), u32(BUS_ANY_PRIORITY), sp);
    vcall(r0, WATCHER_SLOT_SET_ENABLED, 0, 0, 0, sp);
    return ret(r0);
}

// Event handler (watcher, id, event): always 1. A raw orientation without a record is ignored.
GUEST_FN(f_003bf658) {
    if (r1 == EVENT_RESUME) {
        vcall(r0, WATCHER_SLOT_RESUME, r1, r2, 0, sp);
    } else if (r1 == EVENT_SUSPEND) {
        vcall(r0, WATCHER_SLOT_SUPPRESS, r1, r2, 0, sp);
    } else if (r1 == EVENT_RAW_ORIENTATION && r2) {
        vcall(r0, WATCHER_SLOT_RAW, ref<PlatformEvent>(r2).payload[0], r2, 0, sp);
    }
    return ret(1);
}

// Take a raw orientation (watcher, value, second argument): answers whether the watcher is
// enabled; only then is a changed value stored and announced.
GUEST_FN(f_003bfae0) {
    const s32 value = s32(lo32(vcall(r0, WATCHER_SLOT_CONVERT, r1, r2, 0, sp)));
    const u32 enabled = lo32(vcall(r0, WATCHER_SLOT_ENABLED, 0, 0, 0, sp));
    if (enabled) store_if_changed(r0, value, sp);
    return ret(enabled);
}

// Refresh (watcher): enables the handler and takes the platform's current orientation unless it
// is the value kept at the last suppress.
GUEST_FN(f_003bfb34) {
    vcall(r0, WATCHER_SLOT_SET_ENABLED, 1, 0, 0, sp);
    const s32 value = s32(lo32(vcall(r0, WATCHER_SLOT_CURRENT, 0, 0, 0, sp)));
    if (value == watcher_at(r0).suppressed) return ret(r0);
    if (!lo32(vcall(r0, WATCHER_SLOT_ENABLED, 0, 0, 0, sp))) return ret(r0);
    store_if_changed(r0, value, sp);
    return ret(r0);
}

// Suppress (watcher): keeps the stored orientation and switches the handler off.
GUEST_FN(f_003bf638) {
    watcher_at(r0).suppressed = watcher_at(r0).orientation;
    return vcall(r0, WATCHER_SLOT_SET_ENABLED, 0, 0, 0, sp);
}

// Notify (watcher, orientation): event 0x10b sent at once, then every listener's entry 2 with
// (sender, orientation).
GUEST_FN(f_003bf80c) {
    PlatformEvent e;
    f_002807a0(gaddr(&e), watcher_at(r0).allocator, 0, 0, sp);
    e.payload[0] = r1;
    vcall(watcher_at(r0).bus, BUS_SLOT_SEND, EVENT_ORIENTATION, gaddr(&e), 0, sp);
    listener_list_notify(list_of(r0), 2, watcher_at(r0).sender, r1, sp);
    listener_list_compact(list_of(r0));
    f_002806b8(gaddr(&e), 0, 0, 0, sp);
    return ret(r0);
}

// Small accessors.
GUEST_FN(f_003bf450) { return ret(watcher_at(r0).enabled); }
GUEST_FN(f_003bf5d4) {
    watcher_at(r0).enabled = u8(r1);
    return ret(r0);
}
GUEST_FN(f_003bf6cc) { return ret(u32(watcher_at(r0).orientation)); }

// Listeners: add if absent (null ignored), insertion with growth (list, position, address of the
// listener), deferred removal, compaction.
GUEST_FN(f_003bfa58) {
    listener_list_add(list_of(r0), r1, sp);
    return ret(r0);
}
GUEST_FN(f_003bf91c) {
    listener_list_add(r0, ref<u32>(r2), sp);
    return ret(r0);
}
GUEST_FN(f_003bf5dc) {
    if (r1) listener_list_remove(list_of(r0), r1);
    return ret(r0);
}
GUEST_FN(f_003bf774) {
    listener_list_compact(r0);
    return ret(r0);
}

// The list's destructor, and the same freeing the list object.
GUEST_FN(f_003bf8c0) {
    listener_list_destroy(r0, sp);
    return ret(r0);
}
GUEST_FN(f_003bfd00) {
    f_003bf8c0(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Watcher destructors: the list destroyed; the deleting form frees the watcher.
GUEST_FN(f_003bfc20) {
    watcher_at(r0).vtable = gaddr(vt_OrientationWatcher);
    listener_list_destroy(list_of(r0), sp);
    return ret(r0);
}
GUEST_FN(f_003bfc90) { return f_003bfc20(r0, 0, 0, 0, sp); }
GUEST_FN(f_003bfba8) {
    f_003bfc20(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// ---- platform orientation watcher ----

// Creates the platform watcher (allocator); null when the allocation fails.
GUEST_FN(f_003c5f3c) {
    const u32 w = aligned_alloc(r0, WATCHER_SIZE, kWatcherAllocName, sp);
    return w ? f_003c687c(w, 0, 0, 0, sp) : ret(0);
}

// Constructor: the base watcher, the Java handler and its two method ids.
GUEST_FN(f_003c687c) {
    f_003bf704(r0, 0, 0, 0, sp);
    auto& w = platform_watcher_at(r0);
    w.base.vtable = gaddr(vt_AndroidOrientationWatcher);
    const u32 handler = gaddr(&w.handler);
    f_0027fb28(handler, gaddr(kOrientationHandlerClass), 0, 0, sp);
    platform_watcher_at(r0).update_method =
        lo32(f_0027fa74(handler, gaddr(kOrientationUpdateMethod), gaddr(kNoArgumentsVoid), 0, sp));
    platform_watcher_at(r0).enable_method =
        lo32(f_0027fa74(handler, gaddr(kOrientationEnableMethod), gaddr(kIntArgumentVoid), 0, sp));
    return ret(r0);
}

// Resume (watcher): asks the handler for an update, then enables it.
GUEST_FN(f_003c67ec) {
    call_handler(r0, platform_watcher_at(r0).update_method, 0, sp);
    return vcall(r0, WATCHER_SLOT_SET_ENABLED, 1, 0, 0, sp);
}

// Set enabled (watcher, flag): tells the handler, then keeps the flag.
GUEST_FN(f_003c681c) {
    call_handler(r0, platform_watcher_at(r0).enable_method, r1, sp);
    return f_003bf5d4(r0, r1, 0, 0, sp);
}

// Destructor and deleting destructor.
GUEST_FN(f_003c684c) {
    platform_watcher_at(r0).base.vtable = gaddr(vt_AndroidOrientationWatcher);
    f_0027faa4(gaddr(&platform_watcher_at(r0).handler), 0, 0, 0, sp);
    return f_003bfc90(r0, 0, 0, 0, sp);
}
GUEST_FN(f_003c6904) {
    f_003c684c(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Orientation native (env, object, orientation): raw event 11 from the system allocator.
GUEST_FN(f_003c675c) {
    if (!g_platform.bus) return ret(0);
    const u32 allocator = lo32(f_0027e560(0, 0, 0, 0, sp));
    const u32 e = lo32(vcall(allocator, ALLOC_SLOT_ALIGNED, EVENT_SIZE, 0, 0, StackArgs(sp, {8, 0}).sp));
    if (!e) return ret(0);
    f_002807a0(e, allocator, 0, 0, sp);
    ref<PlatformEvent>(e).payload[0] = r2;
    vcall(g_platform.bus, BUS_SLOT_POST, EVENT_RAW_ORIENTATION, e, 0, StackArgs(sp, {0}).sp);
    return ret(0);
}
GUEST_EXPORT("Java_com_qx_nimbus_DeviceOrientationHandlerAndroidDelegate_NativeOnOrientationChanged",
             f_003c675c);

// Static initialisers of the module's two sources.
GUEST_FN(f_003bf1ac) {
    write_default_limits(g_limits[0]);
    return ret(0);
}
GUEST_FN(f_003bf6d4) {
    write_default_limits(g_limits[1]);
    return ret(0);
}
GUEST_INIT(f_003bf1ac);
GUEST_INIT(f_003bf6d4);
