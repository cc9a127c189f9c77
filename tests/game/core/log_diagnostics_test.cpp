// Diagnostic reports, the registry of listeners, the trace log and the framework's shutdown.
#include <cstdio>

#include "log_test_util.h"

using namespace logtest;

namespace {

// One call of the trace callback. The label and text are copied into strings, so a test can still
// compare them after the write that supplied the pointers has returned.
struct Callback {
    std::string label, text;
    u32 user;
};
std::vector<Callback> g_callbacks;
// The value record_callback returns. A non-zero answer tells a write that reached the callback
// from one that was refused or only printed, since those return 0.
u32 g_callback_answer = 0;
u32 g_reenter_trace = 0;  // a trace log to write to from inside the callback

// Installed as the trace callback by TraceLogs. It stores its arguments before it writes again, so
// after a refused inner write there is exactly one entry. The inner call runs on the stack pointer
// handed to the callback, not on SP().
uint64_t record_callback(u32 label, u32 text, u32 user, u32, u32 sp) {
    g_callbacks.push_back({ptr<char>(label), ptr<char>(text), user});
    if (g_reenter_trace) {
        DiagnosticReport inner{};
        inner.vtable = gaddr(vt_DiagnosticReport);
        // Bit 2 selects the callback, so an inner write that was accepted would come straight back
        // into this function and leave a second entry.
        inner.mode_mask = 2;
        EXPECT_EQ(lo32(f_00295eb8(g_reenter_trace, gaddr(&inner), gaddr("inner"), 0, sp)), 0u);
    }
    return g_callback_answer;
}

// Fills a report by hand instead of calling f_00298560, so its reported, undelivered and result
// fields start at zero. The label is stored as an address and has to outlive the report.
DiagnosticReport report(u32 mask, s32 severity, const char* label = "Test") {
    DiagnosticReport r{};
    r.vtable = gaddr(vt_DiagnosticReport);
    r.mode_mask = mask;
    r.severity = severity;
    r.label = gaddr(label);
    return r;
}

class Diagnostics : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensure_environment(); }
    void SetUp() override {
        f_0029628c(0, 0, 0, 0, SP());  // a fresh static block: no registry, no trace log
        g_callbacks.clear();
        g_callback_answer = 0;
        g_reenter_trace = 0;
        // Only created here. TraceLogs::SetUp puts it into g_diagnostics, so the plain Diagnostics
        // tests run without a callback.
        callback_stub = make_stub("trace_callback", &record_callback);
    }
    // The registry and the trace log of the test are given back.
    void TearDown() override { f_00298884(0, 0, 0, 0, SP()); }
    u32 callback_stub = 0;
};

TEST_F(Diagnostics, ReportDefaultsByType) {
    static const char given[] = "given";
    struct Row {
        u32 type;
        s32 severity_in;
        bool with_label;
        u32 mask;
        s32 severity;
        const char* label;
    };
    // A severity of 0 asks for the type's default: type 1 turns 0 into 150 but keeps a given 60.
    // Type 3 overrides even a given 40 with 150, and for type 7 the 0 simply stays.
    const Row rows[] = {
        {0, 0, false, 3, 150, "Assert"}, {1, 0, false, 3, 150, "Error"}, {1, 60, true, 3, 60, given},
        {2, 0, false, 1, 25, "Trace"},   {2, 7, false, 1, 7, "Trace"},   {3, 40, false, 3, 150, "Fatal"},
        {7, 0, false, 1, 0, "Trace"},    {9, 33, true, 1, 33, given},
    };
    for (const Row& r : rows) {
        DiagnosticReport rep{};
        u32 location[3] = {gaddr("file.cpp"), 42, gaddr("function")};
        // The location pointer is the fifth argument and travels on the stack. The call must
        // therefore get out.sp, and out must live until it returns.
        StackArgs out(SP(), {gaddr(location)});
        f_00298560(gaddr(&rep), r.type, r.with_label ? gaddr(given) : 0, u32(r.severity_in), out.sp);
        EXPECT_EQ(rep.mode_mask, r.mask) << r.type;
        EXPECT_EQ(rep.severity, r.severity) << r.type;
        EXPECT_STREQ(ptr<char>(rep.label), r.label) << r.type;
        EXPECT_EQ(rep.location[1], 42u);
        EXPECT_EQ(rep.reported, 1);
        EXPECT_EQ(rep.undelivered, 0);
        EXPECT_EQ(rep.result_set, 1);
        // The accessors are the report's virtual operations.
        EXPECT_EQ(lo32(vcall(gaddr(&rep), 3, 0, 0, 0, SP())), r.type);
        EXPECT_EQ(lo32(vcall(gaddr(&rep), 4, 0, 0, 0, SP())), r.mask);
        EXPECT_EQ(s32(lo32(vcall(gaddr(&rep), 5, 0, 0, 0, SP()))), r.severity);
        // The answer is the address of the report's own three words, not of the local array, so
        // the location was copied into the report.
        EXPECT_EQ(lo32(vcall(gaddr(&rep), 7, 0, 0, 0, SP())), gaddr(rep.location));
    }
    EXPECT_NE(g_diagnostics.registry, 0u);  // created by the first report
}

TEST_F(Diagnostics, ReportsAfterShutdownAreUndelivered) {
    // Asking for the trace log also creates the registry, which gives the shutdown below both
    // objects to take down.
    f_00298f8c(0, 0, 0, 0, SP());
    u32 reg = g_diagnostics.registry;
    ASSERT_NE(reg, 0u);
    // TearDown runs the same shutdown again, so it has to cope with registry and trace pointers
    // that are already zero.
    f_00298884(0, 0, 0, 0, SP());
    EXPECT_EQ(g_diagnostics.registry, 0u);
    EXPECT_EQ(g_diagnostics.trace, 0u);
    DiagnosticReport rep{};
    // A null location is allowed; the report is still filled in and marked as undelivered.
    StackArgs out(SP(), {0});
    f_00298560(gaddr(&rep), 1, 0, 0, out.sp);
    EXPECT_EQ(rep.reported, 0);
    EXPECT_EQ(rep.undelivered, 1);
    EXPECT_EQ(lo32(f_00298f8c(0, 0, 0, 0, SP())), 0u);
    EXPECT_EQ(lo32(f_00299084(0, 0, 0, 0, SP())), 0u);
    EXPECT_EQ(lo32(f_002984a0(0, 1, 0, 0, SP())), 0u);
    EXPECT_EQ(g_diagnostics.registry, 0u);  // nothing is created after shutdown
}

TEST_F(Diagnostics, ReportSetters) {
    DiagnosticReport rep = report(1, 5);
    rep.undelivered = 1;
    // The low byte of 0x100 is zero, so the flag must read 0 although the argument as a whole is
    // not zero.
    f_00295618(gaddr(&rep), 0x100, 0, 0, SP());
    EXPECT_EQ(rep.reported, 0);
    // Storing a result also settles the report: undelivered, set to 1 above, goes back to 0 and
    // result_set becomes 1.
    f_00295a98(gaddr(&rep), 77, 0, 0, SP());
    EXPECT_EQ(rep.result, 77u);
    EXPECT_EQ(rep.undelivered, 0);
    EXPECT_EQ(rep.result_set, 1);
}

TEST_F(Diagnostics, RegistryCreatesReports) {
    // Makes a registry that g_diagnostics does not know about. It starts without references, so
    // the test takes one with f_00295df4 and destroys the registry by giving that one back with
    // f_00295d08.
    u32 reg = lo32(f_00298374(0, 0, 0, 0, SP()));
    ASSERT_NE(reg, 0u);
    f_00295df4(reg, 0, 0, 0, SP());
    // These words are no valid pointers; the registry may copy them into the report but must not
    // read through them.
    u32 location[3] = {1, 2, 3};
    StackArgs out(SP(), {gaddr(location)});
    u32 rep = lo32(f_00298720(reg, 2, gaddr("Net"), 0, out.sp));
    ASSERT_NE(rep, 0u);
    EXPECT_EQ(ref<DiagnosticReport>(rep).severity, 25);
    EXPECT_EQ(ref<DiagnosticReport>(rep).location[2], 3u);
    vcall(rep, 1, 0, 0, 0, SP());  // deleting destructor

    // The process-wide creation hands only a type and a label; no location is read.
    g_diagnostics.registry = reg;
    // The first argument is ignored, since 0xDEAD is no registry; the one in g_diagnostics is
    // used. Type 0 without a severity gives 150.
    u32 rep2 = lo32(f_002984a0(0xDEAD, 0, gaddr("Only"), 0, SP()));
    ASSERT_NE(rep2, 0u);
    EXPECT_STREQ(ptr<char>(ref<DiagnosticReport>(rep2).label), "Only");
    EXPECT_EQ(ref<DiagnosticReport>(rep2).severity, 150);
    EXPECT_EQ(ref<DiagnosticReport>(rep2).location[0], 0u);
    vcall(rep2, 1, 0, 0, 0, SP());
    // Must come before the release below. Otherwise the shutdown in TearDown would find the
    // pointer and release a registry that is already gone.
    g_diagnostics.registry = 0;
    f_00295d08(reg, 0, 0, 0, SP());
}

// ---- registry and listeners ----

struct Listener {
    // Shared by all listeners and not emptied by SetUp, so a test that compares the whole list has
    // to clear it first.
    static inline std::vector<std::pair<u32, u32>> owners;  // (listener, owner)
    StubObject obj{"listener", {{2, [](u32 r0, u32 r1, u32, u32, u32) -> uint64_t {
                                     owners.push_back({r0, r1});
                                     return 0;
                                 }}}};
    u32 addr() { return obj.addr(); }
};

TEST_F(Diagnostics, RegisterReservesThenDoubles) {
    u32 reg = lo32(f_00298374(0, 0, 0, 0, SP()));
    DiagnosticsRegistry& r = ref<DiagnosticsRegistry>(reg);
    // The owner is set while the list is empty, so the first registration has to pass 0x4444 on to
    // the new listener.
    f_00295b30(reg, 0x4444, 0, 0, SP());
    Listener a;
    Listener::owners.clear();
    f_0029a5b8(reg, a.addr(), 0, 0, SP());
    // The array bounds are byte addresses and an entry takes 4 bytes, hence the division.
    EXPECT_EQ((r.listeners.cap_end - r.listeners.begin) / 4, 4096u);
    EXPECT_EQ(Listener::owners.back(), std::make_pair(a.addr(), 0x4444u));
    // Starts at 1 because one entry is already in. The same listener may be registered repeatedly:
    // 4096 entries fill the reserve exactly and the 4097th doubles it to 8192.
    for (u32 i = 1; i < 4096; i++) f_0029a5b8(reg, a.addr(), 0, 0, SP());
    EXPECT_EQ((r.listeners.cap_end - r.listeners.begin) / 4, 4096u);
    f_0029a5b8(reg, a.addr(), 0, 0, SP());
    EXPECT_EQ((r.listeners.cap_end - r.listeners.begin) / 4, 8192u);
    EXPECT_EQ((r.listeners.end - r.listeners.begin) / 4, 4097u);
    f_00295df4(reg, 0, 0, 0, SP());
    f_00295d08(reg, 0, 0, 0, SP());  // destroyed: mutex and array storage go
}

TEST_F(Diagnostics, UnregisterRemovesOneEntryAndOwnerReachesEveryListener) {
    u32 reg = lo32(f_00298374(0, 0, 0, 0, SP()));
    DiagnosticsRegistry& r = ref<DiagnosticsRegistry>(reg);
    Listener a, b;
    for (u32 l : {a.addr(), b.addr(), a.addr()}) f_0029a5b8(reg, l, 0, 0, SP());
    // Removes the first match only and keeps the order of the rest: a, b, a becomes b, a.
    f_0029a3ec(reg, a.addr(), 0, 0, SP());
    ASSERT_EQ((r.listeners.end - r.listeners.begin) / 4, 2u);
    EXPECT_EQ(ref<u32>(r.listeners.begin), b.addr());
    EXPECT_EQ(ref<u32>(r.listeners.begin + 4), a.addr());
    EXPECT_EQ(Listener::owners.back(), std::make_pair(a.addr(), 0u));
    Listener::owners.clear();
    f_00295b30(reg, 0x77, 0, 0, SP());
    EXPECT_EQ(Listener::owners, (std::vector<std::pair<u32, u32>>{{b.addr(), 0x77}, {a.addr(), 0x77}}));
    f_00295df4(reg, 0, 0, 0, SP());
    f_00295d08(reg, 0, 0, 0, SP());
}

TEST_F(Diagnostics, ListenerDestructorUnregistersUnlessShutDown) {
    f_00298434(gaddr(&g_diagnostics.registry), 0, 0, 0, SP());
    u32 reg = g_diagnostics.registry;
    DiagnosticsRegistry& r = ref<DiagnosticsRegistry>(reg);
    Listener a;
    f_0029a5b8(reg, a.addr(), 0, 0, SP());
    f_002984f0(a.addr(), 0, 0, 0, SP());
    EXPECT_EQ(r.listeners.end, r.listeners.begin);
    Listener b;
    f_0029a5b8(reg, b.addr(), 0, 0, SP());
    // Raises the count to 2, so the shutdown's release leaves 1 and the registry can still be
    // inspected.
    f_00295df4(reg, 0, 0, 0, SP());  // keep the registry alive through the shutdown
    f_00298884(0, 0, 0, 0, SP());
    // The destructor finds its registry through g_diagnostics, which is now zero, so b's entry
    // stays in the surviving registry.
    f_002984f0(b.addr(), 0, 0, 0, SP());
    EXPECT_EQ((r.listeners.end - r.listeners.begin) / 4, 1u);
    EXPECT_EQ(r.count, 1);
    f_00295d08(reg, 0, 0, 0, SP());
}

// ---- trace log ----

class TraceLogs : public Diagnostics {
protected:
    void SetUp() override {
        // Has to run first, because it resets the static block that holds the callback fields set
        // next.
        Diagnostics::SetUp();
        g_diagnostics.callback = callback_stub;
        g_diagnostics.callback_user = 0x5150;
        trace = lo32(f_00298f8c(0, 0, 0, 0, SP()));
        ASSERT_NE(trace, 0u);
    }
    // Number of platform log writes (the game's printf) made by `body`.
    template <class F>
    int log_writes(F body) {
        std::FILE* saved = trace_f;
        std::FILE* f = std::tmpfile();
        // Platform calls are traced by name, one to a line, into trace_f. A temporary file
        // separates the calls made by body from all others.
        trace_f = f;
        body();
        trace_f = saved;
        // A stream that was just written must be repositioned before it can be read.
        std::rewind(f);
        int n = 0;
        char line[128];
        while (std::fgets(line, sizeof line, f))
            if (std::string(line) == "__android_log_write\n") n++;
        std::fclose(f);
        return n;
    }
    u32 write(DiagnosticReport& r, const char* text) {
        return lo32(f_00295eb8(trace, gaddr(&r), text ? gaddr(text) : 0, 0, SP()));
    }
    u32 trace = 0;
};

TEST_F(TraceLogs, CreatedOnceAndRegistered) {
    EXPECT_EQ(lo32(f_00298f8c(0, 0, 0, 0, SP())), trace);
    EXPECT_EQ(g_diagnostics.trace, trace);
    // The second request above handed out the same log without adding a reference.
    EXPECT_EQ(ref<TraceLog>(trace).count, 1);
    const DiagnosticsRegistry& r = ref<DiagnosticsRegistry>(g_diagnostics.registry);
    ASSERT_EQ(r.listeners.end - r.listeners.begin, 4u);
    EXPECT_EQ(ref<u32>(r.listeners.begin), trace);
    // A plain trace log is not a log manager: no trace interface.
    EXPECT_EQ(lo32(f_00299084(0, 0, 0, 0, SP())), 0u);
}

TEST_F(TraceLogs, WriteFollowsTheModeMask) {
    DiagnosticReport quiet = report(0, 10), printed = report(1, 10), both = report(3, 10);
    g_callback_answer = 9;
    // Mask bit 1 prints and bit 2 calls the callback. With neither bit the write does nothing and
    // answers 0.
    EXPECT_EQ(log_writes([&] { EXPECT_EQ(write(quiet, "abc"), 0u); }), 0);
    EXPECT_EQ(log_writes([&] { EXPECT_EQ(write(printed, "abc"), 0u); }), 2);  // the text, then a line end
    EXPECT_EQ(log_writes([&] { write(printed, "abc\n"); }), 1);
    EXPECT_TRUE(g_callbacks.empty());
    EXPECT_EQ(log_writes([&] { EXPECT_EQ(write(both, "abc"), 9u); }), 2);
    ASSERT_EQ(g_callbacks.size(), 1u);
    EXPECT_EQ(g_callbacks[0].text, "abc");
    // The callback gets the trace log's own label, not the "Test" of the report.
    EXPECT_EQ(g_callbacks[0].label, "Trace");
    EXPECT_EQ(g_callbacks[0].user, 0x5150u);
    // A null text is refused before the callback is reached, so the count below stays at 1.
    EXPECT_EQ(write(both, nullptr), 0u);
    EXPECT_EQ(g_callbacks.size(), 1u);
}

TEST_F(TraceLogs, LocationFollowsSevereReports) {
    // Both reports carry the same location and differ only in severity, so the extra writes come
    // from reaching 100.
    DiagnosticReport r99 = report(1, 99), r100 = report(1, 100);
    r100.location[0] = r99.location[0] = gaddr("f.cpp");
    r100.location[1] = r99.location[1] = 12;
    r100.location[2] = r99.location[2] = gaddr("fn");
    int plain = log_writes([&] { write(r99, "x\n"); });
    int located = log_writes([&] { write(r100, "x\n"); });
    EXPECT_EQ(plain, 1);
    EXPECT_GT(located, plain);
}

TEST_F(TraceLogs, ReenteredWriteDoesNothing) {
    DiagnosticReport r = report(2, 10);
    g_reenter_trace = trace;
    g_callback_answer = 4;
    EXPECT_EQ(write(r, "outer"), 4u);
    ASSERT_EQ(g_callbacks.size(), 1u);  // the inner write was refused
    EXPECT_EQ(ref<TraceLog>(trace).busy, 0);
}

TEST_F(TraceLogs, PrintfFormatsThroughTheWrite) {
    DiagnosticReport r = report(2, 10);
    g_callback_answer = 1;
    // The arguments are laid out as consecutive words, the way the formatter reads them: 42 for
    // %d, then the address for %s.
    u32 args[2] = {42, gaddr("units")};
    EXPECT_EQ(lo32(f_00296020(trace, gaddr(&r), gaddr("%d %s"), gaddr(args), SP())), 1u);
    ASSERT_EQ(g_callbacks.size(), 1u);
    EXPECT_EQ(g_callbacks[0].text, "42 units");
    // A text of 2048 bytes or more is dropped.
    std::string big(2048, 'b');
    u32 big_args[1] = {gaddr(big.c_str())};
    EXPECT_EQ(lo32(f_00296020(trace, gaddr(&r), gaddr("%s"), gaddr(big_args), SP())), 0u);
    EXPECT_EQ(g_callbacks.size(), 1u);
    EXPECT_EQ(lo32(f_00296020(trace, gaddr(&r), 0, 0, SP())), 0u);
}

TEST_F(TraceLogs, SetTraceLogReplacesAndRegisters) {
    // Creates a trace log without installing it; f_002987a8 then takes the reference, replaces the
    // current log and appends the new one to the registry's list.
    u32 other = lo32(f_00298edc(0, 0, 0, 0, SP()));
    f_002987a8(other, 0, 0, 0, SP());
    EXPECT_EQ(g_diagnostics.trace, other);
    EXPECT_EQ(ref<TraceLog>(other).count, 1);
    const DiagnosticsRegistry& r = ref<DiagnosticsRegistry>(g_diagnostics.registry);
    EXPECT_EQ(ref<u32>(r.listeners.end - 4), other);
    f_00298884(0, 0, 0, 0, SP());
    EXPECT_EQ(g_diagnostics.trace, 0u);
}

}  // namespace
