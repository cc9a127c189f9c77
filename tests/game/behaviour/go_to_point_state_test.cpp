// The go-to-point state: walk, arrival, collisions off and the second clip, then the end of the
// course; with the clip first the walk starts at its end and the arrival ends the course at once;
// an owner already there takes no step; a point out of sight without any path falls back to
// walking straight.
#include "creature_fixture.h"
#include "game/behaviour/creature_state_names.h"
#include "protos.h"

using namespace ctest;
using btest::journal;

namespace {

struct Text {
    WString s{};
    explicit Text(const std::u16string& n) { cu::wstr_literal(s, n.c_str(), sp()); }
    ~Text() { cu::wstr_free(s, sp()); }
    u32 addr() { return gaddr(&s); }
};

void animate(CreatureFixture& fx) {
    fx.animate({btest::Fixture::clip("walk", 0, 20, true), btest::Fixture::clip("land", 0, 10),
                btest::Fixture::clip("idle", 0, 10, true)});
    fx.player.play(u"idle");
}

u32 go_to(CreatureFixture& fx, cphys::V3 p, bool clip_first, float radius = 0.5f) {
    Text walk(u"walk"), other(u"land");
    const u32 st = beh::alloc_state(sizeof(GoToPointState), sp());
    f_0014e124(st, fx.machine, walk.addr(), other.addr(),
               StackArgs(sp(), {fbits(1.0f), fbits(2.0f), fbits(radius), fbits(p[0]), fbits(p[1]),
                                fbits(p[2]), fbits(1.0f), clip_first ? 1u : 0u})
                   .sp);
    return st;
}
GoToPointState& G(u32 st) { return ref<GoToPointState>(st); }
int ends() { return int(std::count(journal().begin(), journal().end(), "owner.end")); }

// Frames with clip motion of 5 units per second until the mode leaves walking; the farthest the
// owner went to the side on the way.
int walk(CreatureFixture& fx, u32 st, int limit = 300, float* widest = nullptr) {
    int frames = 0;
    while (G(st).mode == GoToMode::Walking && frames < limit) {
        fx.player.p.motionDelta[2] = 0.08f;
        fx.update(16);
        cphys::step(fx.physics, 0.016f);
        if (widest) *widest = std::max(*widest, cphys::origin(fx.body)[0]);
        frames++;
    }
    return frames;
}

TEST(GoToPointState, WalksThenPlaysTheSecondClipWithoutCollisionsThenEnds) {
    CreatureFixture fx;
    animate(fx);
    ref<Entity>(fx.owner).collisionGroup = 5;
    ref<Entity>(fx.owner).collisionMask = 7;
    const u32 st = go_to(fx, {0, 0, 4}, false);
    fx.push(st);
    EXPECT_EQ(G(st).mode, GoToMode::Walking);
    EXPECT_EQ(G(st).usePath, 0);  // in sight: straight
    EXPECT_EQ(btest::units(fx.player.p.currentClip), u"walk");
    const int frames = walk(fx, st);
    EXPECT_GT(frames, 10);
    EXPECT_EQ(G(st).mode, GoToMode::ClipAfter);
    EXPECT_GT(cphys::origin(fx.body)[2], 3.0f);
    EXPECT_EQ(ref<Entity>(fx.owner).collisionGroup, 0);
    EXPECT_EQ(ref<Entity>(fx.owner).collisionMask, 0);
    EXPECT_EQ(btest::units(fx.player.p.currentClip), u"land");
    EXPECT_EQ(ends(), 0);
    fx.clip_end(1);  // flags are not examined
    EXPECT_EQ(G(st).mode, GoToMode::Finished);
    EXPECT_EQ(ends(), 1);
    fx.clip_end();
    fx.update(16);
    EXPECT_EQ(ends(), 1);  // terminal
}

TEST(GoToPointState, ClipFirstWalksAfterItAndEndsOnArrival) {
    CreatureFixture fx;
    animate(fx);
    const u32 st = go_to(fx, {0, 0, 3}, true);
    fx.push(st);
    EXPECT_EQ(G(st).mode, GoToMode::ClipBefore);
    EXPECT_EQ(btest::units(fx.player.p.currentClip), u"land");
    fx.player.p.motionDelta[2] = 0.08f;
    fx.update(16);
    EXPECT_EQ(cphys::origin(fx.body), (cphys::V3{0, 0, 0}));  // no walking before the clip's end
    fx.clip_end();
    EXPECT_EQ(G(st).mode, GoToMode::Walking);
    EXPECT_EQ(btest::units(fx.player.p.currentClip), u"walk");
    walk(fx, st);
    EXPECT_EQ(G(st).mode, GoToMode::Finished);
    EXPECT_EQ(ends(), 1);
    EXPECT_EQ(btest::units(fx.player.p.currentClip), u"walk");  // no second clip
}

TEST(GoToPointState, AlreadyThereTakesNoStep) {
    for (bool clip_first : {false, true}) {
        CreatureFixture fx;
        animate(fx);
        const u32 st = go_to(fx, {0, 0, 0.3f}, clip_first);
        fx.push(st);
        if (clip_first) fx.clip_end();
        journal().clear();
        fx.player.p.motionDelta[2] = 0.08f;
        fx.update(16);
        EXPECT_EQ(G(st).mode, clip_first ? GoToMode::Finished : GoToMode::ClipAfter);
        EXPECT_EQ(std::count_if(journal().begin(), journal().end(),
                                [](const std::string& l) { return l.rfind("owner.velocity", 0) == 0; }),
                  0);
    }
}

TEST(GoToPointState, OutOfSightWithoutAPathWalksStraight) {
    CreatureFixture fx;
    animate(fx);
    cphys::wall(fx.physics, {2, 2, 0.1f}, {0, 0, 2});
    const u32 st = go_to(fx, {0, 0, 4}, false);
    fx.push(st);
    EXPECT_EQ(G(st).usePath, 1);  // out of sight: a path was asked for
    EXPECT_EQ(ref<PathFollower>(fx.follower).pathValid, 0);
    fx.player.p.motionDelta[2] = 0.08f;
    fx.update(16);
    EXPECT_EQ(G(st).usePath, 0);  // nothing to follow: straight from now on
    fx.player.p.motionDelta[2] = 0.08f;
    fx.update(16);
    EXPECT_NE(journal().back().rfind("owner.velocity", 0), std::string::npos);
}

TEST(GoToPointState, OutOfSightWithAPathFollowsIt) {
    CreatureFixture fx;
    animate(fx);
    cphys::wall(fx.physics, {0.5f, 2, 0.1f}, {0, 0, 2});
    fx.look_ahead = 1.0f;
    const Vec4 up{0, 1, 0, 0};
    std::vector<u32> nodes;
    for (Vec4 p : {Vec4{0, 0, 0.3f, 1}, Vec4{2, 0, 1, 1}, Vec4{2, 0, 3, 1}, Vec4{0, 0, 4, 1}}) {
        cu::LocalText n(u"n", sp());
        nodes.push_back(lo32(f_001a19a0(fx.graph(), NAV_NODE_FLOOR, gaddr(&p), gaddr(&up),
                                        StackArgs(sp(), {gaddr(&n.s)}).sp)));
    }
    for (size_t i = 1; i < nodes.size(); i++) f_001a2730(fx.graph(), nodes[i - 1], nodes[i], 0, sp());
    const u32 st = go_to(fx, {0, 0, 4.2f}, false);
    fx.push(st);
    EXPECT_EQ(G(st).usePath, 1);
    EXPECT_EQ(ref<PathFollower>(fx.follower).pathValid, 1);
    EXPECT_EQ(ref<PathFollower>(fx.follower).goalNode, nodes.back());
    float widest = 0.0f;
    walk(fx, st, 600, &widest);
    EXPECT_GT(widest, 1.0f);  // around the wall by the nodes at x = 2
    EXPECT_EQ(G(st).mode, GoToMode::ClipAfter);
    EXPECT_GT(cphys::origin(fx.body)[2], 3.5f);
}

}  // namespace
