// The type-54 weapon's class: the toggle (mode 0 only, odd values back to 0, the clip by the
// upgrade level), the mode time, the level answers and the name table.
#include "game/player/weapons/weapon_type54.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/camera/utility_support.h"
#include "game/scene/scene_types.h"
#include "weapon_fixture.h"

using namespace wtest;

namespace {

// Returns the weapon as a 32-bit guest address. T() views that address as the derived class and
// ref<Weapon>() as the base, so a write through either is seen by the next virtual call.
u32 weapon54(WeaponWorld& w) { return w.weapon(f_001f359c, 54, sizeof(WeaponType54)); }
WeaponType54& T(u32 w) { return ref<WeaponType54>(w); }
// Asks for the tuning table's address on each use. Entries are four bytes wide, so entry n lies at
// tuning() + 4 * n, and the tests write it as a float or an integer as the entry needs.
u32 tuning() { return lo32(f_0022f7b8(0, 0, 0, 0, sp())); }

std::vector<std::string> g_clips;
// Takes the place of the PlayClip slot so that a test can see which clip was asked for. The name
// is 16-bit text ended by a zero unit, and each unit is cut to one byte, which is enough for these
// ASCII names.
uint64_t record_clip(u32, u32 name, u32, u32, u32) {
    std::string s;
    for (u32 a = name; ref<u16>(a); a += 2) s += char(ref<u16>(a));
    g_clips.push_back(s);
    return ret(0);
}

TEST(WeaponType54, ToggleFlipsOnlyInModeZeroAndPlaysTheClipOfItsLevel) {
    struct Case {
        s32 mode;
        u8 alt;
        s32 level;
        u8 alt_after;
        const char* clip;
    };
    // The clip carries the state after the flip and the level: alt 1 at level 3 goes to 0 and
    // plays normal3. Alt 2 shows that a value other than 0 falls back to 0. Level 5 still flips
    // but plays nothing, and mode 2 neither flips nor plays.
    for (const Case& c :
         {Case{0, 0, 1, 1, "weapon54_alt1"}, Case{0, 1, 3, 0, "weapon54_normal3"},
          Case{0, 2, 0, 0, "weapon54_normal0"}, Case{0, 0, 5, 1, nullptr}, Case{2, 0, 1, 0, nullptr}}) {
        WeaponWorld w;
        const u32 id = weapon54(w);
        w.slot(id, EntitySlot::PlayClip, record_clip, "weapon54_test_clip");
        // The list is global and outlives the weapon of the previous case, so without this the
        // count of one clip would fail from the second case on.
        g_clips.clear();
        T(id).mode = c.mode;
        T(id).altMode = c.alt;
        ref<Weapon>(id).levels[7] = c.level;
        vcall(id, WeaponSlot::ModeToggle, 0, 0, 0, sp());
        EXPECT_EQ(T(id).altMode, c.alt_after) << c.mode << " " << int(c.alt);
        // The answer is one byte wide, so the mask keeps the upper bits of the returned register
        // out of the comparison.
        EXPECT_EQ(lo32(vcall(id, WeaponSlot::IsAltMode, 0, 0, 0, sp())) & 0xFF, c.alt_after);
        if (c.clip) {
            ASSERT_EQ(g_clips.size(), 1u);
            EXPECT_EQ(g_clips[0], c.clip);
        } else {
            EXPECT_TRUE(g_clips.empty());
        }
    }
}

TEST(WeaponType54, FrameUpdateCountsTheModeTime) {
    WeaponWorld w;
    const u32 id = weapon54(w);
    EXPECT_EQ(T(id).mode, 0);
    vcall(id, EntitySlot::Update, 30, 0, 0, sp());
    vcall(id, EntitySlot::Update, 12, 0, 0, sp());
    // The mode time grows by the step passed to each update: 30 + 12 = 42. The frame hook is
    // counted apart from it, once per update whatever the step.
    EXPECT_EQ(T(id).modeTime, 42);
    EXPECT_EQ(answers(id).log.count(WeaponSlot::OnFrame), 2u);
}

TEST(WeaponType54, LevelAnswersUpgradesAndNames) {
    WeaponWorld w;
    const u32 id = weapon54(w);
    s32* l = ref<Weapon>(id).levels;
    // The stat is entry 703 plus entry 704 times levels[1]. With level 3 that is -5 + 0.5 * 3 =
    // -3.5, and a negative sum answers 0 instead of wrapping to a huge unsigned number.
    ref<float>(tuning() + 4 * 703) = -5.0f;
    ref<float>(tuning() + 4 * 704) = 0.5f;
    l[1] = 3;
    EXPECT_EQ(lo32(vcall(id, WeaponSlot::GetIntStat, 0, 0, 0, sp())), 0u);  // -3.5
    ref<float>(tuning() + 4 * 703) = 7.0f;
    EXPECT_EQ(lo32(vcall(id, WeaponSlot::GetIntStat, 0, 0, 0, sp())), 8u);  // 8.5
    // These two entries are integers, unlike the pair above: 5 + 1 * levels[2] = 5 + 4 = 9.
    ref<u32>(tuning() + 4 * 699) = 5;
    ref<u32>(tuning() + 4 * 700) = 1;
    l[2] = 4;
    EXPECT_EQ(lo32(f_001f33a8(id, 0, 0, 0, sp())), 9u);
    struct Levels {
        s32 a, b, c, g, h;
        u32 complete;
    };
    // The first row is the complete set. Each other row changes one level of it: levels[8] down to
    // 1, or levels[3] up to 2, and either change alone makes the answer 0.
    for (const Levels& v : {Levels{4, 4, 1, 2, 2, 1}, Levels{4, 4, 1, 2, 1, 0}, Levels{4, 4, 2, 2, 2, 0}}) {
        l[1] = v.a, l[2] = v.b, l[3] = v.c, l[7] = v.g, l[8] = v.h;
        EXPECT_EQ(lo32(vcall(id, WeaponSlot::UpgradesComplete, 0, 0, 0, sp())) & 0xFF, v.complete);
    }
    // These kinds have no name table, and the weapon answers 0 for them.
    for (u32 kind : {7u, 8u, 9u, 17u})
        EXPECT_EQ(lo32(vcall(id, WeaponSlot::NameTable, kind, 0, 0, sp())), 0u);
    const u32 normal = lo32(vcall(id, WeaponSlot::NameTable, 5, 0, 0, sp()));
    // The table of kind 5 depends on the alternate state, so the same question must give a
    // different, non-zero address after the flip.
    T(id).altMode = 1;
    const u32 alt = lo32(vcall(id, WeaponSlot::NameTable, 5, 0, 0, sp()));
    EXPECT_NE(normal, 0u);
    EXPECT_NE(alt, 0u);
    EXPECT_NE(normal, alt);
    EXPECT_EQ(lo32(vcall(id, WeaponSlot::NameTable, 4, 0, 0, sp())),
              lo32(vcall(id, WeaponSlot::NameTable, 4, 0, 0, sp())));
}

}  // namespace

namespace {

// Gives each test a fresh weapon whose clips are recorded. SetUp also empties the global list,
// which would otherwise still hold clips of an earlier test.
struct Mode54 : ::testing::Test {
    WeaponWorld w;
    u32 id = 0;
    void SetUp() override {
        id = weapon54(w);
        w.slot(id, EntitySlot::PlayClip, record_clip, "weapon54_test_clip");
        g_clips.clear();
    }
    Weapon& x() { return ref<Weapon>(id); }
};

TEST_F(Mode54, ModeSwitchChoosesClipsBeamsAndEmitterFlags) {
    struct Case {
        u32 mode;
        u8 alt, shown;
        s32 level;
        const char* clip;
        u8 flags[3];
    };
    // In mode 0 the level reaches the clip name only with the shown flag set: level 2 gives ready2
    // with it and ready without. The emitter flags follow the alternate state, all three on in
    // normal and just the second in alternate, even for mode 7, which has no clip.
    for (const Case& c :
         {Case{0, 0, 1, 2, "weapon54_ready2", {1, 1, 1}}, Case{0, 0, 0, 2, "weapon54_ready", {1, 1, 1}},
          Case{1, 1, 1, 0, "weapon54_reload_alt", {0, 1, 0}}, Case{2, 0, 0, 3, "weapon54_fire3", {1, 1, 1}},
          Case{2, 0, 0, 4, "", {1, 1, 1}}, Case{7, 1, 1, 0, nullptr, {0, 1, 0}}}) {
        g_clips.clear();
        T(id).altMode = c.alt;
        x().beamShownFlag = c.shown;
        x().levels[7] = c.level;
        // A value other than zero, so that the check below proves the switch itself restarts the
        // mode time.
        T(id).modeTime = 99;
        f_001f37b4(id, c.mode, 0, 0, sp());
        EXPECT_EQ(T(id).mode, s32(c.mode));
        EXPECT_EQ(T(id).modeTime, 0);
        for (u32 i = 0; i < 3; i++) EXPECT_EQ(x().emitterFlags[i], c.flags[i]) << c.mode << " emitter " << i;
        if (c.clip) {
            ASSERT_EQ(g_clips.size(), 1u) << c.mode;
            EXPECT_EQ(g_clips[0], c.clip);
        } else {
            EXPECT_TRUE(g_clips.empty());
        }
    }
}

TEST_F(Mode54, SetAltModeActsOnlyOnAChange) {
    // A new weapon is in the normal state, so setting 0 is no change and must not play a clip.
    // Setting 1 is a change and plays exactly one.
    vcall(id, WeaponSlot::SetAltMode, 0, 0, 0, sp());
    EXPECT_TRUE(g_clips.empty());
    vcall(id, WeaponSlot::SetAltMode, 1, 0, 0, sp());
    EXPECT_EQ(T(id).altMode, 1);
    ASSERT_EQ(g_clips.size(), 1u);
    EXPECT_EQ(g_clips[0], "weapon54_ready");
}

TEST_F(Mode54, StatTextsOfTheLevelAndTheRange) {
    x().levels[7] = 2;
    x().levels[8] = 3;
    ref<float>(tuning() + 4 * 716) = 3.0f;
    ref<float>(tuning() + 4 * 717) = 1.5f;
    // Kind 8 is entry 716 plus entry 717 times levels[8], with the fraction dropped: 3 + 1.5 * 3 =
    // 7.5 is shown as 7.
    for (auto [kind, text] : {std::pair{7u, "3"}, std::pair{8u, "7"}}) {
        WString out{};
        f_001f4de0(gaddr(&out), id, kind, 0, sp());
        std::string s;
        for (u32 a = out.begin; a < out.end; a += 2) s += char(ref<u16>(a));
        EXPECT_EQ(s, text) << kind;
        cu::wstr_free(out, sp());
    }
}

TEST_F(Mode54, TriggerWithoutAmmunition) {
    // With no round loaded the capacity alone decides the answer: 2 when the weapon could hold
    // rounds, 3 when its capacity is 0.
    answers(id).capacity = 10;
    EXPECT_EQ(lo32(vcall(id, WeaponSlot::ForwardedAction, 0, 0, 0, sp())), 2u);
    answers(id).capacity = 0;
    EXPECT_EQ(lo32(vcall(id, WeaponSlot::ForwardedAction, 0, 0, 0, sp())), 3u);
}

// A shot goes through the world's spawning (room is made in the world's list): the volley makes
// five type-60 projectiles spread along the emitter line, two units long at level 0, so they start
// at x = 0 to 4 around the second emitter; the single shot makes one type 61 at the second emitter.
// Each is known as a projectile and carries the shot number, and the weapon is in its fire mode
// with one round less.
TEST(WeaponType54Fire, VolleyAndSingleShotStopAtTheirProjectileType) {
    for (auto [alt, made] :
         {std::pair{0,
                    "[60 shot 0 at 0 0 0][60 shot 0 at 1 0 0][60 shot 0 at 2 0 0][60 shot 0 at 3 0 0]"
                    "[60 shot 0 at 4 0 0]"},
          std::pair{1, "[61 shot 0 at 2 0 0]"}}) {
        // The shot runs in a child process, so its findings come back as printed text. The init
        // capture copies alt because a C++17 lambda cannot capture a structured binding by name.
        const auto r = cvtest::run_in_child([alt = alt] {
            static WeaponWorld w;
            static u32 id = weapon54(w);
            ObjectVector& all = w.world().game().allEntities;
            cu::slot_vector_reserve(all, 8, sp());
            T(id).altMode = u8(alt);
            ref<Weapon>(id).ammo = 3;
            // Makes a scene group and takes a reference on it, since the weapon's emitter fields
            // below keep plain addresses.
            auto group = [] {
                const u32 g = scene::allocate_object(sizeof(Group), sp());
                f_0036245c(g, 0, 0, 0, sp());
                scene::add_ref(g, sp());
                return g;
            };
            // The emitters sit below the world's scene root at x = 0 and x = 2.
            const u32 root = group();
            w.world().game().sceneWorld = root;
            for (u32 k = 0; k < 2; k++) {
                const u32 g = group();
                f_0036bc00(g, fbits(2.0f * float(k)), 0, 0, sp());
                f_0036280c(root, g, 0, 0, sp());
                ref<Weapon>(id).emitterNodes[k] = g;
            }
            nodes_bound(id);
            vcall(id, WeaponSlot::ForwardedAction, 0, 0, 0, sp());
            std::printf("mode=%d ammo=%d\n", T(id).mode, ref<Weapon>(id).ammo);
            for (u32 i = 0; i < cu::slot_vector_size(all); i++) {
                const u32 e = cu::slot_at(all, i).ptr.obj;
                const u32 body = ref<Entity>(e).body.ptr.obj;
                // A projectile without a body prints -1 -1 -1, which matches no expected position,
                // so a missing body fails the comparison instead of crashing the child.
                const btVector3 at =
                    body ? ptr<btRigidBody>(body)->getWorldTransform().getOrigin() : btVector3(-1, -1, -1);
                std::printf("[%u shot %d at %g %g %g]", ref<Entity>(e).typeId,
                            ref<s32>(e + PROJECTILE_SHOT_ID), at.x(), at.y(), at.z());
            }
            std::fflush(stdout);
        });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, std::string("mode=2 ammo=2\n") + made) << alt << ": " << r.err;
    }
}

}  // namespace
