// The record tracker: its reports against golden texts (summary, grouped and plain tables, both
// literal sets), its bindings and their actions invoked through the registry, the reset, and the
// final report after which registrations are refused.
#include "game/ui_toolkit/record_tracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../core/kernel_test_util.h"
#include "game/core/heap.h"
#include "game/ui_toolkit/bindings_layout.h"
#include "game/ui_toolkit/bindings_support.h"
#include "game/ui_toolkit/callbacks.h"

namespace {

// The tap is a plain function and has no place for state, hence the global. A report may arrive in
// several pieces, so tap() appends, and a test clears the text before each report it wants to read
// alone.
std::string g_report;
void tap(const char* text) { g_report += text; }

class Tracker : public testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
        tracker = lo32(f_0030e778(0, 0, 0, 0, sp()));
        // Some tests switch the format to 1; the golden texts with tabs need it back at 0.
        t().report_format = 0;
        g_report.clear();
        tracker_set_report_tap(tap);
    }
    void TearDown() override {
        // The tap goes first, so the reset runs without it, and the reset then empties the maps
        // for the next test.
        tracker_set_report_tap(nullptr);
        f_00308ea0(tracker, 0, 0, 0, sp());
    }
    static u32 sp() { return ktest::gsp(); }
    RecordTracker& t() { return ref<RecordTracker>(tracker); }
    u32 category(u32 index) { return gaddr(&t().categories[index]); }

    // Puts records into the record map (three buckets of its own).
    void add_records(const std::vector<TrackedRecord>& records) {
        auto& m = t().records;
        // A count of 1 means the map still has its initial bucket array, which is replaced and not
        // extended. A second call on the same map finds three buckets and keeps them.
        if (m.bucket_count == 1) {
            // Four words: three buckets, cleared by the 12-byte memset, and the end sentinel after
            // them. Array and nodes come from the game's allocator, not from new, because the
            // tracker's reset takes the map apart.
            const u32 buckets = lo32(f_0034825c(0, 4 * 4, 0, 0, sp()));
            std::memset(ptr<void>(buckets), 0, 12);
            ref<u32>(buckets + 12) = 0xFFFFFFFFu;
            m.buckets = buckets;
            m.bucket_count = 3;
        }
        for (const TrackedRecord& r : records) {
            const u32 node = lo32(f_0034825c(0, sizeof(TrackedRecordNode), 0, 0, sp()));
            auto& n = ref<TrackedRecordNode>(node);
            n.key = r.key;
            n.record = r;
            const u32 bucket = m.buckets + 4 * (r.key % 3);
            // The new node goes in at the head of its chain. Of the sample, keys 1 and 4 share
            // bucket 1, and 4 ends up in front.
            n.next = ref<u32>(bucket);
            ref<u32>(bucket) = node;
            m.count++;
        }
    }
    static u32 s(const char* text) { return gaddr(text); }
    // Chosen so that groupings differ: keys 1 and 3 share path and line but not category, keys 4
    // and 5 share everything but the key and amount, and key 6 differs from 4 only in key and
    // line. Counts and totals are zero, so those in the grouped tables are computed by the report.
    std::vector<TrackedRecord> sample() {
        return {
            {1, 100, s("tex"), s("data/a/x.png"), 10, category(0), s("image"), 0, 0},
            {2, 50, s("tex"), s("data/b/x.png"), 10, category(0), s("image"), 0, 0},
            {3, 30, s("snd"), s("data/a/x.png"), 10, category(2), s("sound"), 0, 0},
            {4, 20, s("mdl"), s("lib/mesh.bin"), 7, category(3), s("mesh"), 0, 0},
            {5, 5, s("mdl"), s("lib/mesh.bin"), 7, category(3), s("mesh"), 0, 0},
            {6, 20, s("mdl"), s("lib/mesh.bin"), 8, category(3), s("mesh"), 0, 0},
        };
    }
    std::string flagged(u32 flags) {
        g_report.clear();
        f_0030df5c(tracker, 0, flags, 0, sp());
        return g_report;
    }

    u32 tracker = 0;
};

TEST_F(Tracker, ReportsOfAnEmptyTracker) {
    EXPECT_EQ(flagged(255), "category\tkind\tkey\tcount\tlabel\tamount\tpath\tline\t\n--\n")
        << "the header of the eight low columns, no rows, the closing line";
    // A table without any column: only the header end, the row ends and the closing.
    alignas(8) TrackedRecord two[2] = {};
    // Begin, end and end of capacity of a two-record vector. The records' text words stay zero,
    // which works because a table without columns prints no field.
    u32 vector[4] = {gaddr(&two[0]), gaddr(&two[2]), gaddr(&two[2]), 0};
    g_report.clear();
    f_0030d074(tracker, 0, gaddr(vector), 0, sp());
    EXPECT_EQ(g_report, "\n\n\n--\n");
    g_report.clear();
    // Counter 0 prints under "records" and counter 3 under "peak bytes", signed. Category 3 is the
    // first row, Draws, and category 0 the last, Textures, so the list order is not the index
    // order.
    t().categories[3].counters[0] = 7;
    t().categories[0].counters[3] = -2;
    f_0030a0ac(tracker, 0, 0, 0, sp());
    EXPECT_EQ(g_report,
              "category\trecords\tbytes\tpeak records\tpeak bytes\t\n"
              "Draws\t7\t0\t0\t0\t\n"
              "Data\t0\t0\t0\t0\t\n"
              "Sounds\t0\t0\t0\t0\t\n"
              "Textures\t0\t0\t0\t-2\t\n"
              "--\n")
        << "the categories in list order";
    t().report_format = 1;
    g_report.clear();
    f_0030a0ac(tracker, 0, 0, 0, sp());
    // rfind with position 0 looks at the start of the text only, so this is a prefix test.
    EXPECT_EQ(g_report.rfind("category,records,bytes,peak_records,peak_bytes,\nDraws,7,0,0,0,\n", 0), 0u)
        << "the second literal set: " << g_report;
}

TEST_F(Tracker, GroupedAndPlainTablesMatchTheGoldenText) {
    add_records(sample());
    struct Case {
        u32 flags;
        const char* golden;
    } cases[] = {
        // Path and line: groups with count and total, ascending by total; two paths that differ
        // before the last "/" print alike but stay apart.
        {0x0C0,
         "path\tline\tcount\ttotal\t\n"
         "mesh.bin\t8\t1\t20\t\n"
         "mesh.bin\t7\t2\t25\t\n"
         "x.png\t10\t1\t50\t\n"
         "x.png\t10\t2\t130\t\n"
         "--\n"},
        // Amount and path: grouped, ascending by amount, with the count and no total.
        {0x060,
         "amount\tpath\tcount\t\n"
         "5\tmesh.bin\t1\t\n"
         "20\tmesh.bin\t2\t\n"
         "30\tx.png\t1\t\n"
         "50\tx.png\t1\t\n"
         "100\tx.png\t1\t\n"
         "--\n"},
        // Category and kind.
        {0x006,
         "category\tkind\tcount\ttotal\t\n"
         "Sounds\tsound\t1\t30\t\n"
         "Draws\tmesh\t3\t45\t\n"
         "Textures\timage\t2\t150\t\n"
         "--\n"},
        // Everything: no grouping, ascending by amount (the two 20s in either order).
        {255, nullptr},
    };
    for (const Case& c : cases) {
        const std::string got = flagged(c.flags);
        if (c.golden) {
            EXPECT_EQ(got, c.golden) << std::hex << c.flags;
            continue;
        }
        EXPECT_EQ(got.substr(0, got.find('\n') + 1),
                  "category\tkind\tkey\tcount\tlabel\tamount\tpath\tline\t\n");
        // The complete row of key 5 shows that the ungrouped table prints the record's own count,
        // 0 here; the check after it compares the smallest and the largest amount to prove the
        // ascending order.
        EXPECT_NE(got.find("\nDraws\tmesh\t5\t0\tmdl\t5\tmesh.bin\t7\t\n"), std::string::npos) << got;
        EXPECT_LT(got.find("\t5\tmesh.bin"), got.find("\t100\tx.png")) << got;
    }
}

TEST_F(Tracker, ResetEmptiesTheMapsAndTheCategoryBlocks) {
    add_records(sample());
    // Gives a category a real heap block, so that the reset has one to release and a pointer to
    // clear.
    t().categories[1].block = lo32(f_0027e8e8(32, 0, 0, 0, sp()));
    f_00308ea0(tracker, 0, 0, 0, sp());
    EXPECT_EQ(t().records.count, 0u);
    // Back to a single bucket, the state in which add_records installs an array of its own.
    EXPECT_EQ(t().records.bucket_count, 1u);
    EXPECT_EQ(t().categories[1].block, 0u);
    EXPECT_EQ(flagged(0x0C0), "path\tline\tcount\ttotal\t\n--\n");
}

// The tracker's bindings: the format byte and nine actions, each running its report.
TEST_F(Tracker, BindingsRunTheReportsThroughTheRegistry) {
    // The registry has to exist before the tracker registers its bindings in it; the call at the
    // end of the test takes it down.
    f_00307d48(0, 0, 0, 0, sp());
    add_records(sample());
    f_0030c310(tracker, 0, 0, 0, sp());
    EXPECT_EQ(t().registered, 1);
    const auto& r = ref<UiBindingRegistry>(binding_registry());
    std::vector<std::u16string> names;
    for (u32 e = r.begin; e < r.end; e += sizeof(BindingEntry))
        names.push_back(wstring_text(ref<BindingEntry>(e).name));
    const std::vector<std::u16string> expected = {
        u"Tracker/Report as CSV", u"Tracker/Summary",     u"Tracker/By kind",
        u"Tracker/By label",      u"Tracker/By path",     u"Tracker/By path and line",
        u"Tracker/By amount",     u"Tracker/All columns", u"Tracker/Sort keys",
    };
    // Fatal on a mismatch, because the code below picks bindings by position: entry 0 is the
    // format property and 1 to 8 are actions.
    ASSERT_EQ(names, expected);
    auto binding = [&](size_t i) {
        return ref<BindingEntry>(r.begin + i * sizeof(BindingEntry)).binding.ptr.obj;
    };

    // The format property flips the tracker's byte.
    const auto& format = ref<PropertyBinding>(binding(0));
    callback_invoke(format.setter, 1, 0, 0, sp());
    EXPECT_EQ(t().report_format, 1);
    // Set back to 0, since the first lines expected below are separated by tabs.
    callback_invoke(format.setter, 0, 0, 0, sp());

    // `index` is the position in `expected`: 5 is "By path and line", the flags 0x0C0 of the
    // golden table. The first line alone shows which report an action runs.
    struct Case {
        size_t index;
        std::string first_line;
    } cases[] = {
        {1, "category\trecords\tbytes\tpeak records\tpeak bytes\t\n"},
        {2, "kind\tcount\ttotal\t\n"},
        {3, "label\tcount\ttotal\t\n"},
        {5, "path\tline\tcount\ttotal\t\n"},
        {6, "amount\tcount\t\n"},
        {7, "category\tkind\tkey\tcount\tlabel\tamount\tpath\tline\t\n"},
    };
    for (const Case& c : cases) {
        g_report.clear();
        callback_invoke(ref<ActionBinding>(binding(c.index)).callback, 0, 0, 0, sp());
        EXPECT_EQ(g_report.substr(0, g_report.find('\n') + 1), c.first_line) << c.index;
    }
    // The actions' own destruction belongs to their operations: keep them alive.
    for (size_t i = 1; i < names.size(); i++) {
        const u32 ctrl = ref<BindingEntry>(r.begin + i * sizeof(BindingEntry)).binding.ptr.ctrl;
        atomic_inc(ctrl + 4);
        atomic_inc(ctrl + 8);
    }
    f_00307c94(0, 0, 0, 0, sp());
}

// The final report writes the summary and the full table; afterwards the tracker is closed and
// the registry refuses registrations (its lock still serialises removals).
TEST_F(Tracker, TheFinalReportClosesTheTracker) {
    // Runs in a child process because closing the tracker cannot be undone for the tests that
    // follow; the results come back as exit status and error output.
    const auto run = cvtest::run_in_child([this] {
        f_00307d48(0, 0, 0, 0, sp());
        add_records(sample());
        g_report.clear();
        f_0030e7a4(0, 0, 0, 0, sp());
        const bool summary = g_report.rfind("category\trecords", 0) == 0;
        // The closing line of the summary directly followed by the table's header proves both the
        // order and that nothing is written between them.
        const bool table = g_report.find("--\ncategory\tkind\tkey\tcount") != std::string::npos;
        const bool by_amount = g_report.find("\t5\tmesh.bin") < g_report.find("\t100\tx.png");
        static u8 flag;
        WString name;
        wstring_from(name, u"late", sp());
        f_003144a8(gaddr(&name), gaddr(&flag), 0, 0, sp());
        // Asks for the removal of the name just refused; it has to return normally although no
        // such entry exists.
        f_0030830c(binding_registry(), gaddr(&name), 0, 0, sp());
        const auto& reg = ref<UiBindingRegistry>(binding_registry());
        // This test never registers the tracker's own bindings, so an empty registry means that
        // "late" was not added.
        const bool refused = reg.end == reg.begin;
        const bool lock_kept = ref<RecordTracker>(tracker).lock != 0;
        // _Exit ends the child at once, without destructors or the rest of the test run. Status 4
        // means that at least one of the five conditions failed.
        std::_Exit(summary && table && by_amount && refused && lock_kept ? 0 : 4);
    });
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("[BINDINGS] registration after the final report refused name=late"),
              std::string::npos)
        << run.err;
}

}  // namespace
