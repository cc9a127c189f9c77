// The platform layer's wall clock: gettimeofday with an optional shift to local time, and the
// C library's time scaled to a finer unit.
#include "guest.h"
#include "protos.h"

namespace {
struct TimeOfDay {
    s32 sec;
    s32 usec;
};
struct TimeZone {
    s32 minutes_west;
    s32 dst;
};
}  // namespace

// Time of day (time value or 0, time-zone record or 0, UTC flag): the result of gettimeofday;
// with the flag 0 the seconds are shifted by the time zone.
GUEST_FN(f_0028e11c) {
    TimeZone own{0, 0};
    const u32 tz = r1 ? r1 : gaddr(&own);
    uint64_t rc = imp_gettimeofday(r0, tz, 0, 0, 0);
    if (s32(lo32(rc)) == 0 && r0 && r2 == 0) {
        const TimeZone& z = ref<TimeZone>(tz);
        ref<TimeOfDay>(r0).sec += -60 * z.minutes_west + (z.dst ? 3600 : 0);
    }
    return rc;
}

namespace {
constexpr s64 TIME_SCALE = 1000000;  // the reading in microseconds
}  // namespace

// Scaled time (): the C library's time in seconds times the scale, as a signed 64-bit value.
GUEST_FN(f_0028fb30) { return ret64(u64(s64(s32(lo32(imp_time(0, 0, 0, 0, sp)))) * TIME_SCALE)); }
