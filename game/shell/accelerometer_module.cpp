// The accelerometer module (framework module 100): takes the raw samples of platform event 1,
// turns their horizontal axes to the display orientation, keeps the last reading and hands each
// accepted sample to its listeners while the sensor runs (started and wanted). Its Android class
// passes the running state and the rate to the Java delegate and scales the samples to units of g.
#include "game/shell/accelerometer_module.h"

#include "game/core/limits_record.h"
#include "game/system/jni/jni_calls.h"
#include "game/system/platform/platform_events.h"
#include "guest_data.h"
#include "protos.h"

namespace {

constexpr u32 LISTENER_IFACE_OFFSET = offsetof(AccelerometerModule, listener_iface);
constexpr u32 LISTENER_SLOT_SAMPLE = 2;
// The member pointer of the listeners' sample entry: byte offset 8, virtual (ARM form: bit 0 of
// the adjustment word), no adjustment.
constexpr u32 SAMPLE_MEMBER_FUNCTION = 4 * LISTENER_SLOT_SAMPLE;
constexpr u32 SAMPLE_MEMBER_ADJUSTMENT = 1;
constexpr u32 SIGN_BIT = 0x80000000u;

// The display orientation (1 to 8) as this module counts it.
constexpr s32 kOrientationMap[8] = {1, 2, 0, 4, 0, 0, 0, 8};

// The module type's device record: the number of accelerometers.
constexpr char kAccelerometerCountKey[] = "input.accelerometers";
const DeviceRecord kAccelerometerType = {gaddr(kAccelerometerCountKey), 100};
constexpr char kAndroidModuleName[] = "AndroidAccelerometerModule";

s32 g_limits[2][6];

AccelerometerModule& accel(u32 a) { return ref<AccelerometerModule>(a); }
AndroidAccelerometerModule& android(u32 a) { return ref<AndroidAccelerometerModule>(a); }
u32 list_of(u32 module) { return gaddr(&accel(module).listeners); }

void reset_readings(u32 module) {
    for (float& r : accel(module).reading) r = ACCEL_RESET_VALUE;
}

// Float to unsigned with saturation: 0 for non-positive or not-a-number, all ones from 2^32.
u32 saturate(float q) {
    if (!(q > 0.0f)) return 0;
    if (q >= 4294967296.0f) return 0xFFFFFFFFu;
    return u32(q);
}

// Hands the running state to the platform; a sensor that does not run keeps no reading.
void apply_state(u32 module, u32 sp) {
    const u32 running = lo32(vcall(module, ACCEL_SLOT_IS_RUNNING, 0, 0, 0, sp)) & 0xFF;
    vcall(module, ACCEL_SLOT_APPLY, running, 0, 0, sp);
    if (!running) reset_readings(module);
}

const u32 kEventIds[4] = {ACCEL_EVENT_SAMPLE, ACCEL_EVENT_DISPLAY_ORIENTATION, ACCEL_EVENT_RESUMED,
                          ACCEL_EVENT_PAUSED};

void subscribe(u32 module, u32 sp) {
    const u32 bus = accel(module).bus;
    for (u32 id : kEventIds)
        vcall(bus, BUS_SLOT_SUBSCRIBE, module + LISTENER_IFACE_OFFSET, id, 0, StackArgs(sp, {0}).sp);
}

void unsubscribe(u32 module, u32 sp) {
    const u32 bus = accel(module).bus;
    if (!bus) return;
    for (u32 id : kEventIds)
        vcall(bus, BUS_SLOT_UNSUBSCRIBE, module + LISTENER_IFACE_OFFSET, id, u32(BUS_ANY_PRIORITY), sp);
}

// The display's orientation, when the registry holds a display module.
void read_display_orientation(u32 module, u32 sp) {
    const u32 registry = accel(module).registry;
    if (!registry || !lo32(vcall(registry, 2, 400, 0, 0, sp))) return;
    const u32 display = lo32(vcall(registry, 3, 400, 0, 0, sp));
    if (!display) return;
    const u32 orientation = lo32(vcall(display, 27, 0, 0, 0, sp));
    vcall(module, ACCEL_SLOT_SET_DISPLAY_ORIENTATION, orientation, 0, 0, sp);
    vcall(registry, 5, display, 0, 0, sp);
}

// Turns the horizontal axes (float bits) to the effective orientation.
void turn(s32 orientation, u32& x, u32& y) {
    const u32 ox = x, oy = y;
    if (orientation == 4) {
        x = ox ^ SIGN_BIT;
        y = oy ^ SIGN_BIT;
    } else if (orientation == 8) {
        x = oy ^ SIGN_BIT;
        y = ox;
    } else if (orientation == 2) {
        x = oy;
        y = ox ^ SIGN_BIT;
    }
}

// One CallVoidMethodV on the delegate instance with one word argument.
void call_java(u32 module, u32 method, u32 word, u32 sp) {
    const u32 env = lo32(f_0027e930(0, 0, 0, 0, sp));
    u32 args[1] = {word};
    jni::call(env, jni::CallVoidMethodV, android(module).java.obj, method, gaddr(args), sp);
}

// The sensor delay code of a rate: 0 fastest to 3 slowest (also for not-a-number).
u32 delay_code(float rate) {
    if (rate >= ACCEL_RATE_FASTEST) return 0;
    if (rate >= ACCEL_RATE_GAME) return 1;
    if (rate >= ACCEL_RATE_UI) return 2;
    return 3;
}

}  // namespace

// Tables of the module: the primary table, the public interface (word 1) and the event handler
// base (word 8); the Android class replaces the platform entries (20, 23, 24) and destructors.
#define ACCEL_PRIMARY(dtor, deleting, set_rate, apply, adjust)                                           \
    dtor, deleting, f_003bd81c, f_003bd714, f_003bcf90, f_003bd08c, f_003bd078, f_003bd028, f_003bd030,  \
        f_003bd038, f_003bd040, f_003bcfa0, f_003bcfc4, f_003bcfe8, f_003bd00c, f_003bd664, f_003bcd24,  \
        f_003bcd10, f_003bcd2c, f_003bce98, set_rate, f_003bcee4, f_003bcf00, apply, adjust, f_003bd9fc, \
        f_003bd60c, f_003bd6b0, f_003bcd9c, f_003bd584, f_003bcd40, f_003bdd3c, f_003bdd68, f_003bdd58,  \
        f_003bdd60, f_003bd244
#define ACCEL_IFACE(dtor, deleting, set_rate)                                                           \
    f_003bcf98, f_003bcfbc, f_003bcfe0, f_003bd004, dtor, deleting, f_003bcf24, f_003bcd08, f_003bd57c, \
        f_003bcd38, f_003bce90, f_003bcedc, set_rate, f_003bcef8, f_003bdd34, f_003bd65c, f_003bd23c

GUEST_TABLE(vt_AccelerometerModule,
            ACCEL_PRIMARY(f_003bdca4, f_003bdbf8, f_003bcebc, f_003bcf2c, f_003bcd34));
GUEST_TABLE(vt_AccelerometerModuleIface, ACCEL_IFACE(f_003bdc9c, f_003bdbf0, f_003bceb4));
GUEST_TABLE(vt_AccelerometerModuleListener, f_003bdc94, f_003bdbe8, f_003bcdec);
GUEST_TABLE(vt_AndroidAccelerometerModule,
            ACCEL_PRIMARY(f_003c648c, f_003c65fc, f_003c656c, f_003c6458, f_003c633c));
GUEST_TABLE(vt_AndroidAccelerometerModuleIface, ACCEL_IFACE(f_003c6484, f_003c65f4, f_003c6564));
GUEST_TABLE(vt_AndroidAccelerometerModuleListener, f_003c647c, f_003c65ec, f_003bcdec);
// The listener list: destructor, deleting destructor.
GUEST_TABLE(vt_AccelerometerListenerList, f_003bd3e4, f_003bdb04);

// ---- construction, creation, life ----

// Constructor (module).
GUEST_FN(f_003bd164) {
    auto& m = accel(r0);
    m.vtable = gaddr(vt_AccelerometerModule);
    m.iface = gaddr(vt_AccelerometerModuleIface);
    m.allocator = m.descriptor = m.context = m.registry = m.bus = 0;
    imp___atomic_swap(0, gaddr(&m.refcount), 0, 0, sp);
    m.listener_iface = gaddr(vt_AccelerometerModuleListener);
    m.started = m.wanted = 0;
    m.interval = 0;
    m.rate = ACCEL_RESET_VALUE;
    m.listeners = {gaddr(vt_AccelerometerListenerList), 0, 0, 0, lo32(f_0027e560(0, 0, 0, 0, sp)), 0, 0};
    m.mapped_orientation = 1;
    m.orientation_override = ACCEL_NO_OVERRIDE;
    reset_readings(r0);
    return ret(r0);
}

// Creation function of type 100 (allocator, framework context): the Android accelerometer when
// the platform counts at least one, else null.
GUEST_FN(f_003bd11c) {
    if (device_count(r1, kAccelerometerType, sp) <= 0) return ret(0);
    return f_003c5e3c(r0, 0, 0, 0, sp);
}

// Init (module, context, module descriptor, allocator): starts the sensor at the initial rate; it
// runs once something wants it.
GUEST_FN(f_003bd81c) {
    f_003bcf30(r0, r1, r2, r3, sp);
    accel(r0).listeners.allocator = r3;
    read_display_orientation(r0, sp);
    subscribe(r0, sp);
    vcall(r0, ACCEL_SLOT_SET_RATE, fbits(ACCEL_INITIAL_RATE), 0, 0, sp);
    accel(r0).started = 1;
    apply_state(r0, sp);
    return ret(r0);
}

// Deinit (module): stopped and unsubscribed.
GUEST_FN(f_003bd714) {
    accel(r0).started = 0;
    apply_state(r0, sp);
    unsubscribe(r0, sp);
    return f_003bcf74(r0, 0, 0, 0, sp);
}

// Start (module): the stored rate applied again.
GUEST_FN(f_003bd6b0) {
    vcall(r0, ACCEL_SLOT_SET_RATE, fbits(accel(r0).rate), 0, 0, sp);
    accel(r0).started = 1;
    apply_state(r0, sp);
    return ret(r0);
}

// Stop (module).
GUEST_FN(f_003bd60c) {
    accel(r0).started = 0;
    apply_state(r0, sp);
    return ret(r0);
}

// Set wanted flag (module, value).
GUEST_FN(f_003bd664) {
    accel(r0).wanted = u8(r1);
    apply_state(r0, sp);
    return ret(r0);
}
GUEST_FN(f_003bd65c) { return f_003bd664(r0 - 4, r1, r2, r3, sp); }

// Destructors: the listener list destroyed; the deleting forms free the object.
GUEST_FN(f_003bdb68) {
    auto& m = accel(r0);
    m.vtable = gaddr(vt_AccelerometerModule);
    m.iface = gaddr(vt_AccelerometerModuleIface);
    m.listener_iface = gaddr(vt_AccelerometerModuleListener);
    listener_list_destroy(list_of(r0), sp);
    return ret(r0);
}
GUEST_FN(f_003bdca4) { return f_003bdb68(r0, r1, r2, r3, sp); }
GUEST_FN(f_003bdc94) { return f_003bdca4(r0 - LISTENER_IFACE_OFFSET, r1, r2, r3, sp); }
GUEST_FN(f_003bdc9c) { return f_003bdca4(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003bdbf8) {
    f_003bdb68(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_003bdbe8) { return f_003bdbf8(r0 - LISTENER_IFACE_OFFSET, r1, r2, r3, sp); }
GUEST_FN(f_003bdbf0) { return f_003bdbf8(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003bd244) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_003bd23c) { return f_003bd244(r0 - 4, r1, r2, r3, sp); }

// ---- sensor state ----

// Is running (module): the started flag while wanted.
GUEST_FN(f_003bcd10) {
    const auto& m = accel(r0);
    return ret(m.wanted ? m.started : 0);
}
GUEST_FN(f_003bcd08) { return f_003bcd10(r0 - 4, r1, r2, r3, sp); }

GUEST_FN(f_003bcd24) { return ret(accel(r0).interval); }
GUEST_FN(f_003bcd2c) { return retf(accel(r0).rate); }

// Set rate (module, rate as float bits).
GUEST_FN(f_003bcebc) {
    auto& m = accel(r0);
    m.interval = saturate(ACCEL_INTERVAL_CONSTANT / asf(r1));
    m.rate = asf(r1);
    return ret(r0);
}
GUEST_FN(f_003bceb4) { return f_003bcebc(r0 - 4, r1, r2, r3, sp); }

// Readings (module, x out, y out, z out).
GUEST_FN(f_003bce98) {
    const auto& m = accel(r0);
    ref<float>(r1) = m.reading[0];
    ref<float>(r2) = m.reading[1];
    ref<float>(r3) = m.reading[2];
    return ret(r0);
}
GUEST_FN(f_003bce90) { return f_003bce98(r0 - 4, r1, r2, r3, sp); }

// Set mapped orientation (module, display orientation): the readings start again when the
// effective orientation changes.
GUEST_FN(f_003bcd9c) {
    const s32 o = s32(r1);
    const s32 mapped = o >= 1 && o <= 8 ? kOrientationMap[o - 1] : 0;
    auto& m = accel(r0);
    if (mapped == m.mapped_orientation) return ret(r0);
    m.mapped_orientation = mapped;
    if (m.orientation_override == ACCEL_NO_OVERRIDE) reset_readings(r0);
    return ret(r0);
}

// Effective orientation (module): the override, else the mapped orientation.
GUEST_FN(f_003bcee4) {
    const auto& m = accel(r0);
    return ret(
        u32(m.orientation_override != ACCEL_NO_OVERRIDE ? m.orientation_override : m.mapped_orientation));
}
GUEST_FN(f_003bcedc) { return f_003bcee4(r0 - 4, r1, r2, r3, sp); }

// Set override (module, orientation or ACCEL_NO_OVERRIDE).
GUEST_FN(f_003bcf00) {
    auto& m = accel(r0);
    if (s32(r1) == m.orientation_override) return ret(r0);
    m.orientation_override = s32(r1);
    reset_readings(r0);
    return ret(r0);
}
GUEST_FN(f_003bcef8) { return f_003bcf00(r0 - 4, r1, r2, r3, sp); }

// Accept a sample (module, x, y, z as float bits): adjusted by the platform, turned, then kept
// and handed to the listeners while the sensor runs.
GUEST_FN(f_003bd9fc) {
    u32 v[3] = {r1, r2, r3};
    vcall(r0, ACCEL_SLOT_ADJUST, gaddr(&v[0]), gaddr(&v[1]), gaddr(&v[2]), sp);
    turn(s32(lo32(vcall(r0, ACCEL_SLOT_ORIENTATION, 0, 0, 0, sp))), v[0], v[1]);
    if (!(lo32(vcall(r0, ACCEL_SLOT_IS_RUNNING, 0, 0, 0, sp)) & 0xFF)) return ret(r0);
    for (int i = 0; i < 3; i++) accel(r0).reading[i] = asf(v[i]);
    f_003bd2f0(list_of(r0), SAMPLE_MEMBER_FUNCTION, SAMPLE_MEMBER_ADJUSTMENT, r0 + 4,
               StackArgs(sp, {v[0], v[1], v[2]}).sp);
    return ret(r0);
}

// Event handler (module, id, event): 1 for every id.
GUEST_FN(f_003bcdf4) {
    const u32 event = r2;
    if (r1 == ACCEL_EVENT_DISPLAY_ORIENTATION) {
        if (event)
            vcall(r0, ACCEL_SLOT_SET_DISPLAY_ORIENTATION, ref<PlatformEvent>(event).payload[0], 0, 0, sp);
    } else if (r1 == ACCEL_EVENT_SAMPLE) {
        if (event) {
            const auto& e = ref<PlatformEvent>(event);
            vcall(r0, ACCEL_SLOT_SAMPLE, e.payload[0], e.payload[1], e.payload[2], sp);
        }
    } else if (r1 == ACCEL_EVENT_RESUMED) {
        vcall(r0, ACCEL_SLOT_START, 0, 0, 0, sp);
    } else if (r1 == ACCEL_EVENT_PAUSED) {
        vcall(r0, ACCEL_SLOT_STOP, 0, 0, 0, sp);
    }
    return ret(1);
}
GUEST_FN(f_003bcdec) { return f_003bcdf4(r0 - LISTENER_IFACE_OFFSET, r1, r2, r3, sp); }

// ---- listeners ----

// Add a listener unless null or present (module, listener).
GUEST_FN(f_003bd584) {
    listener_list_add(list_of(r0), r1, sp);
    return ret(r0);
}
GUEST_FN(f_003bd57c) { return f_003bd584(r0 - 4, r1, r2, r3, sp); }

// Insertion with growth (list, position, address of the listener).
GUEST_FN(f_003bd440) {
    listener_list_add(r0, ref<u32>(r2), sp);
    return ret(r0);
}

// Remove a listener (module, listener): its entry nulled until the next compaction.
GUEST_FN(f_003bcd40) {
    if (r1) listener_list_remove(list_of(r0), r1);
    return ret(r0);
}
GUEST_FN(f_003bcd38) { return f_003bcd40(r0 - 4, r1, r2, r3, sp); }

// Compaction and list destructors (list).
GUEST_FN(f_003bd258) {
    listener_list_compact(r0);
    return ret(r0);
}
GUEST_FN(f_003bd3e4) {
    listener_list_destroy(r0, sp);
    return ret(r0);
}
GUEST_FN(f_003bdb04) {
    f_003bd3e4(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Notify through a member pointer (list, function word, adjustment word, source; stack: x, y,
// z). The list is re-read after every call, since listeners may add or remove themselves.
GUEST_FN(f_003bd2f0) {
    const u32 x = stack_arg(sp, 0), y = stack_arg(sp, 1), z = stack_arg(sp, 2);
    for (u32 i = 0;; i++) {
        const auto& l = ref<ListenerList>(r0);
        if (i >= (l.end - l.begin) / 4) break;
        const u32 listener = ref<u32>(l.begin + 4 * i);
        if (!listener) continue;
        const u32 self = listener + u32(s32(r2) >> 1);
        const u32 target = (r2 & 1) ? ref<u32>(ref<u32>(self) + r1) : r1;
        call_ind(target, self, r3, x, y, StackArgs(sp, {z}).sp);
    }
    listener_list_compact(r0);
    return ret(r0);
}

// ---- the framework module base of this module's sources ----

GUEST_FN(f_003bcf30) { return f_003bffc4(r0, r1, r2, r3, sp); }
GUEST_FN(f_003bcf74) { return f_003c0008(r0, r1, r2, r3, sp); }
GUEST_FN(f_003bdd90) { return f_003bffc4(r0, r1, r2, r3, sp); }
GUEST_FN(f_003bddd4) { return f_003c0008(r0, r1, r2, r3, sp); }
GUEST_FN(f_003bd078) { return f_003c010c(r0, r1, r2, r3, sp); }
GUEST_FN(f_003bd08c) { return f_003c0120(r0, r1, r2, r3, sp); }
GUEST_FN(f_003bcfa0) { return f_003c0034(r0, r1, r2, r3, sp); }
GUEST_FN(f_003bcfc4) { return f_003c0058(r0, r1, r2, r3, sp); }
GUEST_FN(f_003bcfe8) { return f_003c007c(r0, r1, r2, r3, sp); }
GUEST_FN(f_003bd00c) { return f_003c00a0(r0, r1, r2, r3, sp); }
GUEST_FN(f_003bcf98) { return f_003bcfa0(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003bcfbc) { return f_003bcfc4(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003bcfe0) { return f_003bcfe8(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003bd004) { return f_003bd00c(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003bd028) { return f_003c00bc(r0, r1, r2, r3, sp); }
GUEST_FN(f_003bd030) { return f_003c00c4(r0, r1, r2, r3, sp); }
GUEST_FN(f_003bd038) { return ret(1); }
GUEST_FN(f_003bd040) { return ret(1); }

// Casts between the primary pointer and the interface, and identities.
GUEST_FN(f_003bcf24) { return ret(r0 - 4); }
GUEST_FN(f_003bdd28) { return ret(r0 - 4); }
GUEST_FN(f_003bdd84) { return ret(r0 - 4); }
GUEST_FN(f_003bcf90) { return ret(r0 + 4); }
GUEST_FN(f_003bcf2c) { return ret(r0, r1); }
GUEST_FN(f_003bcd34) { return ret(r0, r1); }
GUEST_FN(f_003bdd30) { return ret(r0, r1); }
GUEST_FN(f_003bdd8c) { return ret(r0, r1); }

// Forwarders to the framework context (module, a, b): its entry 2 and its entry 13.
GUEST_FN(f_003bdd3c) { return vcall(accel(r0).context, 2, r1, r2, 0, sp); }
GUEST_FN(f_003bdd34) { return f_003bdd3c(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003bdd68) { return vcall(accel(r0).context, 13, r1, r2, 0, sp); }
GUEST_FN(f_003bdd58) { return ret(u32(accel(r0).refcount)); }
GUEST_FN(f_003bdd60) { return ret(accel(r0).listener_iface); }

// Static initialisers of the two sources.
GUEST_FN(f_003bd048) {
    write_default_limits(g_limits[0]);
    return ret(0);
}
GUEST_FN(f_003bddf0) {
    write_default_limits(g_limits[1]);
    return ret(0);
}
GUEST_INIT(f_003bd048);
GUEST_INIT(f_003bddf0);

// ---- the Android class ----

// Creates the Android accelerometer (allocator), or null.
GUEST_FN(f_003c5e3c) {
    const u32 size = sizeof(AndroidAccelerometerModule);
    const u32 m =
        lo32(vcall(r0, ALLOC_SLOT_ALIGNED, size, gaddr(kAndroidModuleName), 1, StackArgs(sp, {4, 0}).sp));
    if (!m) return ret(0);
    return f_003c64cc(m, 0, 0, 0, sp);
}

// Constructor (module): the module, its tables, the Java delegate and its two methods.
GUEST_FN(f_003c64cc) {
    f_003bd164(r0, 0, 0, 0, sp);
    auto& m = android(r0);
    m.base.vtable = gaddr(vt_AndroidAccelerometerModule);
    m.base.iface = gaddr(vt_AndroidAccelerometerModuleIface);
    m.base.listener_iface = gaddr(vt_AndroidAccelerometerModuleListener);
    const u32 java = gaddr(&m.java);
    f_0027fb28(java, gaddr(kAccelerometerJavaClass), 0, 0, sp);
    android(r0).enable_method =
        lo32(f_0027fa74(java, gaddr(kAccelerometerEnableMethod), gaddr(kAccelerometerEnableSig), 0, sp));
    android(r0).frequency_method = lo32(
        f_0027fa74(java, gaddr(kAccelerometerFrequencyMethod), gaddr(kAccelerometerFrequencySig), 0, sp));
    return ret(r0);
}

// Apply the running state (module, flag): the delegate switched on or off.
GUEST_FN(f_003c6458) {
    call_java(r0, android(r0).enable_method, r1, sp);
    return ret(r0);
}

// Set rate (module, rate as float bits): the delegate gets the delay code, the module the rate.
GUEST_FN(f_003c656c) {
    call_java(r0, android(r0).frequency_method, delay_code(asf(r1)), sp);
    return f_003bcebc(r0, r1, 0, 0, sp);
}
GUEST_FN(f_003c6564) { return f_003c656c(r0 - 4, r1, r2, r3, sp); }

// Adjust a reading (module, x, y, z addresses): each value in units of g, sign reversed.
GUEST_FN(f_003c633c) {
    for (u32 a : {r1, r2, r3}) ref<float>(a) = -(ref<float>(a) / ACCEL_GRAVITY);
    return ret(r0);
}

// Destructors: the Java references deleted, then the module's destructor.
GUEST_FN(f_003c648c) {
    auto& m = android(r0);
    m.base.vtable = gaddr(vt_AndroidAccelerometerModule);
    m.base.iface = gaddr(vt_AndroidAccelerometerModuleIface);
    m.base.listener_iface = gaddr(vt_AndroidAccelerometerModuleListener);
    f_0027faa4(gaddr(&m.java), 0, 0, 0, sp);
    return f_003bdb68(r0, 0, 0, 0, sp);
}
GUEST_FN(f_003c647c) { return f_003c648c(r0 - LISTENER_IFACE_OFFSET, r1, r2, r3, sp); }
GUEST_FN(f_003c6484) { return f_003c648c(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003c65fc) {
    f_003c648c(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_003c65ec) { return f_003c65fc(r0 - LISTENER_IFACE_OFFSET, r1, r2, r3, sp); }
GUEST_FN(f_003c65f4) { return f_003c65fc(r0 - 4, r1, r2, r3, sp); }
