// The millisecond frame clock: the frame clock base over the process's millisecond time, and the
// default initialiser of the application's eight-word kernel parameter record.
#include <cstddef>

#include "game/system/platform/frame_clock.h"
#include "guest_data.h"
#include "protos.h"

extern u32 vt_MillisecondClock[];

struct MillisecondClock {
    FrameClock base;
    u32 service;  // the system services object
};
static_assert(offsetof(MillisecondClock, service) == 32);

GUEST_TABLE(vt_MillisecondClock, f_00383610, f_00383614, f_00383610, f_00383628, f_00383604);

// construct (clock)
GUEST_FN(f_00383630) {
    f_0035c8b0(r0, 0, 0, 0, sp);
    auto& c = ref<MillisecondClock>(r0);
    c.base.vtable = gaddr(vt_MillisecondClock);
    c.service = lo32(f_00373780(0, 0, 0, 0, sp));
    c.base.last_time = f_00383628(r0, 0, 0, 0, sp);
    return ret(r0);
}

// now (clock) -> milliseconds, 64-bit
GUEST_FN(f_00383628) { return f_003732a8(0, 0, 0, 0, sp); }

// units per second (clock) -> 1000.0
GUEST_FN(f_00383604) { return retf(1000.0f); }

GUEST_FN(f_00383610) { return ret(r0); }

// deleting destructor (clock)
GUEST_FN(f_00383614) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Kernel parameter record defaults (record): words 1 to 6 zero, word 7 one, word 8 zero.
GUEST_FN(f_00383668) {
    u32* w = ptr<u32>(r0);
    for (int i = 0; i < 8; i++) w[i] = 0;
    w[6] = 1;
    return ret(r0);
}
