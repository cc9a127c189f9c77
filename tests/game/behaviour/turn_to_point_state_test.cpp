// The turn-to-point state: a goal inside the facing cone (or at the owner's own place) ends it at
// once as not needed, without a clip; otherwise the clip is chosen by the goal's side (behind
// counts as the second side), the rate follows the clip's length, and the owner turns until it
// faces the direction fixed at construction, wherever physics moves it meanwhile.
#include <cmath>

#include "creature_fixture.h"
#include "game/behaviour/creature_state_names.h"
#include "protos.h"

using namespace ctest;
using btest::journal;

namespace {

using Lines = std::vector<std::string>;

struct Turn {
    WString a{}, b{};
    Turn(const char16_t* ca, const char16_t* cb) {
        cu::wstr_literal(a, ca, sp());
        cu::wstr_literal(b, cb, sp());
    }
    ~Turn() {
        cu::wstr_free(a, sp());
        cu::wstr_free(b, sp());
    }
    u32 make(CreatureFixture& fx, cphys::V3 goal, float threshold) {
        float g[4] = {goal[0], goal[1], goal[2], 1.0f};
        const u32 st = beh::alloc_state(sizeof(TurnToPointState), sp());
        f_0014d808(st, fx.machine, gaddr(&a), gaddr(&b), StackArgs(sp(), {gaddr(g), fbits(threshold)}).sp);
        return st;
    }
};

void animate(CreatureFixture& fx) {
    fx.animate({btest::Fixture::clip("left", 0, 300), btest::Fixture::clip("right", 0, 300),
                btest::Fixture::clip("long", 0, 600), btest::Fixture::clip("idle", 0, 5)});
    fx.player.play(u"idle");
}

TEST(TurnToPointState, GoalInsideTheConeEndsAtOnceWithoutAClip) {
    for (cphys::V3 goal : {cphys::V3{0, 0, 5}, cphys::V3{0.5f, 0, 5}, cphys::V3{0, 0, 0}}) {
        SCOPED_TRACE(goal[0] + goal[2]);
        CreatureFixture fx;
        animate(fx);
        Turn t(u"left", u"right");
        fx.push(fx.state("Below"));
        journal().clear();
        fx.push(t.make(fx, goal, 0.9f));
        EXPECT_EQ(fx.stack(), (Lines{"Below"}));
        EXPECT_EQ(journal().back(), "Below.resume(TurnToPointState,4)");
        EXPECT_EQ(btest::units(fx.player.p.currentClip), u"idle");
        EXPECT_NE(std::find(journal().begin(), journal().end(), "owner.stop"), journal().end());
    }
}

TEST(TurnToPointState, ClipBySideOfTheGoal) {
    struct Case {
        cphys::V3 goal;
        std::u16string clip;
    };
    const Case cases[] = {
        {{5, 0, 0}, u"left"},    // the side axis's positive half: first clip
        {{-5, 0, 1}, u"right"},  // the other side
        {{0, 0, -5}, u"right"},  // straight behind: no side, second clip
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(btest::narrow(c.clip));
        CreatureFixture fx;
        animate(fx);
        Turn t(u"left", u"right");
        const u32 st = t.make(fx, c.goal, 0.9f);
        EXPECT_EQ(btest::units(fx.player.p.currentClip), c.clip);
        EXPECT_TRUE(beh::S(st).pending.kind == TransitionKind::None);
        EXPECT_GT(ref<TurnToPointState>(st).turnRate, 0.0f);
        const Vec4& aim = ref<TurnToPointState>(st).aimDirection;
        EXPECT_NEAR(std::sqrt(aim.x * aim.x + aim.y * aim.y + aim.z * aim.z), 1.0f, 1e-5f);
        beh::destroy_state(st, sp());
    }
}

TEST(TurnToPointState, TwiceTheClipLengthHalvesTheRate) {
    CreatureFixture fx;
    animate(fx);
    Turn short_clip(u"left", u"left"), long_clip(u"long", u"long");
    const u32 a = short_clip.make(fx, {5, 0, 0}, 0.9f);
    const u32 b = long_clip.make(fx, {5, 0, 0}, 0.9f);
    EXPECT_NEAR(ref<TurnToPointState>(a).turnRate, 2.0f * ref<TurnToPointState>(b).turnRate, 1e-4f);
    beh::destroy_state(a, sp());
    beh::destroy_state(b, sp());
}

TEST(TurnToPointState, TurnsToTheStoredDirectionAndPops) {
    CreatureFixture fx;
    animate(fx);
    Turn t(u"left", u"right");
    fx.push(fx.state("Below"));
    fx.push(t.make(fx, {5, 0, 0}, 0.9f));
    cphys::set_origin(fx.body, {0, 0, 10});  // moved meanwhile: the goal now lies behind-right
    int frames = 0;
    while (fx.stack().size() == 2 && frames < 200) {
        fx.update(16);
        frames++;
    }
    ASSERT_EQ(fx.stack(), (Lines{"Below"}));
    EXPECT_EQ(journal().back(), "Below.resume(TurnToPointState,3)");
    const cphys::V3 f = cphys::forward(fx.body);
    EXPECT_NEAR(f[0], 1.0f, 0.05f);  // facing +x as fixed at construction
    EXPECT_NEAR(f[2], 0.0f, 0.1f);
    EXPECT_GT(frames, 1);
}

}  // namespace
