// Log filters (thresholds by label in a red-black tree), formatters (the exact texts they make)
// and outputs (is-filtered rules, the kinds' emits, names and destruction).
#include <cstdio>
#include <random>
#include <set>

#include "log_test_util.h"

using namespace logtest;

namespace {

// The location is filled in here because formatters print it, as "game.cpp(77): update", once a
// report is severe enough.
DiagnosticReport report(u32 mask, s32 severity, const char* label = "Test") {
    DiagnosticReport r{};
    r.vtable = gaddr(vt_DiagnosticReport);
    r.mode_mask = mask;
    r.severity = severity;
    r.label = gaddr(label);
    r.location[0] = gaddr("game.cpp");
    r.location[1] = 77;
    r.location[2] = gaddr("update");
    return r;
}

// The event holds only addresses, so the report, the text and the label have to outlive it.
LogEvent event(DiagnosticReport& r, const char* text, const char* label = "Info") {
    return LogEvent{gaddr(vt_LogEvent), 0, 5, gaddr(&r), gaddr(text), gaddr(label)};
}

// Each test gets a fresh allocator and draws its filters, formatters and outputs from it, so a
// final live count of 0 shows that every object and its contents were freed.
class LogFramework : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensure_environment(); }
    void SetUp() override { f_0029628c(0, 0, 0, 0, SP()); }

    // Allocates the block and constructs the filter in it. The result carries no reference yet; an
    // output that adopts it takes one, otherwise the test destroys it through slot 3.
    u32 filter(const char* name = "F") {
        u32 f = lo32(f_002988cc(sizeof(LogFilter), alloc.addr(), 0, 0, SP()));
        f_00296f20(f, gaddr(name), alloc.addr(), 0, SP());
        return f;
    }
    u32 line_formatter(const char* name = "L") {
        u32 f = lo32(f_002988cc(sizeof(LineFormatter), alloc.addr(), 0, 0, SP()));
        f_002989c8(f, gaddr(name), alloc.addr(), 0, SP());
        return f;
    }
    u32 log_formatter(const char* name = "LF") {
        u32 f = lo32(f_002988cc(sizeof(LogFormatter), alloc.addr(), 0, 0, SP()));
        f_00297c74(f, gaddr(name), alloc.addr(), 0, SP());
        return f;
    }
    // Constructs the common base and then swaps in the vtables of the wanted kind. No constructor
    // of that kind runs, so the test must set any field beyond the base itself before using it.
    u32 output(u32* vt, u32* vt2, const char* name = "Out", u32 size = sizeof(LogOutputWord)) {
        u32 o = lo32(f_002988cc(size, alloc.addr(), 0, 0, SP()));
        f_00297c10(o, gaddr(name), 0, 0, SP());
        ref<LogOutput>(o).vtable = gaddr(vt);
        ref<LogOutput>(o).vtable2 = gaddr(vt2);
        return o;
    }
    // Finds a threshold by trial: it raises the severity from -1000 until the filter lets the
    // report through. With a threshold of 200, 199 is still filtered and 200 is the answer. The
    // result is only exact within -1000 to 999; 1000 means that nothing passed.
    s32 threshold_of(u32 f, const char* key) {
        DiagnosticReport r = report(1, 0, key);
        for (s32 s = -1000; s < 1000; s++) {
            r.severity = s;
            if (lo32(f_002977cc(f, gaddr(&r), 0, 0, SP())) == 0) return s;
        }
        return 1000;
    }
    std::string format(u32 formatter, DiagnosticReport& r, const char* text) {
        LogEvent e = event(r, text);
        // Copied at once, because the answer may point into the formatter's own line, which the
        // next call overwrites.
        return ptr<char>(lo32(vcall(formatter, 5, gaddr(&e), 0, 0, SP())));
    }

    TestAllocator alloc;
};

// ---- filters ----

TEST_F(LogFramework, FilterThresholdsByLabelIgnoringCase) {
    u32 f = filter();
    // A new filter has a default threshold of 1, so severity 0 is filtered and 1 passes.
    DiagnosticReport r0 = report(1, 0, "Net"), r1 = report(1, 1, "Net");
    EXPECT_EQ(lo32(f_002977cc(f, gaddr(&r0), 0, 0, SP())), 1u);
    EXPECT_EQ(lo32(f_002977cc(f, gaddr(&r1), 0, 0, SP())), 0u);

    f_002993e4(f, gaddr("Physics"), 200, 0, SP());
    // The report's label is the key, and its spelling does not matter. 150 is below the 200 set
    // for "Physics", so it is filtered.
    DiagnosticReport r150 = report(1, 150, "pHYSICS");
    EXPECT_EQ(lo32(f_002977cc(f, gaddr(&r150), 0, 0, SP())), 1u);
    LogEvent e = event(r150, "t");
    // The same question asked with an event; the filter looks at the report behind it.
    EXPECT_EQ(lo32(f_0029575c(f, gaddr(&e), 0, 0, SP())), 1u);
    f_002993e4(f, gaddr("PHYSICS"), 100, 0, SP());  // the same key: only the threshold changes
    EXPECT_EQ(ref<LogFilter>(f).thresholds.size, 1u);
    EXPECT_EQ(lo32(f_002977cc(f, gaddr(&r150), 0, 0, SP())), 0u);
    EXPECT_EQ(lo32(f_002990b4(f, gaddr("physics"), 0, 0, SP())), 1u);
    EXPECT_EQ(lo32(f_002990b4(f, gaddr("physics"), 0, 0, SP())), 0u);
    // With its entry removed, the label falls back to the default threshold.
    EXPECT_EQ(threshold_of(f, "Physics"), 1);

    // An empty key and a null key both set the default threshold instead of adding an entry.
    f_002993e4(f, gaddr(""), 30, 0, SP());
    EXPECT_EQ(ref<LogFilter>(f).default_threshold, 30);
    f_002993e4(f, 0, 40, 0, SP());
    EXPECT_EQ(ref<LogFilter>(f).default_threshold, 40);
    f_002993e4(f, gaddr("A"), 5, 0, SP());
    f_002993e4(f, gaddr("B"), 6, 0, SP());
    // Answers 0 although two entries go, so the result cannot be used to tell whether a clear did
    // anything. The default of 40 survives.
    EXPECT_EQ(lo32(f_002990b4(f, gaddr(""), 0, 0, SP())), 0u);  // clears the whole table
    EXPECT_EQ(ref<LogFilter>(f).thresholds.size, 0u);
    EXPECT_EQ(ref<LogFilter>(f).default_threshold, 40);
    EXPECT_EQ(threshold_of(f, "A"), 40);
    vcall(f, 1, 0, 0, 0, SP());  // count 0 -> destroyed on the release
    f_00295680(f, 0, 0, 0, SP());
    vcall(f, 1, 0, 0, 0, SP());
    EXPECT_EQ(alloc.live(), 0u);
}

// Checks the red-black rules and the anchor; answers the keys in order.
std::vector<std::string> check_tree(u32 f) {
    const ThresholdMap& m = ref<LogFilter>(f).thresholds;
    // The anchor is an address inside the filter itself. The root names it as parent, and in an
    // empty tree the leftmost and rightmost links point back to it.
    const u32 anchor = f + offsetof(LogFilter, thresholds) + offsetof(ThresholdMap, anchor_right);
    std::vector<std::string> keys;
    // Returns the number of black nodes on the way down, counting an empty link as 1. A black root
    // with two red leaves gets 1 from each side and returns 2; unequal sides break the balance
    // rule.
    std::function<int(u32, u32)> walk = [&](u32 n, u32 parent) -> int {
        if (!n) return 1;
        const MapNode& x = ref<MapNode>(n);
        EXPECT_EQ(x.parent, parent);
        if (x.colour == 0) {
            EXPECT_FALSE(x.left && ref<MapNode>(x.left).colour == 0) << "red node with a red child";
            EXPECT_FALSE(x.right && ref<MapNode>(x.right).colour == 0) << "red node with a red child";
        }
        int l = walk(x.left, n);
        // Added between the left and right subtree, so the list comes out in tree order.
        keys.push_back(ptr<char>(x.key));
        int r = walk(x.right, n);
        EXPECT_EQ(l, r) << "black heights differ";
        return l + (x.colour == 1 ? 1 : 0);
    };
    walk(m.anchor_parent, anchor);
    if (m.anchor_parent) {
        // From here on the root must be black, and the cached leftmost and rightmost nodes must
        // match the ones found by walking down. Stale links would mislead code that starts from
        // them.
        EXPECT_EQ(ref<MapNode>(m.anchor_parent).colour, 1);
        u32 n = m.anchor_parent;
        while (ref<MapNode>(n).left) n = ref<MapNode>(n).left;
        EXPECT_EQ(m.anchor_left, n);
        n = m.anchor_parent;
        while (ref<MapNode>(n).right) n = ref<MapNode>(n).right;
        EXPECT_EQ(m.anchor_right, n);
    } else {
        EXPECT_EQ(m.anchor_left, anchor);
        EXPECT_EQ(m.anchor_right, anchor);
    }
    EXPECT_EQ(keys.size(), m.size);
    return keys;
}

std::string lower(std::string s) {
    // The cast keeps the argument non-negative, as tolower is undefined for negative values other
    // than EOF.
    for (char& c : s) c = char(std::tolower(u8(c)));
    return s;
}

TEST_F(LogFramework, FilterTreeStaysBalancedUnderRandomChanges) {
    u32 f = filter();
    // A fixed seed repeats the same sequence of changes on every run, so a failing step can be
    // reproduced.
    std::mt19937 rng(7);
    std::map<std::string, s32> model;  // by lower-case key
    for (int step = 0; step < 600; step++) {
        // Only 90 keys for 600 steps, so many steps overwrite or remove an existing entry instead
        // of adding one.
        std::string key = "K" + std::to_string(rng() % 90);
        if (rng() % 2) key = lower(key);
        if (rng() % 3) {
            // The value may be 0 and is stored like any other here, whereas the manager's
            // f_00299480 takes 0 as a request to remove the category.
            s32 v = s32(rng() % 300);
            f_002993e4(f, gaddr(key.c_str()), u32(v), 0, SP());
            model[lower(key)] = v;
        } else {
            u32 removed = lo32(f_002990b4(f, gaddr(key.c_str()), 0, 0, SP()));
            // Both sides are 1 if the key was there and 0 if not.
            EXPECT_EQ(removed, model.erase(lower(key)));
        }
        if (step % 50 == 0 || step == 599) {
            std::vector<std::string> keys = check_tree(f);
            std::vector<std::string> expected;
            for (auto& [k, v] : model) expected.push_back(k);
            // The tree may hold a key in either spelling, so the keys are lowered before the
            // comparison. Their order is left alone, as it has to match the model's already.
            for (std::string& k : keys) k = lower(k);
            EXPECT_EQ(keys, expected);
        }
    }
    for (auto& [k, v] : model) EXPECT_EQ(threshold_of(f, k.c_str()), v) << k;

    // A copy keeps the name, the default and every threshold.
    f_002993e4(f, 0, 12, 0, SP());
    u32 copy = lo32(vcall(f, 9, 0, 0, 0, SP()));
    ASSERT_NE(copy, 0u);
    EXPECT_STREQ(ptr<char>(lo32(vcall(copy, 8, 0, 0, 0, SP()))), "F");
    EXPECT_EQ(ref<LogFilter>(copy).default_threshold, 12);
    EXPECT_EQ(ref<LogFilter>(copy).thresholds.size, model.size());
    check_tree(copy);
    for (auto& [k, v] : model) EXPECT_EQ(threshold_of(copy, k.c_str()), v) << k;
    // The copy is destroyed before the original; the live count reaches 0 only if both free their
    // own nodes and names.
    vcall(copy, 3, 0, 0, 0, SP());
    vcall(f, 3, 0, 0, 0, SP());
    EXPECT_EQ(alloc.live(), 0u);
}

// ---- formatters ----

TEST_F(LogFramework, LogFormatterTexts) {
    u32 f = log_formatter();
    LogFormatter& lf = ref<LogFormatter>(f);
    EXPECT_EQ(lf.threshold, 100);
    DiagnosticReport low = report(1, 99), high = report(1, 100, "Net");
    const char* text = "hello";
    LogEvent e = event(low, text);
    EXPECT_EQ(lo32(f_0029a804(f, gaddr(&e), 0, 0, SP())), gaddr(text));  // the text itself
    // Severity 100 reaches the threshold, so the location follows on a line of its own. The
    // missing line feed is added first, while "done\n" below does not get a second one.
    EXPECT_EQ(format(f, high, "hello"), "hello\ngame.cpp(77): update\n");
    EXPECT_EQ(format(f, high, "done\n"), "done\ngame.cpp(77): update\n");
    lf.flags = FORMAT_LABEL_PREFIX;
    EXPECT_EQ(format(f, low, "hello"), "Test hello\n");
    lf.flags = FORMAT_OWN_PREFIX;
    // The formatter's own prefix is empty here, so only the separating space and the line feed
    // remain.
    EXPECT_EQ(format(f, low, ""), " \n");
    lf.flags = FORMAT_LABEL_PREFIX;
    // With the threshold above the report's 100 the location is left out again, though the label
    // prefix stays.
    lf.threshold = 500;
    EXPECT_EQ(format(f, high, "x"), "Net x\n");

    lf.threshold = 7;
    lf.flags = FORMAT_LABEL_PREFIX;
    u32 copy = lo32(vcall(f, 8, 0, 0, 0, SP()));
    EXPECT_EQ(ref<LogFormatter>(copy).threshold, 7);
    EXPECT_EQ(ref<LogFormatter>(copy).flags, FORMAT_LABEL_PREFIX);
    EXPECT_STREQ(ptr<char>(lo32(vcall(copy, 7, 0, 0, 0, SP()))), "LF");
    vcall(copy, 3, 0, 0, 0, SP());
    vcall(f, 3, 0, 0, 0, SP());
    EXPECT_EQ(alloc.live(), 0u);
}

TEST_F(LogFramework, LineFormatterEndsEveryTextWithOneLineFeed) {
    u32 f = line_formatter();
    DiagnosticReport r99 = report(1, 99), r100 = report(1, 100);
    EXPECT_EQ(format(f, r99, "plain"), "plain\n");
    EXPECT_EQ(format(f, r99, "ended\n"), "ended\n");
    EXPECT_EQ(format(f, r99, ""), "\n");
    EXPECT_EQ(format(f, r100, "severe\n"), "severe\ngame.cpp(77): update\n");
    // The line has to move from its inline storage to allocated memory, which the live count at
    // the end checks for release.
    std::string long_text(3000, 'y');  // grows past the inline line
    EXPECT_EQ(format(f, r99, long_text.c_str()), long_text + "\n");
    vcall(f, 3, 0, 0, 0, SP());
    EXPECT_EQ(alloc.live(), 0u);
}

TEST_F(LogFramework, TaggedLineFormatter) {
    u32 f = lo32(f_002988cc(sizeof(TaggedLineFormatter), alloc.addr(), 0, 0, SP()));
    f_002989c8(f, gaddr("Tagged"), alloc.addr(), 0, SP());
    TaggedLineFormatter& t = ref<TaggedLineFormatter>(f);
    // The object was built as a plain line formatter. The swapped vtables make it a tagged one,
    // and its second line buffer and suffix have to be set by hand before the first use.
    t.base.vtable = gaddr(vt_TaggedLineFormatter);
    t.base.vtable2 = gaddr(vt_TaggedLineFormatter2);
    inline_bytes_init(f + offsetof(TaggedLineFormatter, line2), sizeof t.line2.storage);
    t.suffix = 0;
    DiagnosticReport r = report(1, 10, "Audio");
    EXPECT_EQ(format(f, r, "started\n"), "[Audio] started");
    t.suffix = gaddr(" <<");
    // Just one line feed is taken off the end: of the two in "twice\n\n" one remains, and the
    // suffix follows it.
    EXPECT_EQ(format(f, r, "twice\n\n"), "[Audio] twice\n <<");
    vcall(f, 3, 0, 0, 0, SP());
    EXPECT_EQ(alloc.live(), 0u);
}

// ---- outputs ----

TEST_F(LogFramework, OutputsAnswerFilteredWithoutFormatterOrWhenDisabled) {
    u32 o = output(vt_LogOutput, vt_LogOutput2);
    DiagnosticReport r = report(3, 50);
    LogEvent e = event(r, "t");
    // Asks through both entries, slot 5 with the report and slot 6 with the event, since the two
    // must always agree.
    auto asks = [&] {
        return std::vector<u32>{lo32(vcall(o, 5, gaddr(&r), 0, 0, SP())),
                                lo32(vcall(o, 6, gaddr(&e), 0, 0, SP()))};
    };
    EXPECT_EQ(asks(), (std::vector<u32>{1, 1}));  // neither filter nor formatter
    vcall(o, 12, filter(), 0, 0, SP());
    EXPECT_EQ(asks(), (std::vector<u32>{1, 1}));  // no formatter
    vcall(o, 14, line_formatter(), 0, 0, SP());
    // Now that a filter and a formatter are set, severity 50 passes the default threshold of 1.
    EXPECT_EQ(asks(), (std::vector<u32>{0, 0}));
    // Slot 9 switches the output on or off and slot 10 reads the state. A disabled output answers
    // 1 whatever its filter says.
    vcall(o, 9, 0, 0, 0, SP());
    EXPECT_EQ(lo32(vcall(o, 10, 0, 0, 0, SP())), 0u);
    EXPECT_EQ(asks(), (std::vector<u32>{1, 1}));
    vcall(o, 9, 1, 0, 0, SP());
    r.severity = 0;  // now below the filter's default threshold
    EXPECT_EQ(asks(), (std::vector<u32>{1, 1}));
    vcall(o, 3, 0, 0, 0, SP());
    EXPECT_EQ(alloc.live(), 0u);
}

TEST_F(LogFramework, MaskedKindsPassOnlyTheirReports) {
    struct Row {
        u32* vt;
        u32* vt2;
        u32 word;
        u32 mask;
        u32 filtered;
    };
    // A kind needs its own bit in the mask, and other bits do no harm. The standard-output kind
    // takes mask 1 but not 2; the callback kind, with word 2, takes 2 and 3 but not 1.
    const Row rows[] = {
        {vt_StdoutOutput, vt_StdoutOutput2, 0, 1, 0},     {vt_StdoutOutput, vt_StdoutOutput2, 0, 2, 1},
        {vt_CallbackOutput, vt_CallbackOutput2, 2, 2, 0}, {vt_CallbackOutput, vt_CallbackOutput2, 2, 1, 1},
        {vt_CallbackOutput, vt_CallbackOutput2, 2, 3, 0}, {vt_HandleOutput, vt_HandleOutput2, 0, 1, 0},
        {vt_HandleOutput, vt_HandleOutput2, 0, 0, 1},     {vt_DebugTextOutput, vt_DebugTextOutput2, 0, 2, 1},
        {vt_StreamOutput, vt_StreamOutput2, 0, 3, 0},     {vt_FileOutput, vt_FileOutput2, 0, 2, 1},
        {vt_FileOutput, vt_FileOutput2, 0, 1, 0},
    };
    for (const Row& row : rows) {
        // Sized for the file kind, so that one allocation size serves every row.
        u32 o = output(row.vt, row.vt2, "Out", sizeof(LogFileOutput));
        ref<LogOutputWord>(o).word = row.word;
        vcall(o, 12, filter(), 0, 0, SP());
        vcall(o, 14, line_formatter(), 0, 0, SP());
        DiagnosticReport r = report(row.mask, 50);
        LogEvent e = event(r, "t");
        EXPECT_EQ(lo32(vcall(o, 5, gaddr(&r), 0, 0, SP())), row.filtered) << row.mask;
        EXPECT_EQ(lo32(vcall(o, 6, gaddr(&e), 0, 0, SP())), row.filtered) << row.mask;
        ref<LogOutputWord>(o).word = 0;  // no stream object or file to destroy
        // Back to the base kind before destruction, because the fields of the derived kind were
        // never constructed.
        ref<LogOutput>(o).vtable = gaddr(vt_LogOutput);
        vcall(o, 3, 0, 0, 0, SP());
    }
    EXPECT_EQ(alloc.live(), 0u);
}

TEST_F(LogFramework, KindsEmitTheFormattedText) {
    static std::vector<std::string> got;
    got.clear();
    g_diagnostics.callback =
        make_stub("log_callback", [](u32 label, u32 text, u32 user, u32, u32) -> uint64_t {
            got.push_back(std::string(ptr<char>(label)) + "|" + ptr<char>(text) + "|" + std::to_string(user));
            return 6;
        });
    g_diagnostics.callback_user = 3;
    DiagnosticReport r = report(3, 10);
    LogEvent e = event(r, "message", "Warning");

    u32 cb = output(vt_CallbackOutput, vt_CallbackOutput2);
    vcall(cb, 14, line_formatter(), 0, 0, SP());
    // The callback's answer is passed back through the emit, whereas the stream kind below returns
    // 0.
    EXPECT_EQ(lo32(vcall(cb, 7, gaddr(&e), u32(-1), 0, SP())), 6u);
    // The label is the event's "Warning", not the report's "Test", and the text arrives with the
    // formatter's line feed.
    EXPECT_EQ(got, std::vector<std::string>{"Warning|message\n|3"});

    // Slot 15 of the stream object receives the text with its length, so the string is built from
    // that count rather than from a terminator.
    StubObject sink("stream_object", {{15, [](u32, u32 text, u32 len, u32, u32) -> uint64_t {
                                           got.push_back(std::string(ptr<char>(text), len));
                                           return 0;
                                       }}});
    u32 st = output(vt_StreamOutput, vt_StreamOutput2);
    ref<LogOutputWord>(st).word = sink.addr();
    vcall(st, 14, line_formatter(), 0, 0, SP());
    EXPECT_EQ(lo32(vcall(st, 7, gaddr(&e), u32(-1), 0, SP())), 0u);
    EXPECT_EQ(got.back(), "message\n");

    std::FILE* file = std::tmpfile();
    u32 h = output(vt_HandleOutput, vt_HandleOutput2);
    ref<LogOutputWord>(h).word = gaddr(file);
    vcall(h, 14, line_formatter(), 0, 0, SP());
    vcall(h, 7, gaddr(&e), u32(-1), 0, SP());
    vcall(h, 7, gaddr(&e), u32(-1), 0, SP());
    std::fflush(file);
    std::rewind(file);
    char buf[64] = {};
    // "message\n" has 8 characters and was emitted twice, which makes 16.
    EXPECT_EQ(std::fread(buf, 1, sizeof buf - 1, file), 16u);
    EXPECT_STREQ(buf, "message\nmessage\n");
    std::fclose(file);

    // The standard-output kind prints the text as it is (a text is no format): the game's printf
    // puts it on the platform log.
    {
        cvtest::PlatformLogCapture log;
        // If the text were used as a format, %d would consume an argument that does not exist.
        LogEvent percent = event(r, "at 50%d");
        u32 so = output(vt_StdoutOutput, vt_StdoutOutput2);
        vcall(so, 14, line_formatter(), 0, 0, SP());
        vcall(so, 7, gaddr(&e), u32(-1), 0, SP());
        vcall(so, 7, gaddr(&percent), u32(-1), 0, SP());
        EXPECT_EQ(log.texts(), (std::vector<std::string>{"GameLog: message\n", "GameLog: at 50%d\n"}));
        vcall(so, 3, 0, 0, 0, SP());
    }

    for (u32 o : {cb, h}) vcall(o, 3, 0, 0, 0, SP());
    // The stream object lives on the test's stack, so the output must not find it when it is
    // destroyed.
    ref<LogOutputWord>(st).word = 0;
    vcall(st, 3, 0, 0, 0, SP());
    EXPECT_EQ(alloc.live(), 0u);
}

TEST_F(LogFramework, FileKindOpensItsFileOnceAndAppendsEveryText) {
    cvtest::TempDir dir;
    const std::string path = dir.file("game.log");
    {
        // Old contents, so that truncation at the first emit can be seen.
        std::FILE* old = std::fopen(path.c_str(), "w");
        std::fputs("left over from an earlier run\n", old);
        std::fclose(old);
    }
    // Widens the path one byte at a time, which is only right while the path is plain ASCII.
    const std::u16string wide_path(path.begin(), path.end());
    DiagnosticReport r = report(3, 10);
    LogEvent e = event(r, "message", "Warning");

    u32 o = output(vt_FileOutput, vt_FileOutput2, "File", sizeof(LogFileOutput));
    LogFileOutput& fo = ref<LogFileOutput>(o);
    // The flag and the file object are set up by hand, as only the base was constructed. The file
    // itself is not opened until the first emit.
    fo.opened = 0;
    f_0027b204(gaddr(fo.file), gaddr(wide_path.c_str()), 0, 0, SP());
    vcall(o, 14, line_formatter(), 0, 0, SP());
    vcall(o, 7, gaddr(&e), u32(-1), 0, SP());
    vcall(o, 7, gaddr(&e), u32(-1), 0, SP());
    EXPECT_EQ(fo.opened, 1);
    vcall(o, 3, 0, 0, 0, SP());  // destroys the file object, which closes the file
    // Created or truncated on the first emit only: the earlier contents are gone, both texts stay.
    EXPECT_EQ(cvtest::read_text(path), "message\nmessage\n");
    EXPECT_EQ(alloc.live(), 0u);
}

TEST_F(LogFramework, RenamingReachesFilterAndFormatter) {
    u32 o = output(vt_LogOutput, vt_LogOutput2, "Short");
    u32 fi = filter("x"), fo = line_formatter("y");
    vcall(o, 12, fi, 0, 0, SP());
    vcall(o, 14, fo, 0, 0, SP());
    // Too long for the inline storage, so the output, the filter and the formatter each need
    // allocated memory for the name and have to free it again.
    const char* long_name = "A name longer than the inline storage";
    f_00296b30(o, gaddr(long_name), 0, 0, SP());
    EXPECT_STREQ(ptr<char>(lo32(vcall(o, 8, 0, 0, 0, SP()))), long_name);
    EXPECT_STREQ(ptr<char>(lo32(vcall(fi, 8, 0, 0, 0, SP()))), long_name);
    EXPECT_STREQ(ptr<char>(lo32(vcall(fo, 7, 0, 0, 0, SP()))), long_name);
    // Destruction releases the formatter and the filter (each held once) and frees the name.
    EXPECT_EQ(ref<LogFilter>(fi).count, 1);
    vcall(o, 3, 0, 0, 0, SP());
    EXPECT_EQ(alloc.live(), 0u);
}

TEST_F(LogFramework, ForwardingEntries) {
    static u32 seen[2];
    StubObject obj("forward", {{6, [](u32, u32 a, u32 b, u32, u32) -> uint64_t {
                                    seen[0] = a;
                                    seen[1] = b;
                                    return 0x66;
                                }}});
    // The forwarded call takes this word as its first argument and moves the caller's 0x55 to
    // second place. The target's result comes back unchanged.
    obj.word(2) = 0x99;
    EXPECT_EQ(lo32(f_00295a80(obj.addr(), 0x55, 0, 0, SP())), 0x66u);
    EXPECT_EQ(seen[0], 0x99u);
    EXPECT_EQ(seen[1], 0x55u);
    EXPECT_EQ(lo32(f_00295a3c(0, 0, 0, 0, SP())), 1u);  // the flag word is 0
}

}  // namespace
