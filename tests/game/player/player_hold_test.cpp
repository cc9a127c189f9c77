// The player held by a creature: the release by the phase it ends, the hold handler's phase
// steps and the start of the hold by the creature's type.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "../camera/camera_test_util.h"
#include "../render/memory_file_provider.h"
#include "../scene/scene_test_util.h"
#include "game/camera/ordered_tables.h"
#include "game/world/game_world_layout.h"
#include "player_fixture.h"
#include "test_support.h"
#include "tools/animated_model_writer.h"
#include "tools/animation_definition_writer.h"

using namespace pltest;

namespace {

void with_application() {
    scenetest::ensure_environment();
    f_00207ee8(0, 0, 0, 0, sp());
}

TEST(PlayerHold, ReleaseByThePhaseItEnds) {
    with_application();
    enttest::TestWorld w;
    const struct {
        const char* what;
        s32 phase;
        bool meterEmpty;
        s32 state, cause;
    } rows[] = {
        {"broken free", 3, false, 0, 0},
        {"thrown off", 9, false, 0, 0},
        {"free, but the meter ran out", 3, true, 25, 2},
    };
    for (const auto& row : rows) {
        TestPlayer t(w);
        t.test_slots(w);
        Player& p = t.p();
        p.health = 50.0f;
        p.grabKind = row.phase;
        p.meterEmpty = row.meterEmpty;
        p.controlLocks = 0xFF;
        f_00197934(t.addr(), 0, 0, 0, sp());
        EXPECT_EQ(p.state, row.state) << row.what;
        EXPECT_EQ(p.deathCause, row.cause) << row.what;
        EXPECT_EQ(p.grabKind, -1) << row.what;
        EXPECT_EQ(p.controlLocks, 0u) << row.what;
        EXPECT_EQ(p.grabbingCreature.ptr.obj, 0u) << row.what;
    }
    // The phases that overcome the player record the notice of its end and overcome it, each with
    // its cause.
    for (const s32 phase : {2, 6, 8}) {
        const auto r = cvtest::run_in_child([&] {
            static TestPlayer t(w);
            t.test_slots(w);
            t.p().grabKind = phase;
            f_00197934(t.addr(), 0, 0, 0, sp());
            std::printf("state=%d cause=%d grab=%d locks=%u\n", t.p().state, t.p().deathCause, t.p().grabKind,
                        t.p().controlLocks);
        });
        EXPECT_EQ(r.status, 0) << phase << "\n" << r.err;
        EXPECT_EQ(r.out, "state=26 cause=" + std::to_string(phase == 2 ? 5 : 6) + " grab=-1 locks=0\n")
            << phase;
    }
    // Not held: nothing at all, the locks stay.
    TestPlayer t(w);
    t.test_slots(w);
    t.p().grabKind = -1;
    t.p().controlLocks = 0x21;
    t.p().state = 3;
    f_00197934(t.addr(), 0, 0, 0, sp());
    EXPECT_EQ(t.p().controlLocks, 0x21u);
    EXPECT_EQ(t.p().state, 3);
}

// The closing phases release the player once their clip has ended (no model: at once); the
// struggle and the timeline move on through the grab phase set or deal the hold's damage.
TEST(PlayerHold, HandlerSteps) {
    with_application();
    const s32 duration = pl::tuning_int(TUNING_STRUGGLE_TIME_A, sp());
    const struct {
        const char* what;
        s32 phase, time, elapsed;
        const char* stop;  // null: the handler returns
        s32 state;         // when it returns
        bool hurt;         // the hold's damage was dealt
    } rows[] = {
        {"closing clip ended: released", 3, 0, 16, nullptr, 0, false},
        {"struggle past its time: phase 2", 1, duration - 15, 16, nullptr, 9, false},
        {"struggle at its time still blends and hurts", 1, duration - 16, 16, nullptr, 9, true},
        {"timeline without clips: overcome, the health taken", 5, 0, 16, nullptr, 9, true},
        {"not held: nothing", -1, 0, 16, nullptr, 9, false},
        {"unknown phase: nothing", 10, 0, 16, nullptr, 9, false},
    };
    for (const auto& row : rows) {
        static enttest::TestWorld* w;
        static TestPlayer* t;
        const auto r = cvtest::run_in_child([&] {
            w = new enttest::TestWorld;
            t = new TestPlayer(*w);
            t->test_slots(*w);
            Player& p = t->p();
            p.health = 50.0f;
            p.state = 9;
            p.grabKind = row.phase;
            p.grabTime = row.time;
            f_00197b24(t->addr(), u32(row.elapsed), 0, 0, sp());
            std::exit(p.state == row.state && (p.health < 50.0f) == row.hurt ? 0 : 1);
        });
        if (row.stop) {
            EXPECT_EQ(r.status, 3) << row.what << "\n" << r.err;
            EXPECT_NE(r.err.find(row.stop), std::string::npos) << row.what << "\n" << r.err;
        } else {
            EXPECT_EQ(r.status, 0) << row.what << "\n" << r.err;
        }
    }
}

// The struggle's blend between the creature's two clips: the hold's share of its time plus the
// noise of the four counters, clamped to 0 and 1, so that the first clip never weighs less than
// nothing or more than all. The weights are read from the player's own animation player.
WString g_clip_a{}, g_clip_b{};
uint64_t struggle_clip_a(u32, u32, u32, u32, u32) { return ret(gaddr(&g_clip_a)); }
uint64_t struggle_clip_b(u32, u32, u32, u32, u32) { return ret(gaddr(&g_clip_b)); }
uint64_t no_push(u32, u32, u32, u32, u32) { return ret(0); }

TEST(PlayerHold, TheStruggleBlendIsClampedBetweenItsClips) {
    // The animation player's size, its blend entries' map and a blend entry's weight ticker.
    constexpr u32 kAnimationPlayerBytes = 196, kBlendEntriesAt = 88, kEntryWeightAt = 12;
    with_application();
    const s32 duration = pl::tuning_int(TUNING_STRUGGLE_TIME_A, sp());
    ASSERT_GT(duration, 100);
    const struct {
        const char* what;
        s32 time;                 // the hold's time after the frame
        TimeCounter counters[4];  // before the frame
        float weight;             // of the first clip
    } rows[] = {
        {"at the start the first counter's base pulls it below 0",
         0,
         {{0, 1000, TIMER_RUNNING, 0}, {}, {}, {}},
         0.0f},
        {"halfway without noise", duration / 2, {}, 0.5f},
        {"at its time the other counters push it past 1",
         duration,
         {{}, {500, 1000, TIMER_RUNNING, 0}, {500, 1000, TIMER_RUNNING, 0}, {500, 1000, TIMER_RUNNING, 0}},
         1.0f},
    };
    for (const auto& row : rows) {
        const auto r = cvtest::run_in_child([&] {
            // The player's own animation player, bound to a two-bone model and a blended
            // definition of the two clips (its layout is the camera utilities': raw offsets here).
            camtest::ensure_environment();
            f_0004cfa8(0, 0, 0, 0, sp());  // the definitions' cache
            cvtest::TempDir dir;
            const std::string root = memfiles::mount(dir.path(), sp());
            animmodel::Options o;
            o.bones = 2;
            cvtest::write_bytes(dir.file("hero.m3g"), animmodel::write(o));
            animdef::Definition blended;
            blended.blended = true;
            blended.nodes = {"mover"};
            for (const char* name : {"struggle_a", "struggle_b"}) {
                animdef::Clip c;
                c.name = name;
                c.start = 0;
                c.end = 90;
                c.loop = true;
                blended.clips.push_back(c);
            }
            cvtest::write_bytes(dir.file("blend_anim.dat"), animdef::write(blended));
            auto path = [&](const char* name) {
                const std::string full = root + "/" + name;
                return std::u16string(full.begin(), full.end());
            };
            camtest::Text model_path(path("hero.m3g")), definition_path(path("blend_anim.dat"));
            WordVector roots{};
            f_00365a2c(gaddr(&roots), model_path.addr(), 0, 0, sp());
            if (roots.begin == roots.end) std::exit(4);
            u32 model = ref<u32>(roots.begin);
            static SharedPtr definition{0, 0};
            f_00051310(gaddr(&definition), definition_path.addr(), 0, 0, sp());
            alignas(8) static u8 own[kAnimationPlayerBytes];
            f_0005236c(gaddr(own), 0, 0, 0, sp());
            f_00053284(gaddr(own), gaddr(&model), gaddr(&definition), 0, sp());
            const auto& entries = ref<OrderedMapWords>(gaddr(own) + kBlendEntriesAt);
            if (entries.size != 2) std::exit(5);
            cu::wstr_literal(g_clip_a, u"struggle_a", sp());
            cu::wstr_literal(g_clip_b, u"struggle_b", sp());

            static enttest::TestWorld* w;
            static TestPlayer* t;
            w = new enttest::TestWorld;
            t = new TestPlayer(*w);
            t->test_slots(*w);
            const u32 c = w->built();
            w->test_slots(c);
            u32* table = ptr<u32>(ref<Entity>(c).vtable);
            table[HoldCreatureOp::PushQuery] = ktest::stub_of("test_no_push", no_push);
            table[HoldCreatureOp::StruggleClipA] = ktest::stub_of("test_struggle_a", struggle_clip_a);
            table[HoldCreatureOp::StruggleClipB] = ktest::stub_of("test_struggle_b", struggle_clip_b);
            Player& p = t->p();
            p.grabbingCreature.ptr.obj = c;
            p.animationPlayer.ptr.obj = gaddr(own);
            p.health = 50.0f;
            p.state = 9;
            p.grabKind = 1;
            p.grabTime = row.time - 16;
            for (int i = 0; i < 4; i++) p.grabCounters[i] = row.counters[i];
            f_00197b24(t->addr(), 16, 0, 0, sp());
            auto weight = [&](const char16_t* name) {
                camtest::Text n(name);
                const u32 node = otab::find_name(entries, n.addr(), sp());
                const u32 e = ref<otab::NameNode>(node).value.ptr.obj;
                return asf(lo32(f_00064bd4(ref<u32>(e + kEntryWeightAt), 0, 0, 0, sp())));
            };
            std::printf("state=%d %g %g\n", p.state, weight(u"struggle_a"), weight(u"struggle_b"));
            std::fflush(stdout);
            std::_Exit(0);
        });
        ASSERT_EQ(r.status, 0) << row.what << "\n" << r.err;
        s32 state = 0;
        float a = -1.0f, b = -1.0f;
        ASSERT_EQ(std::sscanf(r.out.c_str(), "state=%d %g %g", &state, &a, &b), 3) << r.out;
        EXPECT_EQ(state, 9) << row.what;
        EXPECT_NEAR(a, row.weight, 1e-6f) << row.what;
        EXPECT_NEAR(b, 1.0f - row.weight, 1e-6f) << row.what;
    }
}

// A creature of a type that does not seize the player changes nothing; one that does puts the
// player into state 9 in its first grab phase: the approach (0) or, for types 29 and 30, the turn (4).
TEST(PlayerHold, StartByTheCreaturesType) {
    with_application();
    enttest::TestWorld w;
    TestPlayer t(w);
    t.test_slots(w);
    const u32 c = w.built();
    w.test_slots(c);
    const Vec4 point{1.0f, 0.0f, 1.0f, 1.0f};
    ref<Entity>(c).typeId = 31;
    f_00195e50(t.addr(), c, gaddr(&point), fbits(500.0f), sp());
    EXPECT_EQ(t.p().state, 0);
    EXPECT_EQ(t.p().grabbingCreature.ptr.obj, 0u) << "not an entity of the holding class";
    for (const u32 type : {29u, 34u}) {
        const auto r = cvtest::run_in_child([&] {
            ref<Entity>(c).typeId = type;
            t.p().aimMode = 1;
            f_00195e50(t.addr(), c, gaddr(&point), fbits(500.0f), sp());
            const s32 first = type == 29 ? 4 : 0;
            std::exit(t.p().state == 9 && t.p().savedAimMode == 1 && t.p().grabKind == first ? 0 : 1);
        });
        EXPECT_EQ(r.status, 0) << type << "\n" << r.err;
    }
}

// A creature of types 34 to 36 sets the turn step from the heading of the player's own frame
// toward it, spread over the hold's duration.
TEST(PlayerHold, TurnStepFollowsTheHeadingTowardTheCreature) {
    with_application();
    const auto r = cvtest::run_in_child([] {
        static enttest::TestWorld w;
        static TestPlayer t(w);
        t.test_slots(w);
        const GuestTransform frame = enttest::rotated(0, 1, 0, -1.0f, 0, 0, 0);
        std::memcpy(&t.p().entity.graphicsTransform, &frame, sizeof frame);
        const u32 c = w.built();
        w.test_slots(c);
        ref<Entity>(c).typeId = 34;
        const GuestTransform there = enttest::at(3, 0, 4);
        body_set_transform(ref<Entity>(c).body.ptr.obj, gaddr(&there));
        const Vec4 at{3, 0, 4, 1};
        const float h = asf(lo32(f_0017adb8(gaddr(&frame), gaddr(&at), 0, 0, sp())));
        const float duration = 2.0f;
        const Vec4 point{0.0f, 0.0f, 0.5f, 1.0f};
        f_00195e50(t.addr(), c, gaddr(&point), fbits(duration), sp());
        std::printf("step=%.6f expected=%.6f floor=%.6f\n", t.p().grabRecord[5], h / duration,
                    pl::tuning_float(TUNING_HOLD_TURN_FLOOR, sp()));
        std::exit(h / duration > pl::tuning_float(TUNING_HOLD_TURN_FLOOR, sp()) &&
                          std::fabs(t.p().grabRecord[5] - h / duration) < 1e-5f
                      ? 0
                      : 1);
    });
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

// A hold whose duration is not positive (a leap whose clip has no running time) approaches and
// turns at the tuning's floors instead of dividing by the duration.
TEST(PlayerHold, AHoldWithoutDurationApproachesAtTheFloors) {
    with_application();
    for (const float duration : {0.0f, -1.0f}) {
        const auto r = cvtest::run_in_child([&] {
            static enttest::TestWorld w;
            static TestPlayer t(w);
            t.test_slots(w);
            const u32 c = w.built();
            w.test_slots(c);
            ref<Entity>(c).typeId = 35;
            const GuestTransform there = enttest::at(3, 0, 4);
            body_set_transform(ref<Entity>(c).body.ptr.obj, gaddr(&there));
            const Vec4 point{0.0f, 0.0f, 2.0f, 1.0f};
            f_00195e50(t.addr(), c, gaddr(&point), fbits(duration), sp());
            const float speed = t.p().grabRecord[4], turn = t.p().grabRecord[5];
            std::printf("state=%d speed=%g turn=%g\n", t.p().state, speed, turn);
            std::exit(t.p().state == 9 && speed == pl::tuning_float(TUNING_HOLD_SPEED_FLOOR, sp()) &&
                              turn == pl::tuning_float(TUNING_HOLD_TURN_FLOOR, sp())
                          ? 0
                          : 1);
        });
        EXPECT_EQ(r.status, 0) << duration << ": " << r.out << r.err;
    }
}

}  // namespace
