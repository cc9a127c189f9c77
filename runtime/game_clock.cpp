// The game's clocks: the host's, or a fixed-step clock that moves only from frame to frame.
#include "game_clock.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <limits>

namespace game_clock {
namespace {

constexpr int64_t NS_PER_SECOND = 1000000000;
constexpr int64_t NS_PER_MS = 1000000;

// The mode decides what g_step_ms and g_elapsed_ns mean: HOST ignores both, FIXED adds g_step_ms
// at each frame, and FOLLOW measures each step on the host and leaves g_step_ms at 0.
enum Mode : int { HOST, FIXED, FOLLOW };
std::atomic<int> g_mode{HOST};
std::atomic<uint32_t> g_step_ms{0};
// The game's time since the start, read by every thread that reads a clock; the game thread moves
// it on at each frame.
std::atomic<int64_t> g_elapsed_ns{0};
std::atomic<uint32_t> g_last_step_ms{0};
// Following the host: its monotonic clock at the start and the whole milliseconds counted since.
int64_t g_host_start_ns = 0;
int64_t g_host_counted_ms = 0;

int64_t elapsed_ns() { return g_elapsed_ns.load(); }

int64_t host_ns(clockid_t id) {
    timespec t{};
    ::clock_gettime(id, &t);
    return int64_t(t.tv_sec) * NS_PER_SECOND + t.tv_nsec;
}

timespec from_ns(int64_t ns) {
    // The bound matters where time_t has 32 bits: later seconds stop at the largest value instead
    // of wrapping to a negative time.
    constexpr int64_t MAX_SECONDS = std::numeric_limits<time_t>::max();
    if (ns / NS_PER_SECOND >= MAX_SECONDS) return timespec{time_t(MAX_SECONDS), 0};
    return timespec{time_t(ns / NS_PER_SECOND), long(ns % NS_PER_SECOND)};
}

}  // namespace

bool configure(const char* setting) {
    if (!setting || !*setting) {
        set_step_ms(0);
        return true;
    }
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an earlier error would
    // otherwise reject a good setting.
    errno = 0;
    const long ms = std::strtol(setting, &end, 10);
    // Trailing text such as "16ms" leaves end on the 'm' and is refused; the range is checked
    // before the cast to 32 bits.
    if (errno != 0 || *end != '\0' || ms < 0 || ms > long(MAX_STEP_MS)) return false;
    set_step_ms(uint32_t(ms));
    return true;
}

void set_step_ms(uint32_t ms) {
    g_elapsed_ns.store(0);
    g_last_step_ms.store(0);
    g_step_ms.store(ms);
    // Stored last, so a thread that sees FIXED also sees the time restarted and the step in place.
    g_mode.store(ms ? FIXED : HOST);
}

uint32_t step_ms() { return g_step_ms.load(); }

void follow_host() {
    g_elapsed_ns.store(0);
    g_last_step_ms.store(0);
    g_step_ms.store(0);
    g_host_start_ns = host_ns(CLOCK_MONOTONIC);
    g_host_counted_ms = 0;
    g_mode.store(FOLLOW);
}

void set_frame_step(uint32_t ms) {
    // Unlike set_step_ms, a step of 0 here stays FIXED: the clock stands still rather than going
    // back to the host's.
    g_step_ms.store(ms);
    g_mode.store(FIXED);
}

bool fixed() { return g_mode.load() != HOST; }

void frame() {
    uint32_t step = 0;
    if (g_mode.load() == FOLLOW) {
        // Counted from the start, not from the last frame, so cut-off fractions are not lost:
        // frames at 16.7 and 33.4 ms give steps of 16 and 17.
        const int64_t ms = (host_ns(CLOCK_MONOTONIC) - g_host_start_ns) / NS_PER_MS;
        step = uint32_t(ms - g_host_counted_ms);
        g_host_counted_ms = ms;
    } else if (g_mode.load() == FIXED) {
        step = g_step_ms.load();
    } else {
        return;
    }
    g_last_step_ms.store(step);
    g_elapsed_ns.fetch_add(int64_t(step) * NS_PER_MS);
}

uint32_t last_step_ms() { return g_last_step_ms.load(); }

timespec now(bool realtime) {
    if (!fixed()) {
        timespec t{};
        ::clock_gettime(realtime ? CLOCK_REALTIME : CLOCK_MONOTONIC, &t);
        return t;
    }
    return from_ns(int64_t(START_SECONDS) * NS_PER_SECOND + elapsed_ns());
}

uint32_t processor_us() {
    if (!fixed()) return uint32_t(::clock());
    // Wraps to 0 after about 71.6 minutes of game time, when the microseconds pass 32 bits.
    return uint32_t(elapsed_ns() / 1000);
}

timespec host_deadline(const timespec& guest) {
    if (!fixed() || guest.tv_nsec < 0 || guest.tv_nsec >= NS_PER_SECOND) return guest;
    const timespec game = now(true);
    const int64_t left =
        (int64_t(guest.tv_sec) - game.tv_sec) * NS_PER_SECOND + (guest.tv_nsec - game.tv_nsec);
    // With the game at 1700000000.000 s, a deadline of 1700000000.250 s becomes the host's time
    // plus 250 ms; one already past becomes the host's present time, so the wait ends at once.
    return from_ns(host_ns(CLOCK_REALTIME) + (left > 0 ? left : 0));
}

}  // namespace game_clock
