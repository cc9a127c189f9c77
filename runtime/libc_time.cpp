// The game's time imports: wall and monotonic clocks, sleeping, polling and broken-down time.
// Guest time values, timespec and timeval fields are 32-bit words. The clocks read the game
// clock (game_clock.h): the host's clocks, or a fixed step per frame; sleeps take real time.
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>

#include "game_clock.h"
#include "host.h"
#include "libc.h"

namespace {
// The game's wall clock as `time` reports it.
constexpr uint32_t FIXED_TIME = game_clock::START_SECONDS;
// The guest's clock ids for the real-time clocks; every other id reads the monotonic clock.
constexpr uint32_t GUEST_CLOCK_REALTIME = 0;
constexpr uint32_t GUEST_CLOCK_REALTIME_COARSE = 5;

// {seconds, nanoseconds} or {seconds, microseconds}: two 32-bit words.
struct GuestTimePair {
    int32_t sec;
    int32_t frac;
};
static_assert(sizeof(GuestTimePair) == 8);

// The broken-down time record the game reads: nine 32-bit fields, the offset from UTC and a
// pointer to the zone name. The host's record has the same layout.
static_assert(sizeof(struct tm) == 44);
static_assert(offsetof(struct tm, tm_isdst) == 32);
static_assert(offsetof(struct tm, tm_gmtoff) == 36);
static_assert(offsetof(struct tm, tm_zone) == 40);

timespec to_host(const GuestTimePair& g) { return timespec{time_t(g.sec), long(g.frac)}; }
GuestTimePair to_guest(const timespec& t) { return {int32_t(t.tv_sec), int32_t(t.tv_nsec)}; }

void note_sleep(const GuestTimePair& d) {
    HostSleeps& r = host_sleeps();
    r.sleeps++;
    r.last_sec = d.sec;
    r.last_nsec = d.frac;
}
}  // namespace

// The game's wall clock stands still; the value is also stored through a non-null argument.
IMPORT_FN(time) {
    tr("time");
    if (r0) ref<uint32_t>(r0) = FIXED_TIME;
    return ret(FIXED_TIME);
}

// r0 = clock id, r1 = guest timespec. Game code builds absolute real-time deadlines from the
// real-time clock, and the timed waits compare them with it, so the clock ids are honoured.
IMPORT_FN(clock_gettime) {
    tr("clock_gettime");
    const bool real = r0 == GUEST_CLOCK_REALTIME || r0 == GUEST_CLOCK_REALTIME_COARSE;
    ref<GuestTimePair>(r1) = to_guest(game_clock::now(real));
    return 0;
}

// r0 = guest timeval (filled when not 0); the time zone argument is ignored.
IMPORT_FN(gettimeofday) {
    tr("gettimeofday");
    if (r0) {
        const timespec now = game_clock::now(true);
        ref<GuestTimePair>(r0) = {int32_t(now.tv_sec), int32_t(now.tv_nsec / 1000)};
    }
    return 0;
}

// Processor time in microseconds (the game clock's time since its start when its step is fixed).
IMPORT_FN(clock) {
    tr("clock");
    return ret(game_clock::processor_us());
}

IMPORT_FN(usleep) {
    tr("usleep");
    note_sleep({int32_t(r0 / 1000000), int32_t(r0 % 1000000 * 1000)});
    ::usleep(r0);
    return 0;
}

// r0 = requested guest timespec; when the sleep is cut short and r1 is not 0, the time left is
// copied back to r1.
IMPORT_FN(nanosleep) {
    tr("nanosleep");
    note_sleep(ref<GuestTimePair>(r0));
    const timespec want = to_host(ref<GuestTimePair>(r0));
    timespec left{};
    const int rc = ::nanosleep(&want, &left);
    if (rc != 0 && r1) ref<GuestTimePair>(r1) = to_guest(left);
    return ret(uint32_t(rc));
}

// r0 = address of a 32-bit time value; the result is the host's static record (one for the
// whole process, as the platform keeps it).
IMPORT_FN(localtime) {
    tr("localtime");
    const time_t t = time_t(ref<int32_t>(r0));
    return ret(gaddr(::localtime(&t)));
}
IMPORT_FN(gmtime) {
    tr("gmtime");
    const time_t t = time_t(ref<int32_t>(r0));
    return ret(gaddr(::gmtime(&t)));
}
IMPORT_FN(mktime) {
    tr("mktime");
    return ret(uint32_t(::mktime(ptr<struct tm>(r0))));
}
