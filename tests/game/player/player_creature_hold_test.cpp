// A creature's holding attack on the player: the player is put where the creature holds it, its
// body and its node both, and plays the held sequence.
#include <cmath>
#include <vector>

#include "../scene/scene_test_util.h"
#include "game/behaviour/behaviour_layout.h"
#include "game/camera/animation_layout.h"
#include "game/world/physics/body_adapter.h"
#include "player_fixture.h"

using namespace pltest;

namespace {

TEST(PlayerCreatureHold, TheHoldPutsThePlayerAtTheCreaturesHoldPoint) {
    scenetest::ensure_environment();
    f_00207ee8(0, 0, 0, 0, sp());
    enttest::TestWorld w;
    TestPlayer t(w);
    f_0017f5f8(t.addr(), 0, 0, 0, sp());  // the entity's own reset gives the player its body
    t.test_slots(w);
    const u32 body = t.p().entity.body.ptr.obj;
    ASSERT_NE(body, 0u);
    const GuestTransform start = enttest::at(7, 0, -3);
    body_set_transform(body, gaddr(&start));
    w.game().target.ptr.obj = t.addr();

    // The holding creature: an entity of the world without a model, so that its hold point is
    // the world's origin.
    std::vector<u8> creature(4096, 0);
    const u32 owner = gaddr(creature.data());
    f_0017d198(owner, w.addr(), 30, 0, sp());
    std::vector<u8> machine(sizeof(StateMachine), 0), state(sizeof(BehaviourStateBase), 0);
    f_001609bc(gaddr(machine.data()), owner, 0, 0, sp());
    f_00137cd4(gaddr(state.data()), gaddr(machine.data()), 1, 0, sp());
    cu::LocalText clip(u"hold_clip", sp()), sequence(u"held_sequence", sp());

    f_001393c4(gaddr(state.data()), clip.addr(), sequence.addr(), 0, sp());

    GuestTransform after{};
    body_transform(body, gaddr(&after));
    const float moved = std::fabs(after.origin[0] - 7) + std::fabs(after.origin[2] + 3);
    EXPECT_GT(moved, 1.0f) << "the player's body stayed where it stood";
    EXPECT_EQ(t.p().state, 29);

    // A creature with a model holds the player at its model's hold point.
    const u32 root = scenetest::new_group(), point = scenetest::new_node();
    scenetest::set_name(point, u"hold_point");
    f_0036bc00(point, fbits(4.0f), fbits(1.0f), fbits(-2.0f), sp());
    f_0036280c(root, point, 0, 0, sp());
    std::vector<u8> holder(sizeof(ModelHolder), 0);
    ref<ModelHolder>(gaddr(holder.data())).node = root;
    ref<Entity>(owner).model.ptr.obj = gaddr(holder.data());
    body_set_transform(body, gaddr(&start));
    f_001393c4(gaddr(state.data()), clip.addr(), sequence.addr(), 0, sp());
    body_transform(body, gaddr(&after));
    EXPECT_NEAR(after.origin[0], 4.0f, 1e-4);
    EXPECT_NEAR(after.origin[1], 1.0f, 1e-4);
    EXPECT_NEAR(after.origin[2], -2.0f, 1e-4);
    ref<Entity>(owner).model.ptr.obj = 0;
    scenetest::drop(point);
    scenetest::drop(root);
    w.game().target.ptr.obj = 0;
}

}  // namespace
