// Frame statistics: per-frame CPU, wall and driver time, and the memory footprint's marks.
#include "frame_stats.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "emulation.h"
#include "gl/gl_shim.h"
#include "libc.h"

namespace {

bool on = false;
int skip_frames = 0;
uint64_t gl_ns = 0;       // driver time of the current frame
uint64_t frame_cpu0 = 0;  // the frame's start, thread CPU clock
uint64_t frame_wall0 = 0;
uint64_t high_water = 0;
std::vector<double> cpu_us, wall_us, gl_us;
std::vector<std::pair<int, uint64_t>> marks;  // (frame, high-water mark at that frame)

uint64_t clock_ns(clockid_t id) {
    timespec t{};
    clock_gettime(id, &t);
    return uint64_t(t.tv_sec) * 1000000000ull + uint64_t(t.tv_nsec);
}

struct DriverTime {
    uint64_t t0 = clock_ns(CLOCK_MONOTONIC);
    ~DriverTime() { gl_ns += clock_ns(CLOCK_MONOTONIC) - t0; }
};

// A timing wrapper per desktop entry point: Orig holds the driver's pointer.
template <class F>
struct Timed;
template <class R, class... A>
struct Timed<R (*)(A...)> {
    template <R (**Orig)(A...)>
    static R call(A... a) {
        DriverTime t;
        return (*Orig)(a...);
    }
};

#define FS_ORIG(name) decltype(&::name) orig_##name = nullptr;
DGL_ENTRY_POINTS(FS_ORIG)
#undef FS_ORIG

void wrap_entry_points() {
#define FS_WRAP(name)                                                                \
    if (dgl_##name && dgl_##name != &Timed<decltype(&::name)>::call<&orig_##name>) { \
        orig_##name = dgl_##name;                                                    \
        dgl_##name = &Timed<decltype(&::name)>::call<&orig_##name>;                  \
    }
    DGL_ENTRY_POINTS(FS_WRAP)
#undef FS_WRAP
}

void unwrap_entry_points() {
#define FS_UNWRAP(name) \
    if (orig_##name && dgl_##name == &Timed<decltype(&::name)>::call<&orig_##name>) dgl_##name = orig_##name;
    DGL_ENTRY_POINTS(FS_UNWRAP)
#undef FS_UNWRAP
}

}  // namespace

int frame_stats_skip(const char* setting) {
    if (!setting || !*setting) return -1;
    char* end = nullptr;
    long v = std::strtol(setting, &end, 10);
    if (*end || v < 0 || v > 1000000000L) return -1;
    return int(v);
}

void frame_stats_start(int skip) {
    on = true;
    skip_frames = skip;
    gl_ns = 0;
    high_water = frame_stats_footprint();
    cpu_us.clear();
    wall_us.clear();
    gl_us.clear();
    marks.clear();
    wrap_entry_points();
}

bool frame_stats_on() { return on; }

void frame_stats_frame_begin() {
    if (!on) return;
    gl_ns = 0;
    frame_cpu0 = clock_ns(CLOCK_THREAD_CPUTIME_ID);
    frame_wall0 = clock_ns(CLOCK_MONOTONIC);
}

void frame_stats_frame_end(int n) {
    if (!on) return;
    uint64_t cpu = clock_ns(CLOCK_THREAD_CPUTIME_ID) - frame_cpu0;
    uint64_t wall = clock_ns(CLOCK_MONOTONIC) - frame_wall0;
    if (n > skip_frames) {
        cpu_us.push_back(double(cpu) / 1000.0);
        wall_us.push_back(double(wall) / 1000.0);
        gl_us.push_back(double(gl_ns) / 1000.0);
    }
    high_water = std::max(high_water, frame_stats_footprint());
    if (n % 1000 == 0) marks.emplace_back(n, high_water);
}

void frame_stats_add_gl_ns(uint64_t ns) {
    if (on) gl_ns += ns;
}

uint64_t frame_stats_footprint() { return uint64_t(g_brk - g_brk_base) + uint64_t(g_mapped_bytes); }

double frame_stats_percentile(std::vector<double> v, double fraction) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    double rank = std::ceil(fraction * double(v.size()));
    size_t i = rank < 1 ? 0 : size_t(rank) - 1;
    return v[std::min(i, v.size() - 1)];
}

void frame_stats_report() {
    if (!on) return;
    const char* mode = under_emulation() ? "emulated" : "native";
    std::fprintf(stderr,
                 "[FRAME_STATS] frames=%zu after=%d mode=%s cpu_us median=%.1f p99=%.1f "
                 "wall_us median=%.1f p99=%.1f gl_us median=%.1f p99=%.1f\n",
                 cpu_us.size(), skip_frames, mode, frame_stats_percentile(cpu_us, 0.5),
                 frame_stats_percentile(cpu_us, 0.99), frame_stats_percentile(wall_us, 0.5),
                 frame_stats_percentile(wall_us, 0.99), frame_stats_percentile(gl_us, 0.5),
                 frame_stats_percentile(gl_us, 0.99));
    for (const auto& m : marks)
        std::fprintf(stderr, "[FRAME_STATS] memory frame=%d high_water=%llu\n", m.first,
                     (unsigned long long)m.second);
    std::fprintf(stderr, "[FRAME_STATS] memory end high_water=%llu\n", (unsigned long long)high_water);
    unwrap_entry_points();
    on = false;
}
