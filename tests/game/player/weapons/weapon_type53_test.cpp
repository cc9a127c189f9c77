// The type-53 weapon: its mode machine (clips, emitters, the beam node), the toggle and saved
// mode, the trigger codes, projectile shots numbered in turn, the beam's time and cooldown, the
// beam cut by a real obstacle and striking it at an interval, and its level answers.
#include "game/player/weapons/weapon_type53.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/camera/utility_support.h"
#include "game/player/player_support.h"
#include "game/scene/scene_types.h"
#include "weapon_fixture.h"

using namespace wtest;

namespace {

u32 weapon53(WeaponWorld& w) { return w.weapon(f_001f1d40, 53, sizeof(WeaponType53)); }
WeaponType53& T(u32 w) { return ref<WeaponType53>(w); }
u32 ask(u32 w, u32 slot, u32 a = 0) { return lo32(vcall(w, slot, a, 0, 0, sp())); }

std::vector<std::string>& g_clips = played_clips();
std::vector<std::pair<u32, u32>> g_finished;
uint64_t record_finished(u32, u32 a, u32 b, u32, u32) {
    g_finished.emplace_back(a, b);
    return ret(0);
}

struct Weapon53 : ::testing::Test {
    WeaponWorld w;
    u32 id = 0;
    void SetUp() override {
        id = weapon53(w);
        record_clips(w, id);
        w.slot(id, WEAPON_ENTITY_SLOT_CLIP_FINISHED, record_finished, "weapon53_test_finished");
        g_clips.clear();
        g_finished.clear();
    }
    Weapon& x() { return ref<Weapon>(id); }
    u8 beam_rendered() { return ref<Node>(T(id).beamModel.node).rendering_enabled; }
};

TEST_F(Weapon53, ModeSwitchSetsEmittersClipsAndTheBeamNode) {
    struct Case {
        s32 mode;
        u8 alt, shown;
        const char* clip;
        u8 beam;
        u8 first_four, fifth;
    };
    for (const Case& c :
         {Case{0, 0, 0, "weapon53_ready", 0, 1, 0}, Case{0, 1, 1, "weapon53_ready_alt", 0, 0, 1},
          Case{0, 0, 1, "weapon53_ready_raised", 0, 1, 0}, Case{1, 0, 1, "weapon53_reload", 0, 1, 0},
          Case{2, 0, 1, "weapon53_fire", 0, 1, 0}, Case{9, 0, 0, "weapon53_ready", 0, 1, 0}}) {
        g_clips.clear();
        T(id).altMode = c.alt;
        x().beamShownFlag = c.shown;
        T(id).modeTime = 77;
        T(id).beamHitCooldown = 40;
        f_001f20b8(id, u32(c.mode), 0, 0, sp());
        EXPECT_EQ(T(id).mode, c.mode);
        EXPECT_EQ(T(id).modeTime, 0);
        EXPECT_EQ(beam_rendered(), c.beam) << c.mode;
        for (u32 i = 0; i < 4; i++) EXPECT_EQ(x().emitterFlags[i], c.first_four) << c.mode;
        EXPECT_EQ(x().emitterFlags[4], c.fifth) << c.mode;
        EXPECT_EQ(T(id).beamHitCooldown, 40) << c.mode;
        if (c.clip) {
            ASSERT_EQ(g_clips.size(), 1u) << c.mode;
            EXPECT_EQ(g_clips[0], c.clip);
        } else {
            EXPECT_TRUE(g_clips.empty()) << c.mode;
        }
    }
}

TEST_F(Weapon53, ToggleActsInTheReadyModeOnlyAndSavedModeOnAChange) {
    T(id).mode = 2;
    vcall(id, WeaponSlot::ModeToggle, 0, 0, 0, sp());
    EXPECT_EQ(T(id).altMode, 0);
    EXPECT_TRUE(g_clips.empty());
    T(id).mode = 0;
    vcall(id, WeaponSlot::ModeToggle, 0, 0, 0, sp());
    EXPECT_EQ(ask(id, WeaponSlot::IsAltMode) & 0xFF, 1u);
    T(id).altMode = 5;
    vcall(id, WeaponSlot::ModeToggle, 0, 0, 0, sp());
    EXPECT_EQ(T(id).altMode, 0);
    g_clips.clear();
    vcall(id, WeaponSlot::SetAltMode, 0, 0, 0, sp());
    EXPECT_TRUE(g_clips.empty());
    T(id).mode = 1;
    vcall(id, WeaponSlot::SetAltMode, 1, 0, 0, sp());
    EXPECT_EQ(T(id).altMode, 1);
    EXPECT_EQ(T(id).mode, 0);
    // The side axes swap in the alternative mode; the aim axis stays.
    Vec4 a{}, b{}, aim{};
    vcall(id, WeaponSlot::GetBeamVectorA, gaddr(&a), 0, 0, sp());
    vcall(id, WeaponSlot::GetBeamVectorB, gaddr(&b), 0, 0, sp());
    vcall(id, WeaponSlot::GetAimVector, gaddr(&aim), 0, 0, sp());
    EXPECT_EQ(a.y, 1.0f);
    EXPECT_EQ(b.x, 1.0f);
    EXPECT_EQ(aim.z, 1.0f);
    T(id).altMode = 0;
    vcall(id, WeaponSlot::GetBeamVectorA, gaddr(&a), 0, 0, sp());
    EXPECT_EQ(a.x, 1.0f);
}

TEST_F(Weapon53, FinishAndClipEndsLeaveTheBeamOrPassTheCallOn) {
    T(id).mode = 3;
    vcall(id, WeaponSlot::FinishAction, 0, 0, 0, sp());
    EXPECT_EQ(T(id).mode, 3);
    ASSERT_EQ(g_clips.size(), 1u);
    EXPECT_EQ(g_clips[0], "weapon53_beam_hold");
    vcall(id, WeaponUse::LeaveAim, 4, 0, 0, sp());
    EXPECT_EQ(T(id).mode, 0);
    EXPECT_TRUE(g_finished.empty());
    T(id).mode = 2;
    vcall(id, WeaponUse::LeaveAim, 4, 9, 0, sp());
    ASSERT_EQ(g_finished.size(), 1u);
    EXPECT_EQ(g_finished[0], std::make_pair(4u, 2u));  // the argument and the mode
    vcall(id, WeaponSlot::InterruptAction, 6, 7, 0, sp());
    EXPECT_EQ(T(id).mode, 0);
    EXPECT_EQ(g_finished.back(), std::make_pair(6u, 7u));
    g_clips.clear();
    vcall(id, WeaponSlot::Lower, 0, 0, 0, sp());
    ASSERT_EQ(g_clips.size(), 2u);
    EXPECT_EQ(g_clips[1], "weapon53_lower");
}

TEST_F(Weapon53, TriggerCodesWithoutAmmunition) {
    answers(id).capacity = 10;
    EXPECT_EQ(ask(id, WeaponSlot::ForwardedAction), 2u);
    answers(id).capacity = 0;
    EXPECT_EQ(ask(id, WeaponSlot::ForwardedAction), 3u);
    EXPECT_TRUE(g_clips.empty());
}

// The alternative shot opens the beam (its entry reaches the in-game controller, so it runs in a
// child): one round used, the beam clip, the beam node shown, the fifth emitter alone, the
// cooldown cleared; the beam's end brings the ready clip back.
TEST(WeaponType53Fire, AlternativeShotOpensTheBeam) {
    const auto r = cvtest::run_in_child([] {
        static WeaponWorld w;
        static u32 id = weapon53(w);
        record_clips(w, id);
        ref<Weapon>(id).ammo = 4;
        ref<Weapon>(id).beamShownFlag = 1;
        T(id).altMode = 1;
        T(id).beamHitCooldown = 40;
        const u32 code = lo32(vcall(id, WeaponSlot::ForwardedAction, 0, 0, 0, sp()));
        const Weapon& x = ref<Weapon>(id);
        std::printf("code=%u mode=%d ammo=%d beam=%u cooldown=%d flags=%u%u%u%u%u beam-query=%u\n", code,
                    T(id).mode, x.ammo, ref<Node>(T(id).beamModel.node).rendering_enabled,
                    T(id).beamHitCooldown, x.emitterFlags[0], x.emitterFlags[1], x.emitterFlags[2],
                    x.emitterFlags[3], x.emitterFlags[4],
                    lo32(vcall(id, WeaponSlot::TypeQuery, 0, 0, 0, sp())) & 0xFF);
        f_001f20b8(id, 0, 0, 0, sp());
        std::printf("beam=%u", ref<Node>(T(id).beamModel.node).rendering_enabled);
        for (const auto& c : g_clips) std::printf(" %s", c.c_str());
        std::printf("\n");
        std::fflush(stdout);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "code=1 mode=3 ammo=3 beam=1 cooldown=0 flags=00001 beam-query=1\n"
              "beam=0 weapon53_beam_start weapon53_ready_alt\n")
        << r.err;
}

// Projectile shots spawn type 59 at the fifth emitter (room is made in the world's list); each
// projectile and the weapon carry the shot's number, and two shots get consecutive numbers.
TEST(WeaponType53Fire, ProjectileShotsAreNumberedInTurn) {
    const auto r = cvtest::run_in_child([] {
        static WeaponWorld w;
        static u32 id = weapon53(w);
        ObjectVector& all = w.world().game().allEntities;
        cu::slot_vector_reserve(all, 4, sp());
        ref<Weapon>(id).ammo = 5;
        // The emitter hangs below the world's scene root, to which its transform is taken.
        const u32 root = group_at(0, 0, 0);
        ref<Weapon>(id).emitterNodes[4] = group_at(1, 2, 3);
        f_0036280c(root, ref<Weapon>(id).emitterNodes[4], 0, 0, sp());
        nodes_bound(id);
        w.world().game().sceneWorld = root;
        for (int i = 0; i < 2; i++) {
            const u32 code = lo32(vcall(id, WeaponSlot::ForwardedAction, 0, 0, 0, sp()));
            std::printf("code=%u mode=%d weapon-shot=%d\n", code, T(id).mode, T(id).shotNumber);
        }
        for (u32 i = 0; i < cu::slot_vector_size(all); i++) {
            const Entity& e = ref<Entity>(cu::slot_at(all, i).ptr.obj);
            std::printf("[%u shot %d at %g %g %g]", e.typeId,
                        ref<s32>(cu::slot_at(all, i).ptr.obj + PROJECTILE_SHOT_ID), e.graphicsTransform.m[12],
                        e.graphicsTransform.m[13], e.graphicsTransform.m[14]);
        }
        std::printf(" ammo=%d\n", ref<Weapon>(id).ammo);
        std::fflush(stdout);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "code=0 mode=2 weapon-shot=0\ncode=0 mode=2 weapon-shot=1\n"
              "[59 shot 0 at 1 2 3][59 shot 1 at 1 2 3] ammo=3\n")
        << r.err;
}

TEST_F(Weapon53, BeamEndsAfterItsTimeAndItsCooldownRunsDown) {
    tune(681, 2500);
    tune(682, 1500);
    x().levels[5] = 2;
    T(id).mode = 3;
    T(id).beamHitCooldown = 200;
    vcall(id, EntitySlot::Update, 150, 0, 0, sp());
    EXPECT_EQ(T(id).beamHitCooldown, 50);
    vcall(id, EntitySlot::Update, 150, 0, 0, sp());
    EXPECT_EQ(T(id).beamHitCooldown, 0);
    T(id).modeTime = 5400;
    vcall(id, EntitySlot::Update, 100, 0, 0, sp());  // exactly 5500: still the beam
    EXPECT_EQ(T(id).mode, 3);
    vcall(id, EntitySlot::Update, 1, 0, 0, sp());
    EXPECT_EQ(T(id).mode, 0);
    EXPECT_EQ(T(id).modeTime, 0);
    // A reload's time runs without leaving its mode.
    f_001f20b8(id, 1, 0, 0, sp());
    for (int i = 0; i < 4; i++) vcall(id, EntitySlot::Update, 300, 0, 0, sp());
    EXPECT_EQ(T(id).mode, 1);
    EXPECT_EQ(T(id).modeTime, 1200);
}

// The beam from an emitter at the origin along +z (the aim axis), reach 30: a wall at z 9..11
// cuts it at 9 and takes an impact once per interval; without the wall the beam takes its full
// length and the cooldown clears at once; a young beam is as long as its share of the growth.
TEST(WeaponType53Beam, CutByTheFirstObstacleAndStrikingItAtAnInterval) {
    const auto r = cvtest::run_in_child([] {
        static WeaponWorld w;
        static u32 id = weapon53(w);
        cu::slot_vector_reserve(w.world().game().allEntities, 8, sp());
        tune_f(684, 30.0f);
        tune_f(685, 1000.0f);
        tune(680, 200);
        ref<Weapon>(id).emitterNodes[4] = group_at(0, 0, 0);
        T(id).mode = 3;
        T(id).modeTime = 1500;
        static Box* wall = new Box(w, 10, -1, 0);
        const u32 beam = T(id).beamModel.node;
        auto length = [&] {
            alignas(8) Transform t{};
            f_0036b780(gaddr(&t), 0, 0, 0, sp());
            f_0036c398(beam, gaddr(&t), 0, 0, sp());
            const float z = t.m[10];
            f_0036f3c0(gaddr(&t), 0, 0, 0, sp());
            return z;
        };
        f_001f1904(id, 16, 0, 0, sp());
        std::printf("hit: cooldown=%d impacts=%u length=%g\n", T(id).beamHitCooldown,
                    answers(id).log.count(WeaponSlot::OnImpactWorld), double(length()));
        T(id).beamHitCooldown = 20;
        f_001f1904(id, 16, 0, 0, sp());
        std::printf("held: cooldown=%d impacts=%u\n", T(id).beamHitCooldown,
                    answers(id).log.count(WeaponSlot::OnImpactWorld));
        delete wall;
        f_001f1904(id, 16, 0, 0, sp());
        std::printf("free: cooldown=%d length=%g\n", T(id).beamHitCooldown, double(length()));
        T(id).modeTime = 250;
        f_001f1904(id, 16, 0, 0, sp());
        std::printf("young: length=%g\n", double(length()));
        T(id).mode = 0;
        f_001f1904(id, 16, 0, 0, sp());
        std::printf("ready: length=%g\n", double(length()));
        std::fflush(stdout);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(
        r.out,
        "hit: cooldown=200 impacts=1 length=9\nheld: cooldown=20 impacts=1\nfree: cooldown=0 length=30\n"
        "young: length=7.5\nready: length=7.5\n")
        << r.err;
}

TEST_F(Weapon53, LevelAnswersAndUpgrades) {
    s32* l = x().levels;
    tune(675, 6);
    tune(676, 2);
    l[2] = 3;
    EXPECT_EQ(lo32(f_001f1794(id, 0, 0, 0, sp())), 12u);
    // The rate by the primary pair, converted with saturation.
    tune_f(677, -4.0f);
    tune_f(678, 1.0f);
    l[1] = 3;
    EXPECT_EQ(ask(id, WeaponSlot::GetIntStat), 0u);
    tune_f(677, 9.5f);
    EXPECT_EQ(ask(id, WeaponSlot::GetIntStat), 12u);
    tune_f(677, 5e9f);
    EXPECT_EQ(ask(id, WeaponSlot::GetIntStat), 0xFFFFFFFFu);
    tune_f(695, 1.5f);
    tune_f(696, 0.25f);
    l[3] = 2;
    EXPECT_EQ(asf(ask(id, WeaponSlot::GetFloatStatA)), 2.0f);
    struct Levels {
        s32 a, b, d, e;
        u32 complete;
    };
    for (const Levels& v :
         {Levels{3, 4, 2, 2, 1}, Levels{3, 4, 2, 1, 0}, Levels{3, 4, 1, 2, 0}, Levels{2, 4, 2, 2, 0}}) {
        l[1] = v.a, l[2] = v.b, l[4] = v.d, l[5] = v.e;
        EXPECT_EQ(ask(id, WeaponSlot::UpgradesComplete) & 0xFF, v.complete) << v.a << v.b << v.d << v.e;
    }
    for (u32 kind : {9u, 17u}) EXPECT_EQ(ask(id, WeaponSlot::NameTable, kind), 0u);
    EXPECT_EQ(ask(id, WeaponSlot::NameTable, 1), ask(id, WeaponSlot::NameTable, 8));
    EXPECT_NE(ask(id, WeaponSlot::NameTable, 1), ask(id, WeaponSlot::NameTable, 2));
}

TEST_F(Weapon53, StatTextsOfTheRateAndTheBeamTime) {
    s32* l = x().levels;
    tune_f(677, 2.0f);
    tune_f(678, 1.5f);
    tune(679, 4);
    tune(681, 2500);
    tune(682, 1500);
    l[1] = 3;  // 6.5 -> 6, times 4
    l[5] = 2;
    for (auto [kind, text] : {std::pair{1u, "24"}, std::pair{5u, "5500"}}) {
        WString out{};
        f_001f1f78(gaddr(&out), id, kind, 0, sp());
        EXPECT_EQ(text_of(out), text) << kind;
        cu::wstr_free(out, sp());
    }
    // Kind 6 is the base text of kind 2.
    WString six{}, two{};
    f_001f1f78(gaddr(&six), id, 6, 0, sp());
    f_001f0e7c(gaddr(&two), id, 2, 0, sp());
    EXPECT_EQ(text_of(six), text_of(two));
    cu::wstr_free(six, sp());
    cu::wstr_free(two, sp());
}

}  // namespace

namespace {

// The reset (run in a child: it loads models through the registry, and the stand-in pack has no
// weapon models) leaves the beam node below the weapon model's group, on its layer and hidden,
// and the weapon ready.
TEST(WeaponType53Reset, BeamNodeHangsHiddenBelowTheWeaponModel) {
    const auto r = cvtest::run_in_child([] {
        static WeaponWorld w;
        static u32 id = weapon53(w);
        T(id).mode = 2;
        vcall(id, EntitySlot::Build, 0, 0, 0, sp());
        const u32 holder = ref<Entity>(id).model.ptr.obj;
        const u32 beam = T(id).beamModel.node;
        std::printf("mode=%d below-model=%d rendered=%u\n", T(id).mode,
                    holder && ref<Node>(beam).parent == ref<SceneHolder>(holder).node,
                    ref<Node>(beam).rendering_enabled);
        std::fflush(stdout);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "mode=0 below-model=1 rendered=0\n") << r.err;
}

}  // namespace
