// The chase in a physical scene: stopping at the start and on the way (only with a clear
// corridor), the route check (straight, along a path of the navigation graph, or none), the
// facing check that pushes the owner's turn state, arrival, the time limit, the route-check
// interval and the cue timer, the fast mode and what Resume keeps of it. Paths that raise the
// creature's signal bits run in a child that stops at that creature operation.
#include <algorithm>
#include <cmath>

#include "../shell/child_stop.h"
#include "behaviour_scene.h"
#include "game/behaviour/behaviour_names.h"

using namespace btest;

namespace {

// The owner's signal word (the creature's voice requests).
u32 signals(u32 state) { return ref<Creature>(beh::owner_of(state)).voiceRequests; }

struct Chase {
    float walk = 2.0f, run = 4.0f, turn = 3.0f, stop = 0.5f, run_distance = 6.0f;
    s32 limit = -1, cue_min = 0, cue_max = 0;
};

u32 one_speed(Scene& s, const Chase& c = {}) {
    const u32 st = beh::alloc_state(sizeof(ChaseState), sp());
    f_0014acec(st, s.machine, fbits(c.walk), fbits(c.turn),
               StackArgs(sp(), {fbits(c.stop), u32(c.limit), u32(c.cue_min), u32(c.cue_max)}).sp);
    return st;
}

u32 two_speed(Scene& s, const Chase& c = {}) {
    const u32 st = beh::alloc_state(sizeof(ChaseState), sp());
    f_0014ac2c(st, s.machine, fbits(c.walk), fbits(c.run),
               StackArgs(sp(), {fbits(c.turn), fbits(c.stop), fbits(c.run_distance), u32(c.limit),
                                u32(c.cue_min), u32(c.cue_max)})
                   .sp);
    return st;
}

ChaseState& C(u32 st) { return ref<ChaseState>(st); }
std::u16string request_name(u32 st) { return units(beh::S(st).pending.name); }
s32 request_kind(u32 st) { return beh::S(st).pending.kind; }
void update(u32 st, s32 ms) { f_0014b7ec(st, u32(ms), 1, 0, sp()); }
void enter(u32 st) { f_0014b570(st, 0, 0, 0, sp()); }

TEST(ChaseState, ConstructorsSetTheirForm) {
    Scene s;
    const u32 a = two_speed(s, {2, 4, 3, 1.5f, 6, 700, 100, 300});
    const u32 b = one_speed(s, {2, 4, 3, 2.0f, 0, -1, 5, 5});
    EXPECT_EQ(C(a).twoSpeed, 1);
    EXPECT_EQ(C(a).repathInterval, 4000);
    EXPECT_FLOAT_EQ(C(a).stopDistanceSq, 2.25f);
    EXPECT_FLOAT_EQ(C(a).runDistanceSq, 36.0f);
    EXPECT_FLOAT_EQ(C(a).runSpeed, 4.0f);
    EXPECT_EQ(C(a).timeLimit, 700);
    EXPECT_EQ(C(a).idleCueMin, 100);
    EXPECT_EQ(C(a).idleCueMax, 300);
    EXPECT_EQ(C(a).pathFollower, gaddr(&s.follower));
    EXPECT_EQ(C(b).twoSpeed, 0);
    EXPECT_EQ(C(b).repathInterval, 8000);
    EXPECT_FLOAT_EQ(C(b).stopDistanceSq, 4.0f);
    EXPECT_FLOAT_EQ(C(b).turnRate, 3.0f);
    for (u32 st : {a, b}) {
        EXPECT_EQ(C(st).running, 0);
        EXPECT_EQ(C(st).followingPath, 0);
        EXPECT_EQ(C(st).idleCueCountdown, 0);
        EXPECT_EQ(request_kind(st), TransitionKind::None);
        beh::destroy_state(st, sp());
    }
}

// Enter: close with a clear corridor pops at once without a clip; close behind a wall, or far,
// goes on to the route check; no route at all pops as failed; no target pops as failed.
TEST(ChaseState, EnterStopsOnlyWithAClearCorridor) {
    {
        Scene s;
        s.place(s.target, 0, 0, 0.5f);
        const u32 st = one_speed(s);
        enter(st);
        EXPECT_EQ(request_kind(st), TransitionKind::Pop);
        EXPECT_EQ(request_name(st), bnames::kChaseReachedAtStart);
        EXPECT_EQ(std::count(journal().begin(), journal().end(), "owner.move_clip"), 0);
        beh::destroy_state(st, sp());
    }
    {
        // Behind a wall and no navigation graph: no route.
        Scene s;
        s.place(s.target, 0, 0, 0.6f);
        s.wall(0, 1, 0.3f, 3, 3, 0.05f);
        const u32 st = one_speed(s, {2, 4, 3, 1.0f});
        enter(st);
        EXPECT_EQ(request_kind(st), TransitionKind::PopAlternate);
        EXPECT_EQ(request_name(st), bnames::kChaseNoRoute);
        beh::destroy_state(st, sp());
    }
    {
        Scene s;
        ref<GameWorld>(s.world).target.ptr.obj = 0;
        const u32 st = one_speed(s);
        enter(st);
        EXPECT_EQ(request_kind(st), TransitionKind::PopAlternate);
        EXPECT_EQ(request_name(st), bnames::kNoTarget);
        beh::destroy_state(st, sp());
    }
}

// A reachable target beyond the stop distance: the chase starts in path mode whatever the route
// check chose, and raises the slow-move signal (the fast-move one when it runs) with the clip.
TEST(ChaseState, EnterStartsMovingAndRaisesTheMoveSignal) {
    for (bool fast : {false, true}) {
        static u32 st;
        const auto r = childstop::run(
            [fast] {
                // Left alive for the report, which runs at exit.
                Scene& s = *new Scene;
                s.can_move_fast = fast;
                s.place(s.target, 0, 0, 10);
                st = fast ? two_speed(s) : one_speed(s);
                enter(st);
            },
            [] {
                std::printf("path=%d timer=%d signal=%u running=%d\n", C(st).followingPath, C(st).repathTimer,
                            signals(st), C(st).running);
            });
        SCOPED_TRACE(fast);
        EXPECT_EQ(r.status, 0) << r.err;
        // Beyond the run distance the two-speed form starts running at once.
        EXPECT_NE(
            r.out.find(fast ? "path=1 timer=0 signal=8 running=1" : "path=1 timer=0 signal=128 running=0"),
            std::string::npos)
            << r.out;
    }
}

TEST(ChaseState, RouteCheckChoosesStraightPathOrNone) {
    struct Case {
        const char* what;
        bool wall, graph;
        u32 result;
        u8 following;
        s32 kind;
    };
    const Case cases[] = {
        {"clear", false, false, 1, 0, TransitionKind::None},
        {"wall, graph around it", true, true, 1, 1, TransitionKind::None},
        {"wall, no graph", true, false, 0, 1, TransitionKind::PopAlternate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s;
        s.place(s.target, 0, 0, 10);
        if (c.wall) s.wall(0, 1, 5, 3, 3, 0.2f);
        if (c.graph) s.link(s.node(4, 0, 1), s.node(4, 0, 9));
        const u32 st = one_speed(s);
        EXPECT_EQ(lo32(f_0014b16c(st, 0, 0, 0, sp())), c.result);
        EXPECT_EQ(C(st).followingPath, c.following);
        EXPECT_EQ(request_kind(st), c.kind);
        EXPECT_EQ(s.follower.pathValid, c.graph ? 1 : 0);
        beh::destroy_state(st, sp());
    }
}

TEST(ChaseState, DirectReachNeedsAlignedUpAxesAndTheHeightBand) {
    struct Case {
        float target_y, tilt;
        u32 direct;
    };
    const Case cases[] = {{0, 0, 1}, {1.9f, 0, 1}, {2.1f, 0, 0}, {-2.1f, 0, 0}, {0, 0.5f, 1}, {0, 1.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.target_y << " " << c.tilt);
        Scene s;
        s.place(s.target, 0, c.target_y, 8);
        scenephys::rotate(s.body_of(s.target), 1, 0, 0, c.tilt);
        const u32 st = one_speed(s);
        EXPECT_EQ(lo32(f_0014aa88(st, 0, 0, 0, sp())), c.direct);
        beh::destroy_state(st, sp());
    }
}

// The facing check: a goal behind the owner pushes the owner's turn state with the goal; one
// ahead, or one too near to matter, pushes nothing.
TEST(ChaseState, GoalOutsideTheFacingConePushesTheTurnState) {
    struct Case {
        float x, z;
        bool push;
    };
    const Case cases[] = {{0, -5, true}, {5, 0, true}, {0, 5, false}, {2, 5, false}, {0, -0.4f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.z);
        Scene s;
        s.place(s.target, c.x, 0, c.z);
        float asked[4] = {};
        u32 made = 0;
        s.make_turn = [&](const float* p) {
            std::copy(p, p + 4, asked);
            return made = s.state("Turn");
        };
        const u32 st = one_speed(s);
        EXPECT_EQ(lo32(f_0014b32c(st, 0, 0, 0, sp())), c.push ? 1u : 0u);
        EXPECT_EQ(request_kind(st), c.push ? TransitionKind::Push : TransitionKind::None);
        if (c.push) {
            EXPECT_EQ(beh::S(st).pending.state, made);
            EXPECT_EQ(request_name(st), bnames::kChaseTurn);
            EXPECT_FLOAT_EQ(asked[0], c.x);
            EXPECT_FLOAT_EQ(asked[2], c.z);
            beh::destroy_state(made, sp());
        }
        beh::destroy_state(st, sp());
    }
}

// One update in straight mode: the owner's default step runs with the flag bit held; the owner
// heads for the target; close enough pops (reached or arrived); the time limit pops when passed.
TEST(ChaseState, UpdateMovesStopsArrivesAndTimesOut) {
    struct Case {
        const char* what;
        float target_z;
        s32 limit;
        std::vector<s32> steps;
        s32 kind;
        const char16_t* name;
    };
    const Case cases[] = {
        {"far", 10, -1, {16, 16}, TransitionKind::None, bnames::kNoRequest},
        {"within the stop distance", 0.6f, -1, {16}, TransitionKind::Pop, bnames::kChaseReached},
        {"within the arrival radius", 0.9f, -1, {16}, TransitionKind::Pop, bnames::kChaseArrived},
        {"time limit not passed", 10, 100, {50, 50}, TransitionKind::None, bnames::kNoRequest},
        {"time limit passed", 10, 100, {50, 51}, TransitionKind::Pop, bnames::kChaseTimeUp},
        {"no limit", 10, 0, {5000, 2000}, TransitionKind::None, bnames::kNoRequest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s;
        s.place(s.target, 0, 0, c.target_z);
        const u32 st = one_speed(s, {2, 4, 3, 0.7f, 0, c.limit});
        for (s32 ms : c.steps) {
            beh::set_request(gaddr(&beh::S(st).pending), TransitionKind::None, 0, bnames::kNoRequest, sp());
            journal().clear();
            update(st, ms);
            EXPECT_EQ(journal().front(), "owner.step(" + std::to_string(ms) + ",1)");
        }
        EXPECT_EQ(request_kind(st), c.kind);
        EXPECT_EQ(request_name(st), c.name);
        EXPECT_EQ(ref<Entity>(s.owner).flags & EF_NO_ROOT_MOTION, 0u);
        EXPECT_EQ(C(st).followingPath, 0);
        if (c.kind == TransitionKind::None) {
            const scenephys::V3 v = s.velocity(s.owner);
            EXPECT_GT(v.z, 0.0f);
            EXPECT_NEAR(v.x, 0.0f, 1e-4f);
        }
        beh::destroy_state(st, sp());
    }
}

// Behind a wall with a graph around it the update follows the path: the owner heads for the
// first waypoint instead of the target.
TEST(ChaseState, UpdateFollowsThePathAroundAWall) {
    Scene s;
    s.place(s.target, 0, 0, 10);
    s.wall(0, 1, 5, 3, 3, 0.2f);
    const u32 a = s.node(1, 0, 1.5f), b = s.node(4, 0, 5), c = s.node(1, 0, 9);
    s.link(a, b);
    s.link(b, c);
    s.turn(s.owner, 0.6f);
    const u32 st = one_speed(s);
    update(st, 16);
    EXPECT_EQ(C(st).followingPath, 1);
    EXPECT_EQ(request_kind(st), TransitionKind::None);
    // Path following steps the owner's origin toward the steer point.
    const scenephys::V3 moved = s.where(s.owner);
    ASSERT_GT(scenephys::dot(moved, moved), 0.0f);
    EXPECT_GT(scenephys::dot(scenephys::unit(moved), scenephys::unit({1, 0, 1.5f})), 0.99f)
        << moved.x << " " << moved.z;
    beh::destroy_state(st, sp());
}

// The route event checks the route at once; other events only get the base handling.
TEST(ChaseState, RouteEventChecksTheRoute) {
    for (s32 type : {10, 9, 11}) {
        SCOPED_TRACE(type);
        Scene s;
        s.place(s.target, 0, 0, 10);
        s.wall(0, 1, 5, 3, 3, 0.2f);
        const u32 st = one_speed(s);
        BehaviourEvent e{type, 0, 0};
        f_0014b300(st, gaddr(&e), 0, 0, sp());
        EXPECT_EQ(request_kind(st), type == 10 ? TransitionKind::PopAlternate : TransitionKind::None);
        beh::destroy_state(st, sp());
    }
}

// Resume keeps the fast mode only while the owner can still move fast, and plays that mode's
// clip on the owner's player at the owner's rate.
TEST(ChaseState, ResumeKeepsFastModeOnlyWhileTheOwnerCanRun) {
    struct Case {
        u8 running;
        bool can;
        u8 after;
        const char* clip;
    };
    const Case cases[] = {
        {1, true, 1, "owner.fast_clip"}, {1, false, 0, "owner.move_clip"}, {0, true, 0, "owner.move_clip"}};
    for (const Case& c : cases) {
        Scene s;
        s.animate({Fixture::clip("walk", 0, 100, true), Fixture::clip("run", 0, 100, true)});
        s.can_move_fast = c.can;
        const u32 st = two_speed(s);
        C(st).running = c.running;
        beh::set_request(gaddr(&beh::S(st).pending), TransitionKind::Pop, 0, u"stale", sp());
        cu::LocalText popped(u"Turn", sp());
        journal().clear();
        f_0014ae78(st, gaddr(&popped.s), TransitionKind::Pop, 0, sp());
        EXPECT_EQ(C(st).running, c.after);
        EXPECT_EQ(journal(), (std::vector<std::string>{c.clip}));
        EXPECT_EQ(units(s.player.p.currentClip), c.after ? u"run" : u"walk");
        EXPECT_FLOAT_EQ(s.player.p.speed, 1.5f);
        EXPECT_EQ(request_kind(st), TransitionKind::None);
        EXPECT_EQ(s.player.p.endListener, st);
        beh::destroy_state(st, sp());
    }
}

// The route check runs when the timer passes the interval (not when it reaches it) and starts
// the fast mode beyond the run distance; the cue timer raises its signal only when its bounds
// differ. Both raise their bit in the creature's signal word.
TEST(ChaseState, RouteCheckIntervalAndCueTimer) {
    struct Case {
        const char* what;
        s32 cue_min, cue_max;
        std::vector<s32> steps;
        const char* report;
    };
    // A cue that comes due draws its next countdown from [min, max).
    const Case cases[] = {
        {"interval reached", 0, 0, {4000}, "running=0 timer=4000 signal=0"},
        {"interval passed", 0, 0, {4000, 1}, "running=1 timer=0 signal=8"},
        {"equal cue bounds", 7, 7, {100, 100}, "running=0 timer=200 signal=0"},
        {"cue due", 7, 9, {100}, "running=0 timer=100 signal=16 cue_redrawn=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        static u32 st;
        const auto r = childstop::run(
            [&c] {
                Scene& s = *new Scene;  // left alive for the report, which runs at exit
                s.animate({Fixture::clip("walk", 0, 100, true), Fixture::clip("run", 0, 100, true)});
                s.can_move_fast = true;
                s.place(s.target, 0, 0, 10);
                st = two_speed(s, {2, 4, 3, 0.5f, 6, -1, c.cue_min, c.cue_max});
                for (s32 ms : c.steps) update(st, ms);
            },
            [] {
                std::printf("running=%d timer=%d signal=%u", C(st).running, C(st).repathTimer,
                            signals(st) & (SIGNAL_FAST_MOVE | SIGNAL_IDLE_CUE));
                if (C(st).idleCueMin < C(st).idleCueMax)
                    std::printf(" cue_redrawn=%d", C(st).idleCueCountdown >= C(st).idleCueMin &&
                                                       C(st).idleCueCountdown < C(st).idleCueMax);
                std::printf("\n");
            });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.report), std::string::npos) << r.out;
    }
}

}  // namespace
