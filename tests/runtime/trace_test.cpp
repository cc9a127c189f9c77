// Platform-call trace, watchdog and fatal-signal reports.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <regex>

#include "fatal_signals.h"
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

// Code whose frames the unwinder cannot follow. overflow_without_tables: a recursion of bare calls
// without unwind tables, its frame pointer set to the argument, until the stack overflows.
// crash_under_a_bad_return: a frame whose unwind table says its return address is the word on top
// of its stack, which holds the argument, before it calls crash_here.
extern "C" void overflow_without_tables(uintptr_t frame_pointer);
extern "C" void crash_under_a_bad_return(uintptr_t return_address);
extern "C" void crash_here() {
    if (cvtest::kSanitizerBuild) raise(SIGSEGV);
    *static_cast<volatile int*>(nullptr) = 1;
}
asm(".text\n"
    ".globl overflow_without_tables\n"
    ".type overflow_without_tables, @function\n"
    "overflow_without_tables:\n"
    "    mov 4(%esp), %ebp\n"
    "1:  call 1b\n"
    ".globl crash_under_a_bad_return\n"
    ".type crash_under_a_bad_return, @function\n"
    "crash_under_a_bad_return:\n"
    "    .cfi_startproc\n"
    "    pushl 4(%esp)\n"  // the unwind table still says: the return address is on top
    "    call crash_here\n"
    "    .cfi_endproc\n");

// A thread's stack with no access below it (the stack's guard) and above it: a frame pointer
// that points above the stack points at no memory.
struct FencedStack {
    static constexpr size_t PAGE = 4096, SIZE = 1 << 20;
    char* map = static_cast<char*>(
        mmap(nullptr, SIZE + 2 * PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    FencedStack() {
        mprotect(map, PAGE, PROT_NONE);
        mprotect(above(), PAGE, PROT_NONE);
    }
    char* above() const { return map + PAGE + SIZE; }
    void run(void* (*body)(void*), void* arg) {
        pthread_attr_t a;
        pthread_attr_init(&a);
        pthread_attr_setstack(&a, map + PAGE, SIZE);
        pthread_t t;
        pthread_create(&t, &a, body, arg);
        pthread_join(t, nullptr);
    }
};

// A crash where the unwinder cannot go on: a stack that overflowed in code without unwind tables
// (the C library's backtrace would follow the frame pointer from there, into memory that is not
// there), or unwind tables that lead to a return address where nothing is mapped (the unwinder
// itself faults). Either way the end goes on as after any crash: its line, the frames that could
// be taken (the crash's among them), and its last line; no second fault.
TEST(FatalSignals, ABacktraceEndsWhereTheFramesCannotBeFollowedAndTheEndGoesOn) {
    const struct {
        const char* what;
        void* (*body)(void*);
        const char* cause;
        const char* backtrace_end;
    } cases[] = {
        {"a stack overflow without unwind tables, its frame pointer above the stack",
         [](void* above) -> void* {
             use_signal_stack();
             overflow_without_tables(reinterpret_cast<uintptr_t>(above));
             return nullptr;
         },
         "fault address 0x[0-9a-f]+ \\(the thread's stack overflowed\\)", ""},
        {"a return address where nothing is mapped",
         [](void*) -> void* {
             use_signal_stack();
             crash_under_a_bad_return(0x10);
             return nullptr;
         },
         cvtest::kSanitizerBuild ? "sent by the program itself" : "fault address \\(nil\\)",
         " \\(a fault ended the backtrace here\\)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FencedStack stack;
        ASSERT_NE(stack.map, MAP_FAILED);
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            install_fatal_handlers();
            stack.run(c.body, stack.above());
            std::printf("[no end]\n");
        });
        EXPECT_EQ(r.status, 139) << r.err;
        EXPECT_EQ(r.out, "");
        const std::string end = std::string("\n!! signal 11 at pc=(0x[0-9a-f]+), ") + c.cause +
                                "\nbacktrace \\(use nm -n cvpc_native to map\\):(( 0x[0-9a-f]+)+)" +
                                c.backtrace_end + "\nguest image base (0|0x[0-9a-f]+)\n" +
                                "!! the stores handed to the storing thread: 0 finished, 0 dropped\n$";
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.err, m, std::regex(end))) << r.err;
        if (!cvtest::kSanitizerBuild)
            EXPECT_NE((m[2].str() + " ").find(" " + m[1].str() + " "), std::string::npos)
                << "the crash's frame is in the backtrace\n"
                << r.err;
    }
}

}  // namespace
