// The touch screen module (module type 1000): takes the raw pointer events that the pointer native
// posts, maps platform pointer ids to the game's own touch indexes, rotates the coordinates into
// the display orientation, keeps the position of every active touch in its tracker and tells its
// touch listeners (and the event bus) when a touch began, moved, ended or was cancelled.
#include "game/shell/touch_module.h"

#include "game/core/limits_record.h"
#include "game/system/containers/ordered_map.h"
#include "game/system/jni/jni_calls.h"
#include "guest_data.h"
#include "protos.h"

namespace {

constexpr u32 MODULE_SIZE = sizeof(TouchScreenModule);
constexpr u32 DISPLAY_MODULE_TYPE = 400;
constexpr s32 LIFECYCLE_RESUMED = 5;
constexpr u32 TRACKER_OFFSET = offsetof(TouchScreenModule, tracker);
constexpr u32 LISTENER_IFACE_OFFSET = offsetof(TouchScreenModule, listener_iface);

// Registry entries used at init: availability, acquire by type, release.
constexpr u32 REGISTRY_SLOT_AVAILABLE = 2;
constexpr u32 REGISTRY_SLOT_ACQUIRE = 3;
constexpr u32 REGISTRY_SLOT_RELEASE = 5;
// Context entries: devices of a type, the lifecycle, the registry, the bus.
constexpr u32 CONTEXT_SLOT_LIFECYCLE = 7;
// Display interface entries: width and height.
constexpr u32 DISPLAY_SLOT_WIDTH = 21;
constexpr u32 DISPLAY_SLOT_HEIGHT = 22;
// The module's own entries that its event handler and init reach.
constexpr u32 MODULE_SLOT_RAW_UP = 23;
constexpr u32 MODULE_SLOT_RAW_RESET = 24;
constexpr u32 MODULE_SLOT_RAW_DOWN = 25;
constexpr u32 MODULE_SLOT_RAW_MOVE = 26;
constexpr u32 MODULE_SLOT_RAW_CANCEL = 27;
constexpr u32 MODULE_SLOT_ORIENTATION_EVENT = 28;
constexpr u32 MODULE_SLOT_DISPLAY_SIZE = 29;
// The tracker's own entries that its code reaches.
constexpr u32 TRACKER_SLOT_POSITION = 8;
constexpr u32 TRACKER_SLOT_COUNT = 12;
constexpr u32 TRACKER_SLOT_ACTIVE = 13;
constexpr u32 TRACKER_SLOT_SET_ACTIVE = 14;
constexpr u32 TRACKER_SLOT_FORWARDED = 17;
// The source's entry that answers the module type id (the descriptor's identity).
constexpr u32 SOURCE_SLOT_TYPE_ID = 0;

// Framework events of the lifecycle that switch the tracker on and off.
constexpr u32 EVENT_ACTIVATION = LIFECYCLE_EVENT_RESUMED;
constexpr u32 EVENT_DEACTIVATION = LIFECYCLE_EVENT_PAUSED;
// The raw and framework events the module subscribes, in order.
constexpr u32 kModuleEvents[] = {TOUCH_RAW_UP,      TOUCH_RAW_RESET,  TOUCH_RAW_DOWN,
                                 TOUCH_RAW_MOVE,    TOUCH_RAW_CANCEL, TOUCH_DISPLAY_ORIENTATION,
                                 TOUCH_DISPLAY_SIZE};

// Rotation offset: the last pixel of a row or column is one less than its size.
constexpr float kEdgeOffset = 1.0f;
// Position of a record before it is written, and the display size before one is known.
constexpr float kNoPosition = 0.0f;
constexpr float kNoDisplaySize = 0.0f;

constexpr char kModuleAllocationName[] = "TouchScreenModule";
constexpr char kJavaClass[] = "com/qx/nimbus/TouchSurfaceAndroid";
constexpr char kMultiTouchMethod[] = "IsTouchScreenMultiTouch";
constexpr char kMultiTouchSig[] = "()Z";

// The module type's device record: the number of touch screens.
constexpr char kTouchScreenCountKey[] = "input.touch_screens";
const DeviceRecord kTouchScreenDevice = {gaddr(kTouchScreenCountKey), TOUCH_MODULE_TYPE};

s32 g_limits[7][6];

TouchScreenModule& module_at(u32 a) { return ref<TouchScreenModule>(a); }
TouchTracker& tracker_at(u32 a) { return ref<TouchTracker>(a); }
u32 tracker_of(u32 module) { return module + TRACKER_OFFSET; }
u32 list_of(u32 tracker) { return tracker + offsetof(TouchTracker, listeners); }
u32 pointer_map(u32 tracker) { return tracker + offsetof(TouchTracker, pointer_map); }
u32 record_map(u32 tracker) { return tracker + offsetof(TouchTracker, record_map); }

bool key_less(u32 a, u32 b) { return ref<u32>(a) < ref<u32>(b); }

void empty_map(u32 map, u32 allocator) {
    auto& m = ref<OrderedMapWords>(map);
    m.unused = 0;
    omap::reset(map);
    m.alloc[0] = allocator;
    m.alloc[1] = 0;
}

// A fresh node of `size` bytes holding the key, linked below the parent.
u32 make_node(u32 map, u32 parent, u32 key_addr, u32 size, u32 sp) {
    const bool left = omap::goes_left(map, parent, key_addr, key_less);
    const auto& a = ref<OrderedMapWords>(map).alloc;
    const u32 n = lo32(vcall(a[0], ALLOC_SLOT_ALLOCATE, size, 0, a[1], sp));
    if (!n) return 0;
    ref<u32>(omap::key_of(n)) = ref<u32>(key_addr);
    omap::link(map, left, n, parent);
    return n;
}

void free_subtree(u32 map, u32 n, u32 size, u32 sp) {
    const u32 allocator = ref<OrderedMapWords>(map).alloc[0];
    while (n) {
        free_subtree(map, omap::node(n).right, size, sp);
        const u32 left = omap::node(n).left;
        vcall(allocator, ALLOC_SLOT_FREE, n, size, 0, sp);
        n = left;
    }
}

void erase_node(u32 map, u32 n, u32 size, u32 sp) {
    omap::unlink(map, n);
    vcall(ref<OrderedMapWords>(map).alloc[0], ALLOC_SLOT_FREE, n, size, 0, sp);
}

// The record node of a touch index, or 0.
u32 find_record(u32 tracker, s32 index, u32 sp) {
    const u32 n = lo32(f_003c400c(record_map(tracker), gaddr(&index), 0, 0, sp));
    return n == omap::anchor(record_map(tracker)) ? 0 : n;
}

bool tracker_active(u32 tracker, u32 sp) {
    return lo32(vcall(tracker, TRACKER_SLOT_ACTIVE, 0, 0, 0, sp)) != 0;
}

// The raw position rotated into the tracker's orientation.
void transform(const TouchTracker& t, float& x, float& y) {
    const float rx = x, ry = y;
    switch (t.orientation) {
        case 2:
            x = ry;
            y = t.width - kEdgeOffset - rx;
            break;
        case 4:
            x = t.width - kEdgeOffset - rx;
            y = t.height - kEdgeOffset - ry;
            break;
        case 8:
            x = t.height - kEdgeOffset - ry;
            y = rx;
            break;
        default:
            break;
    }
}

// Tells the bus and the listeners through the given TouchListener entry.
void notify(u32 tracker, u32 entry, u32 id, s32 index, float x, float y, u32 sp) {
    f_003c46e4(tracker, entry * 4, 1, id, StackArgs(sp, {u32(index), fbits(x), fbits(y)}).sp);
}

// Removes the touch of a pointer and tells its end through the given entry.
void finish_touch(u32 r0, u32 pointer_id, u32 raw_x, u32 raw_y, u32 event, u32 entry, u32 sp) {
    const u32 pn = lo32(f_003c3f1c(pointer_map(r0), gaddr(&pointer_id), 0, 0, sp));
    if (pn == omap::anchor(pointer_map(r0))) return;
    const s32 index = ref<TouchPointerNode>(pn).index;
    if (index == -1) return;
    float x = asf(raw_x), y = asf(raw_y);
    transform(tracker_at(r0), x, y);
    if (!tracker_active(r0, sp)) return;
    const u32 rn = find_record(r0, index, sp);
    const u32 record_pointer = rn ? ref<TouchRecordNode>(rn).record.pointer_id : pointer_id;
    f_003c4574(r0, record_pointer, u32(index), 0, sp);
    notify(r0, entry, event, index, x, y, sp);
}

bool inside(float x, float y, u32 x_min, u32 y_min, u32 x_max, u32 y_max) {
    return asf(x_min) <= x && x <= asf(x_max) && asf(y_min) <= y && y <= asf(y_max);
}

void subscribe(u32 bus, u32 listener, u32 id, u32 sp) {
    vcall(bus, BUS_SLOT_SUBSCRIBE, listener, id, 0, StackArgs(sp, {0}).sp);
}
void unsubscribe(u32 bus, u32 listener, u32 id, u32 sp) {
    vcall(bus, BUS_SLOT_UNSUBSCRIBE, listener, id, u32(BUS_ANY_PRIORITY), sp);
}

void set_limits(int source) { write_default_limits(g_limits[source]); }

}  // namespace

// ---- tables ----

// Module: 0 destructor, 1 deleting destructor, 2 init, 3 deinit, 4 interface, 5 add reference,
// 6 release, 7 allocator, 8 descriptor, 9 and 10 answer 1, 11, 12, 15, 16 descriptor forwarders,
// 13 and 14 add and remove a listener, 17 to 22 the queries, 23 to 29 the event operations,
// 30 to 32 accessors (33: the Android class's maximum number of touches).
#define TOUCH_MODULE_ENTRIES_2_TO_32                                                                    \
    f_003c39a0, f_003c37c8, f_003c32b0, f_003c33ac, f_003c3398, f_003c3348, f_003c3350, f_003c3358,     \
        f_003c3360, f_003c32c0, f_003c32e4, f_003c3534, f_003c3524, f_003c3308, f_003c332c, f_003c34c4, \
        f_003c34d4, f_003c34e4, f_003c34f4, f_003c3504, f_003c3514, f_003c348c, f_003c3484, f_003c34a4, \
        f_003c349c, f_003c3494, f_003c355c, f_003c353c, f_003c34b4, f_003c34ac, f_003c6fbc
// Public interface: 0 to 3 descriptor forwarders, 4 and 5 destructors, 6 the module itself, then
// the entries named in the header.
#define TOUCH_IFACE_ENTRIES_6_TO_14 \
    f_003c3244, f_003c34fc, f_003c352c, f_003c351c, f_003c34bc, f_003c34cc, f_003c34dc, f_003c34ec, f_003c350c

GUEST_TABLE(vt_TouchScreenModule, f_003c36e4, f_003c3938, TOUCH_MODULE_ENTRIES_2_TO_32);
GUEST_TABLE(vt_TouchScreenIface, f_003c32b8, f_003c32dc, f_003c3300, f_003c3324, f_003c36dc, f_003c3930,
            TOUCH_IFACE_ENTRIES_6_TO_14);
GUEST_TABLE(vt_TouchScreenListener, f_003c36d4, f_003c3928, f_003c3564);
GUEST_TABLE(vt_AndroidTouchScreenModule, f_003c700c, f_003c70f4, TOUCH_MODULE_ENTRIES_2_TO_32, f_003c6fc4);
GUEST_TABLE(vt_AndroidTouchScreenIface, f_003c32b8, f_003c32dc, f_003c3300, f_003c3324, f_003c7004,
            f_003c70ec, TOUCH_IFACE_ENTRIES_6_TO_14);
GUEST_TABLE(vt_AndroidTouchScreenListener, f_003c6ffc, f_003c70e4, f_003c3564);
// The public-interface class on its own (in force only while the base is being built).
GUEST_TABLE(vt_TouchScreenIfaceBase, f_003c32b8, f_003c32dc, f_003c3300, f_003c3324, f_003c38f8, f_003c38f8);
GUEST_TABLE(vt_TouchScreenModuleBase, f_003c3900, f_003c3900);

// Tracker: 0 destructor, 1 deleting destructor, 2 bus handler, then its operations; 8, 12, 13, 14
// and 17 are the ones its own code reaches.
GUEST_TABLE(vt_TouchTracker, f_003c5500, f_003c5588, f_003c3d60, f_003c3e9c, f_003c3dd8, f_003c3f80,
            f_003c3dc4, f_003c4a34, f_003c3fb8, f_003c49e4, f_003c5318, f_003c3d04, f_003c3e64, f_003c3bb8,
            f_003c4a58, f_003c5618, f_003c5754, f_003c53a0, f_003c4a30, f_003c3bc0, f_003c3c94);
GUEST_TABLE(vt_TouchList, f_003c4a74, f_003c549c);

// ---- creation and construction ----

// Creation (allocator, context): the module when the platform has a touch screen, else null.
GUEST_FN(f_003c343c) {
    const s32 devices = device_count(r1, kTouchScreenDevice, sp);
    return devices > 0 ? f_003c626c(r0, 0, 0, 0, sp) : ret(0);
}

// Allocation and construction of the Android class (allocator).
GUEST_FN(f_003c626c) {
    const u32 m = lo32(vcall(r0, ALLOC_SLOT_ALIGNED, MODULE_SIZE, gaddr(kModuleAllocationName), 1,
                             StackArgs(sp, {4, 0}).sp));
    if (!m) return ret(0);
    return f_003c7040(m, 0, 0, 0, sp);
}

// Module constructor: base words, reference count 0, the module's tables, the tracker.
GUEST_FN(f_003c3754) {
    auto& m = module_at(r0);
    m.vtable = gaddr(vt_TouchScreenModuleBase);
    m.iface = gaddr(vt_TouchScreenIfaceBase);
    m.allocator = m.descriptor = m.context = m.registry = m.bus = 0;
    imp___atomic_swap(0, gaddr(&m.refcount), 0, 0, sp);
    m.vtable = gaddr(vt_TouchScreenModule);
    m.iface = gaddr(vt_TouchScreenIface);
    m.listener_iface = gaddr(vt_TouchScreenListener);
    f_003c4070(tracker_of(r0), 0, 0, 0, sp);
    return ret(r0);
}

// Tracker constructor.
GUEST_FN(f_003c4070) {
    auto& t = tracker_at(r0);
    const u32 allocator = lo32(f_0027e560(0, 0, 0, 0, sp));
    t.vtable = gaddr(vt_TouchTracker);
    t.listeners = {gaddr(vt_TouchList), 0, 0, 0, allocator, 0, 0};
    t.active = 0;
    t.orientation = 1;
    empty_map(pointer_map(r0), allocator);
    empty_map(record_map(r0), allocator);
    t.counter = 0;
    t.width = t.height = kNoDisplaySize;
    t.source = t.bus = t.event_allocator = 0;
    return ret(r0);
}

// Android class constructor: asks the Java side once whether the screen is multi-touch.
GUEST_FN(f_003c7040) {
    f_003c3754(r0, 0, 0, 0, sp);
    auto& m = module_at(r0);
    m.vtable = gaddr(vt_AndroidTouchScreenModule);
    m.iface = gaddr(vt_AndroidTouchScreenIface);
    m.listener_iface = gaddr(vt_AndroidTouchScreenListener);
    m.max_touches = 1;
    const u32 env = lo32(f_0027e930(0, 0, 0, 0, sp));
    if (!env) return ret(r0);
    const u32 cls = jni::call32(env, jni::FindClass, gaddr(kJavaClass), 0, 0, sp);
    if (!cls) return ret(r0);
    const u32 method =
        jni::call32(env, jni::GetStaticMethodID, cls, gaddr(kMultiTouchMethod), gaddr(kMultiTouchSig), sp);
    if (!method) return ret(r0);
    const bool multi = (jni::call32(env, jni::CallStaticBooleanMethod, cls, method, 0, sp) & 0xFF) != 0;
    module_at(r0).max_touches = multi ? -1 : 1;
    return ret(r0);
}

// ---- reference count and the framework module boilerplate ----

GUEST_FN(f_003c3398) { return ret(lo32(imp___atomic_dec(gaddr(&module_at(r0).refcount), 0, 0, 0, sp)) - 1); }
GUEST_FN(f_003c33ac) { return ret(lo32(imp___atomic_inc(gaddr(&module_at(r0).refcount), 0, 0, 0, sp))); }

GUEST_FN(f_003c3244) { return ret(r0 - 4); }
GUEST_FN(f_003c324c) { return ret(r0, r1); }
GUEST_FN(f_003c32b0) { return ret(r0 + 4); }
GUEST_FN(f_003c3250) { return f_003bffc4(r0, r1, r2, r3, sp); }
GUEST_FN(f_003c3294) { return f_003c0008(r0, r1, r2, r3, sp); }
GUEST_FN(f_003c32c0) { return f_003c0034(r0, r1, r2, r3, sp); }
GUEST_FN(f_003c32e4) { return f_003c0058(r0, r1, r2, r3, sp); }
GUEST_FN(f_003c3308) { return f_003c007c(r0, r1, r2, r3, sp); }
GUEST_FN(f_003c332c) { return f_003c00a0(r0, r1, r2, r3, sp); }
GUEST_FN(f_003c32b8) { return f_003c32c0(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003c32dc) { return f_003c32e4(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003c3300) { return f_003c3308(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003c3324) { return f_003c332c(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003c3348) { return ret(module_at(r0).allocator); }
GUEST_FN(f_003c3350) { return ret(module_at(r0).descriptor); }
GUEST_FN(f_003c3358) { return ret(1); }
GUEST_FN(f_003c3360) { return ret(1); }

// ---- lifecycle ----

// Init (module, context, descriptor, allocator).
GUEST_FN(f_003c39a0) {
    f_003c3250(r0, r1, r2, r3, sp);
    f_003c3bc0(tracker_of(r0), r0 + 4, r1, r3, sp);
    for (u32 id : kModuleEvents) subscribe(module_at(r0).bus, r0 + LISTENER_IFACE_OFFSET, id, sp);

    const u32 registry = module_at(r0).registry;
    if (!lo32(vcall(registry, REGISTRY_SLOT_AVAILABLE, DISPLAY_MODULE_TYPE, 0, 0, sp))) return ret(r0);
    const u32 display = lo32(vcall(registry, REGISTRY_SLOT_ACQUIRE, DISPLAY_MODULE_TYPE, 0, 0, sp));
    if (!display) return ret(r0);
    const u32 width = lo32(vcall(display, DISPLAY_SLOT_WIDTH, 0, 0, 0, sp));
    const u32 height = lo32(vcall(display, DISPLAY_SLOT_HEIGHT, 0, 0, 0, sp));
    vcall(r0, MODULE_SLOT_DISPLAY_SIZE, width, height, 0, sp);
    vcall(registry, REGISTRY_SLOT_RELEASE, display, 0, 0, sp);
    return ret(r0);
}

// Deinit (module).
GUEST_FN(f_003c37c8) {
    f_003c3c94(tracker_of(r0), 0, 0, 0, sp);
    if (const u32 bus = module_at(r0).bus)
        for (u32 id : kModuleEvents) unsubscribe(bus, r0 + LISTENER_IFACE_OFFSET, id, sp);
    f_003c3294(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Tracker init (tracker, source, context, allocator).
GUEST_FN(f_003c3bc0) {
    auto& t = tracker_at(r0);
    t.bus = lo32(vcall(r2, 9, 0, 0, 0, sp));
    t.source = r1;
    t.listeners.allocator = r3;
    t.listeners.tag = 0;
    t.event_allocator = r3;
    t.pointer_map.alloc[0] = r3;
    t.record_map.alloc[0] = r3;
    subscribe(t.bus, r0, EVENT_ACTIVATION, sp);
    subscribe(tracker_at(r0).bus, r0, EVENT_DEACTIVATION, sp);
    const u32 lifecycle = lo32(vcall(r2, CONTEXT_SLOT_LIFECYCLE, 0, 0, 0, sp));
    if (lifecycle && s32(lo32(vcall(lifecycle, 0, 0, 0, 0, sp))) == LIFECYCLE_RESUMED)
        vcall(r0, TRACKER_SLOT_SET_ACTIVE, 1, 0, 0, sp);
    return ret(r0);
}

// Tracker deinit (tracker): off the bus, then inactive (which ends every touch).
GUEST_FN(f_003c3c94) {
    if (const u32 bus = tracker_at(r0).bus) {
        unsubscribe(bus, r0, EVENT_ACTIVATION, sp);
        unsubscribe(bus, r0, EVENT_DEACTIVATION, sp);
    }
    vcall(r0, TRACKER_SLOT_SET_ACTIVE, 0, 0, 0, sp);
    return ret(r0);
}

// ---- event handlers ----

// Module event handler (module, id, event), through the listener interface's thunk.
GUEST_FN(f_003c356c) {
    const bool raw = (r1 & 0x100) == 0;
    if (raw && r2 && ref<PlatformEvent>(r2).value == s32(TOUCH_MODULE_TYPE)) {
        const auto& e = ref<PlatformEvent>(r2);
        const u32 pointer = e.payload[2], x = e.payload[0], y = e.payload[1];
        switch (r1) {
            case TOUCH_RAW_UP:
                vcall(r0, MODULE_SLOT_RAW_UP, pointer, x, y, sp);
                break;
            case TOUCH_RAW_RESET:
                vcall(r0, MODULE_SLOT_RAW_RESET, r1, r2, 0, sp);
                break;
            case TOUCH_RAW_DOWN:
                vcall(r0, MODULE_SLOT_RAW_DOWN, pointer, x, y, sp);
                break;
            case TOUCH_RAW_MOVE:
                vcall(r0, MODULE_SLOT_RAW_MOVE, pointer, x, y, sp);
                break;
            case TOUCH_RAW_CANCEL:
                vcall(r0, MODULE_SLOT_RAW_CANCEL, pointer, x, y, sp);
                break;
            default:
                break;
        }
        return ret(1);
    }
    if (r1 == TOUCH_DISPLAY_SIZE && r2) {
        const auto& e = ref<PlatformEvent>(r2);
        vcall(r0, MODULE_SLOT_DISPLAY_SIZE, e.payload[0], e.payload[1], 0, sp);
    } else if (r1 == TOUCH_DISPLAY_ORIENTATION) {
        vcall(r0, MODULE_SLOT_ORIENTATION_EVENT, r1, r2, 0, sp);
    }
    return ret(1);
}
GUEST_FN(f_003c3564) { return f_003c356c(r0 - LISTENER_IFACE_OFFSET, r1, r2, r3, sp); }

// Tracker event handler (tracker, id, event): activation and deactivation.
GUEST_FN(f_003c3d60) {
    if (r1 == EVENT_ACTIVATION) vcall(r0, TRACKER_SLOT_SET_ACTIVE, 1, 0, 0, sp);
    if (r1 == EVENT_DEACTIVATION) vcall(r0, TRACKER_SLOT_SET_ACTIVE, 0, 0, 0, sp);
    return ret(1);
}

// ---- module forwards into the tracker ----

GUEST_FN(f_003c34a4) { return f_003c53a0(tracker_of(r0), r1, r2, r3, sp); }
GUEST_FN(f_003c348c) { return f_003c5618(tracker_of(r0), r1, r2, r3, sp); }
GUEST_FN(f_003c3494) { return f_003c5754(tracker_of(r0), r1, r2, r3, sp); }
GUEST_FN(f_003c3484) { return f_003c48f4(tracker_of(r0), 0, 0, 0, sp); }
GUEST_FN(f_003c355c) { return f_003c48f4(tracker_of(r0), 0, 0, 0, sp); }
GUEST_FN(f_003c353c) {
    return f_003c49e4(tracker_of(r0), fbits(float(s32(r1))), fbits(float(s32(r2))), 0, sp);
}
GUEST_FN(f_003c349c) { return f_003c3db0(tracker_of(r0), r1, r2, r3, sp); }
GUEST_FN(f_003c3db0) { return vcall(r0, TRACKER_SLOT_FORWARDED, r1, r2, r3, sp); }

// Public interface: the thunks (interface pointer) and the module functions.
// Stack arguments stay where the caller put them.
GUEST_FN(f_003c34c4) { return f_003c3e9c(tracker_of(r0), r1, r2, r3, sp); }
GUEST_FN(f_003c34d4) { return f_003c3dd8(tracker_of(r0), r1, r2, r3, sp); }
GUEST_FN(f_003c34e4) { return f_003c3f80(tracker_of(r0), r1, r2, r3, sp); }
GUEST_FN(f_003c34f4) { return f_003c3fb8(tracker_of(r0), r1, r2, r3, sp); }
GUEST_FN(f_003c3504) { return f_003c3dc4(tracker_of(r0), r1, r2, r3, sp); }
GUEST_FN(f_003c3514) { return f_003c4a34(tracker_of(r0), r1, r2, r3, sp); }
GUEST_FN(f_003c3524) { return f_003c3d04(tracker_of(r0), r1, r2, r3, sp); }
GUEST_FN(f_003c3534) { return f_003c5318(tracker_of(r0), r1, r2, r3, sp); }
GUEST_FN(f_003c34bc) { return f_003c34c4(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003c34cc) { return f_003c34d4(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003c34dc) { return f_003c34e4(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003c34ec) { return f_003c34f4(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003c34fc) { return f_003c3504(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003c350c) { return f_003c3514(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003c351c) { return f_003c3524(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003c352c) { return f_003c3534(r0 - 4, r1, r2, r3, sp); }

// Accessors.
GUEST_FN(f_003c3bb8) { return ret(tracker_at(r0).active); }
GUEST_FN(f_003c3e64) { return ret(tracker_at(r0).record_map.size); }
GUEST_FN(f_003c34b4) { return ret(module_at(r0).tracker.record_map.size); }
GUEST_FN(f_003c34ac) { return ret(ref<u32>(gaddr(&module_at(r0).tracker.record_map.size) - 4)); }
GUEST_FN(f_003c6fbc) { return ret(module_at(r0).tracker.event_allocator); }
GUEST_FN(f_003c6fc4) { return ret(u32(module_at(r0).max_touches)); }

// ---- touches ----

// Touch down or move (tracker, pointer id, x, y): a new pointer gets the next touch index.
GUEST_FN(f_003c53a0) {
    const u32 pn = lo32(f_003c3f1c(pointer_map(r0), gaddr(&r1), 0, 0, sp));
    const s32 index = pn == omap::anchor(pointer_map(r0)) ? -1 : ref<TouchPointerNode>(pn).index;
    float x = asf(r2), y = asf(r3);
    transform(tracker_at(r0), x, y);
    if (index == -1) {
        const s32 fresh = ++tracker_at(r0).counter;
        return f_003c5134(r0, r1, u32(fresh), fbits(x), StackArgs(sp, {fbits(y)}).sp);
    }
    return f_003c4838(r0, u32(index), fbits(x), fbits(y), sp);
}

// Touch up and touch cancel (tracker, pointer id, x, y).
GUEST_FN(f_003c5618) {
    finish_touch(r0, r1, r2, r3, TOUCH_EVENT_ENDED, TOUCH_LISTENER_ENDED, sp);
    return ret(r0);
}
GUEST_FN(f_003c5754) {
    finish_touch(r0, r1, r2, r3, TOUCH_EVENT_CANCELLED, TOUCH_LISTENER_CANCELLED, sp);
    return ret(r0);
}

// Add a touch (tracker, pointer id, touch index, x; stack: y).
GUEST_FN(f_003c5134) {
    if (!tracker_active(r0, sp)) return ret(r0);
    const u32 x = r3, y = stack_arg(sp, 0);
    const s32 index = s32(r2);
    ref<s32>(lo32(f_003c4d60(pointer_map(r0), gaddr(&r1), 0, 0, sp))) = index;
    ref<TouchRecord>(lo32(f_003c5088(record_map(r0), gaddr(&index), 0, 0, sp))) = {r1, asf(x), asf(y)};
    notify(r0, TOUCH_LISTENER_BEGAN, TOUCH_EVENT_BEGAN, index, asf(x), asf(y), sp);
    return ret(r0);
}

// Move a touch (tracker, touch index, x, y): only a real change is told.
GUEST_FN(f_003c4838) {
    if (!tracker_active(r0, sp)) return ret(r0);
    const s32 index = s32(r1);
    auto& rec = ref<TouchRecord>(lo32(f_003c5088(record_map(r0), gaddr(&index), 0, 0, sp)));
    const float x = asf(r2), y = asf(r3);
    if (rec.x == x && rec.y == y) return ret(r0);
    rec.x = x;
    rec.y = y;
    notify(r0, TOUCH_LISTENER_MOVED, TOUCH_EVENT_MOVED, index, x, y, sp);
    return ret(r0);
}

// Remove a touch (tracker, pointer id, touch index) from both maps.
GUEST_FN(f_003c4574) {
    const u32 pn = lo32(f_003c3f1c(pointer_map(r0), gaddr(&r1), 0, 0, sp));
    if (pn != omap::anchor(pointer_map(r0))) erase_node(pointer_map(r0), pn, sizeof(TouchPointerNode), sp);
    const u32 rn = lo32(f_003c400c(record_map(r0), gaddr(&r2), 0, 0, sp));
    if (rn != omap::anchor(record_map(r0))) erase_node(record_map(r0), rn, sizeof(TouchRecordNode), sp);
    return ret(r0);
}

// End every touch (tracker), lowest touch index first. An inactive tracker cannot end a touch, so
// the walk stops there rather than retrying for ever.
GUEST_FN(f_003c48f4) {
    while (lo32(vcall(r0, TRACKER_SLOT_COUNT, 0, 0, 0, sp)) != 0) {
        const s32 index = ref<TouchRecordNode>(tracker_at(r0).record_map.left).index;
        float x = 0, y = 0;
        vcall(r0, TRACKER_SLOT_POSITION, u32(index), gaddr(&x), gaddr(&y), sp);
        if (!tracker_active(r0, sp)) break;
        const u32 pointer = ref<TouchRecordNode>(tracker_at(r0).record_map.left).record.pointer_id;
        f_003c4574(r0, pointer, u32(index), 0, sp);
        notify(r0, TOUCH_LISTENER_ENDED, TOUCH_EVENT_ENDED, index, x, y, sp);
    }
    return ret(r0);
}
GUEST_FN(f_003c4a30) { return f_003c48f4(r0, r1, r2, r3, sp); }

// Notify (tracker, member entry, adjustment word, event id; stack: touch index, x, y): the event
// goes on the bus at once, then to every listener.
GUEST_FN(f_003c46e4) {
    const u32 index = stack_arg(sp, 0), x = stack_arg(sp, 1), y = stack_arg(sp, 2);
    const u32 member = r1, adjust = r2;
    {
        auto& t = tracker_at(r0);
        PlatformEvent e{};
        f_002807a0(gaddr(&e), t.event_allocator, 0, 0, sp);
        e.value = s32(lo32(vcall(t.source, SOURCE_SLOT_TYPE_ID, 0, 0, 0, sp)));
        e.payload[0] = x;
        e.payload[1] = y;
        e.payload[2] = index;
        vcall(tracker_at(r0).bus, BUS_SLOT_SEND, r3, gaddr(&e), 0, sp);
        f_002806b8(gaddr(&e), 0, 0, 0, sp);
    }
    const u32 list = list_of(r0);
    for (u32 i = 0;; i++) {
        const auto& l = ref<ListenerList>(list);
        if (i >= (l.end - l.begin) / 4) break;
        const u32 listener = ref<u32>(l.begin + 4 * i);
        if (!listener) continue;
        const u32 self = listener + u32(s32(adjust) >> 1);  // a signed byte offset, doubled
        const u32 fn = (adjust & 1) ? ref<u32>(ref<u32>(self) + member) : member;
        call_ind(fn, self, tracker_at(r0).source, index, x, StackArgs(sp, {y}).sp);
    }
    f_003c464c(list, 0, 0, 0, sp);
    return ret(r0);
}

// ---- settings ----

// Set display size (tracker, width, height as floats): a change ends every touch first.
GUEST_FN(f_003c49e4) {
    const float w = asf(r1), h = asf(r2);
    if (tracker_at(r0).width == w && tracker_at(r0).height == h) return ret(r0);
    f_003c48f4(r0, 0, 0, 0, sp);
    tracker_at(r0).width = w;
    tracker_at(r0).height = h;
    return ret(r0);
}

// Set orientation (tracker, orientation): a change ends every touch first.
GUEST_FN(f_003c4a34) {
    if (tracker_at(r0).orientation == s32(r1)) return ret(r0);
    f_003c48f4(r0, 0, 0, 0, sp);
    tracker_at(r0).orientation = s32(r1);
    return ret(r0);
}

// Set active (tracker, flag): going inactive ends every touch while still active.
GUEST_FN(f_003c4a58) {
    if (!r1) f_003c48f4(r0, 0, 0, 0, sp);
    tracker_at(r0).active = r1 ? 1 : 0;
    return ret(r0);
}

// ---- queries ----

// Is the touch of this index inside (tracker, index, x min, y min, x max; stack: y max)?
GUEST_FN(f_003c3dd8) {
    float x = 0, y = 0;
    if (!lo32(vcall(r0, TRACKER_SLOT_POSITION, r1, gaddr(&x), gaddr(&y), sp))) return ret(0);
    return ret(inside(x, y, r2, r3, stack_arg(sp, 0), stack_arg(sp, 1)) ? 1 : 0);
}

// Is any touch inside (tracker, x min, y min, x max; stack: y max)? Ascending touch index.
GUEST_FN(f_003c3e9c) {
    const u32 map = record_map(r0);
    for (u32 n = omap::begin(map); n != omap::anchor(map); n = omap::next(n)) {
        const TouchRecord& rec = ref<TouchRecordNode>(n).record;
        if (inside(rec.x, rec.y, r1, r2, r3, stack_arg(sp, 0))) return ret(1);
    }
    return ret(0);
}

// Does a touch of this index exist (tracker, index)?
GUEST_FN(f_003c3f80) { return ret(find_record(r0, s32(r1), sp) ? 1 : 0); }

// Position of a touch (tracker, index, pointer to x, pointer to y): 1 when found.
GUEST_FN(f_003c3fb8) {
    const u32 n = find_record(r0, s32(r1), sp);
    if (!n) return ret(0);
    ref<float>(r2) = ref<TouchRecordNode>(n).record.x;
    ref<float>(r3) = ref<TouchRecordNode>(n).record.y;
    return ret(1);
}

// Display size (tracker, pointer to width, pointer to height).
GUEST_FN(f_003c3dc4) {
    ref<float>(r1) = tracker_at(r0).width;
    ref<float>(r2) = tracker_at(r0).height;
    return ret(r0);
}

// Touch listeners (tracker, listener): add unless null or present; remove leaves a null slot.
GUEST_FN(f_003c5318) {
    listener_list_add(list_of(r0), r1, sp);
    return ret(r0);
}
GUEST_FN(f_003c3d04) {
    if (r1) listener_list_remove(list_of(r0), r1);
    return ret(r0);
}

// ---- the maps ----

// Lower-bound searches (map, key address): the node of an equal key, or the anchor.
GUEST_FN(f_003c3f1c) { return ret(omap::find(r0, r1, key_less)); }
GUEST_FN(f_003c400c) { return ret(omap::find(r0, r1, key_less)); }

// Find-or-insert (map, key address): the address of the value (a new one is zeroed / {0, C, C}).
GUEST_FN(f_003c4d60) {
    const u32 n = omap::find(r0, r1, key_less);
    if (n != omap::anchor(r0)) return ret(gaddr(&ref<TouchPointerNode>(n).index));
    const TouchPointerNode value{0, 0, 0, 0, ref<u32>(r1), 0};
    u32 result[2];
    f_003c4b80(gaddr(result), r0, gaddr(&value.pointer_id), 0, sp);
    return ret(gaddr(&ref<TouchPointerNode>(result[0]).index));
}
GUEST_FN(f_003c5088) {
    const u32 n = omap::find(r0, r1, key_less);
    if (n != omap::anchor(r0)) return ret(gaddr(&ref<TouchRecordNode>(n).record));
    const TouchRecordNode value{0, 0, 0, 0, s32(ref<u32>(r1)), {0, kNoPosition, kNoPosition}};
    u32 result[2];
    f_003c4ea8(gaddr(result), r0, gaddr(&value.index), 0, sp);
    return ret(gaddr(&ref<TouchRecordNode>(result[0]).record));
}

// Insert with hint (result slot, map, hint, value address): the node of the value's key.
GUEST_FN(f_003c4c50) {
    u32 result[2];
    f_003c4b80(gaddr(result), r1, r3, 0, sp);
    ref<u32>(r0) = result[0];
    return ret(r0);
}
GUEST_FN(f_003c4f78) {
    u32 result[2];
    f_003c4ea8(gaddr(result), r1, r3, 0, sp);
    ref<u32>(r0) = result[0];
    return ret(r0);
}

// Unique insert (result pair {node, inserted byte}, map, value address).
GUEST_FN(f_003c4b80) {
    const omap::Position at = omap::locate_unique(r1, r2, key_less);
    const u32 n = at.found ? at.node : lo32(f_003c4ad0(r1, at.node, r2, 0, sp));
    ref<u32>(r0) = n;
    ref<u8>(r0 + 4) = at.found ? 0 : 1;
    return ret(r0);
}
GUEST_FN(f_003c4ea8) {
    const omap::Position at = omap::locate_unique(r1, r2, key_less);
    const u32 n = at.found ? at.node : lo32(f_003c4dfc(r1, at.node, r2, 0, sp));
    ref<u32>(r0) = n;
    ref<u8>(r0 + 4) = at.found ? 0 : 1;
    return ret(r0);
}

// Node creation and linking (map, parent, value address): the new node.
GUEST_FN(f_003c4ad0) {
    const u32 n = make_node(r0, r1, r2, sizeof(TouchPointerNode), sp);
    if (n) ref<TouchPointerNode>(n).index = ref<s32>(r2 + 4);
    return ret(n);
}
GUEST_FN(f_003c4dfc) {
    const u32 n = make_node(r0, r1, r2, sizeof(TouchRecordNode), sp);
    if (n) ref<TouchRecordNode>(n).record = ref<TouchRecord>(r2 + 4);
    return ret(n);
}

// Recursive teardown (map, subtree root).
GUEST_FN(f_003c4134) {
    free_subtree(r0, r1, sizeof(TouchPointerNode), sp);
    return ret(0);
}
GUEST_FN(f_003c4354) {
    free_subtree(r0, r1, sizeof(TouchRecordNode), sp);
    return ret(0);
}

// ---- the touch list ----

GUEST_FN(f_003c464c) {
    listener_list_compact(r0);
    return ret(r0);
}
// Append when full (list, position, address of the listener).
GUEST_FN(f_003c51dc) {
    listener_list_add(r0, ref<u32>(r2), sp);
    return ret(r0);
}
GUEST_FN(f_003c4a74) {
    listener_list_destroy(r0, sp);
    return ret(r0);
}
GUEST_FN(f_003c549c) {
    f_003c4a74(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// ---- destruction ----

// Tracker destructor: both maps, then the list.
GUEST_FN(f_003c5500) {
    auto& t = tracker_at(r0);
    t.vtable = gaddr(vt_TouchTracker);
    f_003c4354(record_map(r0), omap::root(record_map(r0)), 0, 0, sp);
    omap::reset(record_map(r0));
    f_003c4134(pointer_map(r0), omap::root(pointer_map(r0)), 0, 0, sp);
    omap::reset(pointer_map(r0));
    f_003c4a74(list_of(r0), 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_003c5588) {
    f_003c5500(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Module destructors: the class's tables, then the tracker.
GUEST_FN(f_003c371c) {
    f_003c5500(tracker_of(r0), 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_003c36e4) {
    auto& m = module_at(r0);
    m.vtable = gaddr(vt_TouchScreenModule);
    m.iface = gaddr(vt_TouchScreenIface);
    m.listener_iface = gaddr(vt_TouchScreenListener);
    return f_003c371c(r0, 0, 0, 0, sp);
}
GUEST_FN(f_003c36d4) { return f_003c36e4(r0 - LISTENER_IFACE_OFFSET, 0, 0, 0, sp); }
GUEST_FN(f_003c36dc) { return f_003c36e4(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_003c3938) {
    f_003c36e4(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_003c3928) { return f_003c3938(r0 - LISTENER_IFACE_OFFSET, 0, 0, 0, sp); }
GUEST_FN(f_003c3930) { return f_003c3938(r0 - 4, 0, 0, 0, sp); }

GUEST_FN(f_003c700c) {
    auto& m = module_at(r0);
    m.vtable = gaddr(vt_AndroidTouchScreenModule);
    m.iface = gaddr(vt_AndroidTouchScreenIface);
    m.listener_iface = gaddr(vt_AndroidTouchScreenListener);
    return f_003c371c(r0, 0, 0, 0, sp);
}
GUEST_FN(f_003c6ffc) { return f_003c700c(r0 - LISTENER_IFACE_OFFSET, 0, 0, 0, sp); }
GUEST_FN(f_003c7004) { return f_003c700c(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_003c70f4) {
    f_003c700c(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_003c70e4) { return f_003c70f4(r0 - LISTENER_IFACE_OFFSET, 0, 0, 0, sp); }
GUEST_FN(f_003c70ec) { return f_003c70f4(r0 - 4, 0, 0, 0, sp); }

// The public-interface class's deleting destructor (object) and its interface thunk.
GUEST_FN(f_003c3900) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_003c38f8) { return f_003c3900(r0 - 4, 0, 0, 0, sp); }

// ---- static initialisers: this source's limits records ----

GUEST_FN(f_003c3214) {
    set_limits(0);
    return ret(0);
}
GUEST_FN(f_003c3368) {
    set_limits(1);
    return ret(0);
}
GUEST_FN(f_003c3e6c) {
    set_limits(2);
    return ret(0);
}
GUEST_FN(f_003c5894) {
    set_limits(3);
    return ret(0);
}
GUEST_FN(f_003c6f8c) {
    set_limits(4);
    return ret(0);
}
GUEST_FN(f_003c6fcc) {
    set_limits(5);
    return ret(0);
}
GUEST_FN(f_003c7130) {
    set_limits(6);
    return ret(0);
}
GUEST_INIT(f_003c3214);
GUEST_INIT(f_003c3368);
GUEST_INIT(f_003c3e6c);
GUEST_INIT(f_003c5894);
GUEST_INIT(f_003c6f8c);
GUEST_INIT(f_003c6fcc);
GUEST_INIT(f_003c7130);
