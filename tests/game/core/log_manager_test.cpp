// The log manager: outputs by name, defaults, dispatch with severity labels, printf with its
// stack and heap buffers, thresholds and teardown.
#include "log_test_util.h"

using namespace logtest;

namespace {

// The default mask 3 has both mode bits set, so both default outputs of the manager would accept
// the report.
DiagnosticReport report(s32 severity, const char* label = "Test", u32 mask = 3) {
    DiagnosticReport r{};
    r.vtable = gaddr(vt_DiagnosticReport);
    r.mode_mask = mask;
    r.severity = severity;
    r.label = gaddr(label);
    return r;
}

// An output double that records what it emits; it counts references in its sixth word like
// the real outputs, and its name is a fixed text.
struct Emitted {
    u32 output;
    u32 sequence;
    std::string label, text;
};
std::vector<Emitted> g_emitted;
u32 g_emit_answer = 0;
u32 g_reenter_manager = 0;

// Slot 7 of the output double. It reads sequence, label and text through the event's own functions
// and records them before it dispatches again, so a refused inner dispatch leaves the outer text
// as the last entry.
uint64_t emit(u32 out, u32 event, u32 word, u32, u32 sp) {
    EXPECT_EQ(word, u32(-1));
    const LogEvent& e = ref<LogEvent>(event);
    g_emitted.push_back({out, lo32(f_0029562c(event, 0, 0, 0, sp)),
                         ptr<char>(lo32(vcall(event, 3, 0, 0, 0, sp))),
                         ptr<char>(lo32(vcall(event, 4, 0, 0, 0, sp)))});
    if (g_reenter_manager) {
        // The manager is still busy with the outer event, so the inner dispatch must answer 0. If
        // it were let through, it would call this function again without end.
        EXPECT_EQ(lo32(f_002981d4(g_reenter_manager, e.report, gaddr("again"), 0, sp)), 0u);
    }
    return g_emit_answer;
}

// Slots 0 and 1 are the real functions that add and release a reference, slots 5 and 6 answer that
// nothing is filtered, and slot 7 records the event. The manager can therefore treat it like a
// real output.
struct FakeOutput {
    std::string name;
    StubObject obj;
    explicit FakeOutput(const char* n)
        : name(n),
          obj("fake_output",
              {{0, f_002958d4},
               {1, f_002958e8},
               {5, [](u32, u32, u32, u32, u32) -> uint64_t { return 0; }},
               {6, [](u32, u32, u32, u32, u32) -> uint64_t { return 0; }},
               {7, &emit},
               {8, [](u32 r0, u32, u32, u32, u32) -> uint64_t { return ref<u32>(r0 + 24); }}}) {
        // Word 6 lies at byte 24 (6 × 4), the offset slot 8 reads. It holds the address of this
        // object's own string, so a FakeOutput must not be copied or moved.
        obj.word(6) = gaddr(name.c_str());  // where slot 8 finds the name
    }
    u32 addr() { return obj.addr(); }
    // Readable even after the last release, because the object belongs to the test; 0 means the
    // manager has given up all its references.
    s32 count() { return s32(obj.word(5)); }
};

class LogManagers : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensure_environment(); }
    void SetUp() override {
        f_0029628c(0, 0, 0, 0, SP());
        g_emitted.clear();
        g_emit_answer = 0;
        g_reenter_manager = 0;
        // Taken before the manager allocates anything. Teardown has to bring the number of live
        // blocks back to this value.
        baseline = alloc.live();
        LogManager& m = mgr();
        // No constructor runs, so the parts that must not be zero are filled in here: three
        // vtables, the allocator in two places and the mutex.
        m.vtable = gaddr(vt_LogManager);
        m.vtable2 = gaddr(vt_LogManager2);
        m.vtable3 = gaddr(vt_LogManager3);
        m.allocator = alloc.addr();
        m.outputs.alloc = alloc.addr();
        f_0029552c(gaddr(m.mutex), 0, 1, 0, SP());
    }
    LogManager& mgr() { return ref<LogManager>(m_addr()); }
    u32 m_addr() { return gaddr(block) + ALLOC_HEADER; }
    // Without keep, an output of the same name is replaced; with it, the new one is added beside
    // the old.
    u32 add(u32 out, bool keep = false) { return lo32(vcall(m_addr(), 8, out, keep ? 1 : 0, 0, SP())); }
    u32 outputs() { return (mgr().outputs.end - mgr().outputs.begin) / 4; }
    u32 output_at(u32 i) { return ref<u32>(mgr().outputs.begin + 4 * i); }
    // The start value 0xFFFF makes a miss visible, because the lookup must overwrite it with 0. A
    // hit comes with an added reference that the caller has to release through slot 1.
    u32 find(const char* name, u32 index) {
        u32 out = 0xFFFF;
        vcall(m_addr(), 12, gaddr(name), gaddr(&out), index, SP());
        return out;
    }
    u32 dispatch(DiagnosticReport& r, const char* text) {
        return lo32(f_002981d4(m_addr(), gaddr(&r), text ? gaddr(text) : 0, 0, SP()));
    }
    u32 printf_(DiagnosticReport& r, const char* fmt, std::vector<u32> args) {
        // Padded with zeros to eight words, so a formatter that reads beyond the given arguments
        // still stays inside the array, up to eight words in all.
        args.resize(8);
        return lo32(f_002963f4(m_addr(), gaddr(&r), gaddr(fmt), gaddr(args.data()), SP()));
    }

    TestAllocator alloc;
    // Zero-filled anew for each test, which leaves the output list empty and the counters at 0 for
    // every field SetUp does not write.
    alignas(8) u8 block[ALLOC_HEADER + sizeof(LogManager)] = {};  // a header-less manager in place
    u32 baseline = 0;
};

TEST_F(LogManagers, InitialiseDefaults) {
    f_00298a94(m_addr(), 0, 0, 0, SP());
    LogManager& m = mgr();
    ASSERT_NE(m.default_filter, 0u);
    ASSERT_NE(m.default_formatter, 0u);
    ASSERT_EQ(outputs(), 2u);
    u32 console = output_at(0), callback = output_at(1);
    EXPECT_STREQ(ptr<char>(lo32(vcall(console, 8, 0, 0, 0, SP()))), "Console");
    EXPECT_STREQ(ptr<char>(lo32(vcall(callback, 8, 0, 0, 0, SP()))), "Callback");
    EXPECT_EQ(ref<LogOutputWord>(callback).word, 2u);
    // Each output got its own copies of the defaults, named after it.
    for (u32 o : {console, callback}) {
        u32 fi = ref<LogOutput>(o).filter, fo = ref<LogOutput>(o).formatter;
        ASSERT_NE(fi, 0u);
        ASSERT_NE(fo, 0u);
        // Separate copies let a threshold be set on one output without changing the other or the
        // default.
        EXPECT_NE(fi, m.default_filter);
        EXPECT_NE(fo, m.default_formatter);
        EXPECT_STREQ(ptr<char>(lo32(vcall(fi, 8, 0, 0, 0, SP()))),
                     ptr<char>(lo32(vcall(o, 8, 0, 0, 0, SP()))));
        EXPECT_STREQ(ptr<char>(lo32(vcall(fo, 7, 0, 0, 0, SP()))),
                     ptr<char>(lo32(vcall(o, 8, 0, 0, 0, SP()))));
        // The manager's list holds the only reference, so its teardown destroys both outputs.
        EXPECT_EQ(ref<LogOutput>(o).count, 1);
    }
    // A second run adds nothing.
    f_00298a94(m_addr(), 0, 0, 0, SP());
    EXPECT_EQ(outputs(), 2u);

    // The callback output passes only reports for the trace callback.
    static std::vector<std::string> calls;
    // A static list, because a lambda turned into a stub cannot capture a local one; it is cleared
    // in case the test runs repeatedly in one process.
    calls.clear();
    g_diagnostics.callback = make_stub("cb", [](u32, u32 text, u32, u32, u32) -> uint64_t {
        calls.push_back(ptr<char>(text));
        return 2;
    });
    DiagnosticReport to_callback = report(10, "Test", 2), printed = report(10, "Test", 1);
    EXPECT_EQ(dispatch(to_callback, "for the callback"), 2u);
    EXPECT_EQ(dispatch(printed, "printed only"), 0u);
    // Only the report with mask 2 arrived, and the formatter added the line feed that its text
    // lacked.
    EXPECT_EQ(calls, std::vector<std::string>{"for the callback\n"});

    f_002997e0(m_addr(), 0, 0, 0, SP());
    EXPECT_EQ(alloc.live(), baseline);
}

TEST_F(LogManagers, DispatchLabelsAndSequence) {
    FakeOutput a("A");
    add(a.addr());
    struct Row {
        s32 severity;
        const char* label;
    };
    // A label covers severities up to and including its limit: 25 is still Debug and 26 is Info,
    // 100 is Warning and 101 is Error, 150 is Error and 151 is Fatal. Negative values count as
    // Debug.
    const Row rows[] = {{-5, "Debug"},    {25, "Debug"},  {26, "Info"},   {50, "Info"},
                        {100, "Warning"}, {101, "Error"}, {150, "Error"}, {151, "Fatal"}};
    g_emit_answer = 4;
    for (const Row& r : rows) {
        DiagnosticReport rep = report(r.severity);
        EXPECT_EQ(dispatch(rep, "t"), 4u);
        EXPECT_EQ(g_emitted.back().label, r.label) << r.severity;
    }
    for (u32 i = 0; i < g_emitted.size(); i++) EXPECT_EQ(g_emitted[i].sequence, i);
    DiagnosticReport rep = report(10);
    // A null text is turned away before a sequence number is used, so the count stays at 8, one
    // for each row.
    EXPECT_EQ(dispatch(rep, nullptr), 0u);
    EXPECT_EQ(mgr().sequence, 8u);
    g_reenter_manager = m_addr();
    dispatch(rep, "outer");
    EXPECT_EQ(g_emitted.back().text, "outer");
    EXPECT_EQ(mgr().busy, 0);
    f_002997e0(m_addr(), 0, 0, 0, SP());
    EXPECT_EQ(a.count(), 0);
}

TEST_F(LogManagers, OutputsByNameIgnoringCase) {
    FakeOutput a("Console"), b("CONSOLE"), c("console"), d("Other");
    add(a.addr());
    add(a.addr());  // the same object: one entry
    EXPECT_EQ(outputs(), 1u);
    EXPECT_EQ(a.count(), 1);
    // The newcomer takes the old entry's place at index 0, and the manager's reference to a is
    // released.
    add(b.addr());  // same name: replaces
    EXPECT_EQ(outputs(), 1u);
    EXPECT_EQ(output_at(0), b.addr());
    EXPECT_EQ(a.count(), 0);
    add(c.addr(), true);  // keep the existing one
    add(d.addr());
    EXPECT_EQ(outputs(), 3u);
    EXPECT_EQ(find("console", 0), b.addr());
    // The index counts only outputs whose name matches, so 1 means the second "console", wherever
    // it stands in the list.
    EXPECT_EQ(find("Console", 1), c.addr());
    EXPECT_EQ(c.count(), 2);  // the list's reference and the one the find added
    EXPECT_EQ(find("console", 2), 0u);
    EXPECT_EQ(find("missing", 0), 0u);
    EXPECT_EQ(b.count(), 2);
    vcall(b.addr(), 1, 0, 0, 0, SP());
    vcall(c.addr(), 1, 0, 0, 0, SP());

    u32 copies[4] = {};
    // Copies at most two of the three outputs and adds a reference to each, which the test
    // releases below. A null array gives 0.
    EXPECT_EQ(lo32(f_00295c28(m_addr(), gaddr(copies), 2, 0, SP())), 2u);
    EXPECT_EQ(copies[0], b.addr());
    EXPECT_EQ(copies[1], c.addr());
    EXPECT_EQ(lo32(f_00295c28(m_addr(), 0, 2, 0, SP())), 0u);
    vcall(b.addr(), 1, 0, 0, 0, SP());
    vcall(c.addr(), 1, 0, 0, 0, SP());

    // The first removal finds d and answers 1; the second finds nothing and answers 0.
    EXPECT_EQ(lo32(f_00296e10(m_addr(), d.addr(), 0, 0, SP())), 1u);
    EXPECT_EQ(lo32(f_00296e10(m_addr(), d.addr(), 0, 0, SP())), 0u);
    EXPECT_EQ(d.count(), 0);
    f_00296604(m_addr(), 0, 0, 0, SP());
    EXPECT_EQ(outputs(), 0u);
    EXPECT_EQ(b.count(), 0);
    EXPECT_EQ(c.count(), 0);
    f_002997e0(m_addr(), 0, 0, 0, SP());
    EXPECT_EQ(alloc.live(), baseline);
}

TEST_F(LogManagers, FilteredByAllOutputs) {
    DiagnosticReport r = report(50);
    // The answer is 1 when no output would take the report, which is trivially true for an empty
    // list.
    EXPECT_EQ(lo32(f_00295ba8(m_addr(), gaddr(&r), 0, 0, SP())), 1u);  // no outputs
    f_00298a94(m_addr(), 0, 0, 0, SP());
    // This entry gets an address four bytes into the manager and has to step back to its start
    // before it can read the outputs.
    EXPECT_EQ(lo32(f_00295ba0(m_addr() + 4, gaddr(&r), 0, 0, SP())), 0u);
    DiagnosticReport none = report(50, "Test", 0);
    EXPECT_EQ(lo32(f_00295ba8(m_addr(), gaddr(&none), 0, 0, SP())), 1u);
    f_002997e0(m_addr(), 0, 0, 0, SP());
}

TEST_F(LogManagers, SetThresholdOnNamedOrAllFilters) {
    f_00298a94(m_addr(), 0, 0, 0, SP());
    u32 console_filter = ref<LogOutput>(output_at(0)).filter;
    u32 callback_filter = ref<LogOutput>(output_at(1)).filter;
    auto count = [](u32 f) { return ref<LogFilter>(f).thresholds.size; };
    EXPECT_EQ(lo32(f_00299480(m_addr(), gaddr("nowhere"), gaddr("Net"), 5, SP())), 0u);
    EXPECT_EQ(lo32(f_00299480(m_addr(), gaddr("CONSOLE"), gaddr("Net"), 5, SP())), 1u);
    EXPECT_EQ(count(console_filter), 1u);
    EXPECT_EQ(count(callback_filter), 0u);
    // A null output name reaches every filter, the default one included. Console then holds Net
    // and Audio, the others only Audio.
    EXPECT_EQ(lo32(f_00299480(m_addr(), 0, gaddr("Audio"), 9, SP())), 1u);
    for (u32 f : {mgr().default_filter, console_filter, callback_filter})
        EXPECT_EQ(count(f), f == console_filter ? 2u : 1u);
    f_00299480(m_addr(), 0, gaddr("Audio"), 0, SP());  // threshold 0 removes the category
    EXPECT_EQ(count(console_filter), 1u);
    EXPECT_EQ(count(callback_filter), 0u);
    f_00299480(m_addr(), 0, gaddr("Tuning"), 3, SP());
    f_00299480(m_addr(), 0, gaddr(""), 0, SP());  // an empty category clears every table
    for (u32 f : {mgr().default_filter, console_filter, callback_filter}) EXPECT_EQ(count(f), 0u);
    f_00299480(m_addr(), 0, 0, 60, SP());  // no category: the default thresholds
    EXPECT_EQ(ref<LogFilter>(console_filter).default_threshold, 60);
    f_002997e0(m_addr(), 0, 0, 0, SP());
    EXPECT_EQ(alloc.live(), baseline);
}

TEST_F(LogManagers, PrintfUsesTheStackBufferUpTo255Characters) {
    FakeOutput a("A");
    add(a.addr());
    DiagnosticReport r = report(10);
    g_emit_answer = 1;
    std::string text255(255, 's'), text256(256, 'h'), text2000(2000, 'g');
    mgr().format_capacity = 0;  // a manager without a format buffer
    // 255 characters and the terminator fill 256 bytes, so no heap buffer is made. One character
    // more needs 257 bytes and moves the text to the heap.
    EXPECT_EQ(printf_(r, "%s", {gaddr(text255.c_str())}), 1u);
    EXPECT_EQ(g_emitted.back().text, text255);
    EXPECT_EQ(mgr().format_buffer, 0u);
    EXPECT_EQ(printf_(r, "%s", {gaddr(text256.c_str())}), 1u);
    EXPECT_EQ(g_emitted.back().text, text256);
    ASSERT_NE(mgr().format_buffer, 0u);
    EXPECT_GT(mgr().format_capacity, 256);
    EXPECT_EQ(ref<u32>(mgr().format_buffer - 4), u32(mgr().format_capacity));  // size before the text
    s32 before = mgr().format_capacity;
    EXPECT_EQ(printf_(r, "%s!", {gaddr(text2000.c_str())}), 1u);
    EXPECT_EQ(g_emitted.back().text, text2000 + "!");
    // "%s!" yields 2001 characters, and the terminator needs one byte more.
    EXPECT_GT(mgr().format_capacity, 2001);
    EXPECT_EQ(mgr().format_capacity % before, 0);  // grown by doubling
    EXPECT_EQ(printf_(r, "%d-%s", {7, gaddr("x")}), 1u);
    EXPECT_EQ(g_emitted.back().text, "7-x");
    EXPECT_EQ(lo32(f_002963ec(m_addr() + 4, gaddr(&r), 0, 0, SP())), 0u);  // no format
    f_002997e0(m_addr(), 0, 0, 0, SP());
    EXPECT_EQ(alloc.live(), baseline);
}

TEST_F(LogManagers, PrintfWithoutRoomForTheBufferDropsTheText) {
    FakeOutput a("A");
    add(a.addr());
    DiagnosticReport r = report(10);
    std::string text(600, 'n');
    // The limit equals the allocations made so far, so the very next one fails. 600 characters do
    // not fit the stack buffer and need it.
    alloc.fail_after = alloc.allocations;
    EXPECT_EQ(printf_(r, "%s", {gaddr(text.c_str())}), 0u);
    EXPECT_EQ(mgr().format_buffer, 0u);
    // The capacity must stay 0 along with the pointer, or a later call would take the missing
    // buffer for a usable one.
    EXPECT_EQ(mgr().format_capacity, 0);
    EXPECT_TRUE(g_emitted.empty());
    alloc.fail_after = ~0u;
    f_002997e0(m_addr(), 0, 0, 0, SP());
}

}  // namespace
