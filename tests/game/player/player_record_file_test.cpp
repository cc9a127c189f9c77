// The player's record through a real save file: an armed player saves into the profile store's
// slot, the slot's file image is read back into the slot and a new player loads it, in the cases
// a level load meets (a current weapon, none, no health key, the full-equipment mode); and a table
// of damaged records, each loaded the same way.
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "../gamedata/save_slot_access.h"
#include "game/gamedata/tuning_layout.h"
#include "game/player/player_save_keys.h"
#include "record_weapon.h"

using namespace pltest;
namespace keys = player_keys;

namespace {

constexpr float kBase = 100.0f, kStep = 25.0f;

const std::vector<uint8_t>& empty_image() {
    static const std::vector<uint8_t> image = [] {
        saveaccess::environment();
        return saveaccess::file_of_slot(saveaccess::slot());
    }();
    return image;
}

u32 slot() { return saveaccess::slot(); }
u32 player_node() { return gaddr(&ref<SaveSlot>(slot()).playerNode); }

class PlayerRecordFile : public testing::Test {
protected:
    void SetUp() override {
        const auto& empty = empty_image();
        ASSERT_TRUE(saveaccess::bind(slot(), empty.data(), empty.size()));
        world.game().saveSlot.ptr.obj = slot();
        if (!tuning) {  // a case table runs the set-up again: the values before the first are kept
            tuning = lo32(f_0022f7b8(0, 0, 0, 0, sp()));
            saved_health[0] = ref<float>(tuning + TUNING_HEALTH_BASE);
            saved_health[1] = ref<float>(tuning + TUNING_HEALTH_STEP);
        }
        ref<float>(tuning + TUNING_HEALTH_BASE) = kBase;
        ref<float>(tuning + TUNING_HEALTH_STEP) = kStep;
    }
    void TearDown() override {
        world.game().saveSlot.ptr.obj = 0;
        world.game().levelMode.ptr.obj = 0;
        // The tuning table is the process's: later tests read its own health values.
        if (tuning) {
            ref<float>(tuning + TUNING_HEALTH_BASE) = saved_health[0];
            ref<float>(tuning + TUNING_HEALTH_STEP) = saved_health[1];
        }
    }
    u32 tuning = 0;
    float saved_health[2] = {};
    // The slot as a level load finds it: its file image read back.
    void through_the_file() {
        const std::vector<uint8_t> image = saveaccess::file_of_slot(slot());
        const auto& empty = empty_image();
        ASSERT_TRUE(saveaccess::bind(slot(), empty.data(), empty.size()));
        ASSERT_TRUE(saveaccess::bind(slot(), image.data(), image.size()));
    }
    void in_mode(u32 mode) {
        level.mode = mode;
        world.game().levelMode.ptr.obj = level.object.addr();
    }
    // An armed player as it saves: moved, levels and flags set, health 57.5, the current slot
    // given.
    void save(s32 current) {
        ArmedPlayer a(world);
        Player& p = a.player.p();
        p.currentSlot = current;
        p.modelLevel = 2, p.healthUpgradeLevel = 1, p.secondUpgradeLevel = 2;
        p.moverFlag = 1, p.abilityFlag = 0, p.playerFlags = 0x8040;
        p.health = 57.5f;
        a.second.ammo = 4, a.second.alt = 1;
        float* m = p.entity.graphicsTransform.m;
        m[0] = m[5] = m[10] = 1.0f;  // unturned
        m[12] = 4.5f;
        m[14] = -2.0f;
        f_0018d320(a.player.addr(), player_node(), 0, 0, sp());
    }
    DocCursor record() { return ref<SaveSlot>(slot()).playerNode; }

    enttest::TestWorld world;
    LevelModeStub level;
};

TEST_F(PlayerRecordFile, ArmedPlayerComesBackFromTheFile) {
    save(1);
    through_the_file();
    in_mode(1);
    ArmedPlayer b(world);
    b.first.ammo = 0, b.second.ammo = 0, b.tool.block[WEAPON_COMPLETED] = 0;
    f_0019c340(b.player.addr(), player_node(), 2, 0, sp());
    const Player& p = b.player.p();
    EXPECT_EQ(p.currentSlot, 1);
    EXPECT_EQ(p.modelLevel, 2);
    EXPECT_EQ(p.healthUpgradeLevel, 1u);
    EXPECT_EQ(p.secondUpgradeLevel, 2u);
    EXPECT_EQ(p.moverFlag, 1);
    EXPECT_EQ(p.playerFlags, 0x8040u);
    EXPECT_FLOAT_EQ(p.health, 57.5f);
    EXPECT_FLOAT_EQ(p.entity.graphicsTransform.m[12], 4.5f);
    EXPECT_FLOAT_EQ(p.entity.graphicsTransform.m[14], -2.0f);
    EXPECT_EQ(b.first.ammo, 12u);
    EXPECT_EQ(b.second.ammo, 4u);
    EXPECT_EQ(b.second.alt, 1);
    EXPECT_EQ(b.second.block[WEAPON_COMPLETED], 0);
    EXPECT_EQ(b.tool.block[WEAPON_COMPLETED], 1);
}

// A player with a body loads the saved position: the body stands where the node was saved
// (through the centre-of-mass offset the load leaves), so that the physics step, which sets the
// node from the body, keeps the position.
TEST_F(PlayerRecordFile, TheBodyTakesTheSavedPosition) {
    save(0);
    through_the_file();
    in_mode(1);
    ArmedPlayer b(world);
    Entity& e = b.player.p().entity;
    std::fill(std::begin(e.comOffset.m), std::end(e.comOffset.m), 0.0f);
    e.comOffset.m[0] = e.comOffset.m[5] = e.comOffset.m[10] = 1.0f;
    e.comOffset.m[13] = 0.5f;
    btDefaultMotionState motion;
    btSphereShape shape(0.5f);
    btRigidBody body(1.0f, &motion, &shape);
    e.body.ptr.obj = gaddr(&body);
    f_0019c340(b.player.addr(), player_node(), 2, 0, sp());
    e.body.ptr.obj = 0;
    const btVector3 at = body.getWorldTransform().getOrigin();
    EXPECT_FLOAT_EQ(at.x(), 4.5f);
    EXPECT_FLOAT_EQ(at.y(), e.graphicsTransform.m[13] - 0.5f);
    EXPECT_FLOAT_EQ(at.z(), -2.0f);
}

// The cases of a level load: what the loaded player ends with.
TEST_F(PlayerRecordFile, LoadCases) {
    const struct Case {
        const char* what;
        s32 saved_slot;
        bool drop_health;
        u32 mode;
        s32 slot;
        float health;
        u8 ability;
        float x;  // the node's x after the load (0 when the position is not taken)
    } cases[] = {
        {"current weapon", 0, false, 1, 0, 57.5f, 0, 4.5f},
        {"no current slot", PLAYER_NO_SLOT, false, 1, PLAYER_NO_SLOT, 57.5f, 0, 4.5f},
        {"no health key: the maximum", 0, true, 1, 0, kBase + kStep, 0, 4.5f},
        // Full equipment: the first weapon chosen when none was, full health, the ability, and the
        // position the level gives.
        {"full equipment without current slot", PLAYER_NO_SLOT, false, 3, 0, kBase + kStep, 1, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        save(c.saved_slot);
        if (c.drop_health) {
            cu::LocalText k(keys::kHealth, sp());
            const DocCursor r = record();
            ASSERT_EQ(lo32(f_0033c460(gaddr(&r), k.addr(), 0, 0, sp())) & 0xFF, 1u);
        }
        through_the_file();
        in_mode(c.mode);
        ArmedPlayer b(world);
        f_0019c340(b.player.addr(), player_node(), 2, 0, sp());
        const Player& p = b.player.p();
        EXPECT_EQ(p.currentSlot, c.slot);
        EXPECT_FLOAT_EQ(p.health, c.health);
        EXPECT_EQ(p.abilityFlag, c.ability);
        EXPECT_FLOAT_EQ(p.entity.graphicsTransform.m[12], c.x);
        TearDown();
    }
}

// Damaged records: the loader takes what reads as it should and keeps the rest as the player had
// it.
TEST_F(PlayerRecordFile, DamagedRecordsLoadWhatIsSound) {
    const struct Case {
        const char* what;
        void (*damage)(const DocCursor& record);
        s32 model_level;
        float health;
        s32 slot;
        float x;
    } cases[] = {
        {"model level too high", [](const DocCursor& r) { ps::write_int(r, keys::kModelLevel, 7, sp()); }, 0,
         57.5f, 0, 4.5f},
        {"model level negative", [](const DocCursor& r) { ps::write_int(r, keys::kModelLevel, -1, sp()); }, 0,
         57.5f, 0, 4.5f},
        {"model level at the top", [](const DocCursor& r) { ps::write_int(r, keys::kModelLevel, 3, sp()); },
         3, 57.5f, 0, 4.5f},
        {"model level one past the top",
         [](const DocCursor& r) { ps::write_int(r, keys::kModelLevel, 4, sp()); }, 0, 57.5f, 0, 4.5f},
        {"health not a number",
         [](const DocCursor& r) {
             ps::write_float(r, keys::kHealth, std::numeric_limits<float>::quiet_NaN(), sp());
         },
         2, kBase + kStep, 0, 4.5f},
        {"health below zero", [](const DocCursor& r) { ps::write_float(r, keys::kHealth, -30.0f, sp()); }, 2,
         0.0f, 0, 4.5f},
        {"health above the maximum",
         [](const DocCursor& r) { ps::write_float(r, keys::kHealth, 1e9f, sp()); }, 2, kBase + kStep, 0,
         4.5f},
        {"position not numbers",
         [](const DocCursor& r) {
             float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
             m[13] = std::numeric_limits<float>::infinity();
             ps::Key k(keys::kTransform, sp());
             f_001adca4(gaddr(&r), k.addr(), gaddr(m), 0, sp());
         },
         2, 57.5f, 0, 0.0f},
        {"weapons node a number", [](const DocCursor& r) { ps::write_int(r, keys::kWeapons, 3, sp()); }, 2,
         57.5f, PLAYER_NO_SLOT, 4.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        save(0);
        c.damage(record());
        through_the_file();
        in_mode(1);
        ArmedPlayer b(world);
        f_0019c340(b.player.addr(), player_node(), 2, 0, sp());
        const Player& p = b.player.p();
        EXPECT_EQ(p.modelLevel, c.model_level);
        EXPECT_FLOAT_EQ(p.health, c.health);
        EXPECT_EQ(p.currentSlot, c.slot);
        EXPECT_FLOAT_EQ(p.entity.graphicsTransform.m[12], c.x);
        for (const float v : p.entity.graphicsTransform.m) EXPECT_TRUE(std::isfinite(v));
        TearDown();
    }
}

// The slot's upgrade lists count for the weapon in the list's slot: a name without a keyword
// counts on the weapon's first track, as the upgrade station counts it when it is bought.
TEST_F(PlayerRecordFile, UpgradeListsCountOnTheWeaponOfTheirSlot) {
    save(0);
    DocValueRef list{};
    f_001adba4(gaddr(&list), slot(), 1, 0, sp());
    for (const char16_t* name : {u"nothing", u"damage_1", u"damage_2"}) {
        const u32 n = lo32(f_00335950(gaddr(&list), 0, 0, 0, sp()));
        f_003358f0(gaddr(&list), n + 1, 0, 0, sp());
        struct {
            u32 type, extra;
        } t{0, 0};
        f_00335784(gaddr(&t), gaddr(&list), 0, 0, sp());
        const u32 at = lo32(f_00335f9c(gaddr(&list), n, 0, 0, sp()));
        ASSERT_NE(at, 0u);
        WString text{};
        ps::make_text(text, name, sp());
        f_00344c18(list.document, at, gaddr(&t), gaddr(&text), sp());
        ps::free_text(text, sp());
    }
    in_mode(1);
    ArmedPlayer b(world);
    const auto level = [&](u32 track) { return ref<s32>(b.second.addr() + WEAPON_LEVELS_AT + 4 * track); };
    const s32 before0 = level(0), before1 = level(1);
    f_0019c340(b.player.addr(), player_node(), 2, 0, sp());
    EXPECT_EQ(level(0), before0 + 1);
    EXPECT_EQ(level(1), before1 + 2);
}

}  // namespace
