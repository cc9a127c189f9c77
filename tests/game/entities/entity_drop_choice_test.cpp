// The pickup choice of a destroyed object or dead creature on the fixture world. The level's mode
// comes from a fake level object; the chances are set in the tuning record (0 never wins a draw
// in [0, 1], 2 always does) and the setting is stored in the world's save slot.
#include <string>

#include "entity_fixture.h"
#include "game/player/player_layout.h"

using namespace enttest;

namespace {

constexpr u32 kNone = 0xFFFFFFFFu;
constexpr u32 kHealth = 11, kSmall = 12, kLarge = 13;
constexpr float kNever = 0.0f, kAlways = 2.0f;

// Chances of the tuning record.
constexpr u32 kFirstByTier = 3180, kSecondByTier = 3192;
constexpr u32 kChanceLight = 3208, kChance31 = 3212, kChanceHeavy = 3216;
constexpr u32 kChanceBreakA = 3220, kChanceBreakB = 3224;

float& chance(u32 offset) { return ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + offset); }

struct Level {
    ktest::FakeObject level{"level"};
    Level(TestWorld& w, u32 mode) {
        level.answers[4] = mode;
        w.game().levelMode.ptr.obj = level.addr();
    }
};

TEST(EntityDropChoice, TypeCandidateNeedsALevelThatDropsAndAKnownType) {
    for (u32 type : {9u, 10u, 27u, 28u, 31u, 36u, 29u, 7u}) {
        TestWorld w;
        const u32 e = w.entity(type);
        Level level(w, 3);
        EXPECT_EQ(lo32(f_001786c8(e, 0, 0, 0, sp())), kNone) << type;  // drops are off
        level.level.answers[4] = 1;
        if (type == 29 || type == 7) EXPECT_EQ(lo32(f_001786c8(e, 0, 0, 0, sp())), kNone) << type;
        w.game().levelMode.ptr.obj = 0;
    }
    // The caller's two words reach the level's mode query.
    TestWorld w;
    const u32 e = w.entity(29);
    Level level(w, 0);
    ktest::clear_calls();
    f_001786c8(e, 5, 6, 0, sp());
    const auto q = ktest::calls_of(level.level.addr(), 4);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].a, 5u);
    EXPECT_EQ(q[0].b, 6u);
    w.game().levelMode.ptr.obj = 0;
}

// Each known type rolls its own chances: breakables health, then small against large;
// types 27 health against small; 28 and 31 small against large.
TEST(EntityDropChoice, KnownTypesRollTheirChance) {
    const struct {
        u32 type;
        u32 chance;
        float value;
        u32 second;  // a second chance drawn when the first fails, or 0
        float second_value;
        u32 dropped;
    } rows[] = {
        {9, kChanceBreakA, kAlways, 0, 0, kHealth},
        {9, kChanceBreakA, kNever, kChanceBreakB, kAlways, kSmall},
        {10, kChanceBreakA, kNever, kChanceBreakB, kNever, kLarge},
        {27, kChanceLight, kAlways, 0, 0, kHealth},
        {27, kChanceLight, kNever, 0, 0, kSmall},
        {28, kChanceHeavy, kAlways, 0, 0, kSmall},
        {28, kChanceHeavy, kNever, 0, 0, kLarge},
        {31, kChance31, kAlways, 0, 0, kSmall},
        {31, kChance31, kNever, 0, 0, kLarge},
    };
    for (const auto& row : rows) {
        TestWorld w;
        // The other chances are the opposite, so that reading the wrong one changes the result.
        for (u32 c : {kChanceLight, kChance31, kChanceHeavy, kChanceBreakA, kChanceBreakB})
            chance(c) = row.value == kAlways ? kNever : kAlways;
        chance(row.chance) = row.value;
        if (row.second) chance(row.second) = row.second_value;
        EXPECT_EQ(lo32(f_001786c8(w.entity(row.type), 0, 0, 0, sp())), row.dropped) << row.type;
    }
}

// Without a player, with a player that is gone, or with no available weapon the weighting falls
// back to the type-based candidate (here none: the level's drops are off).
TEST(EntityDropChoice, WeightingWithoutWeaponsFallsBackToTheType) {
    TestWorld w;
    const u32 e = w.entity(9);
    Level level(w, 3);
    EXPECT_EQ(lo32(f_00178854(e, 0, 0, 0, sp())), kNone);
    std::vector<u8> player(sizeof(Player), 0), weapon(512, 0);
    const u32 p = gaddr(player.data());
    // One empty slot and one weapon that is not available.
    ref<u32>(p + 724 + 4) = gaddr(weapon.data());
    w.game().target.ptr.obj = p;
    EXPECT_EQ(lo32(f_00178854(e, 0, 0, 0, sp())), kNone);
    ref<Entity>(p).flags = EF_REMOVED;
    weapon[WEAPON_AVAILABLE] = 1;  // available, but its player is gone
    EXPECT_EQ(lo32(f_00178854(e, 0, 0, 0, sp())), kNone);
    w.game().target.ptr.obj = 0;
    w.game().levelMode.ptr.obj = 0;
}

// The stored setting picks the tier of the final chance: 2 is tier 1, 1 and 3 tier 2, anything
// else tier 0. Only the tier read lets the candidate through.
TEST(EntityDropChoice, ChoiceReadsTheStoredTier) {
    TestWorld w;
    TestSaveSlot slot;
    w.game().saveSlot.ptr.obj = slot.addr();
    chance(kChanceLight) = kAlways;  // type 27's candidate: health
    const struct {
        s32 stored;
        u32 tier;
    } rows[] = {{0, 0}, {2, 1}, {1, 2}, {3, 2}, {-1, 0}};
    for (const auto& row : rows) {
        f_001b0d3c(slot.addr(), u32(row.stored), 0, 0, sp());
        for (u32 t = 0; t < 3; t++) {
            chance(kFirstByTier + 4 * t) = t == row.tier ? kAlways : kNever;
            chance(kSecondByTier + 4 * t) = kNever;
        }
        EXPECT_EQ(lo32(f_00178c14(w.entity(27), 0, 0, 0, sp())), kHealth) << row.stored;
        chance(kFirstByTier + 4 * row.tier) = kNever;
        EXPECT_EQ(lo32(f_00178c14(w.entity(27), 0, 0, 0, sp())), kNone) << row.stored;
    }
    w.game().saveSlot.ptr.obj = 0;
}

}  // namespace
