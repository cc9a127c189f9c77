// Frame statistics: the setting, the percentiles, driver time through the wrapped GL entry points,
// and the memory footprint the marks follow.
#include "frame_stats.h"

#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "gl/gl_shim.h"
#include "libc.h"
#include "protos.h"
#include "test_support.h"

namespace {

TEST(FrameStats, SettingAndPercentiles) {
    struct {
        const char* text;
        int want;
    } skips[] = {{nullptr, -1}, {"", -1}, {"0", 0}, {"200", 200}, {"-3", -1}, {"12x", -1}, {"x", -1}};
    for (auto& c : skips) EXPECT_EQ(frame_stats_skip(c.text), c.want) << (c.text ? c.text : "(null)");

    std::vector<double> hundred;
    for (int i = 100; i >= 1; i--) hundred.push_back(i);  // unsorted on purpose
    struct {
        std::vector<double> v;
        double fraction, want;
    } cases[] = {
        {{}, 0.5, 0},        {{7}, 0.5, 7},          {{7}, 0.99, 7},
        {{3, 1, 2}, 0.5, 2}, {{4, 1, 3, 2}, 0.5, 2}, {hundred, 0.5, 50},
        {hundred, 0.99, 99}, {hundred, 1.0, 100},    {hundred, 0.0, 1},
    };
    for (auto& c : cases)
        EXPECT_EQ(frame_stats_percentile(c.v, c.fraction), c.want) << c.v.size() << " " << c.fraction;
}

int clears = 0;
void slow_clear(GLbitfield) {
    clears++;
    timespec t{0, 2000000};  // 2 ms in the "driver"
    nanosleep(&t, nullptr);
}

// With the statistics on, a GL call goes through a wrapper that counts its time and still reaches
// the driver's function; the report puts the driver's own pointer back.
TEST(FrameStats, DriverTimeOfWrappedCallsAndTheReport) {
    cvtest::RunResult r = cvtest::run_in_child([] {
        dgl_glClear = &slow_clear;
        frame_stats_start(1);
        if (dgl_glClear == &slow_clear) _exit(10);  // not wrapped
        for (int n = 1; n <= 3; n++) {
            frame_stats_frame_begin();
            dgl_glClear(0);
            frame_stats_frame_end(n);
        }
        frame_stats_report();
        if (dgl_glClear != &slow_clear) _exit(11);  // not restored
        if (clears != 3) _exit(12);
        if (frame_stats_on()) _exit(13);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    // Two frames after the first one, each with about 2 ms in the driver.
    double gl = 0, wall = 0;
    int frames = 0, after = -1;
    const char* line = std::strstr(r.err.c_str(), "[FRAME_STATS] frames=");
    ASSERT_NE(line, nullptr) << r.err;
    ASSERT_EQ(std::sscanf(line, "[FRAME_STATS] frames=%d after=%d", &frames, &after), 2) << line;
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(after, 1);
    ASSERT_NE(std::strstr(line, "gl_us median="), nullptr);
    std::sscanf(std::strstr(line, "gl_us median="), "gl_us median=%lf", &gl);
    std::sscanf(std::strstr(line, "wall_us median="), "wall_us median=%lf", &wall);
    EXPECT_GE(gl, 1900.0) << line;
    EXPECT_GE(wall, gl) << line;
    EXPECT_NE(r.err.find("[FRAME_STATS] memory end high_water="), std::string::npos) << r.err;
}

// The process's resident memory less its pages of files (code and data of its libraries that it
// touches first in the frames, which the kernel maps more of around each fault when they are in
// the page cache): its own memory, in bytes, from /proc/self/statm; 0 when it cannot be read.
uint64_t own_resident() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long long size = 0, resident = 0, shared = 0;
    const int n = std::fscanf(f, "%llu %llu %llu", &size, &resident, &shared);
    std::fclose(f);
    return n == 3 && resident >= shared ? uint64_t(resident - shared) * uint64_t(sysconf(_SC_PAGESIZE)) : 0;
}

// The figures of the frames a run announces have their room from the start: the process's own
// memory does not grow while those frames run, and the memory lines give its resident size.
TEST(FrameStats, AnnouncedFramesTakeNoMoreRoomAsTheyRun) {
    cvtest::RunResult r = cvtest::run_in_child([] {
        constexpr int frames = 200000;  // 4.8 MB of figures
        frame_stats_start(0, frames);
        if (frame_stats_resident() == 0) _exit(10);
        const uint64_t before = own_resident();
        if (before == 0) _exit(10);
        for (int n = 1; n <= frames; n++) {
            frame_stats_frame_begin();
            frame_stats_frame_end(n);
        }
        const uint64_t after = own_resident();
        std::fprintf(stderr, "resident before=%llu after=%llu\n", (unsigned long long)before,
                     (unsigned long long)after);
        if (after > before + (1u << 20)) _exit(11);
        frame_stats_report();
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("[FRAME_STATS] frames=200000 after=0"), std::string::npos) << r.err.substr(0, 300);
    unsigned long long high_water = 0, resident = 0;
    const char* mark = std::strstr(r.err.c_str(), "[FRAME_STATS] memory frame=1000 ");
    ASSERT_NE(mark, nullptr);
    ASSERT_EQ(std::sscanf(mark, "[FRAME_STATS] memory frame=1000 high_water=%llu resident=%llu", &high_water,
                          &resident),
              2)
        << mark;
    EXPECT_GT(resident, 0u);
}

// The footprint is the break's bytes plus every mapping made.
TEST(FrameStats, FootprintFollowsTheBreakAndTheMappings) {
    cvtest::RunResult r = cvtest::run_in_child([] {
        uint64_t before = frame_stats_footprint();
        imp_sbrk(0, 0, 0, 0, 0);  // makes the arena
        imp_sbrk(8192, 0, 0, 0, 0);
        if (frame_stats_footprint() != before + 8192) _exit(10);
        uint32_t stack[2] = {0xFFFFFFFFu, 0};
        uint32_t m = lo32(imp_mmap(0, 5000, 3, 0x22, gaddr(stack)));
        if (m == 0xFFFFFFFFu) _exit(11);
        if (frame_stats_footprint() != before + 8192 + 8192) _exit(12);  // two whole pages
    });
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
