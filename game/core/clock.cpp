// Time operations of the core runtime: sleeping for a number of milliseconds, and the
// process-wide clock object with its millisecond reading.
#include "game/core/static_objects.h"
#include "game/core/sync_types.h"
#include "guest_data.h"
#include "host.h"

// The default shared control block's vtable (owned by the static service unit); the clock lives
// until exit, so the block's operations are never reached.
extern u32 vt_StaticServiceControlBlock[3];

namespace {
// The value the clock keeps in word 3.
constexpr u32 CLOCK_WORD3 = 1000;

u32 g_clock_guard;
ClockObject g_clock;
}  // namespace

// Sleep milliseconds (milliseconds as a float): a whole number of milliseconds; zero yields.
GUEST_FN(f_00372ab4) {
    const s64 ms = arm_f2lz(asf(r0));
    const s64 sec = ms / 1000;
    TimeValue t{s32(sec), s32(u32(ms - sec * 1000) * 1000000u)};
    return f_0029447c(gaddr(&t), 0, 0, 0, sp);
}

// Clock instance (): the process-wide clock object, constructed on first use.
GUEST_FN(f_00373780) {
    const u32 clock = gaddr(&g_clock);
    if (!(__atomic_load_n(&g_clock_guard, __ATOMIC_ACQUIRE) & 1) &&
        lo32(imp___cxa_guard_acquire(gaddr(&g_clock_guard), 0, 0, 0, 0))) {
        f_003582a4(clock, 0, 0, 0, sp);
        g_clock.shared_obj = 0;
        g_clock.shared_ctrl = 0;
        g_clock.vtable = gaddr(vt_SharedMemberStatic);
        if (u32 block = lo32(f_0027e8e8(sizeof(SharedControlBlock), 0, 0, 0, sp))) {
            SharedControlBlock& b = ref<SharedControlBlock>(block);
            b.vtable = gaddr(vt_StaticServiceControlBlock);
            b.use_count = 1;
            b.weak_count = 1;
            b.size = 16;
            b.flag = 0;
            g_clock.shared_ctrl = block;
        }
        g_clock.word3 = CLOCK_WORD3;
        imp___cxa_guard_release(gaddr(&g_clock_guard), 0, 0, 0, 0);
        imp___aeabi_atexit(clock, vt_SharedMemberStatic[0], data_object("__dso_handle"), 0, sp);
    }
    return ret(clock);
}

// Clock now (clock object): milliseconds since the epoch, from the time of day in UTC.
GUEST_FN(f_003732a8) {
    TimeValue tv{};  // {seconds, microseconds}
    f_0028e11c(gaddr(&tv), 0, 1, 0, sp);
    return ret64(u64(s64(tv.sec) * 1000 + tv.nsec / 1000));
}
