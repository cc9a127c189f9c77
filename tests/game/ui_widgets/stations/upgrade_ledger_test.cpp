// The upgrade station's ledger: keyword classification, effects on a weapon or on the player,
// pending names added and removed, cancel, and commits with exact, zero and too few points; the
// committed names written with the slot's progress file and read back into a fresh slot.
#include "game/gamedata/profile_support.h"
#include "station_fixture.h"
#include "test_support.h"

using namespace stationtest;

namespace {

s32 points_left(Rig& r) { return s32(lo32(f_00083d6c(r.station, 0, 0, 0, sp()))); }
void add(Rig& r, const std::u16string& n) { f_0008eebc(r.station, r.text(n), 0, 0, sp()); }
void remove(Rig& r, const std::u16string& n) { f_0008edb8(r.station, r.text(n), 0, 0, sp()); }

void mount(Rig& r, const std::string& host_dir, const std::u16string& at) {
    ASSERT_TRUE(r.mount(host_dir, at)) << host_dir;
}

}  // namespace

TEST(UpgradeLedger, SubstringSearch) {
    Rig r;
    const u32 text = r.text(u"rapid damage");
    struct Case {
        const char16_t* needle;
        u32 n;
        s32 want;
    } cases[] = {
        {u"damage", 6, 6}, {u"rapid", 5, 0}, {u"dam", 3, 6},
        {u"xyz", 3, -1},   {u"", 0, 0},      {u"rapid damage!", 13, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s32(lo32(f_00083948(text, gaddr(c.needle), c.n, 0, sp()))), c.want) << c.n;
        EXPECT_EQ(s32(lo32(f_00083dac(text, gaddr(c.needle), 0, 0, sp()))), c.want);
    }
}

TEST(UpgradeLedger, NamesGetTheKindOfTheEarliestKeywordInTheFixedOrder) {
    Rig r;
    struct Case {
        const char16_t* name;
        u32 kind;
    } cases[] = {
        {u"pistol_damage_1", 1}, {u"rate", 2},          {u"reload_clip", 3}, {u"clip_x_reload", 3},
        {u"aim_range", 5},       {u"ammo_charge", 7},   {u"charge", 8},      {u"health_2", 9},
        {u"energy_health", 9},   {u"energy", 10},       {u"nothing", 0},     {u"", 0},
        {u"Damage", 0},          {u"xx_damagerate", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(lo32(f_0008e2ac(r.text(c.name), 0, 0, 0, sp())), c.kind) << c.kind;
}

TEST(UpgradeLedger, WeaponUpgradesCountUpAndBackAndKeepTheListInOrder) {
    Rig r;
    FakeWeapon w;
    r.arm(2, w);
    r.s().kind = 2;
    r.points() = 5;
    add(r, u"damage_1");
    add(r, u"rate_1");
    add(r, u"damage_2");
    add(r, u"nothing");  // no keyword: counter 0
    EXPECT_EQ(r.pending(), (std::vector<std::u16string>{u"damage_1", u"rate_1", u"damage_2", u"nothing"}));
    EXPECT_EQ(w.counter(1), 2);
    EXPECT_EQ(w.counter(2), 1);
    EXPECT_EQ(w.counter(0), 1);
    EXPECT_EQ(r.s().pendingCount[1], 2);
    EXPECT_EQ(points_left(r), 1);

    remove(r, u"damage_1");
    EXPECT_EQ(r.pending(), (std::vector<std::u16string>{u"rate_1", u"damage_2", u"nothing"}));
    EXPECT_EQ(w.counter(1), 1);
    EXPECT_EQ(r.s().pendingCount[1], 1);
    // A name that is not pending changes nothing.
    remove(r, u"damage_9");
    EXPECT_EQ(w.counter(1), 1);
    EXPECT_EQ(r.s().pendingCount[1], 1);
    EXPECT_EQ(r.pending().size(), 3u);
    // Removing through the entry itself.
    f_0008edb8(r.station, r.s().pending.begin, 0, 0, sp());
    EXPECT_EQ(r.pending(), (std::vector<std::u16string>{u"damage_2", u"nothing"}));
    EXPECT_EQ(w.counter(2), 0);

    f_0008e560(r.station, 0, 0, 0, sp());
    EXPECT_TRUE(r.pending().empty());
    for (u32 k = 0; k < STAT_KINDS; k++) {
        EXPECT_EQ(w.counter(k), 0) << k;
        EXPECT_EQ(r.s().pendingCount[k], 0) << k;
    }
    EXPECT_EQ(r.points(), 5);
}

TEST(UpgradeLedger, PlayerStatsGoToThePlayerWhenTheStationHasNoWeapon) {
    Rig r;
    FakeWeapon w;
    r.arm(1, w);
    for (s32 kind : {5, 3}) {  // the player's station, and a weapon station with an empty slot
        r.s().kind = kind;
        add(r, u"energy_1");
        add(r, u"damage_1");  // a weapon stat has no effect on the player
        EXPECT_EQ(r.p().secondUpgradeLevel, 1u) << kind;
        EXPECT_EQ(w.counter(1), 0);
        f_0008e560(r.station, 0, 0, 0, sp());
        EXPECT_EQ(r.p().secondUpgradeLevel, 0u) << kind;
    }
}

// A health upgrade raises the player's health level and chooses the gauge of that level again
// (this rig has no image registry, so the gauge images stay empty); taking it back lowers it.
TEST(UpgradeLedger, AHealthUpgradeRaisesTheLevelBeforeTheGaugeIsChosen) {
    Rig r;
    r.s().kind = 5;
    add(r, u"health_1");
    EXPECT_EQ(r.p().healthUpgradeLevel, 1u);
    add(r, u"health_2");
    EXPECT_EQ(r.p().healthUpgradeLevel, 2u);
    for (u32 texture : r.p().gaugeTextures) EXPECT_EQ(texture, 0u);
    remove(r, u"health_2");
    EXPECT_EQ(r.p().healthUpgradeLevel, 1u);
    f_0008e560(r.station, 0, 0, 0, sp());
    EXPECT_EQ(r.p().healthUpgradeLevel, 0u);
}

TEST(UpgradeLedger, CommitSpendsExactlyThePendingPointsAndSavesTheNamesInOrder) {
    struct Case {
        s32 points;
        std::vector<std::u16string> names;
        s32 points_after;
        bool saved;
    } cases[] = {
        {3, {u"damage_1", u"rate_1", u"clip_1"}, 0, true},   // exact
        {7, {u"damage_1", u"rate_1", u"clip_1"}, 4, true},   // more than enough
        {4, {}, 4, false},                                   // nothing pending
        {2, {u"damage_1", u"rate_1", u"clip_1"}, 2, false},  // too few: nothing spent, all taken back
    };
    for (const Case& c : cases) {
        Rig r;
        r.with_save();
        FakeWeapon w;
        r.arm(0, w);
        r.s().kind = 0;
        r.points() = c.points;
        for (const auto& n : c.names) add(r, n);
        f_0008e648(r.station, 0, 0, 0, sp());
        EXPECT_EQ(r.points(), c.points_after);
        EXPECT_TRUE(r.pending().empty());
        for (u32 k = 0; k < STAT_KINDS; k++) EXPECT_EQ(r.s().pendingCount[k], 0);
        EXPECT_EQ(r.saved(0), c.saved ? c.names : std::vector<std::u16string>{});
        for (u32 kind = 1; kind < 6; kind++) EXPECT_TRUE(r.saved(kind).empty());
        // Bought upgrades stay on the weapon; refused ones are taken back.
        EXPECT_EQ(w.counter(1), c.saved ? 1 : 0) << c.points;
    }
}

TEST(UpgradeLedger, ACommitWithoutTheSaveRecordSpendsNothing) {
    Rig r;  // no save slot on the world
    FakeWeapon w;
    r.arm(0, w);
    r.points() = 3;
    add(r, u"damage_1");
    testing::internal::CaptureStderr();
    f_0008e648(r.station, 0, 0, 0, sp());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.points(), 3);
    EXPECT_EQ(w.counter(1), 0);
    EXPECT_TRUE(r.pending().empty());
    EXPECT_NE(err.find("[UPGRADE] missing=save_record"), std::string::npos) << err;
}

TEST(UpgradeLedger, ThreeCommittedUpgradesComeBackFromTheSavedSlot) {
    cvtest::TempDir save, data;
    // The checks run in a child (the mounts and the slot files are the process's); it ends with
    // a failure status when any check failed.
    const auto checks = [&] {
        const std::vector<std::u16string> names = {u"damage_1", u"rate_1", u"clip_1"};
        Rig r;
        mount(r, save.path(), u"root");  // where the save paths point
        mount(r, data.path(), u"data");
        r.with_save();
        const u32 slot = r.world.game().saveSlot.ptr.obj;
        f_001b4870(slot, r.text(u"docks"), 1, 0, sp());  // a game started on the slot
        FakeWeapon w;
        r.arm(0, w);
        r.s().kind = 0;
        r.points() = 5;
        for (const auto& n : names) add(r, n);
        f_0008e648(r.station, 0, 0, 0, sp());
        EXPECT_EQ(r.points(), 2);
        ASSERT_EQ(r.saved(0), names);
        ASSERT_EQ(lo32(f_001b46a8(slot, 0, 0, 0, sp())), 1u) << "the progress is written";

        // A fresh slot of the same name reads the file: the kind's record holds the three names in
        // order, the other kinds none.
        const u32 back = ps::alloc_object(sizeof(SaveSlot), sp());
        f_001b52e0(back, r.text(u"stations"), 0, 0, sp());
        ASSERT_EQ(lo32(f_001b41fc(back, 0, 0, 0, sp())), 1u);
        for (u32 kind = 0; kind < 6; kind++) {
            DocValueRef group{};
            f_001adba4(gaddr(&group), back, kind, 0, sp());
            std::vector<std::u16string> got;
            for (u32 i = 0; i < lo32(f_00335950(gaddr(&group), 0, 0, 0, sp())); i++) {
                WString t{};
                f_00094614(gaddr(&t), gaddr(&group), gaddr(&i), r.text(u"?"), sp());
                got.push_back(str(t));
                f_00048dc4(gaddr(&t), 0, 0, 0, sp());
            }
            EXPECT_EQ(got, kind == 0 ? names : std::vector<std::u16string>{}) << kind;
        }
    };
    const cvtest::RunResult res = cvtest::run_in_child([&] {
        checks();
        std::fflush(stdout);
        _exit(testing::Test::HasFailure() ? 1 : 0);
    });
    EXPECT_EQ(res.status, 0) << res.out << res.err;
}
