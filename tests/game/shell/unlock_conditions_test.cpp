// Unlock conditions: the threshold and flag tests decide whether the entry unlocks; an unlock sets
// the entry's flag before the announcer is reached, and an entry already unlocked is neither
// announced nor saved again.
#include "game/shell/unlock_conditions.h"

#include <string>
#include <vector>

#include "app_ops_test_util.h"

using namespace apptest;

namespace {

struct UnlockEntryBytes {
    u8 bytes[64] = {};
    u8& unlocked() { return bytes[UNLOCK_ENTRY_UNLOCKED]; }
};

// Runs a check that either unlocks (and so goes on into the announcer and the profile's save) or
// returns without unlocking; either way the child returns.
void expect_unlock(bool unlocks, UnlockEntryBytes& entry, const std::function<void()>& check,
                   const std::string& label) {
    if (unlocks) {
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            // The image and a real default allocator: the unlock builds the announcer and the store.
            ktest::ensure_loaded();
            f_0027e72c(0, 0, 0, 0, sp());
            std::atexit(run_exit_report);
            exit_report() = [&] { report_check(entry.unlocked() == 1, "flag set before the announcement"); };
            check();
            std::exit(0);  // through the exit report
        });
        EXPECT_EQ(cvtest::untranslated_stop(r), "") << label;
        EXPECT_EQ(r.status, 0) << label << "\n" << r.err;
        EXPECT_NE(r.err.find("report done"), std::string::npos) << label << "\n" << r.err;
        EXPECT_EQ(r.err.find("bad: "), std::string::npos) << label << "\n" << r.err;
    } else {
        expect_returns(
            [&] {
                check();
                if (entry.unlocked() != 0) std::exit(9);
            },
            label);
    }
}

TEST(UnlockConditions, ThresholdComparesTheCounterSigned) {
    struct Case {
        s32 value, threshold;
        bool unlocks;
    } cases[] = {{5, 5, true}, {4, 5, false}, {6, 5, true}, {-1, 0, false}, {0, -3, true}};
    for (const Case& c : cases) {
        FakeObject cond("condition");
        UnlockEntryBytes entry;
        cond.words[1] = gaddr(&entry);
        cond.words[2] = u32(c.threshold);
        cond.answers[CONDITION_SLOT_VALUE] = u32(c.value);
        expect_unlock(
            c.unlocks, entry, [&] { f_00205224(cond.addr(), 11, 22, 0, sp()); },
            "value " + std::to_string(c.value) + " threshold " + std::to_string(c.threshold));
    }
}

TEST(UnlockConditions, TheCounterQueryGetsBothValues) {
    FakeObject cond("condition");
    UnlockEntryBytes entry;
    entry.unlocked() = 1;
    cond.words[1] = gaddr(&entry);
    cond.answers[CONDITION_SLOT_VALUE] = 100;
    ktest::clear_calls();
    f_00205224(cond.addr(), 11, 22, 0, sp());
    auto calls = ktest::calls_of(cond.addr(), CONDITION_SLOT_VALUE);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].a, 11u);
    EXPECT_EQ(calls[0].b, 22u);
}

TEST(UnlockConditions, AnEntryAlreadyUnlockedIsNotAnnouncedAgain) {
    FakeObject cond("condition");
    UnlockEntryBytes entry;
    entry.unlocked() = 1;
    cond.words[1] = gaddr(&entry);
    cond.answers[CONDITION_SLOT_VALUE] = 100;
    // Reaching the announcer or the profile store would end the child with status 3.
    expect_returns([&] { f_00205224(cond.addr(), 0, 0, 0, sp()); });
    std::vector<FlagRow> rows(1);
    u8 bytes[] = {1};
    rows[0] = {gaddr(bytes), gaddr(bytes + 1), gaddr(bytes + 1), 0};
    FlagRowVector v{gaddr(rows.data()), gaddr(rows.data() + 1), gaddr(rows.data() + 1)};
    FlagCondition fc{0, gaddr(&v), gaddr(&entry), 0, -1};
    expect_returns([&] { f_002052c8(gaddr(&fc), 0, 0, 0, sp()); });
}

TEST(UnlockConditions, FlagRowsDecideByColumnOrAnyByteEqualToOne) {
    // The last row lies past the table's end and the last byte of row 2 past that row's end: both
    // hold a 1 that no condition may see.
    std::vector<std::vector<u8>> data = {{0, 2, 0}, {}, {0, 1, 2, 1}, {3, 0}, {1, 1}};
    std::vector<FlagRow> rows;
    for (auto& d : data)
        rows.push_back({gaddr(d.data()), gaddr(d.data() + d.size()), gaddr(d.data() + d.size()), 0});
    rows[2].end -= 1;
    FlagRowVector v{gaddr(rows.data()), gaddr(rows.data() + rows.size() - 1),
                    gaddr(rows.data() + rows.size())};
    struct Case {
        s32 row, column;
        bool unlocks;
    } cases[] = {
        {0, -1, false},  // bytes 0 and 2 only
        {1, -1, false},  // empty row
        {2, -1, true},   // a byte equal to 1
        {3, -1, false},  // 3 is not 1
        {0, 1, true},    // column test: any non-zero byte
        {0, 0, false},  {3, 0, true},
        {3, 1, false},  {2, 5, false},  // past the row's end
        {7, -1, false},                 // no such row
        {-2, 0, false}, {4, -1, false},
        {4, 0, false},  {-1, 0, false},  // the first rows past the table's ends
        {2, 2, true},   {2, 3, false},   // the last column, the first past it
    };
    for (const Case& c : cases) {
        UnlockEntryBytes entry;
        FlagCondition fc{0, gaddr(&v), gaddr(&entry), c.row, c.column};
        expect_unlock(
            c.unlocks, entry, [&] { f_002052c8(gaddr(&fc), 0, 0, 0, sp()); },
            "row " + std::to_string(c.row) + " column " + std::to_string(c.column));
    }
}

}  // namespace
