// Platform-call trace, watchdog and fatal-signal reports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <regex>

#include "protos.h"
#include "sanitizer.h"
#include "test_support.h"

namespace {

bool contains(const std::string& text, const std::string& pattern) {
    return std::regex_search(text, std::regex(pattern));
}

TEST(Trace, RecordsEveryPlatformCallInOrder) {
    cvtest::TempDir dir;
    std::string path = dir.file("trace");
    cvtest::RunResult r = cvtest::run_in_child([&] {
        trace_open(path.c_str());
        for (int i = 0; i < 3; i++) imp_malloc(16, 0, 0, 0, 0);
        imp_utime(0, 0, 0, 0, 0);
        imp_utime(0, 0, 0, 0, 0);
        std::fclose(trace_f);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(cvtest::read_text(path), "malloc\nmalloc\nmalloc\nutime\nutime\n");
}

TEST(Trace, UnwritableTraceFileMeansNoTrace) {
    trace_open("/nonexistent-dir/trace");
    EXPECT_EQ(trace_f, nullptr);
    tr("anything");  // must not crash
}

TEST(Watchdog, ReportsAStalledFrameCounter) {
    // The stack dump interrupts every thread with a signal; the address checker's thread records
    // fail their own consistency checks when that happens under user-mode emulation.
    if (cvtest::sanitizer_under_emulation())
        GTEST_SKIP() << "signals to threads under the sanitizers in emulation";
    cvtest::RunResult r = cvtest::run_in_child([] {
        g_frame_counter = 0;
        start_watchdog(1);
        for (;;) pause();
    });
    EXPECT_EQ(r.status, 124);
    EXPECT_TRUE(contains(r.err, "\n!! watchdog: no frame for 1 s \\(frame 0\\)\\. Thread stacks:\n"))
        << r.err;
    // Both threads (the stalled one and the watchdog) print their stacks.
    EXPECT_TRUE(contains(r.err, "THREAD [0-9]+ backtrace:( 0x[0-9a-f]+)+\nTHREAD [0-9]+ backtrace:"))
        << r.err;
    EXPECT_TRUE(contains(r.err, "guest image base (0|0x[0-9a-f]+)\n$")) << r.err;
}

TEST(Watchdog, StaysQuietWhileFramesAreDrawn) {
    cvtest::RunResult r = cvtest::run_in_child([] {
        start_watchdog(1);
        for (int i = 0; i < 25; i++) {  // 2.5 s of frames, then a clean end
            g_frame_counter = g_frame_counter + 1;
            usleep(100 * 1000);
        }
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST(FatalSignals, ReportWhereTheProcessDied) {
    // The sanitizers catch these faults themselves (a null store, a division by zero) and end the
    // process with their own report before the signal handlers under test can run.
    if (cvtest::kSanitizerBuild) GTEST_SKIP() << "the sanitizers report these faults first";
    struct {
        const char* what;
        int signal;
        void (*crash)();
        const char* fault;
    } cases[] = {
        {"null write", 11, [] { *static_cast<volatile int*>(nullptr) = 1; }, "fault address \\(nil\\)"},
        {"division by zero", 8,
         [] {
             volatile int zero = 0;
             volatile int x = 7 / zero;
             (void)x;
         },
         "fault address 0x[0-9a-f]+"},
        // A signal sent has no fault address: the sender is named.
        {"abort", 6, [] { std::abort(); }, "sent by the program itself"},
        {"kill -SEGV from another process", 11,
         [] {
             const pid_t self = getpid();
             const pid_t sender = fork();
             if (sender == 0) {
                 kill(self, SIGSEGV);
                 _exit(0);
             }
             std::printf("sender %d\n", int(sender));
             std::fflush(stdout);
             for (;;) pause();
         },
         "sent by process [0-9]+"},
        // After a library without initialisers the line says that none were run.
        {"abort without initialisers", 6, [] { std::abort(); },
         "sent by the program itself \\(no initialisers were run: the library has none\\)"},
    };
    cvtest::TempDir dir;
    elfw::ElfBuilder b;
    b.put32(0x414000, 0);
    const std::string lib = dir.file("lib.so");
    cvtest::write_bytes(lib, b.build());
    for (auto& c : cases) {
        cvtest::RunResult r = cvtest::run_in_child([&] {
            if (std::strstr(c.what, "without initialisers")) {
                testing::internal::CaptureStdout();
                cvtest::load_file(lib);
                testing::internal::GetCapturedStdout();
            }
            install_fatal_handlers();
            c.crash();
        });
        EXPECT_EQ(r.status, 139) << c.what;
        std::string head = "\n!! signal " + std::to_string(c.signal) + " at pc=0x[0-9a-f]+, " + c.fault +
                           "\nbacktrace \\(use nm -n cvpc_native to map\\):( 0x[0-9a-f]+)+" +
                           "\nguest image base (0|0x[0-9a-f]+)\n" +
                           "!! the stores handed to the storing thread: 0 finished, 0 dropped\n$";
        EXPECT_TRUE(contains(r.err, head)) << c.what << "\n" << r.err;
        if (const size_t at = r.out.find("sender "); at != std::string::npos)
            EXPECT_NE(
                r.err.find(", sent by process " + r.out.substr(at + 7, r.out.find('\n', at) - at - 7) + "\n"),
                std::string::npos)
                << r.out << r.err;
    }
}

}  // namespace
