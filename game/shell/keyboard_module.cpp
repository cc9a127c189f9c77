// The physical keyboard module (framework module type 600): turns the raw key and character
// events of the keyboard natives into key notifications. It translates platform key codes through
// its key event hub, keeps the set of held keys, sends pressed, repeated, released and cancelled
// notifications to the hub's key listeners, forwards printable characters to its character
// listeners and tells its own state listeners when its availability changes. Auto-repeat runs
// from a time-limit stopwatch in milliseconds: a delay after the first held key, then an interval.
#include "game/shell/keyboard_module.h"

#include "game/core/limits_record.h"
#include "guest_data.h"
#include "protos.h"

namespace {

// Raw events of the keyboard natives (for module type 600) and the framework events handled.
constexpr u32 EVENT_CHARACTER = 3;
constexpr u32 EVENT_KEY_CANCEL = 8;
constexpr u32 EVENT_KEY_ENABLE = 9;
constexpr u32 EVENT_RELEASE_ALL = 0x20008;
constexpr u32 EVENT_KEY_DOWN = 0x40008;
constexpr u32 EVENT_KEY_UP = 0x80008;
constexpr u32 EVENT_ACTIVATE = LIFECYCLE_EVENT_RESUMED;
constexpr u32 EVENT_DEACTIVATE = EVENT_ACTIVATE + 0x20000;
constexpr u32 EVENT_APP_RECREATED = 0x10e;
constexpr u32 FRAMEWORK_EVENT_BIT = 0x100;
constexpr u32 kSubscribed[] = {EVENT_CHARACTER,   EVENT_KEY_ENABLE, EVENT_KEY_CANCEL,
                               EVENT_RELEASE_ALL, EVENT_KEY_DOWN,   EVENT_KEY_UP,
                               EVENT_ACTIVATE,    EVENT_DEACTIVATE, EVENT_APP_RECREATED};

// Key notifications sent through the hub, and the state event.
constexpr u32 KEY_PRESSED = 0x40108;
constexpr u32 KEY_REPEATED = 0x60108;
constexpr u32 KEY_RELEASED = 0x80108;
constexpr u32 KEY_CANCELLED = 0x108;
constexpr u32 EVENT_STATE = 0x109;

// Own table entries this module calls.
constexpr u32 SLOT_HELD_COUNT = 24;
constexpr u32 SLOT_AVAILABLE = 26;
constexpr u32 SLOT_CHARACTER = 27;
constexpr u32 SLOT_RAW_DOWN = 28;
constexpr u32 SLOT_RAW_UP = 29;
constexpr u32 SLOT_RAW_CANCEL = 30;
constexpr u32 SLOT_SET_ENABLED = 31;
constexpr u32 SLOT_DEACTIVATE = 32;
constexpr u32 SLOT_ACTIVATE = 33;
constexpr u32 SLOT_ENABLED = 34;
constexpr u32 SLOT_SET_ACTIVE = 35;
constexpr u32 SLOT_RECREATED = 36;

// Key event hub entries.
constexpr u32 HUB_SLOT_DESTROY = 0;
constexpr u32 HUB_SLOT_ATTACH = 2;
constexpr u32 HUB_SLOT_DETACH = 3;
constexpr u32 HUB_SLOT_TRANSLATE = 8;

constexpr u32 APP_STATE_RESUMED = 5;
constexpr u32 STOPWATCH_MILLISECONDS = 4;
constexpr u32 DEFAULT_REPEAT_DELAY = 500;
constexpr u32 DEFAULT_REPEAT_INTERVAL = 200;
constexpr u32 BUCKET_END = 0xFFFFFFFFu;
constexpr u32 BUCKET_ARRAY_FLAGS = 0x400000;
constexpr float kMaxLoad = 1.0f;
constexpr float kGrowth = 2.0f;

// Platform key codes the device-specific hub maps itself.
constexpr u32 PLATFORM_KEY_BACK = 4, PLATFORM_KEY_CENTER = 23, PLATFORM_KEY_X = 99, PLATFORM_KEY_Y = 100;

constexpr char kModuleAllocName[] = "PhysicalKeyboardModule";
constexpr char kHubAllocName[] = "KeyEventHub";

s32 g_limits[4][6];

// The one-bucket array every empty set starts with; never freed, never written.
u32 g_single_bucket[2] = {0, BUCKET_END};

PhysicalKeyboardModule& kb(u32 a) { return ref<PhysicalKeyboardModule>(a); }
u32 source_of(u32 module) { return module + 4; }
u32 state_list(u32 module) { return gaddr(&kb(module).state_listeners); }
u32 own(u32 module, u32 slot, u32 a, u32 b, u32 sp) { return lo32(vcall(module, slot, a, b, 0, sp)); }
bool enabled(u32 module, u32 sp) { return own(module, SLOT_ENABLED, 0, 0, sp) != 0; }
u32 held_count(u32 module, u32 sp) { return own(module, SLOT_HELD_COUNT, 0, 0, sp); }

// ---- the key set ----

KeySet& set_at(u32 a) { return ref<KeySet>(a); }
u32& bucket(const KeySet& s, u32 i) { return ref<u32>(s.buckets + 4 * i); }
u32 bucket_index(const KeySet& s, u32 key) { return key % s.bucket_count; }

void empty_set(KeySet& s) { s = {0, gaddr(g_single_bucket), 1, 0, {kMaxLoad, kGrowth, 0}, 0}; }

// The first node in bucket order, or 0.
u32 first_node(const KeySet& s) {
    for (u32 i = 0; i < s.bucket_count; i++)
        if (bucket(s, i)) return bucket(s, i);
    return 0;
}

// Frees every node and empties every bucket.
void drop_nodes(KeySet& s, u32 sp) {
    for (u32 i = 0; i < s.bucket_count; i++) {
        for (u32 n = bucket(s, i); n;) {
            const u32 next = ref<KeyNode>(n).next;
            f_0027e660(n, 0, 0, 0, sp);
            n = next;
        }
        bucket(s, i) = 0;
    }
    s.element_count = 0;
}

// Frees every node and the bucket array (unless it is the shared one-bucket array).
void free_set(KeySet& s, u32 sp) {
    drop_nodes(s, sp);
    if (s.bucket_count != 1) f_0027e660(s.buckets, 0, 0, 0, sp);
}

// ---- notifications ----

void dispatch_key(u32 module, u32 id, u32 key, u32 sp) {
    f_00286e8c(kb(module).hub, id, source_of(module), key, sp);
}

void stop_repeat(u32 module, u32 sp) { f_00291c7c(gaddr(&kb(module).repeat), 0, 0, 0, sp); }
void arm_repeat(u32 module, u32 value, u32 sp) { f_002930e8(gaddr(&kb(module).repeat), value, 1, 0, sp); }

s64 now_us(u32 sp) {
    struct {
        s32 sec, usec;
    } tv{};
    imp_gettimeofday(gaddr(&tv), 0, 0, 0, sp);
    return s64(tv.sec) * 1000000 + tv.usec;
}

// Release or cancel (module, key, notification): only a key that was held is notified; the last
// one stops the repeat stopwatch.
u64 let_go(u32 module, u32 key, u32 id, u32 sp) {
    if (!enabled(module, sp) || key == 0) return ret(module);
    const u32 removed = lo32(f_003c1cc4(gaddr(&kb(module).keys), key, 0, 0, sp));
    if (removed != 1) return ret(module);
    if (held_count(module, sp) == 0) stop_repeat(module, sp);
    dispatch_key(module, id, key, sp);
    return ret(module);
}

u32 translate(u32 module, u32 code, u32 meta, u32 sp) {
    return lo32(vcall(kb(module).hub, HUB_SLOT_TRANSLATE, code, meta, 0, sp));
}

// Forwards two arguments to a hub entry (nothing without a hub).
u64 to_hub(u32 module, u32 slot, u32 a, u32 b, u32 sp) {
    const u32 hub = kb(module).hub;
    if (hub) vcall(hub, slot, a, b, 0, sp);
    return ret(module);
}

// The device text of a query starts with the literal (letter case ignored); a missing text does not.
bool device_text_matches(u32 context, const DeviceRecord& query, const char* literal, u32 sp) {
    const u32 text = device_text(context, query, sp);
    return text && lo32(f_0028ceac(text, gaddr(literal), 4, 0, sp)) == 0;
}

// The module's own copy of the default limits record.
u64 fill_limits(s32* record) {
    write_default_limits(record);
    return ret(0);
}

}  // namespace

namespace {
constexpr char kKeyboardCountKey[] = "input.physical_keyboards";
constexpr char kMakerKey[] = "device.manufacturer";
constexpr char kModelKey[] = "device.model";
}  // namespace
const DeviceRecord kKeyboardTypeRecord = {gaddr(kKeyboardCountKey), KEYBOARD_MODULE_TYPE};
// The device's maker and model texts.
const DeviceRecord kKeyboardDeviceQueries[2] = {{gaddr(kMakerKey), 0}, {gaddr(kModelKey), 0}};
const char kKeyboardDeviceLiterals[2][5] = {"qxdv", "gpad"};

// ---- tables ----
// Primary: 0 destructor, 1 deleting destructor, 2 init, 3 deinit, 4 the interface, 5 add
// reference, 6 release, 7 allocator, 8 descriptor, 9 and 10 answer 1, 11 to 14 descriptor
// forwarders, 15 key repeat update, 16 held-key test, 17 to 20 repeat delay and interval, 21 and
// 22 the byte of field 16, 23 bucket count, 24 held-key count, 25 the set's closing word,
// 26 availability, 27 character, 28 to 30 raw key down, up and cancel, 31 set enabled,
// 32 deactivation, 33 activation, 34 enabled, 35 set active, 36 event 0x10e, then the key
// operations and the remaining accessors. The platform subclass supplies 26, 35, 36 and the
// constant operations.
#define KEYBOARD_COMMON_ENTRIES                                                                         \
    f_003c2c04, f_003c20ac, f_003c1af0, f_003c1bec, f_003c1bd8, f_003c1b88, f_003c1b90, f_003c1b98,     \
        f_003c1ba0, f_003c1b00, f_003c1b24, f_003c1b48, f_003c1b6c, f_003c2384, f_003c191c, f_003c18ac, \
        f_003c18bc, f_003c18cc, f_003c18dc, f_003c18f4, f_003c18fc, f_003c1904, f_003c190c, f_003c18a4
#define KEYBOARD_EVENT_ENTRIES \
    f_003c30a4, f_003c31b0, f_003c2320, f_003c2530, f_003c29f8, f_003c2624, f_003c2944, f_003c18ec
#define KEYBOARD_LATER_ENTRIES \
    f_003c30e4, f_003c2294, f_003c24a8, f_003c2564, f_003c2884, f_003c18e4, f_003c18b4, f_003c18c4, f_003c18d4
GUEST_TABLE(vt_PhysicalKeyboardModule, f_003c2e90, f_003c2f94, KEYBOARD_COMMON_ENTRIES, f_0028a710,
            KEYBOARD_EVENT_ENTRIES, f_0028a710, f_0028a710, KEYBOARD_LATER_ENTRIES);
GUEST_TABLE(vt_AndroidPhysicalKeyboardModule, f_003c6e50, f_003c6ec8, KEYBOARD_COMMON_ENTRIES, f_003c6f0c,
            KEYBOARD_EVENT_ENTRIES, f_003c6f04, f_003c6f2c, KEYBOARD_LATER_ENTRIES, f_003c6f14, f_003c6f1c,
            f_003c6f24, f_003c6f34, f_003c6f3c, f_003c6f44, f_003c6f4c, f_003c6f54);
// Public interface: 0 to 3 descriptor forwarders, 4 destructor, 5 deleting destructor, 6 held-key
// test, 7 and 8 remove and add a state listener, 9 frees the object, 10 and 11 add and remove a
// key listener, 12 and 13 add and remove a character listener.
#define KEYBOARD_IFACE_ENTRIES \
    f_003c1914, f_003c1a20, f_003c2b74, f_003c2354, f_003c1990, f_003c19b4, f_003c19d8, f_003c19fc
GUEST_TABLE(vt_PhysicalKeyboardIface, f_003c1af8, f_003c1b1c, f_003c1b40, f_003c1b64, f_003c2e88, f_003c2f8c,
            KEYBOARD_IFACE_ENTRIES);
GUEST_TABLE(vt_AndroidPhysicalKeyboardIface, f_003c1af8, f_003c1b1c, f_003c1b40, f_003c1b64, f_003c6e48,
            f_003c6ec0, KEYBOARD_IFACE_ENTRIES);
// Bus listener: 0 destructor, 1 deleting destructor, 2 event handler; add and release do nothing.
GUEST_TABLE(vt_PhysicalKeyboardListener, f_003c2e80, f_003c2f84, f_003c265c, f_0028a710, f_0028a710);
GUEST_TABLE(vt_AndroidPhysicalKeyboardListener, f_003c6e40, f_003c6eb8, f_003c265c, f_0028a710, f_0028a710);
// The state-listener list (destructor, deleting destructor).
GUEST_TABLE(vt_KeyboardStateList, f_003c299c, f_003c2e1c);
// The device-specific key hub: the hub's operations, with its own translation in entry 8.
GUEST_TABLE(vt_DeviceKeyEventHub, f_003c6d90, f_003c6de0, f_00286a98, f_0028a710, f_00287330, f_00286b18,
            f_00287180, f_00286abc, f_003c6d38);

// ---- registration and creation ----

// Creation function (allocator, context): a module only when the context reports a keyboard.
GUEST_FN(f_003c1c7c) {
    const s32 count = device_count(r1, kKeyboardTypeRecord, sp);
    return count > 0 ? f_003c618c(r0, 0, 0, 0, sp) : ret(0);
}

// Allocates and constructs the platform module (allocator); null when the allocation fails.
GUEST_FN(f_003c618c) {
    const u32 m = lo32(vcall(r0, ALLOC_SLOT_ALIGNED, KEYBOARD_MODULE_SIZE, gaddr(kModuleAllocName), 1,
                             StackArgs(sp, {8, 0}).sp));
    if (m) f_003c6e84(m, 0, 0, 0, sp);
    return ret(m);
}

// Constructor (module): base fields clear, reference count 0, empty lists, repeat 500 / 200 ms.
GUEST_FN(f_003c1f90) {
    auto& m = kb(r0);
    m.vtable = gaddr(vt_PhysicalKeyboardModule);
    m.iface = gaddr(vt_PhysicalKeyboardIface);
    m.allocator = m.descriptor = m.context = m.registry = m.bus = 0;
    imp___atomic_swap(0, gaddr(&m.refcount), 0, 0, sp);
    m.listener_iface = gaddr(vt_PhysicalKeyboardListener);
    m.hub = 0;
    m.state_listeners = {gaddr(vt_KeyboardStateList), 0, 0, 0, lo32(f_0027e560(0, 0, 0, 0, sp)), 0, 0};
    empty_set(m.keys);
    m.repeat_delay = DEFAULT_REPEAT_DELAY;
    m.repeat_interval = DEFAULT_REPEAT_INTERVAL;
    f_00293304(gaddr(&m.repeat), STOPWATCH_MILLISECONDS, 0, 0, sp);
    f_002930e8(gaddr(&m.repeat), 0, 0, 0, sp);
    m.byte16 = 0;
    m.enabled = 1;
    m.last_available = 1;
    return ret(r0);
}

// Constructor of the platform module.
GUEST_FN(f_003c6e84) {
    f_003c1f90(r0, 0, 0, 0, sp);
    auto& m = kb(r0);
    m.vtable = gaddr(vt_AndroidPhysicalKeyboardModule);
    m.iface = gaddr(vt_AndroidPhysicalKeyboardIface);
    m.listener_iface = gaddr(vt_AndroidPhysicalKeyboardListener);
    return ret(r0);
}

// Reference count: release answers the new value, add answers the previous one.
GUEST_FN(f_003c1bd8) { return f_003c010c(r0, r1, r2, r3, sp); }
GUEST_FN(f_003c1bec) { return f_003c0120(r0, r1, r2, r3, sp); }

// ---- the framework module base (this source's copies) ----

GUEST_FN(f_003c1a90) { return f_003bffc4(r0, r1, r2, r3, sp); }
GUEST_FN(f_003c1ad4) { return f_003c0008(r0, r1, r2, r3, sp); }
GUEST_FN(f_003c1b00) { return f_003c0034(r0, r1, r2, r3, sp); }
GUEST_FN(f_003c1b24) { return f_003c0058(r0, r1, r2, r3, sp); }
GUEST_FN(f_003c1b48) { return f_003c007c(r0, r1, r2, r3, sp); }
GUEST_FN(f_003c1b6c) { return f_003c00a0(r0, r1, r2, r3, sp); }
GUEST_FN(f_003c1af8) { return f_003c1b00(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003c1b1c) { return f_003c1b24(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003c1b40) { return f_003c1b48(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003c1b64) { return f_003c1b6c(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003c1b88) { return ret(kb(r0).allocator); }
GUEST_FN(f_003c1b90) { return ret(kb(r0).descriptor); }
GUEST_FN(f_003c1b98) { return ret(1); }
GUEST_FN(f_003c1ba0) { return ret(1); }
GUEST_FN(f_003c1a84) { return ret(r0 - 4); }
GUEST_FN(f_003c1af0) { return ret(r0 + 4); }
GUEST_FN(f_003c1a8c) { return ret(r0, r1); }

// ---- lifecycle ----

// Init (module, context, descriptor, allocator): base fields, the key hub, the bus subscriptions;
// activates at once when the application is already resumed.
GUEST_FN(f_003c2c04) {
    const u32 context = r1, descriptor = r2, allocator = r3;
    f_003c1a90(r0, context, descriptor, allocator, sp);
    auto& m = kb(r0);
    m.state_listeners.allocator = allocator;
    m.state_listeners.tag = 0;
    m.hub = lo32(f_003c603c(allocator, context, descriptor, 0, sp));
    vcall(m.hub, HUB_SLOT_ATTACH, m.bus, allocator, 0, sp);
    for (u32 id : kSubscribed)
        vcall(kb(r0).bus, BUS_SLOT_SUBSCRIBE, gaddr(&kb(r0).listener_iface), id, 0, StackArgs(sp, {0}).sp);
    const u32 lifecycle = lo32(vcall(context, 7, 0, 0, 0, sp));
    if (lo32(vcall(lifecycle, 0, 0, 0, 0, sp)) == APP_STATE_RESUMED) own(r0, SLOT_ACTIVATE, 0, 0, sp);
    return ret(r0);
}

// Deinit (module): unsubscribes, tells the platform it is inactive, destroys the hub.
GUEST_FN(f_003c20ac) {
    for (u32 id : kSubscribed)
        vcall(kb(r0).bus, BUS_SLOT_UNSUBSCRIBE, gaddr(&kb(r0).listener_iface), id, u32(BUS_ANY_PRIORITY), sp);
    own(r0, SLOT_SET_ACTIVE, 0, 0, sp);
    auto& m = kb(r0);
    if (m.hub) {
        vcall(m.hub, HUB_SLOT_DETACH, 0, 0, 0, sp);
        vcall(m.hub, HUB_SLOT_DESTROY, 0, 0, 0, sp);
        vcall(m.allocator, ALLOC_SLOT_FREE, m.hub, 0, 0, sp);
    }
    m.bus = 0;
    m.hub = 0;
    m.allocator = m.descriptor = m.context = m.registry = 0;
    return ret(r0);
}

// Event handler (module, event id, event): framework events by id; raw events of module 600.
GUEST_FN(f_003c2664) {
    const u32 id = r1, event = r2;
    if (id & FRAMEWORK_EVENT_BIT) {
        if (id == EVENT_ACTIVATE)
            own(r0, SLOT_ACTIVATE, id, event, sp);
        else if (id == EVENT_DEACTIVATE)
            own(r0, SLOT_DEACTIVATE, id, event, sp);
        else if (id == EVENT_APP_RECREATED)
            own(r0, SLOT_RECREATED, id, event, sp);
        return ret(1);
    }
    if (!event) return ret(1);  // a raw event always carries its record
    const auto& e = ref<PlatformEvent>(event);
    if (u32(e.value) != KEYBOARD_MODULE_TYPE) return ret(1);
    switch (id) {
        case EVENT_CHARACTER:
            own(r0, SLOT_CHARACTER, ref<u16>(gaddr(&e.payload[0])), e.payload[1], sp);
            break;
        case EVENT_KEY_CANCEL:
            own(r0, SLOT_RAW_CANCEL, e.payload[0], e.payload[1], sp);
            break;
        case EVENT_KEY_ENABLE:
            own(r0, SLOT_SET_ENABLED, ref<u8>(gaddr(&e.payload[0])), 0, sp);
            break;
        case EVENT_RELEASE_ALL:
            f_003c2564(r0, 0, 0, 0, sp);
            break;
        case EVENT_KEY_DOWN:
            own(r0, SLOT_RAW_DOWN, e.payload[0], e.payload[1], sp);
            break;
        case EVENT_KEY_UP:
            own(r0, SLOT_RAW_UP, e.payload[0], e.payload[1], sp);
            break;
    }
    return ret(1);
}
GUEST_FN(f_003c265c) { return f_003c2664(r0 - 32, r1, r2, r3, sp); }

// ---- keys ----

// Raw key down, up and cancel (module, platform code, meta): translated by the hub.
GUEST_FN(f_003c31b0) {
    const u32 key = translate(r0, r1, r2, sp);
    return key ? f_003c30e4(r0, key, r2, 0, sp) : ret(0);
}
GUEST_FN(f_003c2320) { return f_003c2294(r0, translate(r0, r1, r2, sp), r2, 0, sp); }
GUEST_FN(f_003c2530) { return f_003c24a8(r0, translate(r0, r1, r2, sp), r2, 0, sp); }

// Key press (module, game key code, meta): a key that was not held is notified; the first held
// key starts the repeat delay.
GUEST_FN(f_003c30e4) {
    const u32 key = r1;
    if (!enabled(r0, sp) || key == 0) return ret(r0);
    struct {
        u32 node, slot;
        u8 inserted;
    } result{};
    f_003c1e48(gaddr(&result), gaddr(&kb(r0).keys), gaddr(&key), 0, sp);
    if (!result.inserted) return ret(r0);
    if (held_count(r0, sp) == 1) arm_repeat(r0, kb(r0).repeat_delay, sp);
    dispatch_key(r0, KEY_PRESSED, key, sp);
    return ret(r0);
}

GUEST_FN(f_003c2294) { return let_go(r0, r1, KEY_RELEASED, sp); }
GUEST_FN(f_003c24a8) { return let_go(r0, r1, KEY_CANCELLED, sp); }

// Release all (module): every held key is cancelled; the set ends empty, the stopwatch stopped.
GUEST_FN(f_003c2564) {
    for (u32 count = held_count(r0, sp); count != 0;) {
        const u32 node = first_node(kb(r0).keys);
        if (!node) break;
        f_003c24a8(r0, ref<KeyNode>(node).key, 0, 0, sp);
        const u32 left = held_count(r0, sp);
        if (left >= count) break;  // a disabled module cancels nothing: the rest is dropped below
        count = left;
    }
    drop_nodes(kb(r0).keys, sp);
    stop_repeat(r0, sp);
    return ret(r0);
}

// Key repeat update (module): once the due time has passed, every held key repeats and the
// next round is due an interval later.
GUEST_FN(f_003c2384) {
    if (now_us(sp) <= kb(r0).repeat.end) return ret(r0);
    const auto& s = kb(r0).keys;
    for (u32 i = 0; i < s.bucket_count; i++) {
        for (u32 n = bucket(s, i); n; n = ref<KeyNode>(n).next) {
            const u32 key = ref<KeyNode>(n).key;
            if (enabled(r0, sp) && key != 0) dispatch_key(r0, KEY_REPEATED, key, sp);
        }
    }
    arm_repeat(r0, kb(r0).repeat_interval, sp);
    return ret(r0);
}

// Character input (module, character, meta): printable characters only.
GUEST_FN(f_003c30a4) {
    const u32 c = r1;
    if (c < 32) return ret(r0);
    if (enabled(r0, sp)) f_00286ce0(kb(r0).hub, source_of(r0), c, 0, sp);
    return ret(r0);
}

// ---- activation and state ----

// Deactivation (module): remembers the availability, cancels every held key, goes inactive.
GUEST_FN(f_003c2624) {
    kb(r0).last_available = u8(own(r0, SLOT_AVAILABLE, 0, 0, sp));
    f_003c2564(r0, 0, 0, 0, sp);
    own(r0, SLOT_SET_ACTIVE, 0, 0, sp);
    return ret(r0);
}

// Activation (module): goes active; a change of availability since deactivation is announced.
GUEST_FN(f_003c2944) {
    own(r0, SLOT_SET_ACTIVE, 1, 0, sp);
    if (own(r0, SLOT_AVAILABLE, 0, 0, sp) != kb(r0).last_available)
        f_003c2884(r0, own(r0, SLOT_AVAILABLE, 0, 0, sp), 0, 0, sp);
    return ret(r0);
}

// Set enabled (module, flag).
GUEST_FN(f_003c29f8) {
    const u8 flag = u8(r1);
    if (kb(r0).enabled != flag) kb(r0).enabled = flag;
    if (enabled(r0, sp)) f_003c2884(r0, flag, 0, 0, sp);
    return ret(r0);
}

// State notification (module, flag): event 0x109 at once, then every state listener.
GUEST_FN(f_003c2884) {
    auto& m = kb(r0);
    PlatformEvent e;
    f_002807a0(gaddr(&e), m.allocator, 0, 0, sp);
    e.value = s32(KEYBOARD_MODULE_TYPE);
    ref<u8>(gaddr(&e.payload[0])) = u8(r1);
    vcall(m.bus, BUS_SLOT_SEND, EVENT_STATE, gaddr(&e), 0, sp);
    listener_list_notify(state_list(r0), 2, source_of(r0), r1, sp);
    f_003c27ec(state_list(r0), 0, 0, 0, sp);
    f_002806b8(gaddr(&e), 0, 0, 0, sp);
    return ret(r0);
}

// ---- accessors ----

GUEST_FN(f_003c18a4) { return ret(kb(r0).keys.closing); }
GUEST_FN(f_003c18b4) {
    kb(r0).keys.closing = r1;
    return ret(r0 - 4);
}
GUEST_FN(f_003c18ac) { return ret(kb(r0).repeat_delay); }
GUEST_FN(f_003c18c4) { return ret(kb(r0).repeat_delay); }
GUEST_FN(f_003c18bc) {
    kb(r0).repeat_delay = r1;
    return ret(r0);
}
GUEST_FN(f_003c18d4) {
    kb(r0).repeat_delay = r1;
    return ret(r0 - 4);
}
GUEST_FN(f_003c18cc) { return ret(kb(r0).repeat_interval); }
GUEST_FN(f_003c18dc) {
    kb(r0).repeat_interval = r1;
    return ret(r0);
}
GUEST_FN(f_003c18ec) { return ret(kb(r0).enabled); }
GUEST_FN(f_003c18e4) { return ret(ref<u8>(r0 + 141)); }
GUEST_FN(f_003c18f4) { return ret(kb(r0).byte16); }
GUEST_FN(f_003c18fc) {
    kb(r0).byte16 = u8(r1);
    return ret(r0);
}
GUEST_FN(f_003c1904) { return ret(kb(r0).keys.bucket_count); }
GUEST_FN(f_003c190c) { return ret(kb(r0).keys.element_count); }

// Held-key test (module, key code): 1 when the key is held.
GUEST_FN(f_003c191c) {
    const auto& s = kb(r0).keys;
    for (u32 n = bucket(s, bucket_index(s, r1)); n; n = ref<KeyNode>(n).next)
        if (ref<KeyNode>(n).key == r1) return ret(1);
    return ret(0);
}
GUEST_FN(f_003c1914) { return f_003c191c(r0 - 4, r1, r2, r3, sp); }

// Key and character listeners, kept by the hub (entries 4 to 7).
GUEST_FN(f_003c1998) { return to_hub(r0, 4, r1, r2, sp); }
GUEST_FN(f_003c19bc) { return to_hub(r0, 5, r1, r2, sp); }
GUEST_FN(f_003c19e0) { return to_hub(r0, 6, r1, r2, sp); }
GUEST_FN(f_003c1a04) { return to_hub(r0, 7, r1, r2, sp); }
GUEST_FN(f_003c1990) { return f_003c1998(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003c19b4) { return f_003c19bc(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003c19d8) { return f_003c19e0(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003c19fc) { return f_003c1a04(r0 - 4, r1, r2, r3, sp); }

// State listeners (module, listener): removal leaves a null entry until the next compaction.
GUEST_FN(f_003c1a28) {
    if (r1) listener_list_remove(state_list(r0), r1);
    return ret(r0);
}
GUEST_FN(f_003c1a20) { return f_003c1a28(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003c2b7c) {
    listener_list_add(state_list(r0), r1, sp);
    return ret(r0);
}
GUEST_FN(f_003c2b74) { return f_003c2b7c(r0 - 4, r1, r2, r3, sp); }

// ---- the key set ----

// Rehash (set, new bucket count): a fresh array with the end marker; nodes keep their order of
// insertion at the head of their new bucket.
GUEST_FN(f_003c1d70) {
    auto& s = set_at(r0);
    const u32 n = r1;
    const u32 fresh = lo32(f_0027e7c4(4 * (n + 1), 0, BUCKET_ARRAY_FLAGS, 0, sp));
    for (u32 i = 0; i < n; i++) ref<u32>(fresh + 4 * i) = 0;
    ref<u32>(fresh + 4 * n) = BUCKET_END;
    for (u32 i = 0; i < s.bucket_count; i++) {
        u32& head = bucket(s, i);
        while (head) {
            const u32 node = head;
            head = ref<KeyNode>(node).next;
            u32& dest = ref<u32>(fresh + 4 * (ref<KeyNode>(node).key % n));
            ref<KeyNode>(node).next = dest;
            dest = node;
        }
    }
    if (s.bucket_count != 1) f_0027e660(s.buckets, 0, 0, 0, sp);
    s.buckets = fresh;
    s.bucket_count = n;
    return ret(r0);
}

// Insert if absent (result {node, bucket slot, inserted}, set, key address).
GUEST_FN(f_003c1e48) {
    auto& s = set_at(r1);
    const u32 key = ref<u32>(r2);
    for (u32 n = bucket(s, bucket_index(s, key)); n; n = ref<KeyNode>(n).next) {
        if (ref<KeyNode>(n).key != key) continue;
        ref<u32>(r0) = n;
        ref<u32>(r0 + 4) = s.buckets + 4 * bucket_index(s, key);
        ref<u8>(r0 + 8) = 0;
        return ret(r0);
    }
    struct {
        u8 grow;
        u32 count;
    } answer{};
    f_00293584(gaddr(&answer), gaddr(&s.policy), s.bucket_count, s.element_count, StackArgs(sp, {1}).sp);
    const u32 node = lo32(f_0027e7c4(sizeof(KeyNode), 0, 0, 0, sp));
    ref<KeyNode>(node) = {key, 0};
    if (answer.grow) f_003c1d70(r1, answer.count, 0, 0, sp);
    const u32 i = bucket_index(s, key);
    ref<KeyNode>(node).next = bucket(s, i);
    bucket(s, i) = node;
    s.element_count++;
    ref<u32>(r0) = node;
    ref<u32>(r0 + 4) = s.buckets + 4 * i;
    ref<u8>(r0 + 8) = 1;
    return ret(r0);
}

// Erase (set, key): the number of nodes removed.
GUEST_FN(f_003c1cc4) {
    auto& s = set_at(r0);
    u32 removed = 0;
    for (u32* link = &bucket(s, bucket_index(s, r1)); *link;) {
        const u32 node = *link;
        if (ref<KeyNode>(node).key != r1) {
            link = &ref<KeyNode>(node).next;
            continue;
        }
        *link = ref<KeyNode>(node).next;
        f_0027e660(node, 0, 0, 0, sp);
        s.element_count--;
        removed++;
    }
    return ret(removed);
}

// ---- the state-listener list ----

GUEST_FN(f_003c27ec) {
    listener_list_compact(r0);
    return ret(r0);
}
// Append when full (list, position, listener address).
GUEST_FN(f_003c2a38) {
    listener_list_add(r0, ref<u32>(r2), sp);
    return ret(r0);
}
GUEST_FN(f_003c299c) {
    ref<ListenerList>(r0).vtable = gaddr(vt_KeyboardStateList);
    listener_list_destroy(r0, sp);
    return ret(r0);
}
GUEST_FN(f_003c2e1c) {
    f_003c299c(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// ---- destruction ----

namespace {
// The destructor body: the held-key set freed, the state-listener list destroyed.
u64 destroy_module(u32 module, u32 sp) {
    auto& m = kb(module);
    m.vtable = gaddr(vt_PhysicalKeyboardModule);
    m.iface = gaddr(vt_PhysicalKeyboardIface);
    m.listener_iface = gaddr(vt_PhysicalKeyboardListener);
    free_set(m.keys, sp);
    f_003c299c(state_list(module), 0, 0, 0, sp);
    return ret(module);
}
}  // namespace

GUEST_FN(f_003c2e90) { return destroy_module(r0, sp); }
GUEST_FN(f_003c2e80) { return f_003c2e90(r0 - 32, r1, r2, r3, sp); }
GUEST_FN(f_003c2e88) { return f_003c2e90(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003c2fb0) { return destroy_module(r0, sp); }
GUEST_FN(f_003c2f94) {
    f_003c2e90(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_003c2f84) { return f_003c2f94(r0 - 32, r1, r2, r3, sp); }
GUEST_FN(f_003c2f8c) { return f_003c2f94(r0 - 4, r1, r2, r3, sp); }

GUEST_FN(f_003c6e50) {
    auto& m = kb(r0);
    m.vtable = gaddr(vt_AndroidPhysicalKeyboardModule);
    m.iface = gaddr(vt_AndroidPhysicalKeyboardIface);
    m.listener_iface = gaddr(vt_AndroidPhysicalKeyboardListener);
    return f_003c2fb0(r0, 0, 0, 0, sp);
}
GUEST_FN(f_003c6e40) { return f_003c6e50(r0 - 32, r1, r2, r3, sp); }
GUEST_FN(f_003c6e48) { return f_003c6e50(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003c6ec8) {
    f_003c6e50(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_003c6eb8) { return f_003c6ec8(r0 - 32, r1, r2, r3, sp); }
GUEST_FN(f_003c6ec0) { return f_003c6ec8(r0 - 4, r1, r2, r3, sp); }

// Frees the object (entered through the interface thunk).
GUEST_FN(f_003c235c) {
    kb(r0).iface = gaddr(vt_PhysicalKeyboardIface);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_003c2354) { return f_003c235c(r0 - 4, r1, r2, r3, sp); }

// ---- the key event hub ----

// Creates the hub (allocator, context): the device-specific one when both device texts start
// with their literals, else the default one.
GUEST_FN(f_003c603c) {
    const u32 allocator = r0, context = r1;
    const bool device =
        device_text_matches(context, kKeyboardDeviceQueries[0], kKeyboardDeviceLiterals[0], sp) &&
        device_text_matches(context, kKeyboardDeviceQueries[1], kKeyboardDeviceLiterals[1], sp);
    const u32 hub = lo32(vcall(allocator, ALLOC_SLOT_ALIGNED, KEY_EVENT_HUB_SIZE, gaddr(kHubAllocName), 1,
                               StackArgs(sp, {4, 0}).sp));
    if (!hub) return ret(0);
    return device ? f_003c6db8(hub, 0, 0, 0, sp) : f_00284930(hub, 0, 0, 0, sp);
}

// Device-specific hub: constructor, translation, destructors.
GUEST_FN(f_003c6db8) {
    f_00284958(r0, 0, 0, 0, sp);
    ref<ListenerModule>(r0).vtable = gaddr(vt_DeviceKeyEventHub);
    return ret(r0);
}
GUEST_FN(f_003c6d38) {
    switch (r1) {
        case PLATFORM_KEY_CENTER:
            return ret(0xF02A);
        case PLATFORM_KEY_X:
            return ret(0xF02B);
        case PLATFORM_KEY_Y:
            return ret(0xF02C);
        case PLATFORM_KEY_BACK:
            if (r2 == 1) return ret(0xF029);
            break;
    }
    return f_0028459c(r0, r1, r2, r3, sp);
}
GUEST_FN(f_003c6d90) {
    ref<ListenerModule>(r0).vtable = gaddr(vt_DeviceKeyEventHub);
    return f_002848e0(r0, 0, 0, 0, sp);
}
GUEST_FN(f_003c6de0) {
    f_003c6d90(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// ---- constant operations of the platform module (r1 passes through) ----

GUEST_FN(f_003c6f04) { return ret(0, r1); }
GUEST_FN(f_003c6f0c) { return ret(1, r1); }
GUEST_FN(f_003c6f14) { return ret(2, r1); }
GUEST_FN(f_003c6f1c) { return ret(3, r1); }
GUEST_FN(f_003c6f24) { return ret(4, r1); }
GUEST_FN(f_003c6f2c) { return ret(0, r1); }
GUEST_FN(f_003c6f34) { return ret(1, r1); }
GUEST_FN(f_003c6f3c) { return ret(2, r1); }
GUEST_FN(f_003c6f44) { return ret(3, r1); }
GUEST_FN(f_003c6f4c) { return ret(4, r1); }
GUEST_FN(f_003c6f54) { return ret(5, r1); }

// ---- static initialisers: each source's default limits record ----

GUEST_FN(f_003c1ba8) { return fill_limits(g_limits[0]); }
GUEST_FN(f_003c31e4) { return fill_limits(g_limits[1]); }
GUEST_FN(f_003c6e10) { return fill_limits(g_limits[2]); }
GUEST_FN(f_003c6f5c) { return fill_limits(g_limits[3]); }
GUEST_INIT(f_003c1ba8);
GUEST_INIT(f_003c31e4);
GUEST_INIT(f_003c6e10);
GUEST_INIT(f_003c6f5c);
