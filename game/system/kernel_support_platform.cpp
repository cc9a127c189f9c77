// The platform object's base (the framework context the JNI entry layer embeds): construction,
// its small virtual operations, and the stopwatch pieces it uses.
#include "game/core/kernel_types.h"
#include "game/core/types.h"
#include "game/shell/types.h"
#include "game/system/kernel_support_jni.h"
#include "guest_data.h"
#include "host.h"
#include "protos.h"

namespace {

constexpr u32 EVENT_APP_CODE0 = 6;

// Stopwatch module statics: tick rates and the factor table (two rows of five); the default
// factor keeps microseconds.
struct {
    s64 r1, r2;
    float factors[2][5];
} g_stopwatch_units;
constexpr float kDefaultFactor = 1.0f;
// Units per second of codes 2 to 6: seconds, hundredths, milliseconds, microseconds, nanoseconds.
constexpr float kUnitsPerSecond[5] = {1.0f, 100.0f, 1000.0f, 1000000.0f, 1000000000.0f};
constexpr s64 kMicrosecondsPerSecond = 1000000;
// Time limits at or beyond this many microseconds end at the largest time.
constexpr float kFarMicroseconds = 4.0e18f;
// Added before the elapsed time is truncated, so it rounds to the nearest unit.
constexpr float kRoundingAddend = 0.5f;

// The unit's start-up state: a counter of start-ups with a shared list and its recursive mutex,
// a copy of the start time value and the block of time bounds.
struct {
    s32 count;
    u32 list;  // address of `head`
    ListLink head;
    Mutex mutex;
    s64 start_value;
    s64 start_copy;
    u32 bounds[16];
} g_stopwatch_startup;
constexpr u32 kTimeBounds[16] = {0, 0, 0, 0x80000000u, ~0u, ~0u, ~0u, 0x7FFFFFFFu,
                                 0, 0, 0, 0,           ~0u, ~0u, ~0u, ~0u};

s64 now_us(u32 sp) {
    struct {
        s32 sec, usec;
    } tv{};
    imp_gettimeofday(gaddr(&tv), 0, 0, 0, sp);
    return s64(tv.sec) * 1000000 + tv.usec;
}

// The boolean Java call's class and method.
constexpr char kLinkClass[] = "com/qx/nimbus/SystemAndroidDelegate";
constexpr char kLinkMethod[] = "IntentView";
constexpr char kLinkSig[] = "(Ljava/lang/String;)Z";

}  // namespace

// The property store's table and the platform classes' tables.
GUEST_TABLE(vt_PropertyStore, f_00283548, f_00283574);
GUEST_TABLE(vt_PlatformBase, f_00280180, f_0028023c, f_0028a710, f_0027fc50, f_0027fc58, f_0027fc58,
            f_0027fca8, f_0027fc60, f_0027f00c, f_0027f014, f_0027f01c, f_0027fc68, f_0027fc8c, f_0027fcb0,
            f_0028a710, f_0028a710, f_0028a710, f_0028a710, f_0028a710, f_0028a710, f_0027f078, f_0027f248,
            f_002800e0);
// The platform class: 4 and 5 a device record's property as text and as integer (the modules ask
// these about their devices), 7 the lifecycle hub, 8 the module manager, 9 the event bus, 10 the
// allocator, 20 hands a link text to the Java side, 21 fills the properties from Java.
GUEST_TABLE(vt_Platform, f_0027f710, f_0027f760, f_0028a710, f_0027fc50, f_0027fd28, f_002800d0, f_0027fca8,
            f_0027fc60, f_0027f00c, f_0027f014, f_0027f01c, f_0027fc68, f_0027fc8c, f_0027fcb0, f_0028a710,
            f_0028a710, f_0028a710, f_0028a710, f_0028a710, f_0028a710, f_0027f078, f_0027f248, f_002800e0);

// Stopwatch: set units (stopwatch, units code).
GUEST_FN(f_0028ca24) {
    auto& w = ref<Stopwatch>(r0);
    const s32 code = s32(r1);
    w.units = code;
    w.factor = kDefaultFactor;
    const auto& u = g_stopwatch_units;
    if (code == 1) {
        if (u.r1 != u.r2 && u.r2 != 0) w.factor = float(u64(u.r1)) / float(u64(u.r2));
    } else if (code >= 2 && code <= 6) {
        w.factor = u.factors[0][code - 2];
    }
    return ret(r0);
}

// Stopwatch constructor (stopwatch, units code, start flag).
GUEST_FN(f_00293288) {
    auto& w = ref<Stopwatch>(r0);
    w.start = 0;
    w.elapsed = 0;
    w.units = 0;
    w.factor = kDefaultFactor;
    f_0028ca24(r0, r1, 0, 0, sp);
    if (r2 && w.start == 0) {
        struct {
            s32 sec, usec;
        } tv{};
        imp_gettimeofday(gaddr(&tv), 0, 0, 0, sp);
        w.start = s64(tv.sec) * 1000000 + tv.usec;
    }
    return ret(r0);
}

// Stopwatch: elapsed time in its units (stopwatch), unsigned 64-bit; a running stopwatch keeps
// running.
GUEST_FN(f_00293180) {
    const auto& w = ref<Stopwatch>(r0);
    s64 e = w.elapsed;
    if (w.start != 0) e += now_us(sp) - w.start;
    return ret64(u64(float(e) * w.factor + kRoundingAddend));
}

// The same constructor under its second entry.
GUEST_FN(f_00293304) { return f_00293288(r0, r1, r2, r3, sp); }

// Stopwatch: stop (stopwatch): the running time folds into the elapsed time.
GUEST_FN(f_00291c7c) {
    auto& w = ref<Stopwatch>(r0);
    if (w.start != 0) {
        w.elapsed += now_us(sp) - w.start;
        w.start = 0;
    }
    return ret(r0);
}

// Time limit (limit stopwatch, limit in its units, start flag): end = now + the limit in
// microseconds; the flag starts a stopped stopwatch.
GUEST_FN(f_002930e8) {
    auto& w = ref<LimitStopwatch>(r0);
    const float us = float(r1) / w.watch.factor;
    const s64 now = now_us(sp);
    // A factor of 0 (units not set up) gives the farthest end instead of an undefined conversion.
    if (!(us > 0.0f))
        w.end = now;
    else if (us >= kFarMicroseconds)
        w.end = INT64_MAX;
    else
        w.end = now + s64(us);
    if (r2 && w.watch.start == 0) w.watch.start = now_us(sp);
    return ret(r0);
}

// Factor table: the units per second of each code divided by the two tick rates.
GUEST_FN(f_0028c900) {
    auto& u = g_stopwatch_units;
    for (int i = 0; i < 5; i++) {
        u.factors[0][i] = kUnitsPerSecond[i] / float(u.r1);
        u.factors[1][i] = kUnitsPerSecond[i] / float(u.r2);
    }
    return ret(r0);
}

// The first tick rate (r0 low, r1 high).
GUEST_FN(f_0028cb3c) { return ret64(u64(g_stopwatch_units.r1)); }

// Makes sure the tick rates are set (microsecond ticks) and the factor table is computed.
GUEST_FN(f_0028c9c8) {
    auto& u = g_stopwatch_units;
    if (u64(u.r1) <= 1) {
        u.r1 = u.r2 = kMicrosecondsPerSecond;
        f_0028c900(0, 0, 0, 0, sp);
    }
    return ret(r0);
}

// The unit's static initialiser: the shared list and its mutex on the first start-up, the start
// value's copy, the tick rates and the time bounds.
GUEST_FN(f_0028fb54) {
    auto& g = g_stopwatch_startup;
    if (g.count++ == 0) {
        g.head.next = g.head.prev = gaddr(&g.head);
        f_0029552c(gaddr(&g.mutex), 0, 1, 0, sp);
        g.list = gaddr(&g.head);
    }
    // The list's destructor is not translated; the host never runs exit-time handlers.
    imp___aeabi_atexit(gaddr(&g.head), 0, data_object("__dso_handle"), 0, sp);
    g.start_copy = g.start_value;
    f_0028c9c8(0, 0, 0, 0, sp);
    for (u32 i = 0; i < 16; i++) g.bounds[i] = kTimeBounds[i];
    return ret(0);
}
GUEST_INIT(f_0028fb54);

// Platform object base constructor (storage).
GUEST_FN(f_002801a8) {
    auto& p = ref<PlatformObject>(r0);
    p.vtable = gaddr(vt_PlatformBase);
    p.allocator = p.bus = p.hub = p.registry = p.callback = 0;
    p.property_vtable = gaddr(vt_PropertyStore);
    auto& m = p.config_map;
    m.unused = 0;
    m.right = m.left = gaddr(&m.right);
    m.parent = 0;
    m.colour = 0;
    m.size = 0;
    m.alloc[0] = lo32(f_0027e560(0, 0, 0, 0, sp));
    m.alloc[1] = 0;
    f_00293288(gaddr(&p.clock), 0, 0, 0, sp);
    p.value88 = 0;
    return ret(r0);
}

// Platform object constructor (storage): the base, then the platform class.
GUEST_FN(f_0027f738) {
    f_002801a8(r0, 0, 0, 0, sp);
    ref<PlatformObject>(r0).vtable = gaddr(vt_Platform);
    return ret(r0);
}

// The lifecycle hub; the re-attach question; a forward to the callback object's slot 5.
GUEST_FN(f_0027fc60) { return ret(ref<PlatformObject>(r0).hub); }
GUEST_FN(f_0027fc68) {
    const u32 answer = lo32(vcall(ref<PlatformObject>(r0).hub, 0, r1, r2, 0, sp));
    return ret(answer == 1 ? 0 : 1);
}
GUEST_FN(f_0027fc8c) { return vcall(ref<PlatformObject>(r0).callback, 5, r1, r2, 0, sp); }

// Posts the application event of code 0, then keeps the value.
GUEST_FN(f_0027fcb0) {
    auto& p = ref<PlatformObject>(r0);
    const u64 answer = vcall(p.bus, BUS_SLOT_POST, EVENT_APP_CODE0, 0, 0, StackArgs(sp, {0}).sp);
    ref<PlatformObject>(r0).value88 = r1;
    return answer;
}

// Constant operations.
GUEST_FN(f_0027fc50) { return ret(0); }
GUEST_FN(f_0027fc58) { return ret(0); }
GUEST_FN(f_0027fca8) { return ret(4); }
GUEST_FN(f_0026c268) { return ret(r0, r1); }

// Boolean Java call (platform, UTF-8 text): 1 when the Java method answered false.
GUEST_FN(f_0027f078) {
    JavaClassRefWords cls;
    f_0027fb28(gaddr(&cls), gaddr(kLinkClass), 0, 0, sp);
    const u32 env = lo32(f_0027e930(0, 0, 0, 0, sp));
    const u32 method = lo32(f_0027fa74(gaddr(&cls), gaddr(kLinkMethod), gaddr(kLinkSig), 0, sp));
    const u32 text = jni::call32(env, jni::NewStringUTF, r1, 0, 0, sp);
    const u32 answer = jni::call32(env, jni::CallBooleanMethod, cls.obj, method, text, sp);
    jni::call(env, jni::DeleteLocalRef, text, 0, 0, sp);
    f_0027faa4(gaddr(&cls), 0, 0, 0, sp);
    return ret(answer == 0 ? 1 : 0);
}

// Property store: its node allocator and string allocator (store, allocator), flags 0.
GUEST_FN(f_002833f4) {
    auto& map = ref<OrderedMapWords>(r0 + 4);
    map.alloc[0] = r1;
    map.alloc[1] = 0;
    ref<u32>(r0 + 36) = r1;
    return ret(r0);
}
