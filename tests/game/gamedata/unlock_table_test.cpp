// The unlock table: definitions read into entries and conditions (repeated names, flag numbers,
// conditions whose parameters the table cannot hold), unlocking by name against dependencies,
// the counters and their conditions, the queue and the save of every new unlock, and the
// progress document's round trip.
#include <utility>

#include "game/gamedata/profile_keys.h"
#include "game/gamedata/unlock_kinds.h"
#include "profile_test_util.h"
#include "tools/doc_writer.h"
#include "tools/unlock_definitions_writer.h"

using namespace pftest;
namespace pk = profilekeys;
using unlockdefs::Definition;

namespace {

// Writes a definitions document into a scratch folder, has the game read it into the profile
// store's unlock table, and then drives that table through its unlock, report, save and load
// functions. Every test calls prepare before it touches an entry, because that gives the store its
// profile, levels and definitions. The helpers take entry names and look them up afresh in the
// table's map. Tests that follow announcements install an announcer and compare its queue with the
// entries' addresses. The table is shared state within the process, and each body runs inside
// run_checked.
u32 store() { return lo32(f_001bb50c(0, 0, 0, 0, sp())); }
u32 table() { return store() + offsetof(ProfileStore, unlocks); }
// A reference to the live table, so assignments through it change the game's state; a snapshot has
// to be taken as a copy, as some tests do.
UnlockTable& T() { return ref<UnlockTable>(table()); }

std::string key(const char16_t* k) { return unlockdefs::narrow(k); }

// The store with an empty profile, the levels and the definitions read.
void prepare(Folders& f, const std::vector<Definition>& defs, u32 levels = 3) {
    SharedPtr doc = ps::own_document(ps::new_empty_document(sp()), sp());
    ref<ProfileStore>(store()).profileDocument.ptr = doc;
    std::vector<std::u16string> names;
    for (u32 i = 0; i < levels; i++) names.push_back(u"level" + wide(std::to_string(i)));
    // The levels have to exist before the definitions are read: the read makes one row of flags
    // for each level and refuses level conditions that name a level beyond them.
    add_levels(names);
    write_host(f.data.file("unlocks.doc"), unlockdefs::document(defs));
    Text path(pk::kUnlockDefinitionsPath);
    f_00203080(table(), path.addr(), 0, 0, sp());
}

// Gives the entry's address, or 0 when the map has no such name.
u32 entry(const std::string& name) {
    Text n(wide(name));
    const u32 slot = lo32(f_00202e74(table() + offsetof(UnlockTable, entries), n.addr(), 0, 0, sp()));
    return slot ? ref<SharedPtr>(slot).obj : 0;
}
// A name without an entry counts as locked too.
bool unlocked(const std::string& name) { return entry(name) && ref<UnlockEntry>(entry(name)).unlocked; }
// Only a request: the entry stays locked if the table is disabled or one of its dependencies is
// locked.
void unlock(const std::string& name) {
    Text n(wide(name));
    f_002034a0(table(), n.addr(), 0, 0, sp());
}
// For entries that have a condition only: definitions whose condition was refused hold a null
// object here.
const UnlockCondition& condition(const std::string& name) {
    return ref<UnlockCondition>(ref<UnlockEntry>(entry(name)).condition.ptr.obj);
}
// Asks the condition for its present count through its virtual slot, which shows what the
// condition measures without waiting for it to unlock anything. Signed, as the counters are.
s32 value(const std::string& name) {
    return s32(
        lo32(vcall(ref<UnlockEntry>(entry(name)).condition.ptr.obj, CONDITION_SLOT_VALUE_OF, 0, 0, 0, sp())));
}
// Counts definitions, while the map counts names, so the two differ as soon as a name is repeated.
u32 list_size() { return (T().listEnd - T().listBegin) / sizeof(SharedSlot); }

class UnlockTableTest : public testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

TEST_F(UnlockTableTest, DefinitionsBecomeEntriesWithTheirConditionsAndDependencies) {
    run_checked([] {
        Folders f;
        prepare(f,
                {
                    {"a", 0, {}, {}},
                    {"dup", 2, {{key(pk::kParamCount), 4}}, {}},
                    {"dup", 2, {{key(pk::kParamCount), 9}}, {"a", "b"}},
                    {"any_flag", 1, {{key(pk::kParamLevel), 1}}, {}},
                    {"third_flag", 1, {{key(pk::kParamLevel), 2}, {key(pk::kParamFlag), 3}}, {}},
                    {"odd", 14, {}, {}},
                    {"far_level", 1, {{key(pk::kParamLevel), 9}}, {}},
                    {"far_index", 10, {{key(pk::kParamCount), 1}, {key(pk::kParamIndex), 12}}, {}},
                    {"in_a_row",
                     12,
                     {{key(pk::kParamTarget), 3}, {key(pk::kParamSlot), 2}, {key(pk::kParamRepeat), 1, true}},
                     {}},
                });
        EXPECT_EQ(list_size(), 9u) << "both definitions of a repeated name stay in the list";
        const UnlockEntry& dup = ref<UnlockEntry>(entry("dup"));
        EXPECT_EQ(condition("dup").first, 9) << "the later definition takes the name";
        // The dependencies are WString objects laid end to end, so the byte distance is divided by
        // their size. The two belong to the second "dup", since the first had none.
        EXPECT_EQ((dup.dependencies.end - dup.dependencies.begin) / sizeof(WString), 2u);
        EXPECT_EQ(wide(ref<WString>(dup.dependencies.begin + sizeof(WString))), u"b");
        // A level condition without a flag number stores -1, which stands for any flag of the
        // level.
        EXPECT_EQ(condition("any_flag").second, -1);
        // Flag numbers in the definitions count from 1 and are stored from 0, so 3 becomes 2.
        EXPECT_EQ(condition("third_flag").second, 2);
        // The condition points back at its table and its entry, which is how it can read the
        // counters and unlock the entry it belongs to.
        EXPECT_EQ(condition("third_flag").table, table());
        EXPECT_EQ(condition("third_flag").entry, entry("third_flag"));
        // Four ways to end up without a condition: kind 0 has none, kind 14 makes none, level 9
        // does not exist among three levels, and index 12 is refused for kind 10. The entry itself
        // is made all the same.
        for (const char* none : {"a", "odd", "far_level", "far_index"})
            EXPECT_EQ(ref<UnlockEntry>(entry(none)).condition.ptr.obj, 0u) << none;
        // For kind 12 the target goes to the first word, the slot to the second and the repeat
        // switch to the third.
        EXPECT_EQ(condition("in_a_row").first, 3);
        EXPECT_EQ(condition("in_a_row").second, 2);
        EXPECT_EQ(condition("in_a_row").third, 1);
        // Each level gets a row of four flags, one byte apiece.
        for (const auto& l : {0u, 1u, 2u}) {
            const LevelFlags& flags = ref<LevelFlags>(T().levelsBegin + l * sizeof(LevelFlags));
            EXPECT_EQ(flags.end - flags.begin, 4u);
        }
    });
}

TEST_F(UnlockTableTest, ResettingTheLevelFlagsLeavesFourClearFlagsPerLevel) {
    run_checked([] {
        Folders f;
        prepare(f, {}, 2);
        LevelFlags& first = ref<LevelFlags>(T().levelsBegin);
        LevelFlags& second = ref<LevelFlags>(T().levelsBegin + sizeof(LevelFlags));
        // Makes one row too short, and the next lines make the other too long with every flag set,
        // so the second read has to lengthen one, shorten the other and clear both.
        first.end = first.begin + 2;
        // The row takes this block over as its own storage, so it comes from the game's allocator
        // and not from a local array.
        const u32 six = ps::global_new(6, sp());
        for (u32 i = 0; i < 6; i++) ref<u8>(six + i) = 1;
        second = {six, six + 6, six + 6, 0};
        ref<u8>(first.begin) = 1;
        Text path(pk::kUnlockDefinitionsPath);
        f_00203080(table(), path.addr(), 0, 0, sp());
        // The number of levels has not changed, so the rows are still where the two references
        // point.
        for (const LevelFlags* l : {&first, &second}) {
            ASSERT_EQ(l->end - l->begin, 4u);
            for (u32 b = l->begin; b < l->end; b++) EXPECT_EQ(ref<u8>(b), 0);
        }
    });
}

TEST_F(UnlockTableTest, UnlockingByNameWaitsForEveryDependencyExceptForTheOneEntryThatNeedsNone) {
    run_checked([] {
        Folders f;
        prepare(f, {
                       {"a", 0, {}, {}},
                       {"b", 0, {}, {}},
                       {"needs_both", 0, {}, {"a", "b"}},
                       {"needs_ghost", 0, {}, {"ghost"}},
                       {key(pk::kUnlockBypassName), 0, {}, {"a", "b"}},
                   });
        const u32 announcer = install_announcer();
        // Asked for first, while "a" and "b" are both locked, so that only its name can explain
        // the unlock.
        unlock(key(pk::kUnlockBypassName));
        EXPECT_TRUE(unlocked(key(pk::kUnlockBypassName))) << "while both its dependencies are locked";
        unlock("needs_both");
        EXPECT_FALSE(unlocked("needs_both"));
        unlock("a");
        unlock("needs_both");
        EXPECT_FALSE(unlocked("needs_both")) << "its second dependency is locked";
        // f_00202fe0 answers whether all of an entry's dependencies are unlocked and changes
        // nothing: 0 while only "a" is, 1 once "b" is too.
        EXPECT_EQ(lo32(f_00202fe0(entry("needs_both"), 0, 0, 0, sp())), 0u);
        unlock("b");
        EXPECT_EQ(lo32(f_00202fe0(entry("needs_both"), 0, 0, 0, sp())), 1u);
        unlock("needs_both");
        EXPECT_TRUE(unlocked("needs_both"));
        unlock("needs_ghost");
        EXPECT_FALSE(unlocked("needs_ghost")) << "a dependency no definition made stays locked";
        EXPECT_EQ(lo32(f_00202fe0(entry("needs_ghost"), 0, 0, 0, sp())), 0u);
        EXPECT_EQ(lo32(f_00202fe0(entry("a"), 0, 0, 0, sp())), 1u) << "no dependencies";
        // Looking up a name in a map can easily insert it; the element count shows that the
        // request does not.
        const u32 before = T().entries.elementCount;
        unlock("nobody");
        EXPECT_EQ(T().entries.elementCount, before) << "an unknown name inserts nothing";
        // The queue follows the order of the successful unlocks, not that of the definitions, and
        // the refused requests leave no trace in it.
        EXPECT_EQ(queued(announcer), (std::vector<u32>{entry(key(pk::kUnlockBypassName)), entry("a"),
                                                       entry("b"), entry("needs_both")}));
    });
}

TEST_F(UnlockTableTest, ANewUnlockIsQueuedAndSavedOnceAndADisabledTableDropsRequests) {
    run_checked([] {
        Folders f;
        prepare(f, {{"a", 0, {}, {}}, {"b", 0, {}, {}}});
        const u32 announcer = install_announcer();
        unlock("a");
        EXPECT_TRUE(host_exists(f.saved("progress.sav")));
        EXPECT_TRUE(host_exists(f.saved("profile.sav")));
        // With the file removed, a second save would show by bringing it back.
        std::remove(f.saved("progress.sav").c_str());
        unlock("a");
        EXPECT_FALSE(host_exists(f.saved("progress.sav"))) << "no second save";
        EXPECT_EQ(queued(announcer).size(), 1u) << "no second announcement";
        T().disabled = 1;
        unlock("b");
        EXPECT_FALSE(unlocked("b"));
        T().disabled = 0;
        EXPECT_FALSE(unlocked("b")) << "the request is not replayed";
        // Unlocks every entry at once without going through the queue, which is why "b" is
        // unlocked and the queue still holds only "a".
        f_001fcba8(table(), 0, 0, 0, sp());
        EXPECT_TRUE(unlocked("b"));
        EXPECT_EQ(queued(announcer).size(), 1u) << "set all announces nothing";
        // The number of unlocked entries, here both.
        EXPECT_EQ(lo32(f_001fc1a4(table(), 0, 0, 0, sp())), 2u);
    });
}

TEST_F(UnlockTableTest, ManyEntriesGrowTheMapAndStayFindable) {
    run_checked([] {
        Folders f;
        std::vector<Definition> defs;
        for (int i = 0; i < 200; i++) defs.push_back({"entry" + std::to_string(i), 0, {}, {}});
        defs.push_back({"\xc5\x81x", 0, {}, {}});  // U+0141: the same low byte as U+0241
        defs.push_back({"\xc9\x81x", 0, {}, {}});
        prepare(f, defs);
        // More than one bucket shows that the map has grown; the loop that follows checks that the
        // names are still found after their entries were spread anew.
        EXPECT_GT(T().entries.bucketCount, 1u);
        for (int i = 0; i < 200; i++) EXPECT_NE(entry("entry" + std::to_string(i)), 0u) << i;
        // The names differ only in the high byte of their first character, 0x01 against 0x02. A
        // comparison of low bytes alone would take them for one name and give a single entry for
        // both.
        Text a(u"\u0141x"), b(u"\u0241x");
        const u32 sa = lo32(f_00202e74(table() + offsetof(UnlockTable, entries), a.addr(), 0, 0, sp()));
        const u32 sb = lo32(f_00202e74(table() + offsetof(UnlockTable, entries), b.addr(), 0, 0, sp()));
        EXPECT_NE(ref<SharedPtr>(sa).obj, ref<SharedPtr>(sb).obj);
        EXPECT_NE(ref<SharedPtr>(sa).obj, 0u);
    });
}

TEST_F(UnlockTableTest, ReportsRaiseTheirCountersAndConditionsUnlockAtTheirThreshold) {
    run_checked([] {
        Folders f;
        // Thresholds of 100 are out of reach, so those entries only serve to read a count through
        // their condition. The low ones, such as 10, 3 and 60, are there to be crossed.
        prepare(
            f,
            {
                {"kills", 2, {{key(pk::kParamCount), 10}}, {"locked"}},
                {"locked", 0, {}, {}},
                {"table_c", 7, {{key(pk::kParamTarget), 100}, {key(pk::kParamSlot), 0}}, {}},
                {"table_d1", 8, {{key(pk::kParamTarget), 100}, {key(pk::kParamSlot), 1}}, {}},
                {"row", 3, {{key(pk::kParamCount), 100}, {key(pk::kParamRepeat), 1, true}}, {}},
                {"row_e",
                 12,
                 {{key(pk::kParamTarget), 100}, {key(pk::kParamSlot), 0}, {key(pk::kParamRepeat), 1, true}},
                 {}},
                {"e_total",
                 12,
                 {{key(pk::kParamTarget), 100}, {key(pk::kParamSlot), 0}, {key(pk::kParamRepeat), 0, true}},
                 {}},
                {"e_slot3",
                 12,
                 {{key(pk::kParamTarget), 3}, {key(pk::kParamSlot), 3}, {key(pk::kParamRepeat), 0, true}},
                 {}},
                {"counted", 13, {{key(pk::kParamCount), 2}}, {}},
                {"a_total", 9, {{key(pk::kParamCount), 100}, {key(pk::kParamIndex), 0}}, {}},
                {"a_slot0", 9, {{key(pk::kParamCount), 100}, {key(pk::kParamIndex), 1}}, {}},
                {"b8", 10, {{key(pk::kParamCount), 100}, {key(pk::kParamIndex), 8}}, {}},
                {"count76", 4, {{key(pk::kParamCount), 2}}, {}},
                {"count80", 5, {{key(pk::kParamCount), 2}}, {}},
                {"total", 6, {{key(pk::kParamCount), 60}}, {}},
            });
        const u32 announcer = install_announcer();
        const u32 t = table();
        for (int i = 0; i < 9; i++) f_001fcf10(t, 0, 0, 0, sp());
        EXPECT_FALSE(unlocked("kills")) << "9 of 10";
        f_001fcf10(t, 0, 0, 0, sp());
        EXPECT_TRUE(unlocked("kills")) << "its condition unlocks it whatever it depends on";
        // An eleventh report past the threshold must not queue the entry a second time; the check
        // below finds it there once.
        f_001fcf10(t, 0, 0, 0, sp());
        EXPECT_EQ(queued(announcer), (std::vector<u32>{entry("kills")}));

        // Tables C and D share two words.
        f_001fcdb0(t, 8, 0, 0, sp());
        EXPECT_EQ(value("table_d1"), 1) << "C's slot 8 is D's slot 1";
        f_001fcdb0(t, 0, 1, 0, sp());
        EXPECT_EQ(value("table_d1"), 2);
        EXPECT_EQ(value("table_c"), 2) << "C's total counts the shared words";

        // Repeat tracking.
        for (int i = 0; i < 3; i++) f_001fcd1c(t, 0, 0, u32(-1), sp());
        EXPECT_EQ(value("row_e"), 1);
        for (int i = 0; i < 3; i++) f_001fcd1c(t, 0, 0, 5, sp());
        EXPECT_EQ(value("row_e"), 3);
        f_001fcd1c(t, 0, 0, 6, sp());
        EXPECT_EQ(value("row_e"), 1);
        // Without the bool the same kind reads table E: index 0 its nine words' sum, else its slot.
        EXPECT_EQ(value("e_total"), 0) << "index 0 of table E is never raised";
        // Two reports for slot 3 and one for slot 8 give a sum of 3. The slots end at 8, so the
        // report for 9 must leave the sum alone.
        for (int i = 0; i < 2; i++) f_001fcd1c(t, 3, 0, 7, sp());
        f_001fcd1c(t, 8, 0, 7, sp());
        f_001fcd1c(t, 9, 0, 7, sp());  // no such slot: nothing
        EXPECT_EQ(T().tableE[3], 2);
        EXPECT_EQ(value("e_slot3"), 2);
        EXPECT_EQ(value("e_total"), 3);
        EXPECT_FALSE(unlocked("e_slot3")) << "2 of 3";
        // The third report for slot 3 reaches its target of 3.
        f_001fcd1c(t, 3, 0, 7, sp());
        EXPECT_TRUE(unlocked("e_slot3"));

        // The count at 280 unlocks its kind at its threshold.
        f_001fcd00(t, 0, 0, 0, sp());
        EXPECT_EQ(T().count280, 1);
        EXPECT_EQ(value("counted"), 1);
        EXPECT_FALSE(unlocked("counted"));
        f_001fcd00(t, 0, 0, 0, sp());
        EXPECT_EQ(T().count280, 2);
        EXPECT_TRUE(unlocked("counted"));

        // Three reports of id 4 make a run of 3, then two of id 2 start over and make 2. The
        // condition reads the current run, not the longest one, while count68's neighbour count72
        // counts all five reports.
        for (u32 id : {4u, 4u, 4u, 2u, 2u}) f_001fcebc(t, id, 0, 0, sp());
        EXPECT_EQ(value("row"), 2);
        EXPECT_EQ(T().count72, 5);

        // Table A: index 0 counts in the total only, index 9 changes and tests nothing.
        f_001fce40(t, 0, 0, 0, sp());
        EXPECT_EQ(value("a_total"), 1);
        EXPECT_EQ(value("a_slot0"), 0);
        f_001fce40(t, 9, 0, 0, sp());
        EXPECT_EQ(value("a_total"), 1);
        // Index 8 is still a word of its table, unlike the 12 that is refused when definitions are
        // read.
        f_001fce14(t, 8, 0, 0, sp());
        EXPECT_EQ(value("b8"), 1);

        // A disabled table counts nothing.
        const UnlockTable before = T();
        T().disabled = 1;
        f_001fcf10(t, 0, 0, 0, sp());
        f_001fce68(t, 50, 0, 0, sp());
        f_001fcdb0(t, 1, 1, 0, sp());
        f_001fcd1c(t, 1, 1, 5, sp());
        f_001fcebc(t, 4, 0, 0, sp());
        f_001fce40(t, 1, 0, 0, sp());
        f_001fcd00(t, 0, 0, 0, sp());
        // Cleared before the comparison, so that the switch itself cannot make the two copies
        // differ.
        T().disabled = 0;
        // Compares everything from count68 to the end of the table, last ids included, so a report
        // that only noted its id would show as well.
        EXPECT_EQ(
            std::memcmp(&before.count68, &T().count68, sizeof(UnlockTable) - offsetof(UnlockTable, count68)),
            0);
        // The amount is passed as an unsigned word and added as a signed one, so the total goes
        // from 0 to -20.
        f_001fce68(t, u32(-20), 0, 0, sp());
        EXPECT_EQ(T().total84, -20) << "the running total can shrink";

        // Every report tests the entries at once: an entry is unlocked by the report that brings its
        // count or the running total to its threshold.
        const struct {
            const char* name;
            u64 (*report)(u32, u32, u32, u32, u32);
            s32 amount;
        } reports[] = {{"count76", f_001fcea0, 0}, {"count80", f_001fce84, 0}, {"total", f_001fce68, 40}};
        // The two counts go up by one per report and need 2, their amount being unused. The total
        // starts at the -20 left above: 40 brings it to 20, short of 60, and another 40 brings it
        // to exactly 60.
        for (const auto& [name, report, amount] : reports) {
            report(t, u32(amount), 0, 0, sp());
            EXPECT_FALSE(unlocked(name)) << name;
            report(t, u32(amount), 0, 0, sp());
            EXPECT_TRUE(unlocked(name)) << name;
        }
    });
}

TEST_F(UnlockTableTest, TheLevelFlagConditionHoldsForItsFlagOrAnyFlagOfItsLevel) {
    run_checked([] {
        Folders f;
        prepare(f, {{"any", 1, {{key(pk::kParamLevel), 1}}, {}},
                    {"second", 1, {{key(pk::kParamLevel), 2}, {key(pk::kParamFlag), 2}}, {}}});
        install_announcer();
        // Setting a flag and testing the conditions are separate steps: f_001fc188 sets flag 0 of
        // level 2, and f_001fcc40 then looks at the entries.
        f_001fc188(table(), 2, 0, 0, sp());
        f_001fcc40(table(), 0, 0, 0, sp());
        EXPECT_FALSE(unlocked("second"));
        EXPECT_FALSE(unlocked("any"));
        // Flag 1 here is the definitions' flag 2, the one "second" waits for; flag 0 was set
        // before and did not do. For "any", flag 3 of level 1 is as good as any other.
        f_001fc188(table(), 2, 1, 0, sp());
        f_001fc188(table(), 1, 3, 0, sp());
        f_001fc188(table(), 7, 0, 0, sp());  // no such level: nothing
        f_001fc188(table(), 1, 4, 0, sp());  // no such flag: nothing
        f_001fcc40(table(), 0, 0, 0, sp());
        EXPECT_TRUE(unlocked("second"));
        EXPECT_TRUE(unlocked("any"));
    });
}

TEST_F(UnlockTableTest, ProgressRoundTripsAndReadsOnlyWhatTheTableHas) {
    run_checked([] {
        Folders f;
        const std::vector<Definition> defs = {{"a", 0, {}, {}}, {"b", 0, {}, {}}, {"c", 0, {}, {}}};
        prepare(f, defs);
        const u8 flags[4] = {1, 0, 1, 1};
        const LevelFlags& level2 = ref<LevelFlags>(T().levelsBegin + 2 * sizeof(LevelFlags));
        for (u32 i = 0; i < 4; i++) ref<u8>(level2.begin + i) = flags[i];
        // Set directly, so that this neither saves nor announces anything; the only save is the
        // one asked for below.
        ref<UnlockEntry>(entry("b")).unlocked = 1;
        // Each word gets a value made from its own offset, so words swapped or shifted by the save
        // or the load would show.
        for (u32 at = offsetof(UnlockTable, count68); at < offsetof(UnlockTable, lastId284); at += 4)
            ref<s32>(table() + at) = s32(at * 3 + 1);
        // Outside the range saved, with a value of its own that the load must leave alone.
        T().lastId284 = 77;
        Text path(pk::kProgressPath);
        EXPECT_EQ(lo32(f_001fe110(table(), path.addr(), 0, 0, sp())), 1u);
        const UnlockTable saved = T();

        // A fresh table (four levels now), then the file.
        ref<UnlockEntry>(entry("b")).unlocked = 0;
        for (u32 at = offsetof(UnlockTable, count68); at < offsetof(UnlockTable, lastId284); at += 4)
            ref<s32>(table() + at) = 0;
        add_levels({u"added"});
        Text defs_path(pk::kUnlockDefinitionsPath);
        // The definitions come before the progress: reading them sizes the rows for four levels
        // and clears every flag, which would wipe out flags already loaded.
        f_00203080(table(), defs_path.addr(), 0, 0, sp());
        f_00203bd4(table(), path.addr(), 0, 0, sp());
        // The rows were rebuilt for the added level: read them where they are now.
        const LevelFlags& reread2 = ref<LevelFlags>(T().levelsBegin + 2 * sizeof(LevelFlags));
        EXPECT_EQ(std::vector<u8>(ptr<u8>(reread2.begin), ptr<u8>(reread2.end)),
                  std::vector<u8>(flags, flags + 4));
        // The file was written with three levels, so it has nothing for the fourth and its flags
        // stay clear.
        const LevelFlags& added = ref<LevelFlags>(T().levelsBegin + 3 * sizeof(LevelFlags));
        EXPECT_EQ(std::vector<u8>(ptr<u8>(added.begin), ptr<u8>(added.end)), std::vector<u8>(4, 0));
        EXPECT_TRUE(unlocked("b"));
        EXPECT_FALSE(unlocked("a"));
        // Stops short of lastId284, which the file does not carry.
        EXPECT_EQ(std::memcmp(&saved.count68, &T().count68,
                              offsetof(UnlockTable, lastId284) - offsetof(UnlockTable, count68)),
                  0);
        EXPECT_EQ(T().lastId284, 77) << "last ids are not saved: left as they were";
    });
}

TEST_F(UnlockTableTest, AProgressFileWithStrangeContentSetsOnlyWhatFits) {
    run_checked([] {
        Folders f;
        prepare(f, {{"a", 0, {}, {}}}, 2);
        using docwriter::Writer;
        Writer w;
        // Builds one flag record of the progress file. Flag numbers here count from 0, unlike
        // those in the definitions.
        auto flag = [&](int level, int number, bool v) {
            return Writer::node(w.map_node({{key(pk::kProgressLevel), Writer::s32(level)},
                                            {key(pk::kProgressFlagNumber), Writer::s32(number)},
                                            {key(pk::kProgressFlagValue), Writer::boolean(v)}}));
        };
        // Only the first record fits two levels of four flags: 5, -1 and 2 are no levels, and 9
        // and 4 are no flags.
        const int32_t flags = w.array_node(docwriter::NODE, 0,
                                           {flag(1, 3, true), flag(5, 0, true), flag(0, 9, true),
                                            flag(-1, 0, true), flag(2, 0, true), flag(1, 4, true)});
        auto state = [&](const std::string& n) {
            return Writer::node(w.map_node({{key(pk::kProgressEntryName), w.key_ref(n)},
                                            {key(pk::kProgressUnlocked), Writer::boolean(true)}}));
        };
        // The name without an entry comes first, so the load has to step over it and go on to "a".
        const int32_t states = w.array_node(docwriter::NODE, 0, {state("gone"), state("a")});
        std::vector<docwriter::Value> twelve;
        // Twelve values for a table of nine words: 100 to 108 are taken and the last three must be
        // dropped.
        for (int i = 0; i < 12; i++) twelve.push_back(Writer::s32(100 + i));
        w.set_root({{key(pk::kProgressLevelFlags), Writer::array(flags)},
                    {key(pk::kProgressEntries), Writer::array(states)},
                    {key(pk::kProgressCounts[0]), Writer::f32(7.9f)},
                    {key(pk::kProgressTables[0]), Writer::array(w.array_node(docwriter::S32, 0, twelve))}});
        write_host(f.saved("progress.sav"), w.file());
        // Values that the file does not mention, set to tell the two rules apart: a table that is
        // missing keeps its 5s, while a single count that is missing goes from 33 to 0.
        for (s32& b : T().tableB) b = 5;
        T().total84 = 33;
        const u32 before = T().entries.elementCount;
        // Room past the ends, which a read past them would change: a third level beyond the end of
        // the list of two, and a fifth byte beyond level 1's four flags.
        const u32 kept_begin = T().levelsBegin, kept_end = T().levelsEnd, kept_cap = T().levelsCap;
        std::vector<u8> level1_bytes(5, 0), past_level(4, 0);
        std::vector<LevelFlags> levels = {
            ref<LevelFlags>(kept_begin),
            {gaddr(level1_bytes.data()), gaddr(level1_bytes.data()) + 4, gaddr(level1_bytes.data()) + 5, 0},
            {gaddr(past_level.data()), gaddr(past_level.data()) + 4, gaddr(past_level.data()) + 4, 0}};
        T().levelsBegin = gaddr(levels.data());
        // Three rows are in memory but the list ends after two, so a load that wrote to level 2
        // would land in past_level, where it can be seen.
        T().levelsEnd = T().levelsBegin + 2 * sizeof(LevelFlags);
        T().levelsCap = T().levelsBegin + 3 * sizeof(LevelFlags);
        Text path(pk::kProgressPath);
        f_00203bd4(table(), path.addr(), 0, 0, sp());
        EXPECT_EQ(level1_bytes, (std::vector<u8>{0, 0, 0, 1, 0})) << "flag 3 of level 1 only, not flag 4";
        EXPECT_EQ(past_level, std::vector<u8>(4, 0)) << "level 2 of two is no level";
        // Undone before the function ends, because the table would otherwise be left pointing into
        // vectors that are about to go.
        T().levelsBegin = kept_begin, T().levelsEnd = kept_end, T().levelsCap = kept_cap;
        EXPECT_TRUE(unlocked("a"));
        EXPECT_EQ(T().entries.elementCount, before) << "a name without an entry makes none";
        // Cut toward zero: 7.9 in the file gives 7.
        EXPECT_EQ(T().count68, 7) << "a float reads as an integer";
        for (u32 i = 0; i < 9; i++) EXPECT_EQ(T().tableA[i], s32(100 + i)) << i;
        EXPECT_EQ(T().tableB[0], 5) << "a missing table keeps its words";
        EXPECT_EQ(T().total84, 0) << "a missing count reads 0";
    });
}

}  // namespace
