// The player held by a creature: the release by the phase it ends, the hold handler's phase
// steps and the start of the hold by the creature's type.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "../scene/scene_test_util.h"
#include "game/world/game_world_layout.h"
#include "player_fixture.h"
#include "test_support.h"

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
