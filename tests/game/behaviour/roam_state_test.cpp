// The roam in a physical scene with a navigation graph: the choice of a roam node (never the
// owner's last one, only within the radius), the reachability check every second, what a
// finished path leads to, Resume after a turn, the replanning event, the turn toward a steer
// point outside the facing cone, and a world without target.
#include <cmath>

#include "behaviour_scene.h"
#include "game/behaviour/action_state_names.h"
#include "game/behaviour/action_states_layout.h"
#include "game/behaviour/behaviour_names.h"
#include "game/behaviour/creature_states_layout.h"

using namespace btest;

namespace {

u32 signals(u32 owner) { return ref<Creature>(owner).voiceRequests; }
u32& roam_node(Scene& s) { return ref<u32>(s.owner + CREATURE_ROAM_NODE); }
std::u16string request_name(u32 st) { return units(beh::S(st).pending.name); }
s32 request_kind(u32 st) { return beh::S(st).pending.kind; }

void animate(Scene& s) {
    s.animate({Fixture::clip("walk", 0, 100, true), Fixture::clip("idle", 0, 100, true)});
    s.player.play(u"idle");
}

u32 roam(Scene& s, float radius = 5.0f) {
    const u32 st = beh::alloc_state(sizeof(RoamState), sp());
    f_0014f98c(st, s.machine, fbits(2.0f), fbits(3.0f), StackArgs(sp(), {fbits(radius)}).sp);
    return st;
}
void enter(u32 st) { vcall(st, StateSlot::Enter, 0, 0, 0, sp()); }
void update(u32 st, s32 ms) { vcall(st, StateSlot::Update, u32(ms), 1, 0, sp()); }
// The wall that blocks the straight line from the owner (origin) to the target at z = 10.
void block(Scene& s) { s.wall(0, 1, 5, 3, 3, 0.2f); }

TEST(RoamState, ConstructorKeepsItsValues) {
    Scene s;
    const u32 st = roam(s, 7.5f);
    const RoamState& r = ref<RoamState>(st);
    EXPECT_EQ(r.pathFollower, gaddr(&s.follower));
    EXPECT_FLOAT_EQ(r.speed, 2.0f);
    EXPECT_FLOAT_EQ(r.turnRate, 3.0f);
    EXPECT_FLOAT_EQ(r.radius, 7.5f);
    EXPECT_EQ(r.checkTimer, 0u);
    WString n{};
    beh::state_name(st, n, sp());
    EXPECT_EQ(units(n), bnames::kRoamState);
    cu::wstr_free(n, sp());
    beh::destroy_state(st, sp());
}

// Enter picks a node within the radius other than the last roam node, walks to it and raises
// the signal; with none left it pops as failed.
TEST(RoamState, EnterPicksAFreshNodeWithinTheRadius) {
    struct Case {
        const char* what;
        bool last_is_a;  // the owner's last roam node is a
        bool with_b;     // b (linked to a) exists
        float radius;
        bool picks_b;  // else: fails
    };
    const Case cases[] = {
        {"the other node", true, true, 5.0f, true},
        {"only the last node", true, false, 5.0f, false},
        {"b beyond the radius, a the last", true, true, 2.0f, false},
        {"b exactly at the radius", true, true, 3.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s;
        animate(s);
        s.place(s.target, 0, 0, 10);
        block(s);
        const u32 a = s.node(0, 0, 0.3f);
        const u32 b = c.with_b ? s.node(0, 0, 3.3f) : 0;
        if (b) s.link(a, b);
        if (c.last_is_a) roam_node(s) = a;
        const u32 st = roam(s, c.radius);
        enter(st);
        if (c.picks_b) {
            EXPECT_EQ(request_kind(st), TransitionKind::None);
            EXPECT_EQ(roam_node(s), b);
            EXPECT_EQ(s.follower.goalNode, b);
            EXPECT_EQ(s.follower.pathValid, 1);
            EXPECT_EQ(units(s.player.p.currentClip), u"walk");
            EXPECT_EQ(signals(s.owner) & SIGNAL_TARGET_IN_SIGHT, SIGNAL_TARGET_IN_SIGHT);
        } else {
            EXPECT_EQ(request_kind(st), TransitionKind::PopAlternate);
            EXPECT_EQ(request_name(st), anames::kRoamNoNode);
            EXPECT_EQ(roam_node(s), a);
            EXPECT_EQ(units(s.player.p.currentClip), u"idle");
            EXPECT_EQ(signals(s.owner), 0u);
        }
        beh::destroy_state(st, sp());
    }
}

// The locomotion clip is played on the player itself, on entry and again on Resume: the
// playback rate the player had stays, the owner's own rate is not put in.
TEST(RoamState, TheWalkKeepsThePlayersPlaybackRate) {
    Scene s;
    animate(s);
    s.place(s.target, 0, 0, 10);
    block(s);
    const u32 a = s.node(0, 0, 0.3f), b = s.node(0, 0, 3);
    s.link(a, b);
    roam_node(s) = a;
    ref<float>(s.owner + CREATURE_CLIP_SPEED) = 1.5f;
    s.player.p.speed = 0.5f;
    const u32 st = roam(s);
    enter(st);
    ASSERT_EQ(units(s.player.p.currentClip), u"walk");
    EXPECT_FLOAT_EQ(s.player.p.speed, 0.5f);
    s.player.play(u"idle");
    s.player.p.speed = 0.75f;
    cu::LocalText popped(u"TurnToPointState", sp());
    vcall(st, StateSlot::Resume, gaddr(&popped.s), TransitionKind::Pop, 0, sp());
    ASSERT_EQ(units(s.player.p.currentClip), u"walk");
    EXPECT_FLOAT_EQ(s.player.p.speed, 0.75f);
    beh::destroy_state(st, sp());
}

// The reachability check runs only after more than 1000 ms; a failed check starts the count
// again.
TEST(RoamState, ReachabilityIsCheckedAfterMoreThanASecond) {
    struct Case {
        bool blocked;
        std::vector<s32> steps;
        bool pops;
        u32 timer;  // afterwards, when it does not pop
    };
    const Case cases[] = {
        {false, {1000}, false, 1000}, {false, {600, 400}, false, 1000}, {false, {1000, 1}, true, 0},
        {false, {1001}, true, 0},     {true, {1001}, false, 0},         {true, {700, 400, 300}, false, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.steps) + (c.blocked ? " blocked" : ""));
        Scene s;
        animate(s);
        s.place(s.target, 0, 0, 10);
        if (c.blocked) block(s);
        const u32 a = s.node(0, 0, 0.3f), b = s.node(0, 0, 4);
        s.link(a, b);
        roam_node(s) = a;  // the roam goes to b: a walk ahead, far from finished
        const u32 st = roam(s);
        enter(st);
        ASSERT_EQ(request_kind(st), TransitionKind::None);
        for (s32 ms : c.steps) update(st, ms);
        if (c.pops) {
            EXPECT_EQ(request_kind(st), TransitionKind::Pop);
            EXPECT_EQ(request_name(st), anames::kRoamReachable);
        } else {
            EXPECT_EQ(request_kind(st), TransitionKind::None);
            EXPECT_EQ(ref<RoamState>(st).checkTimer, c.timer);
        }
        beh::destroy_state(st, sp());
    }
}

// A finished path pops when the target can be reached with its up axis like the owner's;
// otherwise the next node is picked (never the one just reached).
TEST(RoamState, FinishedPathPopsOrPicksTheNextNode) {
    struct Case {
        const char* what;
        bool blocked;
        bool target_tilted;
        bool pops;
    };
    const Case cases[] = {
        {"reachable", false, false, true},
        {"blocked", true, false, false},
        {"reachable but tilted", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s;
        animate(s);
        s.place(s.target, 0, 0, 10);
        if (c.blocked) block(s);
        if (c.target_tilted) scenephys::rotate(s.body_of(s.target), 1, 0, 0, 1.5708f);
        const u32 a = s.node(0, 0, 0.2f), b = s.node(0, 0, 3);
        s.link(a, b);
        roam_node(s) = b;  // the first roam goes to a, next to the owner
        const u32 st = roam(s);
        enter(st);
        ASSERT_EQ(roam_node(s), a);
        ref<Creature>(s.owner).voiceRequests = 0;
        update(st, 16);
        if (c.pops) {
            EXPECT_EQ(request_kind(st), TransitionKind::Pop);
            EXPECT_EQ(request_name(st), anames::kRoamReachable);
            EXPECT_EQ(roam_node(s), a);
        } else {
            EXPECT_EQ(request_kind(st), TransitionKind::None);
            EXPECT_EQ(roam_node(s), b);
            EXPECT_EQ(s.follower.goalNode, b);
            EXPECT_EQ(signals(s.owner) & SIGNAL_TARGET_IN_SIGHT, SIGNAL_TARGET_IN_SIGHT);
        }
        beh::destroy_state(st, sp());
    }
}

// Resume after a turn pops at once when the target can be reached, otherwise only restarts the
// locomotion clip: no new node, no signal.
TEST(RoamState, ResumeRestartsTheWalkOrPops) {
    for (bool blocked : {false, true}) {
        SCOPED_TRACE(blocked);
        Scene s;
        animate(s);
        s.place(s.target, 0, 0, 10);
        if (blocked) block(s);
        const u32 a = s.node(0, 0, 0.3f), b = s.node(0, 0, 3);
        s.link(a, b);
        roam_node(s) = a;
        const u32 st = roam(s);
        enter(st);
        ASSERT_EQ(roam_node(s), b);
        s.player.play(u"idle");
        ref<Creature>(s.owner).voiceRequests = 0;
        cu::LocalText popped(u"TurnToPointState", sp());
        vcall(st, StateSlot::Resume, gaddr(&popped.s), TransitionKind::Pop, 0, sp());
        EXPECT_EQ(request_kind(st), blocked ? TransitionKind::None : TransitionKind::Pop);
        EXPECT_EQ(units(s.player.p.currentClip), blocked ? u"walk" : u"idle");
        EXPECT_EQ(roam_node(s), b);
        EXPECT_EQ(signals(s.owner), 0u);
        beh::destroy_state(st, sp());
    }
}

// The replanning event asks again for the path to the roam node; when that fails another node
// within the radius is picked, and when none is left the state pops as failed. Other events
// change nothing.
TEST(RoamState, ReplanningEventRenewsThePathOrPicksAgain) {
    struct Case {
        s32 type;
        bool cut;      // the link to the roam node is disabled first
        float radius;  // the radius by the time of the event
        s32 kind;      // the request afterwards
        bool to_a;     // the roam node afterwards is a (else still b)
    };
    const Case cases[] = {
        {10, false, 5.0f, TransitionKind::None, false},
        {10, true, 5.0f, TransitionKind::None, true},
        {10, true, 0.1f, TransitionKind::PopAlternate, false},
        {9, true, 0.1f, TransitionKind::None, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + (c.cut ? " cut " : " ") + std::to_string(c.radius));
        Scene s;
        animate(s);
        s.place(s.target, 0, 0, 10);
        block(s);
        const u32 a = s.node(0, 0, 0.3f), b = s.node(0, 0, 3);
        s.link(a, b);
        roam_node(s) = a;
        const u32 st = roam(s);
        enter(st);
        ASSERT_EQ(roam_node(s), b);
        ASSERT_EQ(request_kind(st), TransitionKind::None);
        if (c.cut) {
            const NavGraph& g = ref<NavGraph>(s.graph());
            ref<NavLink>(ref<ListEntry>(g.links.next).item).enabled = 0;
        }
        ref<RoamState>(st).radius = c.radius;
        BehaviourEvent e{c.type, 0, 0};
        vcall(st, StateSlot::HandleEvent, gaddr(&e), 0, 0, sp());
        EXPECT_EQ(request_kind(st), c.kind);
        if (c.kind == TransitionKind::PopAlternate) EXPECT_EQ(request_name(st), anames::kRoamNoNode);
        EXPECT_EQ(roam_node(s), c.to_a ? a : b);
        if (c.to_a) EXPECT_EQ(s.follower.goalNode, a);
        beh::destroy_state(st, sp());
    }
}

// A steer point beyond the facing distance and outside the facing cone pushes the owner's turn
// state toward it; the boundaries and a point that is not a number do not.
TEST(RoamState, TurnsTowardASteerPointOutsideTheCone) {
    const float nan = std::nanf("");
    struct Case {
        float x, z;
        bool turns;
    };
    const Case cases[] = {
        {0, 0.5f, false},  // squared distance exactly the facing distance
        {0, -0.51f, true}, {0, -2, true}, {2, 2, false}, {3, 2, true}, {nan, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.z));
        Scene s;
        float asked[4] = {};
        s.make_turn = [&](const float* p) {
            std::copy(p, p + 4, asked);
            return s.state("Turn");
        };
        const u32 st = roam(s);
        s.follower.steerPoint = Vec4{c.x, 0, c.z, 1};
        const bool turned = (lo32(f_0014ff80(st, 0, 0, 0, sp())) & 0xFF) != 0;
        EXPECT_EQ(turned, c.turns);
        if (c.turns) {
            EXPECT_EQ(request_kind(st), TransitionKind::Push);
            EXPECT_EQ(request_name(st), anames::kRoamTurn);
            EXPECT_FLOAT_EQ(asked[0], c.x);
            EXPECT_FLOAT_EQ(asked[2], c.z);
            beh::destroy_state(beh::S(st).pending.state, sp());
        } else {
            EXPECT_EQ(request_kind(st), TransitionKind::None);
        }
        beh::destroy_state(st, sp());
    }
}

TEST(RoamState, WithoutTargetPopsAsFailed) {
    Scene s;
    animate(s);
    ref<GameWorld>(s.world).target.ptr.obj = 0;
    const u32 st = roam(s);
    update(st, 16);
    EXPECT_EQ(request_kind(st), TransitionKind::PopAlternate);
    beh::destroy_state(st, sp());
}

}  // namespace
