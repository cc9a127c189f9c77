// Saving and restoring the world: a level mode without progress saves nothing; the restore
// removes the entities that are not kept and brings a player when none was placed; the
// checkpoints are rebuilt from the first checkpoint's records.
#include <algorithm>

#include "game/gamedata/level_data_layout.h"
#include "game/shell/physics_world_state.h"
#include "world_test_util.h"

namespace {

using namespace worldtest;

class SaveRestore : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_environment();
        entity_calls().clear();
        mode.e.vtable = fake_entity_vtable();
        w.g->levelMode.ptr = world::owning(mode.addr(), sp());
    }
    BareWorld w;
    FakeEntity mode;
};

TEST_F(SaveRestore, AWorldWithoutProgressOrSlotSavesNothing) {
    FakeEntity e, slot;
    w.own(e);
    mode.answers[4] = 3;  // the level kind that keeps no progress
    w.g->saveSlot.ptr = world::owning(slot.addr(), sp());
    f_0021d634(w.addr(), 0, 0, 0, sp());
    EXPECT_TRUE(slots_called(e.addr()).empty());
    EXPECT_TRUE(slots_called(slot.addr()).empty());
    shared_release(w.g->saveSlot.ptr, sp());
    world::make_empty(w.g->saveSlot, sp());
    mode.answers[4] = 1;
    f_0021d634(w.addr(), 0, 0, 0, sp());
    EXPECT_TRUE(slots_called(e.addr()).empty()) << "no slot to save into";
}

TEST_F(SaveRestore, RestoreRemovesWhatIsNotKeptAndBringsAPlayer) {
    FakeEntity kept, gone;
    kept.answers[EntitySlot::ContactQuery] = 1;
    for (FakeEntity* f : {&kept, &gone}) f->world = w.addr(), w.own(*f);
    const auto r = childstop::run(
        [&] {
            // The player's body goes into the physics world, whose ground its load probes.
            static PhysicsWorldState physics;
            f_000c4038(gaddr(&physics), 0, 0, 0, sp());
            w.g->physicsWorld = physics.world;
            f_00229358(w.addr(), 0, 0, 0, sp());
        },
        [&] {
            const std::vector<u32> e = w.entities();
            const u32 player = w.g->target.ptr.obj;
            std::printf("kept=%d player=%d\n",
                        !e.empty() && e.front() == kept.addr() &&
                            std::find(e.begin(), e.end(), gone.addr()) == e.end(),
                        player && player != kept.addr() && player != gone.addr());
        });
    // No level definition and no player: the player (type 1) is made next and becomes the world's
    // target; its load probes the ground below its position (there is none) and the restore
    // completes.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("kept=1 player=1"), std::string::npos) << r.out << r.err;
}

TEST_F(SaveRestore, CheckpointsAreRebuiltFromTheFirstCheckpointsRecords) {
    // A definition whose second record list holds one record of the first checkpoint's name.
    LevelDataSet def{};
    LevelTreeEntry first{}, other{};
    cu::wstr_literal(first.parentName, u"start", sp());
    cu::wstr_literal(other.parentName, u"later", sp());
    for (LevelTreeEntry* e : {&other, &first}) {
        SharedPtr h = world::owning(0, sp());
        h.obj = gaddr(e);
        cu::slot_vector_push(def.treeEntries, h, sp());
        h.obj = 0;
        shared_release(h, sp());
    }
    SharedPtr d = world::owning(0, sp());
    d.obj = gaddr(&def);
    w.g->levelDefinition.ptr = d;
    w.g->currentCheckpoint = 0x1234;
    const auto report = [&] {
        std::printf("current=%u room=%u\n", w.g->currentCheckpoint,
                    (w.g->checkpoints.cap_end - w.g->checkpoints.begin) / 12);
    };
    const auto r = childstop::run(
        [&] {
            f_00228f84(w.addr(), 0, 0, 0, sp());
            report();
        },
        report);
    EXPECT_EQ(r.status, 0) << "the first record's checkpoint is made: " << r.err;
    EXPECT_NE(r.out.find("current=0 room=2"), std::string::npos) << r.out;

    // Without records and without progress there is nothing to restore.
    w.g->levelDefinition.ptr.obj = 0;
    f_00228f84(w.addr(), 0, 0, 0, sp());
    EXPECT_EQ(w.g->currentCheckpoint, 0u);
    EXPECT_EQ(cu::slot_vector_size(w.g->checkpoints), 0u);
}

}  // namespace
