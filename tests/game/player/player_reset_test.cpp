// The reset handler: the reload marker, the capsule shared by the mover bindings and the entity,
// the collision filter and the first weapon as the child had them; and a restart of the same
// player, which fills every slot with newly spawned weapons.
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

namespace {

// What two resets of one player left in its slots, as the child had it at its end.
u32 g_first[PLAYER_WEAPON_SLOTS] = {};
const Player* g_restarted = nullptr;

void report_restart() {
    const Player& p = *g_restarted;
    int fresh = 0, kept = 0;
    for (u32 i = 0; i < PLAYER_WEAPON_SLOTS; i++) {
        if (!p.slots[i]) continue;
        bool old = false;
        for (u32 j = 0; j < PLAYER_WEAPON_SLOTS; j++) old |= p.slots[i] == g_first[j];
        (old ? kept : fresh)++;
    }
    std::fprintf(stderr, "types=%u,%u,%u,%u,%u fresh=%d kept=%d tool=%d group=%d mask=%#x\n",
                 p.slots[0] ? ref<Entity>(p.slots[0]).typeId : 0u, p.slots[1] ? ref<Entity>(p.slots[1]).typeId : 0u,
                 p.slots[2] ? ref<Entity>(p.slots[2]).typeId : 0u, p.slots[3] ? ref<Entity>(p.slots[3]).typeId : 0u,
                 p.slots[4] ? ref<Entity>(p.slots[4]).typeId : 0u, fresh, kept, p.tool == p.slots[PLAYER_TOOL_SLOT],
                 p.entity.collisionGroup, u32(p.entity.collisionMask));
}

// A level restart runs the reset again on the same player: every slot and the tool get newly
// spawned weapons of the same types, none of the first reset's stays in a slot, and the collision
// filter is the player's again.
TEST(PlayerReset, RestartFillsEverySlotWithNewWeapons) {
    const auto r = cvtest::run_in_child([] {
        new Application;
        auto& w = *new enttest::TestWorld;
        auto& t = *new TestPlayer(w);
        t.test_slots(w);
        Player& p = t.p();
        g_restarted = &p;
        vcall(t.addr(), EntitySlot::Build, 0, 0, 0, sp());
        for (u32 i = 0; i < PLAYER_WEAPON_SLOTS; i++) g_first[i] = p.slots[i];
        p.entity.collisionGroup = 512;
        std::atexit(report_restart);
        vcall(t.addr(), EntitySlot::Build, 0, 0, 0, sp());
        std::exit(0);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("types=51,52,54,53,56 fresh=5 kept=0 tool=1 group=64 mask=0x1ccb7\n"), std::string::npos)
        << r.err;
}

}  // namespace
