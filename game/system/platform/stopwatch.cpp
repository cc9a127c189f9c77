// The stopwatch: microseconds from gettimeofday, accumulated over runs, reported in one of seven
// units through a float factor; the time-limit variant's end time; the module's tick rates and
// factor table, and its start-up initialiser.
#include "game/system/platform/stopwatch.h"

#include "game/core/sync_types.h"
#include "guest_data.h"
#include "host.h"
#include "protos.h"

namespace {

constexpr s64 TICKS_PER_SECOND = 1000000;
// Units per second of the codes 2 to 6: seconds, hundredths, milliseconds, microseconds and
// nanoseconds. Divided by a tick rate they convert microseconds into the unit.
constexpr float kUnitsPerSecond[5] = {1.0f, 100.0f, 1000.0f, 1000000.0f, 1000000000.0f};
// Codes 0, 1 at equal rates and every unknown code keep microseconds.
constexpr float kDefaultFactor = 1.0f;
// Added before the elapsed time is truncated, so it rounds to the nearest unit.
constexpr float kRoundingAddend = 0.5f;

struct {
    s64 r1, r2;
    float factors[2][5];
} g_units;

// What the initialiser sets up for the module's other users: a start-up count, a shared list head
// guarded by a recursive mutex, a copied 64-bit value and a block of sixteen limit words.
struct ListHead {
    u32 next, prev;
};
struct {
    s32 startups;
    u32 head_ptr;
    ListHead head;
    Mutex mutex;
} g_module;
s64 g_time_origin = 0;
s64 g_time_origin_copy = 0;
u32 g_limit_words[16];
constexpr u32 kLimitWords[16] = {0, 0, 0, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0x7FFFFFFFu,
                                 0, 0, 0, 0,           0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};

s64 now_us(u32 sp) {
    struct {
        s32 sec, usec;
    } tv{};
    imp_gettimeofday(gaddr(&tv), 0, 0, 0, sp);
    return s64(tv.sec) * 1000000 + tv.usec;
}

void start_if_stopped(Stopwatch& w, u32 sp) {
    if (w.start == 0) w.start = now_us(sp);
}

// Microseconds of a limit in the stopwatch's units; a limit the factor cannot convert (a zero
// factor, or more than 64 bits of microseconds) saturates.
u64 limit_us(u32 limit, float factor) {
    const float us = float(limit) / factor;
    if (!(us < 18446744073709551616.0f)) return ~u64(0);
    return u64(us);
}

void create_shared_list(u32 sp) {
    g_module.head.next = g_module.head.prev = gaddr(&g_module.head);
    u32 attr = 0;
    imp_pthread_mutexattr_init(gaddr(&attr), 0, 0, 0, sp);
    imp_pthread_mutexattr_setpshared(gaddr(&attr), 0, 0, 0, sp);
    imp_pthread_mutexattr_settype(gaddr(&attr), G_PTHREAD_MUTEX_RECURSIVE, 0, 0, sp);
    imp_pthread_mutex_init(gaddr(&g_module.mutex.mutex), gaddr(&attr), 0, 0, sp);
    imp_pthread_mutexattr_destroy(gaddr(&attr), 0, 0, 0, sp);
    g_module.mutex.nesting = 0;
    g_module.head_ptr = gaddr(&g_module.head);
}

}  // namespace

// Set units (stopwatch, units code).
GUEST_FN(f_0028ca24) {
    auto& w = ref<Stopwatch>(r0);
    const s32 code = s32(r1);
    w.units = code;
    w.factor = kDefaultFactor;
    if (code == 1) {
        if (g_units.r1 != g_units.r2 && g_units.r2 != 0)
            w.factor = float(u64(g_units.r1)) / float(u64(g_units.r2));
    } else if (code >= 2 && code <= 6) {
        w.factor = g_units.factors[0][code - 2];
    }
    return ret(r0);
}

// Constructors (stopwatch, units code, start flag): two instances.
GUEST_FN(f_00293288) {
    auto& w = ref<Stopwatch>(r0);
    w.start = 0;
    w.elapsed = 0;
    w.units = 0;
    w.factor = kDefaultFactor;
    f_0028ca24(r0, r1, 0, 0, sp);
    if (r2) start_if_stopped(ref<Stopwatch>(r0), sp);
    return ret(r0);
}
GUEST_FN(f_00293304) { return f_00293288(r0, r1, r2, 0, sp); }

// Stop (stopwatch): the running time is folded into the elapsed count.
GUEST_FN(f_00291c7c) {
    auto& w = ref<Stopwatch>(r0);
    if (w.start != 0) {
        w.elapsed += now_us(sp) - w.start;
        w.start = 0;
    }
    return ret(r0);
}

// Elapsed time in the stopwatch's units (stopwatch), unsigned 64-bit; a running stopwatch keeps
// running.
GUEST_FN(f_00293180) {
    const auto& w = ref<Stopwatch>(r0);
    s64 e = w.elapsed;
    if (w.start != 0) e += now_us(sp) - w.start;
    return ret64(u64(float(e) * w.factor + kRoundingAddend));
}

// Time limit (limit stopwatch, limit in its units, start flag): the end time is now plus the limit.
GUEST_FN(f_002930e8) {
    auto& l = ref<LimitStopwatch>(r0);
    l.end = now_us(sp) + s64(limit_us(r1, l.watch.factor));
    if (r2) start_if_stopped(l.watch, sp);
    return ret(r0);
}

// The module's tick rate, 64-bit.
GUEST_FN(f_0028cb3c) { return ret64(u64(g_units.r1)); }

// Factor table: the units per second over each tick rate.
GUEST_FN(f_0028c900) {
    const float r1f = float(g_units.r1), r2f = float(g_units.r2);
    for (u32 i = 0; i < 5; i++) {
        g_units.factors[0][i] = kUnitsPerSecond[i] / r1f;
        g_units.factors[1][i] = kUnitsPerSecond[i] / r2f;
    }
    return ret(0);
}

// Make sure the tick rates are set: a rate of 0 or 1 becomes microseconds.
GUEST_FN(f_0028c9c8) {
    if (u64(g_units.r1) <= 1) {
        g_units.r1 = g_units.r2 = TICKS_PER_SECOND;
        f_0028c900(0, 0, 0, 0, sp);
    }
    return ret(0);
}

// The module's static initialiser.
GUEST_FN(f_0028fb54) {
    if (g_module.startups++ == 0) create_shared_list(sp);
    // The module's exit-time destructor is not translated; the host never runs exit-time handlers.
    imp___aeabi_atexit(gaddr(&g_module), 0, data_object("__dso_handle"), 0, sp);
    g_time_origin_copy = g_time_origin;
    f_0028c9c8(0, 0, 0, 0, sp);
    for (u32 i = 0; i < 16; i++) g_limit_words[i] = kLimitWords[i];
    return ret(0);
}
GUEST_INIT(f_0028fb54);
