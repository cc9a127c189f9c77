// Release of shared pointers to unlock-table entries: counts only while other holders remain; the
// last holder destroys the entry in place (its condition released with it) or lets an owning
// block dispose of it.
#include "game/gamedata/profile_layout.h"
#include "widget_test_util.h"

using namespace wtest;

namespace {

// An entry on the global heap with its name, two dependency names (one of them empty, in the
// shared empty buffer) and a condition held through a recording owning block.
u32 make_entry(FakeObject& condition) {
    const u32 e = lo32(f_0027e7c4(sizeof(UnlockEntry), 0, 0, 0, sp()));
    auto& entry = ref<UnlockEntry>(e);
    entry = {};
    entry.name = uitest::text(u"entry");
    const u32 names = lo32(f_0027e7c4(2 * sizeof(WString), 0, 0, 0, sp()));
    ref<WString>(names) = uitest::text(u"dependency");
    ref<WString>(names + sizeof(WString)) = uitest::text(u"");
    entry.dependencies = {names, names + 2 * sizeof(WString), names + 2 * sizeof(WString)};
    entry.condition.ptr = widgetshared::make_owning(condition.addr(), recording_block_table(), sp());
    return e;
}

TEST(UnlockEntryRelease, TheLastHolderDestroysTheEntryAndItsCondition) {
    environment();
    block_calls().clear();
    scenetest::CountingDefault counting;  // the entry's texts
    FakeObject condition("condition");
    const u32 e = make_entry(condition);
    SharedPtr p = widgetshared::make_empty(recording_block_table(), sp());
    p.obj = e;
    SharedPtr copy;
    widgetshared::copy(copy, p);
    EXPECT_EQ(lo32(f_000e0d74(gaddr(&copy), 0, 0, 0, sp())), gaddr(&copy));
    EXPECT_EQ(uses(p), 1);
    EXPECT_EQ(weaks(p), 1);
    EXPECT_TRUE(block_calls().empty()) << "the entry is still held";
    EXPECT_EQ(uitest::str(ref<UnlockEntry>(e).name), u"entry");
    const u32 condition_block = ref<UnlockEntry>(e).condition.ptr.ctrl;
    f_000e0d74(gaddr(&p), 0, 0, 0, sp());
    ASSERT_EQ(block_calls().size(), 2u) << "the condition went with the entry";
    EXPECT_EQ(block_calls()[0].block, condition_block);
    EXPECT_EQ(block_calls()[0].slot, 2u);
    EXPECT_EQ(block_calls()[1].slot, 0u);
    EXPECT_EQ(ktest::calls_of(condition.addr(), 1).size(), 1u);
    EXPECT_EQ(counting.live(), 0) << "the name and the dependency texts went with the entry";
}

TEST(UnlockEntryRelease, AnOwningBlockDisposesOfTheEntryItself) {
    environment();
    block_calls().clear();
    FakeObject entry("entry");
    SharedPtr p = widgetshared::make_owning(entry.addr(), recording_block_table(), sp());
    f_000e0d74(gaddr(&p), 0, 0, 0, sp());
    ASSERT_EQ(block_calls().size(), 2u);
    EXPECT_EQ(block_calls()[0].slot, 2u);
    EXPECT_EQ(block_calls()[1].slot, 0u);
    EXPECT_EQ(ktest::calls_of(entry.addr(), 1).size(), 1u);
}

}  // namespace
