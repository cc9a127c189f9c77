// The player's save record: the values under their keys, one child per weapon with the current
// slot marked once, and a second save that updates the same children.
#include <cmath>
#include <cstdio>
#include <string>

#include "game/gamedata/profile_support.h"
#include "game/player/player_save_keys.h"
#include "player_fixture.h"

using namespace pltest;
namespace keys = player_keys;

namespace {

// A weapon as the player's save and load see it. The vtable word and body make up the first 640
// bytes, and a weapon field written by offset must fall inside them, or it would overwrite the
// method table that follows. The name, ammunition and mode behind the table are what the stubs
// serve. A copy would still point at the original's table, so the object has to stay where it was
// built.
struct SavedWeapon {
    u32 vtable;
    u8 body[636] = {};
    u32 table[WeaponSlot::Count] = {};
    const char16_t* name;
    u32 ammo;
    u8 alt;

    // The text is returned through memory: the caller passes the place for it in out, and gets
    // that same address back as the result.
    static uint64_t save_name(u32 self, u32 out, u32, u32, u32 sp) {
        ps::make_text(ref<WString>(out), ptr<SavedWeapon>(self)->name, sp);
        return ret(out);
    }
    static uint64_t get_ammo(u32 self, u32, u32, u32, u32) { return ret(ptr<SavedWeapon>(self)->ammo); }
    static uint64_t alt_mode(u32 self, u32, u32, u32, u32) { return ret(ptr<SavedWeapon>(self)->alt); }
    // Answers no whatever the ammunition is, so a weapon with a count of 0 is not reported as low
    // either.
    static uint64_t not_low(u32, u32, u32, u32, u32) { return ret(0); }
    // Loading hands the saved count back through this entry, which is how a test sees the record
    // reach the weapon.
    static uint64_t set_ammo(u32 self, u32 n, u32, u32, u32) {
        ptr<SavedWeapon>(self)->ammo = n;
        return ret(self);
    }
    static uint64_t set_alt(u32 self, u32 on, u32, u32, u32) {
        ptr<SavedWeapon>(self)->alt = u8(on);
        return ret(self);
    }

    // The ready flag has no stub: it is a byte in the body, written at its offset. The table's
    // address is taken from this very object, so each weapon has its own table.
    SavedWeapon(const char16_t* n, u32 a, u8 ready, u8 alt_mode_) : name(n), ammo(a), alt(alt_mode_) {
        table[WeaponUse::SaveName] = ktest::stub_of("saved_weapon_name", save_name);
        table[WeaponSlot::GetAmmo] = ktest::stub_of("saved_weapon_ammo", get_ammo);
        table[WeaponSlot::IsAltMode] = ktest::stub_of("saved_weapon_alt", alt_mode);
        table[WeaponSlot::IsAmmoLow] = ktest::stub_of("saved_weapon_not_low", not_low);
        table[WeaponSlot::SetAmmo] = ktest::stub_of("saved_weapon_set_ammo", set_ammo);
        table[WeaponSlot::SetAltMode] = ktest::stub_of("saved_weapon_set_alt", set_alt);
        vtable = gaddr(table);
        ref<u8>(gaddr(this) + WEAPON_COMPLETED) = ready;
    }
    u32 addr() { return gaddr(this); }
};

struct Saved {
    bool found;
    s32 ammo;
    bool ready, alt, current;
};

// Reads one weapon's child back from the record. A missing ammunition key gives -1, which no test
// here saves, so it can be told from a saved 0. A missing flag reads as false, so a false flag
// does not prove that its key was written.
Saved weapon_record(const DocCursor& record, const char16_t* name) {
    const DocCursor weapons = ps::child(record, keys::kWeapons, sp());
    const DocCursor w = ps::child(weapons, name, sp());
    if (!ps::valid(w)) return {false, 0, false, false, false};
    return {true, ps::read_int(w, keys::kWeaponAmmo, -1, sp()),
            ps::read_bool(w, keys::kWeaponReady, false, sp()),
            ps::read_bool(w, keys::kWeaponAltMode, false, sp()),
            ps::read_bool(w, keys::kWeaponCurrent, false, sp())};
}

TEST(PlayerRecord, WritesLevelsFlagsHealthAndOneChildPerWeapon) {
    enttest::TestWorld w;
    enttest::TestSaveSlot slot;
    TestPlayer t(w);
    Player& p = t.p();
    // The two weapons differ in ammunition and in alternate mode, so values stored under the wrong
    // child show up.
    SavedWeapon first(u"first", 12, 1, 0), tool(u"tool", 3, 1, 1);
    p.slots[0] = first.addr();
    p.slots[PLAYER_TOOL_SLOT] = tool.addr();
    p.currentSlot = 0;
    p.modelLevel = 2;
    p.healthUpgradeLevel = 3;
    p.secondUpgradeLevel = 1;
    p.moverFlag = 1;
    p.health = 62.5f;
    p.playerFlags = 0x8040;
    const DocCursor record = slot.record(u"player", true);
    // The checks that follow read from this node, so the test stops if it could not be made.
    ASSERT_TRUE(ps::valid(record));
    f_0018d320(t.addr(), gaddr(&record), 0, 0, sp());

    EXPECT_EQ(ps::read_int(record, keys::kModelLevel, -1, sp()), 2);
    EXPECT_EQ(ps::read_int(record, keys::kHealthLevel, -1, sp()), 3);
    EXPECT_EQ(ps::read_int(record, keys::kSecondLevel, -1, sp()), 1);
    EXPECT_TRUE(ps::read_bool(record, keys::kMoverFlag, false, sp()));
    // The fallback is true here, the opposite of what is expected, so a key that was never written
    // fails the check instead of passing as false.
    EXPECT_FALSE(ps::read_bool(record, keys::kAbilityFlag, true, sp()));
    EXPECT_EQ(ps::read_float(record, keys::kHealth, -1, sp()), 62.5f);
    EXPECT_EQ(ps::read_int(record, keys::kFlags, -1, sp()), 0x8040);
    EXPECT_TRUE(ps::valid(ps::child(record, keys::kInventory, sp())));

    const Saved a = weapon_record(record, u"first"), b = weapon_record(record, u"tool");
    EXPECT_TRUE(a.found && b.found);
    EXPECT_EQ(a.ammo, 12);
    EXPECT_EQ(b.ammo, 3);
    EXPECT_TRUE(a.ready && b.ready);
    EXPECT_FALSE(a.alt);
    EXPECT_TRUE(b.alt);
    EXPECT_TRUE(a.current);
    EXPECT_FALSE(b.current);

    // Saved again without a current slot and with less ammunition: the same children change.
    first.ammo = 4;
    // The first save marked slot 0 as current. This one must take that mark away again, not merely
    // leave out a new one.
    p.currentSlot = PLAYER_NO_SLOT;
    f_0018d320(t.addr(), gaddr(&record), 0, 0, sp());
    const Saved again = weapon_record(record, u"first");
    EXPECT_EQ(again.ammo, 4);
    EXPECT_FALSE(again.current);
    EXPECT_FALSE(weapon_record(record, u"tool").current);
    // Both weapons are destroyed before the player, as they were declared after it, so the slots
    // must not keep their addresses.
    p.slots[0] = p.slots[PLAYER_TOOL_SLOT] = 0;
}

TEST(PlayerRecord, NoWeaponsLeaveAnEmptyWeaponsNode) {
    enttest::TestWorld w;
    enttest::TestSaveSlot slot;
    TestPlayer t(w);
    const DocCursor record = slot.record(u"player", true);
    f_0018d320(t.addr(), gaddr(&record), 0, 0, sp());
    const DocCursor weapons = ps::child(record, keys::kWeapons, sp());
    EXPECT_TRUE(ps::valid(weapons));
    EXPECT_FALSE(ps::valid(ps::child(weapons, u"first", sp())));
    // With -1 as the fallback, 0 shows that the health key was written even though the player's
    // health is zero.
    EXPECT_EQ(ps::read_float(record, keys::kHealth, -1, sp()), 0.0f);
}

}  // namespace

namespace {

// The exit handler is a plain function without captures, so the player and the weapon it reports
// on reach it through these two globals.
const Player* g_loaded = nullptr;
const SavedWeapon* g_weapon = nullptr;

// Loading runs through the weapons' counter refresh, the slot selection and the model set-up: what
// the record gave the player.
TEST(PlayerRecordLoading, RestoresPositionAndWeapons) {
    struct Case {
        const char* what;
        float x;
        bool weapon;
        const char* out;
    };
    const Case rows[] = {
        {"finite position, no weapons", 4.5f, false, "x=4.5 ammo=0 ready=0\n"},
        {"position not a number", std::nanf(""), false, "x=1 ammo=0 ready=0\n"},
        {"a weapon", 2.0f, true, "x=2 ammo=9 ready=1\n"},
    };
    for (const Case& row : rows) {
        // Each row runs in its own process. The report is printed by an exit handler, so it
        // appears whether the load returns or ends the process itself. The objects are made with
        // new and never deleted, because the handler still reads them at exit.
        const auto r = cvtest::run_in_child([&] {
            auto& w = *new enttest::TestWorld;
            auto& slot = *new enttest::TestSaveSlot;
            auto& t = *new TestPlayer(w);
            auto& saved = *new SavedWeapon(u"first", 9, 1, 0);
            Player& p = t.p();
            const DocCursor record = slot.record(u"player", true);
            // A record written by the player itself, with the position changed.
            p.slots[0] = saved.addr();
            p.entity.graphicsTransform.m[12] = row.x;
            f_0018d320(t.addr(), gaddr(&record), 0, 0, sp());
            // The position, ammunition and ready flag are changed after the save, so the values in
            // the report show what the load did. An x of 1 means the saved position was refused,
            // as in the row that is not a number.
            p.entity.graphicsTransform.m[12] = 1.0f;
            saved.ammo = 0;
            ref<u8>(saved.addr() + WEAPON_COMPLETED) = 0;
            // The record still holds the weapon's child, but with the slot empty there is no
            // weapon to load it into, so the report keeps 0 for both values.
            if (!row.weapon) p.slots[0] = 0;
            g_loaded = &p;
            g_weapon = &saved;
            std::atexit([] {
                std::printf("x=%g ammo=%u ready=%u\n", double(g_loaded->entity.graphicsTransform.m[12]),
                            g_weapon->ammo, ref<u8>(gaddr(g_weapon) + WEAPON_COMPLETED));
                std::fflush(stdout);
            });
            f_0019c340(t.addr(), gaddr(&record), 2, 0, sp());
            std::exit(0);
        });
        EXPECT_EQ(r.status, 0) << row.what << ": " << r.err;
        EXPECT_EQ(r.out, row.out) << row.what;
    }
}

TEST(PlayerRecordLoading, RecordWithoutNodeLoadsNothing) {
    enttest::TestWorld w;
    TestPlayer t(w);
    t.p().health = 33;
    // A cursor with no document and with -1 for its positions names no node. The load must then
    // leave the player alone: health stays at 33 and no slot becomes current.
    const DocCursor none{0, -1, -1, 0};
    f_0019c340(t.addr(), gaddr(&none), 2, 0, sp());
    EXPECT_EQ(t.p().health, 33.0f);
    EXPECT_EQ(t.p().currentSlot, PLAYER_NO_SLOT);
}

}  // namespace
