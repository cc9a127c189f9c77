// Level play statistics: counting by text, by weapon type and by default label; keys that hash
// alike but differ; growth of the tables; the reset at level start.
#include "frame_stats.h"
#include "game/entities/entity_layout.h"
#include "screen_test_util.h"

using namespace screentest;

namespace {

struct Map {
    u32 unused0, buckets, bucketCount, size;
    u32 policy[3], nodeAlloc;
};

class Stats : public testing::Test {
protected:
    void SetUp() override {
        environment();
        stats = lo32(f_001cef0c(0, 0, 0, 0, sp()));
        f_001ced6c(actions(), 0, 0, 0, sp());
        f_001ced6c(hits(), 0, 0, 0, sp());
    }
    u32 actions() { return stats + 44; }
    u32 hits() { return stats + 76; }
    void count_action(u32 entity, const std::u16string* text) {
        WString t{};
        if (text) t = uitest::text(*text);
        f_001d0554(stats, entity, text ? gaddr(&t) : 0, 0, sp());
        if (text) uitest::free_text(t);
    }
    s32 count_of(u32 table, const std::u16string& key) {
        WString k = uitest::text(key);
        const u32 n = lo32(f_001cee60(table, gaddr(&k), 0, 0, sp()));
        uitest::free_text(k);
        return n ? ref<s32>(n + 20) : 0;
    }
    u32 size(u32 table) { return ref<Map>(table).size; }
    u32 stats = 0;
};

TEST_F(Stats, EventsCountByTextWeaponTypeOrTheDefaultLabel) {
    const std::u16string jump = u"jump";
    for (int i = 0; i < 3; i++) count_action(0, &jump);
    EXPECT_EQ(count_of(actions(), u"jump"), 3);
    alignas(8) u8 weapon[512] = {};
    ref<Entity>(gaddr(weapon)).typeId = 53;
    count_action(gaddr(weapon), nullptr);
    const std::u16string rifle = u"weapon_rifle";
    count_action(0, &rifle);
    EXPECT_EQ(count_of(actions(), u"weapon_rifle"), 2);  // the weapon's label and the same text
    ref<Entity>(gaddr(weapon)).typeId = 50;
    count_action(gaddr(weapon), nullptr);
    count_action(0, nullptr);
    EXPECT_EQ(count_of(actions(), u"other"), 2);
    EXPECT_EQ(size(actions()), 3u);
    EXPECT_EQ(size(hits()), 0u);  // the other table is untouched
    // Keys that differ in the high byte of a unit hash alike and stay apart.
    const std::u16string a = u"\u0141", b = u"\u0241";
    WString ka = uitest::text(a), kb = uitest::text(b);
    EXPECT_EQ(uielem::name_hash(ka), uielem::name_hash(kb));
    f_001d0540(stats, 0, gaddr(&ka), 0, sp());
    f_001d0540(stats, 0, gaddr(&kb), 0, sp());
    f_001d0540(stats, 0, gaddr(&kb), 0, sp());
    EXPECT_EQ(count_of(hits(), a), 1);
    EXPECT_EQ(count_of(hits(), b), 2);
    uitest::free_text(ka);
    uitest::free_text(kb);
}

TEST_F(Stats, TablesGrowAndEveryKeyStaysFindable) {
    for (int i = 0; i < 60; i++) {
        const std::u16string k = u"key" + std::u16string(1, char16_t('A' + i));
        count_action(0, &k);
    }
    EXPECT_EQ(size(actions()), 60u);
    EXPECT_GE(ref<Map>(actions()).bucketCount, 60u);
    for (int i = 0; i < 60; i++)
        EXPECT_EQ(count_of(actions(), u"key" + std::u16string(1, char16_t('A' + i))), 1);
}

TEST_F(Stats, ResetTakesTheLevelAndTheProfileLabelAndEmptiesTheTables) {
    for (int i = 0; i < 10; i++) {
        const std::u16string k = u"k" + std::u16string(1, char16_t('a' + i));
        count_action(0, &k);
    }
    const u32 buckets = ref<Map>(actions()).bucketCount;
    alignas(8) u8 profile[4096] = {};  // a profile without values: mode 0, flag clear
    WString level = uitest::text(u"level_07");
    f_001cf4dc(stats, gaddr(&level), gaddr(profile), 0, sp());
    uitest::free_text(level);
    EXPECT_EQ(uitest::str(ref<WString>(stats + 4)), u"level_07");
    EXPECT_EQ(uitest::str(ref<WString>(stats + 24)), u"mode_0");
    EXPECT_EQ(size(actions()), 0u);
    EXPECT_EQ(ref<Map>(actions()).bucketCount, buckets);
    // The nodes and their keys are freed: counting the same keys again and resetting gives the
    // heap back as it was after the first reset.
    const u32 blocks = game_heap_use().blocks;
    for (int i = 0; i < 10; i++) {
        const std::u16string k = u"k" + std::u16string(1, char16_t('a' + i));
        count_action(0, &k);
    }
    EXPECT_GT(game_heap_use().blocks, blocks);
    f_001cf4dc(stats, stats + 4, gaddr(profile), 0, sp());
    EXPECT_EQ(game_heap_use().blocks, blocks);
    // Resetting with the record's own name keeps it.
    f_001cf4dc(stats, stats + 4, gaddr(profile), 0, sp());
    EXPECT_EQ(uitest::str(ref<WString>(stats + 4)), u"level_07");
}

TEST_F(Stats, ReportsLeaveTheCountsAsTheyAre) {
    const std::u16string jump = u"jump";
    count_action(0, &jump);
    alignas(8) u8 level[4096] = {};
    f_001d0170(stats, gaddr(level), 0, 0, sp());
    f_001d0200(stats, gaddr(level), 0, 0, sp());
    f_001cf320(0, 0, 0, 0, sp());
    EXPECT_EQ(count_of(actions(), u"jump"), 1);
    EXPECT_EQ(size(actions()), 1u);
}

}  // namespace
