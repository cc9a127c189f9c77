// The frame clock base: construction, the clamped per-frame advance, the delta in seconds, and
// the framework step that advances an owner's clock and hands the delta to its listener.
#include "game/system/platform/frame_clock.h"

#include "guest_data.h"
#include "protos.h"

GUEST_TABLE(vt_FrameClock, f_0035c8ac, f_0035c954, 0, 0, 0);

// Constructor body (clock).
GUEST_FN(f_0035c8b0) {
    auto& c = ref<FrameClock>(r0);
    c.vtable = gaddr(vt_FrameClock);
    c.delta = 0;
    c.min_delta = 0;
    c.max_delta = FRAME_CLOCK_DEFAULT_MAX;
    return ret(r0);
}

// Advance (clock, two words for the time source): the delta since the last advance, measured on
// the low words with wrap-around, raised to the minimum and then lowered to the maximum.
GUEST_FN(f_0035c8dc) {
    const u64 now = vcall(r0, FRAME_CLOCK_NOW, r1, r2, 0, sp);
    auto& c = ref<FrameClock>(r0);
    s32 delta = s32(lo32(now) - lo32(c.last_time));
    if (delta < c.min_delta) delta = c.min_delta;
    if (delta > c.max_delta) delta = c.max_delta;
    c.last_time = now;
    c.delta = delta;
    return ret(u32(delta));
}

// Framework step (owner, two words): advances the owner's clock and ticks its listener with a
// pointer to the delta and the owner's second word.
GUEST_FN(f_00350610) {
    s32 delta = s32(lo32(f_0035c8dc(r0 + FRAME_STEP_CLOCK_OFFSET, r1, r2, 0, sp)));
    const u32 listener = ref<u32>(r0 + FRAME_STEP_LISTENER_OFFSET);
    vcall(listener, FRAME_LISTENER_TICK, gaddr(&delta), ref<u32>(r0 + 4), 0, sp);
    return ret(r0);
}

// The last delta in seconds (clock, two words for the time source).
GUEST_FN(f_0035c924) {
    const float units = asf(lo32(vcall(r0, FRAME_CLOCK_UNITS_PER_SECOND, r1, r2, 0, sp)));
    return retf(float(ref<FrameClock>(r0).delta) / units);
}

// Destructor (clock): nothing to release.
GUEST_FN(f_0035c8ac) { return ret(r0); }

// Deleting destructor (clock).
GUEST_FN(f_0035c954) {
    f_0027e644(r0, 0, 0, 0, sp);
    return ret(r0);
}
