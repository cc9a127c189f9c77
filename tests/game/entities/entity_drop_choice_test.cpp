// The pickup choice of a destroyed object or dead creature on the fixture world. The level's mode
// comes from a fake level object; the tuning record, the random generator and the stored setting
// are not available here: paths that reach them run in a child that stops there.
#include <string>

#include "entity_fixture.h"
#include "game/player/player_layout.h"

using namespace enttest;

namespace {

constexpr u32 kNone = 0xFFFFFFFFu;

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

TEST(EntityDropChoice, KnownTypesRollTheirChance) {
    for (u32 type : {9u, 27u, 28u, 31u}) {
        const auto r = cvtest::run_in_child([type] {
            TestWorld& w = *new TestWorld;
            f_001786c8(w.entity(type), 0, 0, 0, sp());
        });
        EXPECT_EQ(r.status, 3) << type;
        EXPECT_TRUE(r.err.find("f_00230c80") != std::string::npos ||
                    r.err.find("f_0022f7b8") != std::string::npos)
            << type << ": " << r.err;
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

TEST(EntityDropChoice, ChoiceReadsTheStoredTier) {
    const auto r = cvtest::run_in_child([] {
        TestWorld& w = *new TestWorld;
        const u32 e = w.entity(29);
        f_00178c14(e, 0, 0, 0, sp());
    });
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("f_001afbcc"), std::string::npos) << r.err;
}

}  // namespace
