// Level start and population: what level start sets before it asks the level registry, the
// level reset's own steps, the zone assignment, the rewind of animated points, the marker
// spawns (no nodes, and nodes up to the physics object), and the level log channel.
#include "../camera/camera_test_util.h"
#include "game/behaviour/behaviour_layout.h"
#include "game/shell/app_types.h"
#include "game/shell/physics_world_state.h"
#include "game/world/world_constants.h"
#include "world_test_util.h"

namespace {

using namespace worldtest;

class LevelStart : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_environment();
        camtest::ensure_environment();
        entity_calls().clear();
    }
    BareWorld w;
};

// The start takes the level's name and a share of the save slot, then asks the registry: a level
// it does not know, or one of the kind without a level mode, goes no further.
TEST_F(LevelStart, StartTakesTheNameAndSlotBeforeAskingTheRegistry) {
    empty_level_registry();
    add_level(u"quay", world_k::KIND_NONE);
    for (const char16_t* level : {u"harbour", u"quay"}) {
        BareWorld fresh;
        cu::wstr_empty(fresh.g->levelName, sp());
        WString name{};
        cu::wstr_literal(name, level, sp());
        FakeEntity slot_object;
        SharedPtr slot = world::owning(slot_object.addr(), sp());
        f_0022a9f0(fresh.addr(), gaddr(&name), gaddr(&slot), 0, sp());
        const GameWorld& g = *fresh.g;
        EXPECT_EQ(g.populateState, 0);
        EXPECT_TRUE(cu::wstr_equal(gaddr(&g.levelName), gaddr(&name), sp()));
        EXPECT_EQ(g.saveSlot.ptr.obj, slot_object.addr());
        EXPECT_EQ(use_count(slot.ctrl), 2);
        EXPECT_EQ(g.levelMode.ptr.obj, 0u) << "no level mode";
        cu::wstr_free(name, sp());
    }
}

TEST_F(LevelStart, ResetEmptiesTheWorldsLevelStateFirst) {
    FakeEntity kept, gone;
    kept.answers[EntitySlot::ContactQuery] = 1;
    for (FakeEntity* f : {&kept, &gone}) f->world = w.addr(), w.own(*f);
    FakeEntity checkpoint;
    SharedPtr cp = world::owning(checkpoint.addr(), sp());
    cu::slot_vector_push(w.g->checkpoints, cp, sp());
    shared_release(cp, sp());
    w.g->levelEnded = 1, w.g->endedTime = 900, w.g->endDelayElapsed = 1, w.g->stateMask = 0x7FF;
    w.g->environmentValue = 0.25f;
    f_000650f8(gaddr(&w.g->environmentTicker), 0, fbits(1000.0f), fbits(5.0f), sp());
    w.g->tintAmount = 0.5f, w.g->tintColour = 0x123456;
    empty_culler(*w.g);
    // The reset ends on the play state's controller: a stand-in block for it.
    static u8 play_state[2048] = {};
    const auto with_controller = [] {
        const u32 app = lo32(f_00207ee8(0, 0, 0, 0, sp()));
        ref<u32>(app + offsetof(GameApplication, playState)) = gaddr(play_state);
    };
    const auto r = childstop::run(
        [&] {
            with_controller();
            f_00224f68(w.addr(), 0, 0, 1, sp());
        },
        [&] {
            const GameWorld& g = *w.g;
            std::printf(
                "kept=%d checkpoints=%d cleared=%d value=%d tint=%d\n",
                w.entities() == std::vector<u32>{kept.addr()},
                checkpoint.deleted == 1 && g.checkpoints.end == g.checkpoints.begin,
                g.levelEnded == 0 && g.endedTime == 0 && g.endDelayElapsed == 0 && g.stateMask == 0,
                g.environmentValue == asf(lo32(f_00064bd4(gaddr(&g.environmentTicker), 0, 0, 0, sp()))) &&
                    g.environmentValue != world_k::ENVIRONMENT_START,
                g.tintAmount == 0.0f && g.tintColour == 0xFFFFFFFFu);
        });
    // The environment ticker is reset and the fade layer applies its value at once (it differs
    // from the start value); the tint, the level points and the timed events are reset before the
    // engagement slots' reset.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("kept=1 checkpoints=1 cleared=1 value=1 tint=1"), std::string::npos) << r.out;
    // Both populations run through the reset (the engagement slots get their capacities) to
    // their end.
    for (auto populate : {f_00229e30, f_00229684}) {
        BareWorld fresh;
        empty_culler(*fresh.g);
        const auto p = childstop::run(
            [&] {
                with_controller();
                populate(fresh.addr(), 0, 0, 0, sp());
            },
            [&] {
                const EngagementSlots& slots = ref<EngagementSlots>(gaddr(fresh.g->pathNetwork));
                std::printf("state=%d slots=%d\n", fresh.g->populateState,
                            slots.capacities[0] == 2 && slots.capacities[1] == 1 && slots.lists[1] != 0);
            });
        EXPECT_EQ(p.status, 0) << p.err;
        EXPECT_NE(p.out.find("state=3 slots=1"), std::string::npos) << p.out;
    }
}

TEST_F(LevelStart, ZonesGoOnlyToEntitiesThatMayHaveOne) {
    FakeEntity frozen(0, EF_NO_BODY), kept_out, free_one;
    kept_out.answers[EntitySlot::ContactQuery] = 1;
    for (FakeEntity* f : {&frozen, &kept_out, &free_one}) w.own(*f);
    f_0021e63c(w.addr(), 0, 0, 0, sp());
    // Each entity is also asked, as a possible zone, by the lookup made for free_one (slot 7).
    EXPECT_EQ(slots_called(frozen.addr()), std::vector<u32>{7}) << "never a candidate";
    EXPECT_EQ(slots_called(kept_out.addr()), (std::vector<u32>{7, 6, 7})) << "excluded by its second test";
    EXPECT_EQ(slots_called(free_one.addr()), (std::vector<u32>{7, 6, 10, 49, 7}));
    EXPECT_TRUE(entities_called(EntitySlot::Bounds).empty()) << "no zone, no box";
}

TEST_F(LevelStart, RewindStepsOnlyThePointsThatAskForIt) {
    const u32 node = camtest::group(u"lift");
    u32 asks[19] = {0x10}, ignores[19] = {0x0F};
    asks[17] = node;
    ignores[17] = 1;  // an address nothing may touch
    for (u32* p : {asks, ignores}) {
        SharedPtr point{gaddr(p), 0};
        cu::slot_vector_push(w.g->levelPoints, point, sp());
    }
    f_0021d5b0(w.addr(), 0, 0, 0, sp());
    EXPECT_EQ(scenetest::refs(node), 1);
    camtest::drop(node);
}

TEST_F(LevelStart, MarkerSpawnsNeedNamedNodesAndBuildOnePhysicsObject) {
    // Marker meshes are found by their appearance's name prefix.
    const u32 root = camtest::group(u"root"), holder = camtest::group(u"holder");
    const u32 look = camtest::appearance(u"M2_crate");
    const u32 marker = camtest::mesh(u"crate", {look});
    camtest::add(holder, marker);
    camtest::add(root, holder);
    w.g->levelRoot = root;
    WString absent{}, present{};
    cu::wstr_literal(absent, u"M9", sp());
    cu::wstr_literal(present, u"M2", sp());
    f_0022a324(w.addr(), 2, gaddr(&absent), 3, sp());
    EXPECT_TRUE(w.entities().empty());
    // The marker's mesh becomes the collision mesh (this one has no geometry to give), then the
    // entity is made and filed into the world's entity list.
    const auto r = childstop::run([&] {
        // The new entity's body goes into the physics world.
        f_0003ccd0(0, 0, 0, 0, sp());
        static PhysicsWorldState physics;
        f_000c4038(gaddr(&physics), 0, 0, 0, sp());
        w.g->physicsWorld = physics.world;
        f_0022a324(w.addr(), 2, gaddr(&present), 3, sp());
        const std::vector<u32> listed = w.entities();
        std::fprintf(stderr, "listed=%zu type=%u\n", listed.size(),
                     listed.empty() ? 0u : ref<Entity>(listed[0]).typeId);
    });
    EXPECT_NE(r.err.find("[PHYSICS] mesh_without_geometry=" + std::to_string(marker)), std::string::npos)
        << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("listed=1 type=2"), std::string::npos) << r.err;
    for (u32 o : {root, holder, marker, look}) camtest::drop(o);
}

TEST_F(LevelStart, TheLevelChannelIsMadeOnce) {
    const u32 first = lo32(f_0022728c(0, 0, 0, 0, sp()));
    EXPECT_NE(first, 0u);
    EXPECT_EQ(lo32(f_0022728c(0, 0, 0, 0, sp())), first);
}

}  // namespace
