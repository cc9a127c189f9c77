// Indirect calls, the stub region, the fatal stops and the imports that have no implementation.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "guest_errno.h"
#include "protos.h"
#include "test_support.h"

namespace {

// The stub answers differ in their top digit, so a result shows which host function ran as well as
// the r0 it was given: B called with 5 gives 0xB0000005.
uint64_t answer_a(uint32_t r0, uint32_t, uint32_t, uint32_t, uint32_t) { return 0xA0000000u + r0; }
uint64_t answer_b(uint32_t r0, uint32_t, uint32_t, uint32_t, uint32_t) { return 0xB0000000u + r0; }
// Hands back all five arguments in one 64-bit result, the four registers summed in one half and sp
// in the other, so a dropped argument shows.
uint64_t answer_c(uint32_t r0, uint32_t r1, uint32_t r2, uint32_t r3, uint32_t sp) {
    return pair64(r0 + r1 + r2 + r3, sp);
}

// A library with no imports, so the test owns every stub slot after the JNI tables' ones (and
// one initialiser, which the fault lines of a library without any would mention).
void load_empty_library(const cvtest::TempDir& dir) {
    elfw::ElfBuilder b;
    // A zero word in the image at an address that is no function; BadTargetsEndTheRun calls it.
    b.put32(0x414000, 0);
    b.add_init(0x35f28);
    std::string lib = dir.file("empty.so");
    cvtest::write_bytes(lib, b.build());
    // Captured and dropped, so the loader's output stays out of the test log.
    testing::internal::CaptureStdout();
    cvtest::load_file(lib);
    testing::internal::GetCapturedStdout();
}

// With `%#x` zero prints as plain "0", without the 0x prefix, which is what the null target's
// expected message needs.
std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%#x", v);
    return b;
}

class DispatchTest : public ::testing::Test {
protected:
    cvtest::TempDir dir;
};

TEST_F(DispatchTest, TranslatedFunctionsAreReachedByTheirGuestAddress) {
    load_empty_library(dir);
    // An unsigned division: 7 / 2 gives 3. The call with the Thumb bit set divides 9 instead, so
    // its 4 cannot be a leftover of the first result.
    const uint32_t udiv = g_base + 0x35f28;
    EXPECT_EQ(call_ind(udiv, 7, 2), 3u);
    EXPECT_EQ(call_ind(udiv + 1, 9, 2), 4u);  // Thumb bit
    // Every row of the function table is in the dispatch table.
    for (uint32_t i = 0; i < FNTAB_N; i++)
        ASSERT_EQ(g_dispatch[FNTAB[i].addr / 4], FNTAB[i].fn) << std::hex << FNTAB[i].addr;
}

TEST_F(DispatchTest, StubSlotsRunTheirHostFunction) {
    load_empty_library(dir);
    // Read before any stub is made: the JNI tables already hold slots, so the expected addresses
    // are counted from here, 4 bytes a slot.
    const uint32_t first = nstubs;
    uint32_t a = make_stub("A", answer_a), b = make_stub("B", answer_b), c = make_stub("C", answer_c);
    EXPECT_EQ(a, g_stub_region + 4 * first);
    EXPECT_EQ(c, g_stub_region + 4 * first + 8);
    EXPECT_EQ(call_ind(b, 5), 0xB0000005u);
    // A call through a slot leaves that slot's index in g_stub_idx, and sname() turns it into the
    // name of the import being run.
    EXPECT_EQ(g_stub_idx, first + 1);
    EXPECT_STREQ(sname(), "B");
    EXPECT_EQ(call_ind(g_stub_region + 4 * first + 8, 1, 2, 3, 4, 0x1000), pair64(10, 0x1000));
    EXPECT_EQ(g_stub_idx, first + 2);
    EXPECT_EQ(call_ind(a, 1), 0xA0000001u);
}

TEST_F(DispatchTest, BadTargetsEndTheRun) {
    load_empty_library(dir);
    // Binds one slot first, so that the unbound case below, at the new nstubs, is the slot
    // directly after a bound one.
    make_stub("A", answer_a);
    struct {
        const char* what;
        uint32_t target;
    } cases[] = {
        {"inside a function", g_base + 0x35f28 + 4},
        {"image address without a function", g_base + 0x414000},
        {"past the stub region", g_stub_region + 16384},
        {"unbound stub slot", g_stub_region + 4 * nstubs},
        {"null", 0},
        {"host address", gaddr(&cases)},
    };
    for (auto& c : cases) {
        // A bad target ends the process, so each call gets a child of its own and is judged by its
        // exit status and its whole stderr.
        cvtest::RunResult r = cvtest::run_in_child([&] { call_ind(c.target); });
        EXPECT_EQ(r.status, 3) << c.what;
        EXPECT_EQ(r.err, "!! call_ind: bad target " + hex(c.target) + "\n") << c.what;
    }
}

// A library without initialisers leaves its static data unmade: every stop of the run says
// that none were run, and one with initialisers says nothing of them.
TEST_F(DispatchTest, TheStopsOfALibraryWithoutInitialisersSaySo) {
    const std::string note = " (no initialisers were run: the library has none)";
    struct {
        const char* what;
        // Lambdas without captures convert to plain function pointers, so the table can hold them.
        void (*stop)();
        std::string line;
    } cases[] = {
        {"bad target", [] { call_ind(0); }, "!! call_ind: bad target 0"},
        {"untranslated function", [] { unlifted_called(0x362ac, "_interwork_call_via_r0"); },
         "!! call into untranslated function 0x362ac (_interwork_call_via_r0)"},
        {"unsupported site", [] { trap_unsupported(0x1234, "bkpt"); },
         "!! translated code hit an unsupported/unreachable site at 0x1234 (bkpt)"},
    };
    for (bool initialisers : {false, true}) {
        elfw::ElfBuilder b;
        b.put32(0x414000, 0);
        if (initialisers) b.add_init(0x35f28);
        const std::string lib = dir.file("lib.so");
        cvtest::write_bytes(lib, b.build());
        for (auto& c : cases) {
            cvtest::RunResult r = cvtest::run_in_child([&] {
                testing::internal::CaptureStdout();
                // Loaded in the child, so each stop runs against a fresh load of this library and
                // the parent keeps its own state.
                cvtest::load_file(lib);
                testing::internal::GetCapturedStdout();
                c.stop();
            });
            EXPECT_EQ(r.status, 3) << c.what;
            // The stop's line is the last one (a test wrap may name the callers before it).
            const std::string last = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
            // The search for the previous newline starts at size - 2 to step over the final one:
            // in "a\nb\n" it finds index 1 and leaves "b\n". With a single line nothing is found,
            // and npos + 1 wraps to 0, the whole text.
            EXPECT_EQ(last, c.line + (initialisers ? "" : note) + "\n")
                << c.what << (initialisers ? " (with)" : "");
        }
    }
}

TEST_F(DispatchTest, StubTableHoldsAtMost4096Slots) {
    load_empty_library(dir);
    cvtest::RunResult r = cvtest::run_in_child([] {
        while (nstubs < 4096) make_stub("filler", answer_a);
        // Marks that slot 4096 was still granted, so the failure can only come from the next
        // request.
        std::fputs("all 4096 made\n", stderr);
        make_stub("one too many", answer_b);
    });
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "all 4096 made\nstub table full\n");
}

TEST_F(DispatchTest, UnimplementedImportIsLoggedOncePerName) {
    // Counts and logged names outlive a test within the process; the exact count of 3 and the
    // single log line need a fresh start.
    host_reset_for_tests();
    testing::internal::CaptureStdout();
    for (int i = 0; i < 3; i++) EXPECT_EQ(imp_utime(1, 2, 3, 4, 5), 0u);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "   [unimplemented import] utime\n");
    EXPECT_EQ(unimplemented_count("utime"), 3u);
}

TEST_F(DispatchTest, UnimplementedLogKeeps512NamesButTracesEveryCall) {
    std::string trace = dir.file("trace");
    cvtest::RunResult r = cvtest::run_in_child([&] {
        host_reset_for_tests();
        trace_open(trace.c_str());
        static std::vector<std::string> names;
        // All names are built before the first is passed on: a growing vector moves its strings,
        // which would leave earlier c_str() pointers dangling.
        for (int i = 0; i < 513; i++) names.push_back("missing_" + std::to_string(i));
        for (auto& n : names) unimplemented_import(n.c_str());
        // A second call for the name beyond the 512 kept: it stays uncounted and unlogged, yet is
        // traced again, making 513 + 1 = 514 trace lines.
        unimplemented_import(names[512].c_str());
        std::fprintf(stderr, "%u %u %u\n", unimplemented_count("missing_0"),
                     unimplemented_count("missing_511"), unimplemented_count("missing_512"));
        // Closing flushes the buffered trace, which the parent reads afterwards.
        std::fclose(trace_f);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "1 1 0\n");
    size_t lines = 0;
    for (char ch : r.out) lines += ch == '\n';
    EXPECT_EQ(lines, 512u);
    EXPECT_EQ(r.out.find("missing_512"), std::string::npos);
    std::string t = cvtest::read_text(trace);
    EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), 514);
    EXPECT_NE(t.find("missing_512\nmissing_512\n"), std::string::npos);
}

// Imports without an implementation that must not pretend to have done something.
TEST_F(DispatchTest, MissingServerSocketAndProcessImportsFail) {
    host_reset_for_tests();
    struct {
        const char* name;
        fn_t fn;
        // Matters for system: a null command only asks whether a shell exists, and 0 answers no,
        // while a non-null one must fail.
        uint32_t r0;
        uint32_t result;
        // The pthread functions return the error number itself instead of setting errno, so their
        // rows hold ENOSYS as the result and -1 here.
        int32_t err;  // -1: errno not checked
    } cases[] = {
        {"accept", imp_accept, 3, uint32_t(-1), EBADF},
        {"listen", imp_listen, 3, uint32_t(-1), EBADF},
        {"fork", imp_fork, 0, uint32_t(-1), ENOSYS},
        {"execv", imp_execv, 0, uint32_t(-1), ENOSYS},
        {"waitpid", imp_waitpid, 0, uint32_t(-1), ECHILD},
        {"system", imp_system, 0x1000, uint32_t(-1), ENOSYS},
        {"system", imp_system, 0, 0, -1},
        {"pthread_attr_getstack", imp_pthread_attr_getstack, 0, ENOSYS, -1},
        {"pthread_getattr_np", imp_pthread_getattr_np, 0, ENOSYS, -1},
        {"pthread_getschedparam", imp_pthread_getschedparam, 0, ENOSYS, -1},
    };
    testing::internal::CaptureStdout();
    for (auto& c : cases) {
        // Cleared before each call, so an error left by the previous row cannot pass for this
        // one's.
        g_errno = 0;
        EXPECT_EQ(c.fn(c.r0, 0, 0, 0, 0), c.result) << c.name;
        if (c.err >= 0) {
            EXPECT_EQ(g_errno, c.err) << c.name;
        }
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("   [unimplemented import] accept\n"), std::string::npos);
    // system is in the table twice; equal first and last positions rule out a second log line.
    EXPECT_EQ(out.find("[unimplemented import] system\n"), out.rfind("[unimplemented import] system\n"));
}

TEST_F(DispatchTest, PureVirtualCallIsFatal) {
    cvtest::RunResult r = cvtest::run_in_child([] { imp___cxa_pure_virtual(0, 0, 0, 0, 0); });
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "!! pure virtual function called\n");
}

TEST_F(DispatchTest, UnsupportedSiteReport) {
    cvtest::RunResult r = cvtest::run_in_child([] { trap_unsupported(0x1234, "breakpoint"); });
    EXPECT_EQ(r.status, 3);
    // Compares all of stderr, so the note about missing initialisers must be absent too.
    EXPECT_EQ(r.err, "!! translated code hit an unsupported/unreachable site at 0x1234 (breakpoint)\n");
}

}  // namespace
