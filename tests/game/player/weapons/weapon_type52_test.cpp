// The type-52 weapon: its state switch and clip ends, the toggle, the trigger codes, the throw's
// flight through a real sweep with its contact impacts and its end, the burst of shards, the
// sound channels, the stat texts, its small answers and the thrown object's aim.
#include "game/player/weapons/weapon_type52.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "game/camera/scenegraph/search_predicates.h"
#include "game/camera/utility_support.h"
#include "game/player/player_support.h"
#include "game/scene/scene_types.h"
#include "weapon_fixture.h"

using namespace wtest;

namespace {

u32 weapon52(WeaponWorld& w) { return w.weapon(f_001f822c, 52, sizeof(WeaponType52)); }
WeaponType52& T(u32 w) { return ref<WeaponType52>(w); }
u32 ask(u32 w, u32 slot, u32 a = 0) { return lo32(vcall(w, slot, a, 0, 0, sp())); }

std::vector<std::string>& g_clips = played_clips();

struct Weapon52 : ::testing::Test {
    WeaponWorld w;
    u32 id = 0;
    u32 held = 0, flying = 0;
    void SetUp() override {
        id = weapon52(w);
        record_clips(w, id);
        held = group_at(0, 0, 0);
        flying = group_at(0, 0, 0);
        T(id).heldNode = held;
        T(id).flyingNode = flying;
    }
    void TearDown() override {
        scene::release(held, sp());
        scene::release(flying, sp());
    }
    Weapon& x() { return ref<Weapon>(id); }
};

TEST_F(Weapon52, StateSwitchPlaysTheClipOfTheStateAndShowsTheHeldObject) {
    struct Case {
        s32 state;
        u8 raised, alt, done;
        const char* clip;
        s32 after;
    };
    for (const Case& c : {Case{0, 1, 1, 0, "weapon52_ready_alt", 0}, Case{0, 1, 0, 0, "weapon52_ready", 0},
                          Case{0, 0, 1, 0, "weapon52_lowered", 0}, Case{1, 1, 0, 0, "weapon52_pass", 1},
                          Case{1, 1, 1, 0, "weapon52_pass_alt", 1}, Case{1, 0, 0, 0, "weapon52_pass_alt", 1},
                          Case{2, 1, 0, 0, "weapon52_start", 2}, Case{3, 1, 0, 0, "weapon52_burst", 3},
                          Case{5, 1, 0, 0, "weapon52_to_alt", 5}, Case{5, 1, 1, 1, "weapon52_to_normal", 5},
                          Case{5, 1, 1, 0, "weapon52_ready_alt", 0}, Case{5, 0, 0, 0, "weapon52_lowered", 0},
                          Case{6, 1, 0, 0, nullptr, 6}}) {
        g_clips.clear();
        x().beamShownFlag = c.raised;
        T(id).altMode = c.alt;
        T(id).clipDone = c.done;
        T(id).timeInState = 50;
        f_001f9324(id, u32(c.state), 0, 0, sp());
        EXPECT_EQ(T(id).state, c.after) << c.state;
        EXPECT_EQ(T(id).timeInState, 0);
        if (c.clip) {
            ASSERT_FALSE(g_clips.empty()) << c.state;
            EXPECT_EQ(g_clips.back(), c.clip) << c.state << int(c.raised) << int(c.alt) << int(c.done);
        } else {
            EXPECT_TRUE(g_clips.empty());
        }
        if (c.after == 0) {
            EXPECT_EQ(ref<Node>(held).rendering_enabled, 1);
            EXPECT_EQ(ref<u8>(held + NODE_CLIP_LOCK), 1);
            EXPECT_EQ(ref<Node>(flying).rendering_enabled, 0);
        }
    }
}

TEST_F(Weapon52, ClipEndsLeadThroughThePassingStatesToReady) {
    struct Case {
        s32 state;
        u8 raised, alt;
        s32 after;
        const char* clip;
        bool time_cleared;
    };
    for (const Case& c :
         {Case{2, 1, 0, 1, "weapon52_pass", true}, Case{1, 1, 0, 0, "weapon52_ready", true},
          Case{1, 1, 1, 0, "weapon52_passed", false}, Case{1, 0, 0, 0, "weapon52_passed", false},
          Case{4, 1, 0, 4, "weapon52_throw", false}, Case{3, 1, 0, 0, "weapon52_ready", true}}) {
        g_clips.clear();
        T(id).state = c.state;
        T(id).timeInState = 70;
        T(id).clipDone = 0;
        x().beamShownFlag = c.raised;
        T(id).altMode = c.alt;
        vcall(id, WEAPON_ENTITY_SLOT_CLIP_FINISHED, 0, 0, 0, sp());
        EXPECT_EQ(T(id).clipDone, 1);
        EXPECT_EQ(T(id).state, c.after) << c.state;
        EXPECT_EQ(T(id).timeInState, c.time_cleared ? 0 : 70) << c.state;
        ASSERT_FALSE(g_clips.empty());
        EXPECT_EQ(g_clips.back(), c.clip) << c.state << int(c.raised) << int(c.alt);
    }
}

TEST_F(Weapon52, ToggleActsInReadyOnlyAndRaiseAndLowerClearTheClipDone) {
    T(id).state = 3;
    vcall(id, WeaponSlot::ModeToggle, 0, 0, 0, sp());
    EXPECT_EQ(T(id).altMode, 0);
    EXPECT_EQ(T(id).state, 3);
    // Into the alternative mode before its clip has played: ready at once; back out of it: the
    // mode change with its clip.
    T(id).state = 0;
    x().beamShownFlag = 1;
    vcall(id, WeaponSlot::ModeToggle, 0, 0, 0, sp());
    EXPECT_EQ(ask(id, WeaponSlot::IsAltMode), 1u);
    EXPECT_EQ(T(id).state, 0);
    g_clips.clear();
    vcall(id, WeaponSlot::ModeToggle, 0, 0, 0, sp());
    EXPECT_EQ(ask(id, WeaponSlot::IsAltMode), 0u);
    EXPECT_EQ(T(id).state, 5);
    ASSERT_EQ(g_clips.size(), 1u);
    EXPECT_EQ(g_clips[0], "weapon52_to_alt");
    T(id).altMode = 1;
    T(id).clipDone = 1;
    vcall(id, WeaponSlot::Lower, 0, 0, 0, sp());
    EXPECT_EQ(x().beamShownFlag, 0);
    EXPECT_EQ(T(id).state, 0);
    T(id).clipDone = 1;
    g_clips.clear();
    vcall(id, WeaponSlot::Raise, 0, 0, 0, sp());
    EXPECT_EQ(x().beamShownFlag, 1);
    EXPECT_EQ(T(id).clipDone, 0);
    ASSERT_EQ(g_clips.size(), 1u);
    EXPECT_EQ(g_clips[0], "weapon52_ready_alt");  // raising in the alternative mode is ready at once
    // The saved mode acts only on a change.
    g_clips.clear();
    vcall(id, WeaponSlot::SetAltMode, 1, 0, 0, sp());
    EXPECT_TRUE(g_clips.empty());
    vcall(id, WeaponSlot::SetAltMode, 0, 0, 0, sp());
    EXPECT_EQ(T(id).altMode, 0);
    EXPECT_EQ(g_clips.size(), 1u);
}

TEST_F(Weapon52, TriggerWithoutAmmunition) {
    answers(id).capacity = 10;
    EXPECT_EQ(ask(id, WeaponSlot::ForwardedAction), 2u);
    answers(id).capacity = 0;
    EXPECT_EQ(ask(id, WeaponSlot::ForwardedAction), 3u);
    EXPECT_EQ(T(id).state, 0);
}

// The throw (it notifies the in-game controller, so it runs in a child): the trigger answers 1
// with consecutive serials; the object flies 1.2 per 100 ms toward a wall at z 9..11 and, at its
// first touch, strikes it and backs off to the clear point two radii out while its node shows at
// one radius; 2500 ms after the throw it is caught.
TEST(WeaponType52Throw, FlightStrikesTheFirstTouchAndEndsWithItsTime) {
    const auto r = cvtest::run_in_child([] {
        static WeaponWorld w;
        static u32 id = weapon52(w);
        cu::slot_vector_reserve(w.world().game().allEntities, 16, sp());
        static Box wall(w, 10, -1, 0);
        tune_f(656, 1.5f);
        tune_f(657, 12.0f);
        tune(660, 200);
        tune(666, 2500);
        tune(667, 1500);
        WeaponType52& t = T(id);
        t.heldNode = group_at(0, 0, 0);
        t.flyingNode = group_at(0, 0, 0);
        ref<Weapon>(id).ammo = 3;
        ref<Weapon>(id).beamShownFlag = 1;
        for (int i = 0; i < 2; i++) {
            const u32 code = lo32(vcall(id, WeaponSlot::ForwardedAction, 0, 0, 0, sp()));
            std::printf("code=%u state=%d serial=%d\n", code, t.state, t.throwSerial);
        }
        t.objectPosition = {0, 0, 0, 0};
        t.aimPoint = {0, 0, 100, 0};
        t.timeInState = 0;
        for (int frame = 0; frame < 8; frame++) {
            vcall(id, EntitySlot::Update, 100, 0, 0, sp());
            const float node_z = ref<Node>(t.flyingNode).base.translation[2];
            std::printf("%.2f/%.2f/%u ", double(t.objectPosition.z), double(node_z),
                        answers(id).log.count(WeaponSlot::OnImpactWorld));
        }
        std::printf("\nshown=%u held=%u\n", ref<Node>(t.flyingNode).rendering_enabled,
                    ref<Node>(t.heldNode).rendering_enabled);
        t.timeInState = 2450;
        vcall(id, EntitySlot::Update, 50, 0, 0, sp());  // exactly 2500: still flying
        std::printf("state=%d ", t.state);
        vcall(id, EntitySlot::Update, 1, 0, 0, sp());
        std::printf("state=%d shown=%u held=%u\n", t.state, ref<Node>(t.flyingNode).rendering_enabled,
                    ref<Node>(t.heldNode).rendering_enabled);
        std::fflush(stdout);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(
        r.out,
        "code=1 state=4 serial=0\ncode=1 state=4 serial=1\n"
        "1.20/1.20/0 2.40/2.40/0 3.60/3.60/0 4.80/4.80/0 6.00/6.00/0 7.20/7.20/0 6.00/7.50/1 7.20/7.20/1 \n"
        "shown=1 held=0\nstate=4 state=0 shown=0 held=1\n")
        << r.err;
}

// The burst: one type-58 shard at each present emitter (room is made in the world's list), each
// carrying the burst's serial and a copy of the flying object; one round used; the burst's state.
TEST(WeaponType52Burst, OneShardAtEachPresentEmitter) {
    const auto r = cvtest::run_in_child([] {
        static WeaponWorld w;
        static u32 id = weapon52(w);
        ObjectVector& all = w.world().game().allEntities;
        cu::slot_vector_reserve(all, 8, sp());
        const u32 root = group_at(0, 0, 0);
        w.world().game().sceneWorld = root;
        for (u32 k : {0u, 2u, 4u}) {
            ref<Weapon>(id).emitterNodes[k] = group_at(float(k), 0, 1);
            f_0036280c(root, ref<Weapon>(id).emitterNodes[k], 0, 0, sp());
        }
        nodes_bound(id);
        ref<Weapon>(id).ammo = 2;
        T(id).altMode = 1;
        T(id).flyingNode = group_at(0, 0, 0);
        const u32 code = lo32(vcall(id, WeaponSlot::ForwardedAction, 0, 0, 0, sp()));
        std::printf("code=%u state=%d ammo=%d\n", code, T(id).state, ref<Weapon>(id).ammo);
        for (u32 i = 0; i < cu::slot_vector_size(all); i++) {
            const u32 e = cu::slot_at(all, i).ptr.obj;
            const u32 holder = ref<Entity>(e).model.ptr.obj;
            const u32 group = holder ? ref<SceneHolder>(holder).node : 0;
            std::printf("[%u serial %d copies %u]", ref<Entity>(e).typeId, ref<s32>(e + PROJECTILE_SHOT_ID),
                        group ? scenegraph::child_count(group) : 99);
        }
        std::fflush(stdout);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "code=0 state=3 ammo=1\n[58 serial 0 copies 1][58 serial 0 copies 1][58 serial 0 copies 1]")
        << r.err;
}

// The drop: a thrown object stays behind as one type-58 shard and the weapon is ready; outside
// the throw the call is the clip end's (state 2 leads to 1). It answers 1 either way.
TEST(WeaponType52Drop, AThrownObjectStaysBehindAsAShard) {
    const auto r = cvtest::run_in_child([] {
        static WeaponWorld w;
        static u32 id = weapon52(w);
        ObjectVector& all = w.world().game().allEntities;
        cu::slot_vector_reserve(all, 4, sp());
        T(id).flyingNode = group_at(0, 0, 0);
        T(id).heldNode = group_at(0, 0, 0);
        T(id).state = 2;
        u32 answer = lo32(vcall(id, WeaponSlot::InterruptAction, 0, 0, 0, sp()));
        std::printf("answer=%u state=%d made=%u\n", answer, T(id).state, cu::slot_vector_size(all));
        T(id).state = 4;
        answer = lo32(vcall(id, WeaponSlot::InterruptAction, 0, 0, 0, sp()));
        std::printf("answer=%u state=%d made=%u", answer, T(id).state, cu::slot_vector_size(all));
        if (cu::slot_vector_size(all))
            std::printf(" type=%u", ref<Entity>(cu::slot_at(all, 0).ptr.obj).typeId);
        std::fflush(stdout);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "answer=1 state=1 made=0\nanswer=1 state=0 made=1 type=58") << r.err;
}

TEST_F(Weapon52, ChannelBKeepsItsSoundForTheSameNameAndStopsEmpty) {
    cu::LocalText loop(u"weapon52_raised_loop", sp()), other(u"weapon52_flight_loop", sp());
    f_001f9078(id, loop.addr(), 0, 0, sp());
    const u32 first = T(id).channelB.ptr.obj;
    ASSERT_NE(first, 0u);
    EXPECT_EQ(text_of(T(id).channelBName), "weapon52_raised_loop");
    f_001f9078(id, loop.addr(), 0, 0, sp());
    EXPECT_EQ(T(id).channelB.ptr.obj, first);
    f_001f9078(id, other.addr(), 0, 0, sp());
    EXPECT_EQ(text_of(T(id).channelBName), "weapon52_flight_loop");
    f_001f8400(id, 0, 0, 0, sp());
    EXPECT_EQ(T(id).channelB.ptr.obj, 0u);
    EXPECT_EQ(text_of(T(id).channelBName), "");
    // Channel A takes a sound for its name.
    f_001f8de4(id, 0, 0, 0, sp());
    EXPECT_NE(T(id).channelA.ptr.obj, 0u);
    EXPECT_EQ(text_of(T(id).channelAName), "weapon52_hum");
}

TEST_F(Weapon52, StatTextsOfTheDamageRangeAndTheFlightTime) {
    s32* l = x().levels;
    tune_f(658, 2.0f);
    tune_f(659, 1.5f);
    tune_f(661, 5.0f);
    tune_f(662, 0.25f);
    tune(666, 2500);
    tune(667, 1500);
    l[1] = 3;
    l[5] = 1;
    struct Case {
        u32 kind;
        const char* text;
    };
    for (const Case& c : {Case{1, "6-5"}, Case{5, "4000"}}) {
        WString out{};
        f_001fa470(gaddr(&out), id, c.kind, 0, sp());
        EXPECT_EQ(text_of(out), c.text) << c.kind;
        cu::wstr_free(out, sp());
    }
    tune_f(658, std::nanf(""));
    WString out{};
    f_001fa470(gaddr(&out), id, 1, 0, sp());
    EXPECT_EQ(text_of(out), "0-5");
    cu::wstr_free(out, sp());
}

TEST_F(Weapon52, SmallAnswersFollowTheLevelsAndTheMode) {
    s32* l = x().levels;
    struct Levels {
        s32 a, b, c, d, e;
        u32 complete;
    };
    for (const Levels& v : {Levels{3, 4, 2, 0, 1, 0}, Levels{3, 4, 2, 0, 2, 1}, Levels{3, 4, 2, 7, 2, 1},
                            Levels{3, 3, 2, 0, 2, 0}}) {
        l[1] = v.a, l[2] = v.b, l[3] = v.c, l[4] = v.d, l[5] = v.e;
        EXPECT_EQ(ask(id, WeaponSlot::UpgradesComplete) & 0xFF, v.complete);
    }
    tune_f(658, -3.5f);
    tune_f(659, 1.0f);
    l[1] = 3;
    EXPECT_EQ(ask(id, WeaponSlot::GetIntStat), 0u);  // -0.5
    tune_f(658, 9.99f);
    EXPECT_EQ(ask(id, WeaponSlot::GetIntStat), 12u);  // 12.99
    tune(654, 8);
    tune(655, 2);
    l[2] = 3;
    EXPECT_EQ(lo32(f_001f7f2c(id, 0, 0, 0, sp())), 14u);
    for (u32 i = 176; i <= 181; i++) tune_f(i, float(i));
    Vec4 v{};
    f_001f7c9c(id, gaddr(&v), 0, 0, sp());
    EXPECT_EQ(v.x, 177.0f);
    EXPECT_EQ(v.y, -178.0f);
    EXPECT_EQ(v.z, 176.0f);
    T(id).altMode = 1;
    EXPECT_EQ(ask(id, WeaponSlot::IsAltMode), 1u);
    f_001f7c9c(id, gaddr(&v), 0, 0, sp());
    EXPECT_EQ(v.x, 180.0f);
    EXPECT_EQ(v.y, -181.0f);
    EXPECT_EQ(v.z, 179.0f);
    EXPECT_EQ(ask(id, WeaponSlot::NameTable, 1), ask(id, WeaponSlot::NameTable, 8));
    EXPECT_EQ(ask(id, WeaponSlot::NameTable, 9), 0u);
    EXPECT_NE(ask(id, WeaponSlot::NameTable, 16), 0u);
    EXPECT_EQ(ask(id, WeaponUse::LeaveAim) & 0xFF, 0u);
    T(id).state = 4;
    EXPECT_EQ(ask(id, WeaponUse::LeaveAim) & 0xFF, 1u);
}

// The thrown aim: the object's node turns like the first emitter, and the aim point is the first
// obstacle along the emitter's aim (a wall at z 24..26 on a reach of 100 from the origin) or the
// reach's end; outside the throw it stays.
TEST_F(Weapon52, ThrownAimFollowsTheFirstEmitterToTheFirstObstacle) {
    x().emitterNodes[0] = group_at(0, 0, 0);
    T(id).state = 4;
    {
        Box wall(w, 25, -1, 0);
        f_001f8034(id, 16, 0, 0, sp());
        EXPECT_NEAR(T(id).aimPoint.z, 24.0f, 1e-3);
    }
    f_001f8034(id, 16, 0, 0, sp());
    EXPECT_NEAR(T(id).aimPoint.z, 100.0f, 1e-3);
    EXPECT_NE(ref<Node>(flying).base.general, 0u);  // the emitter's turn was set on the node
    Vec4 direction{};
    f_001f8504(gaddr(&direction), id, 0, 0, sp());
    EXPECT_EQ(direction.z, 1.0f);
    T(id).state = 0;
    T(id).aimPoint.z = 5;
    f_001f8034(id, 16, 0, 0, sp());
    EXPECT_EQ(T(id).aimPoint.z, 5.0f);
}

}  // namespace
