// The surface holds of creature types 29 and 30 on a real body: the hold's gravity (scaled in
// slow motion) and collision filter, the ceiling hold's clip chain, its release by a touching
// object of the releasing type (once), the drop that ends the fall and switches collisions off,
// the down phase that ends the course only after more than its time; the wall hold's side, clip
// names and release in its waiting phase only; and the reaction's clip.
#include "creature_fixture.h"
#include "game/behaviour/action_state_names.h"
#include "game/behaviour/action_states_layout.h"

using namespace ctest;
using btest::journal;
using btest::units;

namespace {

struct Hold {
    CreatureFixture fx;
    Words words;
    u32 releaser = 0, other = 0;
    Hold() {
        fx.animate({btest::Fixture::clip("idle", 0, 10)});
        words.setf(261, -10.0f);
        words.setf(65, 0.5f);
        words.set(266, 100);
        releaser = fx.block(btest::Fixture::kOwnerSize);
        ref<Entity>(releaser).typeId = HOLD_RELEASE_OBJECT_TYPE;
        other = fx.block(btest::Fixture::kOwnerSize);
        ref<Entity>(other).typeId = 3;
    }
    void contact(u32 st, u32 object) {
        BehaviourEvent e{BEHAVIOUR_EVENT_CONTACT, object, 0};
        vcall(st, StateSlot::HandleEvent, gaddr(&e), 0, 0, sp());
    }
    void clip_end(u32 st) { vcall(st, StateSlot::OnClipFinished, fx.player.addr(), 0, 0, sp()); }
    void update(u32 st, s32 ms) { vcall(st, StateSlot::Update, u32(ms), 0, 0, sp()); }
    std::u16string clip() { return units(fx.player.p.currentClip); }
    u32 ceiling() {
        const u32 st = beh::alloc_state(sizeof(CeilingHoldState), sp());
        f_00151f58(st, fx.machine, 0, 0, sp());
        return st;
    }
    u32 wall() {
        const u32 st = beh::alloc_state(sizeof(WallHoldState), sp());
        f_00152834(st, fx.machine, 0, 0, sp());
        return st;
    }
    bool ended() { return std::find(journal().begin(), journal().end(), "owner.end") != journal().end(); }
};

TEST(CeilingHoldState, EnterHoldsWithItsOwnGravity) {
    for (bool slow : {false, true}) {
        SCOPED_TRACE(slow);
        Hold h;
        if (slow) ref<Entity>(h.fx.owner).flags |= EF_SLOW_MOTION;
        const u32 st = h.ceiling();
        EXPECT_EQ(h.clip(), u"ceiling_grip");
        vcall(st, StateSlot::Enter, 0, 0, 0, sp());
        EXPECT_EQ(cphys::gravity(h.fx.body), (cphys::V3{0, slow ? -5.0f : -10.0f, 0}));
        EXPECT_EQ(ref<Entity>(h.fx.owner).collisionGroup, 512);
        EXPECT_EQ(ref<Entity>(h.fx.owner).collisionMask, 48183);
        EXPECT_EQ(ref<Creature>(h.fx.owner).voiceRequests & SIGNAL_ROOT_ENTERED, SIGNAL_ROOT_ENTERED);
        beh::destroy_state(st, sp());
    }
}

// Grip, hold; a touching object of the releasing type drops the creature (once); the fall ends
// beyond the drop distance; the down phase ends the course after more than its time.
TEST(CeilingHoldState, ReleaseDropAndDownPhase) {
    Hold h;
    const u32 st = h.ceiling();
    vcall(st, StateSlot::Enter, 0, 0, 0, sp());
    h.clip_end(st);
    EXPECT_EQ(h.clip(), u"ceiling_hold");
    EXPECT_EQ(ref<CeilingHoldState>(st).mode, 1);
    h.contact(st, h.other);
    EXPECT_EQ(ref<CeilingHoldState>(st).mode, 1);
    h.contact(st, h.releaser);
    EXPECT_EQ(ref<CeilingHoldState>(st).mode, 2);
    EXPECT_EQ(h.clip(), u"ceiling_drop");
    EXPECT_EQ(ref<CeilingHoldState>(st).dropping, 1);
    // The first update switches collisions off; the fall goes on within the drop distance.
    journal().clear();
    h.update(st, 16);
    EXPECT_EQ(ref<Entity>(h.fx.owner).collisionGroup, 0);
    EXPECT_EQ(ref<CeilingHoldState>(st).collisionsPending, 0);
    EXPECT_EQ(std::count(journal().begin(), journal().end(), "owner.stop"), 0);
    EXPECT_EQ(journal().front(), "owner.step(16,1)");
    cphys::set_origin(h.fx.body, {0, -1.5f, 0});
    for (int i = 0; i < 2; i++) h.update(st, 16);
    EXPECT_EQ(std::count(journal().begin(), journal().end(), "owner.stop"), 2);  // every update
    h.contact(st, h.releaser);                                                   // ignored while falling
    EXPECT_EQ(ref<CeilingHoldState>(st).mode, 2);
    h.clip_end(st);
    EXPECT_EQ(h.clip(), u"ceiling_down");
    EXPECT_EQ(ref<CeilingHoldState>(st).mode, 3);
    journal().clear();
    h.update(st, 60);
    h.update(st, 40);  // exactly the down time
    EXPECT_FALSE(h.ended());
    h.update(st, 1);
    EXPECT_TRUE(h.ended());
    beh::destroy_state(st, sp());
}

TEST(WallHoldState, ClipChainAndReleaseInTheWaitingPhase) {
    Hold h;
    const u32 st = h.wall();
    const std::u16string side = u"wall_left_";  // the side axis lies level
    EXPECT_EQ(ref<WallHoldState>(st).facingSide, 0);
    EXPECT_EQ(h.clip(), side + u"grip");
    journal().clear();
    vcall(st, StateSlot::Enter, 0, 0, 0, sp());
    EXPECT_NE(std::find(journal().begin(), journal().end(), "owner.velocity(-0,-0,-1,0)"), journal().end());
    EXPECT_EQ(cphys::gravity(h.fx.body), (cphys::V3{0, -10.0f, 0}));
    h.contact(st, h.releaser);  // not yet waiting
    EXPECT_EQ(ref<WallHoldState>(st).mode, 0);
    h.clip_end(st);
    EXPECT_EQ(h.clip(), side + u"hold");
    h.clip_end(st);
    EXPECT_EQ(h.clip(), side + u"wait");
    h.clip_end(st);
    EXPECT_EQ(ref<WallHoldState>(st).mode, 2);  // waits
    h.contact(st, h.other);
    EXPECT_EQ(ref<WallHoldState>(st).mode, 2);
    h.contact(st, h.releaser);
    EXPECT_EQ(h.clip(), side + u"release");
    h.clip_end(st);
    EXPECT_EQ(h.clip(), side + u"down");
    journal().clear();
    h.update(st, 100);
    EXPECT_FALSE(h.ended());
    h.update(st, 1);
    EXPECT_TRUE(h.ended());
    beh::destroy_state(st, sp());
}

// The clip name of each mode, with the prefix of the side faced.
TEST(WallHoldState, ClipNameForModeAndSide) {
    Hold h;
    const u32 st = h.wall();
    const char16_t* modes[] = {u"grip", u"hold", u"wait", u"release", u"down"};
    for (u8 side : {0, 1})
        for (s32 m = 0; m < 5; m++) {
            ref<WallHoldState>(st).mode = m;
            ref<WallHoldState>(st).facingSide = side;
            WString out{};
            f_0015246c(gaddr(&out), st, 0, 0, sp());
            EXPECT_EQ(units(out), std::u16string(side ? u"wall_right_" : u"wall_left_") + modes[m]);
            cu::wstr_free(out, sp());
        }
    beh::destroy_state(st, sp());
}

// The reaction: by the hit's code 1 to 3; for other codes the limbs clip while the part bodies
// are in the world, else one of three by a draw.
TEST(ReactionState29, ClipByCodeAndPartBodies) {
    struct Case {
        s32 code;
        u8 bodies;
        std::vector<std::u16string> clips;
    };
    const Case cases[] = {
        {1, 0, {u"react29_1"}},
        {2, 1, {u"react29_2"}},
        {3, 0, {u"react29_3"}},
        {0, 1, {u"react29_limbs"}},
        {7, 0, {u"react29_a", u"react29_b", u"react29_c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " " + std::to_string(c.bodies));
        Hold h;
        h.fx.animate({btest::Fixture::clip("react29_limbs", 0, 10), btest::Fixture::clip("react29_1", 0, 10),
                      btest::Fixture::clip("react29_2", 0, 10), btest::Fixture::clip("react29_3", 0, 10),
                      btest::Fixture::clip("react29_a", 0, 10), btest::Fixture::clip("react29_b", 0, 10),
                      btest::Fixture::clip("react29_c", 0, 10), btest::Fixture::clip("idle", 0, 10)});
        h.fx.player.play(u"idle");
        ref<u8>(h.fx.owner + CREATURE29_PART_BODIES_ACTIVE) = c.bodies;
        const u32 st = beh::alloc_state(sizeof(CueState), sp());
        f_001517c8(st, h.fx.machine, 1, u32(c.code), StackArgs(sp(), {0}).sp);
        vcall(st, StateSlot::Enter, 0, 0, 0, sp());
        EXPECT_NE(std::find(c.clips.begin(), c.clips.end(), h.clip()), c.clips.end())
            << btest::narrow(h.clip());
        beh::destroy_state(st, sp());
    }
}

}  // namespace
