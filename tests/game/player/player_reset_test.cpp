// The reset handler past the spawn of its first weapon (type 51 in slot 0) up to the next step
// this build does not have: the reload marker, the capsule shared by the mover bindings and the
// entity, and the collision filter, as the child had them when it stopped.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/scene/scene_types.h"
#include "player_application.h"
#include "player_fixture.h"
#include "test_support.h"

using namespace pltest;

namespace {

const Player* g_reset = nullptr;

void report_reset() {
    const Player& p = *g_reset;
    const u32 marker = p.reloadMarkerNode;
    std::fprintf(stderr, "marker=%d shown=%d aim=%u group=%d mask=%#x landing=%d shared=%d slot0=%u\n",
                 marker != 0, marker ? ref<Node>(marker).rendering_enabled : -1, p.aimMarkerNode,
                 p.entity.collisionGroup, u32(p.entity.collisionMask), p.entity.probeMask,
                 p.moverBindingA.ptr.obj != 0 && p.moverBindingA.ptr.obj == p.moverBindingB.ptr.obj &&
                     p.entity.shape.ptr.obj == p.moverBindingA.ptr.obj,
                 p.slots[0] ? ref<Entity>(p.slots[0]).typeId : 0u);
}

TEST(PlayerReset, BuildsMarkerCapsuleAndFilterBeforeTheWeaponsOfLaterBuilds) {
    const auto r = cvtest::run_in_child([] {
        new Application;
        auto& w = *new enttest::TestWorld;
        auto& t = *new TestPlayer(w);
        t.test_slots(w);
        Player& p = t.p();
        p.entity.collisionGroup = 3;
        p.entity.collisionMask = 5;
        p.aimMarkerNode = 0;
        g_reset = &p;
        std::atexit(report_reset);
        // The entity system builds the player through its table: the reset handler is there.
        vcall(t.addr(), EntitySlot::Build, 0, 0, 0, sp());
        std::exit(0);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("marker=1 shown=0 aim=0 group=64 mask=0x1ccb7 landing=1 shared=1 slot0=51\n"),
              std::string::npos)
        << r.err;
}

}  // namespace
