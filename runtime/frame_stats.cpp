// Frame statistics: per-frame CPU, wall and driver time, and the memory footprint's marks.
#include "frame_stats.h"

#include <fcntl.h>
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "emulation.h"
#include "gl/gl_shim.h"
#include "jvm/jobjects.h"
#include "libc.h"
#include "threads.h"

namespace {

// Set by frame_stats_start and cleared by frame_stats_report; while it is false the per-frame
// calls return at once.
bool on = false;
int skip_frames = 0;
uint64_t gl_ns = 0;       // driver time of the current frame
uint64_t frame_cpu0 = 0;  // the frame's start, thread CPU clock
uint64_t frame_wall0 = 0;
// Sampled at the start and at frame ends, so a peak that comes and goes within one frame is not
// seen.
uint64_t high_water = 0;
// One figure per counted frame. The room for the frames a run announces is taken (and touched)
// when the statistics start, so that the process does not grow while the frames run.
struct Samples {
    // May be longer than count: the prepared zeros past count are room, not figures.
    std::vector<double> values;
    size_t count = 0;
    void prepare(size_t frames) {
        // assign rather than reserve, since writing the zeros is what touches the pages.
        values.assign(frames, 0.0);
        count = 0;
    }
    // Fills the prepared room first, then grows: with room for 2, the third figure is pushed back
    // and count stays equal to the size.
    void add(double v) {
        if (count < values.size())
            values[count] = v;
        else
            values.push_back(v);
        count++;
    }
    // Leaves out the unused zeros, which would pull the percentiles down in a run that ended
    // early.
    std::vector<double> taken() const { return {values.begin(), values.begin() + std::ptrdiff_t(count)}; }
};
// Frames beyond this many are not prepared for (their figures take room as they come).
constexpr size_t MAX_PREPARED_FRAMES = 1000000;

Samples cpu_us, wall_us, gl_us;
struct Mark {
    int frame;
    uint64_t high_water;
    uint64_t resident;
    GameHeapUse heap;
    GuestMallocUse host;
    uint32_t java_objects, sync_objects;
    uint64_t process_heap;
};
std::vector<Mark> marks;

// The bytes in use in the process's own heap (every host allocation: the runtime's, the
// libraries', the game's imports), its separately mapped blocks included.
uint64_t process_heap_in_use() {
    const struct mallinfo2 m = mallinfo2();
    return uint64_t(m.uordblks) + uint64_t(m.hblkhd);
}

Mark mark_now(int n) {
    // Filled by position: the order here must follow the fields of Mark.
    return {n,           high_water,  frame_stats_resident(), game_heap_use(), guest_malloc_use(),
            obj_count(), sobj_live(), process_heap_in_use()};
}

uint64_t clock_ns(clockid_t id) {
    timespec t{};
    clock_gettime(id, &t);
    return uint64_t(t.tv_sec) * 1000000000ull + uint64_t(t.tv_nsec);
}

// Adds its own lifetime to gl_ns. The destructor runs after the driver's call has returned, so the
// wrapper needs no variable for the result and serves void functions too.
struct DriverTime {
    uint64_t t0 = clock_ns(CLOCK_MONOTONIC);
    ~DriverTime() { gl_ns += clock_ns(CLOCK_MONOTONIC) - t0; }
};

// A timing wrapper per desktop entry point: Orig holds the driver's pointer.
template <class F>
struct Timed;
template <class R, class... A>
struct Timed<R (*)(A...)> {
    // Orig is the address of the pointer, fixed at compile time, so each entry point gets its own
    // plain function with the driver's signature; the pointer's value is read at each call.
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
// Skips an entry point that is null or wrapped already: wrapping twice would store the wrapper as
// its own original, and its first call would never end.
#define FS_WRAP(name)                                                                \
    if (dgl_##name && dgl_##name != &Timed<decltype(&::name)>::call<&orig_##name>) { \
        orig_##name = dgl_##name;                                                    \
        dgl_##name = &Timed<decltype(&::name)>::call<&orig_##name>;                  \
    }
    DGL_ENTRY_POINTS(FS_WRAP)
#undef FS_WRAP
}

void unwrap_entry_points() {
// Puts the driver's pointer back only where the wrapper is still in place; a pointer changed since
// then is kept.
#define FS_UNWRAP(name) \
    if (orig_##name && dgl_##name == &Timed<decltype(&::name)>::call<&orig_##name>) dgl_##name = orig_##name;
    DGL_ENTRY_POINTS(FS_UNWRAP)
#undef FS_UNWRAP
}

}  // namespace

// The frames to leave out, or -1 for no statistics: "0" counts from the first frame, "120" leaves
// out 120, "12x" gives -1 because text remains after the number. The upper limit keeps the value
// within an int.
int frame_stats_skip(const char* setting) {
    if (!setting || !*setting) return -1;
    char* end = nullptr;
    long v = std::strtol(setting, &end, 10);
    if (*end || v < 0 || v > 1000000000L) return -1;
    return int(v);
}

void frame_stats_start(int skip, int frames) {
    on = true;
    skip_frames = skip;
    gl_ns = 0;
    high_water = frame_stats_footprint();
    // 1000 frames with 100 skipped prepare 900 figures. The comparison comes first because a
    // negative difference would turn into a huge size_t; a run without a frame limit prepares
    // none.
    const size_t counted = frames > skip ? std::min(size_t(frames - skip), MAX_PREPARED_FRAMES) : 0;
    for (Samples* s : {&cpu_us, &wall_us, &gl_us}) s->prepare(counted);
    marks.clear();
    // One mark per 1000 frames, with one to spare.
    marks.reserve(size_t(std::max(frames, 0)) / 1000 + 1);
    wrap_entry_points();
}

bool frame_stats_on() { return on; }

void frame_stats_frame_begin() {
    if (!on) return;
    // Also drops the driver time of a frame that began but never reached its end, as a paused one
    // does.
    gl_ns = 0;
    // This clock counts the calling thread only, so a frame must begin and end on the same thread.
    frame_cpu0 = clock_ns(CLOCK_THREAD_CPUTIME_ID);
    frame_wall0 = clock_ns(CLOCK_MONOTONIC);
}

void frame_stats_frame_end(int n) {
    if (!on) return;
    // Both clocks are read before the bookkeeping below, which stays out of the frame's figures.
    uint64_t cpu = clock_ns(CLOCK_THREAD_CPUTIME_ID) - frame_cpu0;
    uint64_t wall = clock_ns(CLOCK_MONOTONIC) - frame_wall0;
    // Frames count from 1: with 100 skipped, frame 101 is the first one kept. The high water and
    // the marks below take in the skipped frames too.
    if (n > skip_frames) {
        cpu_us.add(double(cpu) / 1000.0);
        wall_us.add(double(wall) / 1000.0);
        gl_us.add(double(gl_ns) / 1000.0);
    }
    high_water = std::max(high_water, frame_stats_footprint());
    if (n % 1000 == 0) marks.push_back(mark_now(n));
}

// For driver time spent outside the wrapped entry points, such as the buffer swap timed by the
// frame loop.
void frame_stats_add_gl_ns(uint64_t ns) {
    if (on) gl_ns += ns;
}

uint64_t frame_stats_footprint() { return uint64_t(g_brk - g_brk_base) + uint64_t(g_mapped_bytes); }

uint64_t frame_stats_resident() {
    // The second figure of /proc/self/statm, in pages; read without the C library's buffers.
    const int fd = ::open("/proc/self/statm", O_RDONLY);
    if (fd < 0) return 0;
    char text[128];
    // One byte is kept back for the terminator that sscanf needs.
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return 0;
    text[n] = 0;
    unsigned long long size = 0, resident = 0;
    if (std::sscanf(text, "%llu %llu", &size, &resident) != 2) return 0;
    return uint64_t(resident) * uint64_t(sysconf(_SC_PAGESIZE));
}

// Takes the nearest rank, without averaging, from a sorted copy: the median of 4 values is rank 2,
// index 1, the lower of the middle two; p99 of 10 values is rank 10, the largest.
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
    const uint64_t resident = frame_stats_resident();  // before the report's own copies
    const std::vector<double> cpu = cpu_us.taken(), wall = wall_us.taken(), gl = gl_us.taken();
    std::fprintf(stderr,
                 "[FRAME_STATS] frames=%zu after=%d mode=%s cpu_us median=%.1f p99=%.1f "
                 "wall_us median=%.1f p99=%.1f gl_us median=%.1f p99=%.1f\n",
                 cpu.size(), skip_frames, mode, frame_stats_percentile(cpu, 0.5),
                 frame_stats_percentile(cpu, 0.99), frame_stats_percentile(wall, 0.5),
                 frame_stats_percentile(wall, 0.99), frame_stats_percentile(gl, 0.5),
                 frame_stats_percentile(gl, 0.99));
    for (const Mark& m : marks)
        std::fprintf(
            stderr,
            "[FRAME_STATS] memory frame=%d high_water=%llu resident=%llu heap_blocks=%u heap_bytes=%llu "
            "host_blocks=%lld host_bytes=%lld java_objects=%u sync_objects=%u process_heap=%llu\n",
            m.frame, (unsigned long long)m.high_water, (unsigned long long)m.resident, m.heap.blocks,
            (unsigned long long)m.heap.bytes, (long long)m.host.blocks, (long long)m.host.bytes,
            m.java_objects, m.sync_objects, (unsigned long long)m.process_heap);
    std::fprintf(stderr, "[FRAME_STATS] memory end high_water=%llu resident=%llu\n",
                 (unsigned long long)high_water, (unsigned long long)resident);
    // The driver's pointers go back before the flag is cleared; a second report prints nothing,
    // and a later start wraps them anew.
    unwrap_entry_points();
    on = false;
}
