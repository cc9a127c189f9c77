// The melee creature's interaction walk on a real body: Enter turns toward the nearest
// interaction object and works out the walk (end point, duration, collisions off), the walk
// moves the body in a straight line and ends exactly at its duration, the object is operated
// once after its delay, the start clip's end is ignored and the arrival clip's end hands over to
// the melee choice, freeing the controls only in the cut-scene level; Exit restores the
// creature's collision filter.
#include <cmath>
#include <cstring>

#include "creature_fixture.h"
#include "game/behaviour/action_state_names.h"
#include "game/behaviour/action_states_layout.h"
#include "game/behaviour/behaviour_names.h"
#include "game/player/player_layout.h"
#include "game/world/level_records.h"
#include "play_state_guard.h"

using namespace ctest;
using btest::journal;
using btest::units;

namespace {

struct Walk {
    btest::NoPlayState no_play_state;  // first: before the physics world
    CreatureFixture fx;
    Words words;
    LevelPoint point{};
    u32 player_target = 0;

    explicit Walk(float x = 5, float z = 0) {
        fx.animate({btest::Fixture::clip("interaction_start", 0, 100),
                    btest::Fixture::clip("interaction_arrive", 0, 100),
                    btest::Fixture::clip("idle", 0, 100)});
        fx.player.play(u"idle");
        words.setf(401, 7.0f);
        words.setf(402, 7.0f);
        words.set(403, 0);
        words.set(404, 0);
        words.set(405, 1500);
        point.kind = INTERACTION_POINT_KIND;
        const float at[4] = {x, 0, z, 1};
        std::memcpy(point.position, at, sizeof at);
        SharedPtr p{gaddr(&point), 0};
        cu::slot_vector_push(ref<GameWorld>(fx.world).levelPoints, p, sp());
        // The target is a player-sized block.
        player_target = fx.block(sizeof(Player));
        std::memcpy(ptr<void>(player_target), ptr<void>(fx.target), btest::Fixture::kOwnerSize);
        ref<GameWorld>(fx.world).target.ptr.obj = player_target;
    }
    u32 make() {
        const u32 st = beh::alloc_state(sizeof(InteractionWalkState), sp());
        f_00145e5c(st, fx.machine, 0, 0, sp());
        return st;
    }
    void level(const char16_t* name) { cu::wstr_literal(ref<GameWorld>(fx.world).levelName, name, sp()); }
    u32& locks() { return ref<Player>(player_target).controlLocks; }
    static InteractionWalkState& W(u32 st) { return ref<InteractionWalkState>(st); }
};

void update(u32 st, s32 ms) { vcall(st, StateSlot::Update, u32(ms), 1, 0, sp()); }

TEST(InteractionWalkState, EnterTurnsTowardTheObjectAndPlansTheWalk) {
    Walk w;
    const u32 st = w.make();
    w.locks() = 0;
    vcall(st, StateSlot::Enter, 0, 0, 0, sp());
    const InteractionWalkState& s = Walk::W(st);
    EXPECT_EQ(units(w.fx.player.p.currentClip), u"interaction_start");
    EXPECT_EQ(s.interactionEntry, gaddr(&w.point));
    EXPECT_EQ(s.focusNode, 0u);
    EXPECT_EQ(s.waitingForCamera, 1);
    EXPECT_EQ(s.walking, 0);
    EXPECT_NEAR(s.endPoint.x, 7.0f, 1e-4f);  // turned toward +x, 7 ahead
    EXPECT_NEAR(s.endPoint.z, 0.0f, 1e-4f);
    EXPECT_EQ(s.walkDuration, 1000u);
    EXPECT_EQ(ref<Entity>(w.fx.owner).collisionGroup, 0);
    EXPECT_EQ(ref<Entity>(w.fx.owner).collisionMask, 0);
    EXPECT_EQ(w.locks(), 0u);  // not the cut-scene level
    vcall(st, StateSlot::Exit, 0, 0, 0, sp());
    EXPECT_EQ(ref<Entity>(w.fx.owner).collisionGroup, INTERACTION_AFTER_GROUP);
    EXPECT_EQ(ref<Entity>(w.fx.owner).collisionMask, INTERACTION_AFTER_MASK);
    beh::destroy_state(st, sp());
}

// The duration: distance over speed in milliseconds, truncated; a negative, infinite or
// undefined quotient as the unsigned conversion gives it.
TEST(InteractionWalkState, WalkDurationFromDistanceAndSpeed) {
    struct Case {
        float distance, speed;
        u32 ms;
    };
    const Case cases[] = {{7, 7, 1000}, {7, 6.25f, 1120},      {7, 0, 0xFFFFFFFFu},   {0, 7, 0},
                          {7, -1, 0},   {std::nanf(""), 7, 0}, {1e9f, 1, 0xFFFFFFFFu}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.distance) + "/" + std::to_string(c.speed));
        Walk w;
        w.words.setf(401, c.distance);
        w.words.setf(402, c.speed);
        const u32 st = w.make();
        vcall(st, StateSlot::Enter, 0, 0, 0, sp());
        EXPECT_EQ(Walk::W(st).walkDuration, c.ms);
        beh::destroy_state(st, sp());
    }
}

// The walk moves the body along the line and ends when the walked time reaches the duration:
// motion stopped, arrival clip, the body at the end point whether the last frame lands on the
// duration exactly or passes it.
TEST(InteractionWalkState, WalkMovesTheBodyAndEndsAtItsDuration) {
    for (const s32 last : {250, 400}) {
        SCOPED_TRACE(last);
        Walk w(0, 5);
        const u32 st = w.make();
        vcall(st, StateSlot::Enter, 0, 0, 0, sp());
        ASSERT_EQ(Walk::W(st).walkDuration, 1000u);
        update(st, 250);  // the camera is not moving: the walk starts in this frame
        EXPECT_EQ(Walk::W(st).walking, 1);
        EXPECT_NEAR(cphys::origin(w.fx.body)[2], 1.75f, 1e-4f);
        update(st, 500);
        EXPECT_NEAR(cphys::origin(w.fx.body)[2], 5.25f, 1e-4f);
        EXPECT_EQ(units(w.fx.player.p.currentClip), u"interaction_start");
        journal().clear();
        update(st, last);
        EXPECT_NEAR(cphys::origin(w.fx.body)[2], 7.0f, 1e-4f);
        EXPECT_EQ(Walk::W(st).walking, 0);
        EXPECT_EQ(units(w.fx.player.p.currentClip), u"interaction_arrive");
        EXPECT_NE(std::find(journal().begin(), journal().end(), "owner.stop"), journal().end());
        update(st, 100);  // nothing moves any more
        EXPECT_NEAR(cphys::origin(w.fx.body)[2], 7.0f, 1e-4f);
        beh::destroy_state(st, sp());
    }
}

// A walk of no duration ends on its first frame at the end point, without NaN.
TEST(InteractionWalkState, ZeroDurationEndsAtOnce) {
    Walk w(0, 5);
    w.words.setf(401, 0.0f);
    const u32 st = w.make();
    vcall(st, StateSlot::Enter, 0, 0, 0, sp());
    ASSERT_EQ(Walk::W(st).walkDuration, 0u);
    update(st, 16);
    EXPECT_EQ(Walk::W(st).walking, 0);
    const cphys::V3 o = cphys::origin(w.fx.body);
    for (float v : o) EXPECT_EQ(v, 0.0f);
    beh::destroy_state(st, sp());
}

// The object is operated once, after strictly more than the delay of walking.
TEST(InteractionWalkState, ObjectIsOperatedOnceAfterItsDelay) {
    Walk w(0, 5);
    w.words.set(403, 100);
    const u32 st = w.make();
    vcall(st, StateSlot::Enter, 0, 0, 0, sp());
    update(st, 50);
    update(st, 50);
    EXPECT_EQ(Walk::W(st).operated, 0);
    EXPECT_EQ(Walk::W(st).operateTimer, 100);
    update(st, 1);
    EXPECT_EQ(Walk::W(st).operated, 1);
    update(st, 50);
    EXPECT_EQ(Walk::W(st).operateTimer, 101);
    beh::destroy_state(st, sp());
}

// The start clip's end (flag 8) changes nothing; the arrival clip's end hands over to the melee
// choice, and in the cut-scene level it frees the player's controls even though the object has
// no camera node.
TEST(InteractionWalkState, ClipEndHandsOverToTheMeleeChoice) {
    for (bool cut_scene : {false, true}) {
        SCOPED_TRACE(cut_scene);
        Walk w;
        if (cut_scene) w.level(anames::kInteractionCutSceneLevel);
        const u32 st = w.make();
        vcall(st, StateSlot::Enter, 0, 0, 0, sp());
        EXPECT_EQ(w.locks(), cut_scene ? 0xFFFFFFFFu : 0u);
        vcall(st, StateSlot::OnClipFinished, w.fx.player.addr(), 1, 0, sp());
        EXPECT_EQ(beh::S(st).pending.kind, TransitionKind::None);
        w.locks() |= 0x10;
        vcall(st, StateSlot::OnClipFinished, w.fx.player.addr(), 0, 0, sp());
        const BehaviourState& s = beh::S(st);
        EXPECT_EQ(s.pending.kind, TransitionKind::Replace);
        EXPECT_EQ(units(s.pending.name), anames::kInteractionDone);
        ASSERT_NE(s.pending.state, 0u);
        WString n{};
        beh::state_name(s.pending.state, n, sp());
        EXPECT_EQ(units(n), bnames::kMeleeChoiceState);
        cu::wstr_free(n, sp());
        EXPECT_EQ(w.locks(), cut_scene ? 0u : 0x10u);
        beh::destroy_state(s.pending.state, sp());
        beh::destroy_state(st, sp());
        cu::wstr_free(ref<GameWorld>(w.fx.world).levelName, sp());
    }
}

}  // namespace
