// The world's frame: the two update passes (which entities each visits, and when a newcomer is
// visited), the late pass and flush before the activation range, the end-of-level check, and the
// order of the frame up to the timed events.
#include <btBulletDynamicsCommon.h>

#include "world_test_util.h"

namespace {

using namespace worldtest;

// Of the tuning record: the activation range's lower bound (float) and the end delay (ms).
constexpr u32 kActivationMin = 884, kEndDelay = 2516;

class WorldUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_environment();
        entity_calls().clear();
    }
    void updating(FakeEntity& f) {
        w.own(f);
        world::ptr_push(w.g->updateEntities, f.addr(), sp());
    }
    BareWorld w;
};

TEST_F(WorldUpdate, FirstPassVisitsEntitiesAddedDuringThePass) {
    FakeEntity a, newcomer;
    updating(a);
    a.hook = [&](u32 slot, u32, u32, u32) -> u64 {
        if (slot == EntitySlot::Update) world::ptr_push(w.g->updateEntities, newcomer.addr(), sp());
        return ~0ull;
    };
    f_0021cf14(w.addr(), 16, 0, 0, sp());
    EXPECT_EQ(entities_called(EntitySlot::Update), (std::vector<u32>{a.addr(), newcomer.addr()}));
    for (const EntityCall& c : entity_calls()) EXPECT_EQ(c.a, 16u);
}

TEST_F(WorldUpdate, SecondPassSkipsRemovedIdleAndDistantNearOnlyEntities) {
    struct Row {
        u32 flags;
        bool updated;
    } rows[] = {
        {0, true},
        {EF_REMOVED, false},
        {EF_NO_UPDATE, false},
        {EF_UPDATE_NEAR_ONLY, false},
        {EF_UPDATE_NEAR_ONLY | EF_NEAR, true},
        {EF_NEAR, true},
        {EF_REMOVED | EF_NEAR, false},
    };
    std::vector<FakeEntity> fakes(std::size(rows));
    std::vector<u32> want;
    for (size_t i = 0; i < fakes.size(); i++) {
        fakes[i].e.flags = rows[i].flags;
        updating(fakes[i]);
        if (rows[i].updated) want.push_back(fakes[i].addr());
    }
    FakeEntity newcomer;
    fakes[0].hook = [&](u32 slot, u32, u32, u32) -> u64 {
        if (slot == EntitySlot::UpdateActive) world::ptr_push(w.g->updateEntities, newcomer.addr(), sp());
        return ~0ull;
    };
    w.g->stateMask = 0xFFFF;
    f_0021df5c(w.addr(), 20, 0, 0, sp());
    EXPECT_EQ(entities_called(EntitySlot::UpdateActive), want) << "the newcomer waits for the next frame";
    EXPECT_EQ(w.g->stateMask, 0xFFFFu & ~0x11Cu) << "only the frame signals are cleared";
}

// A class whose table fills none of the three update slots is passed over by every pass (its
// neighbours are still visited) rather than stopping the frame on an empty slot.
TEST_F(WorldUpdate, PassesPassOverAClassWithoutUpdateOperations) {
    FakeEntity plain, busy;
    std::vector<u32> table(ptr<u32>(plain.e.vtable), ptr<u32>(plain.e.vtable) + EntitySlot::Count);
    for (u32 slot : {EntitySlot::Update, EntitySlot::UpdateActive, EntitySlot::PostPhysicsUpdate}) table[slot] = 0;
    plain.e.vtable = gaddr(table.data());
    for (FakeEntity* f : {&plain, &busy}) {
        updating(*f);
        world::ptr_push(w.g->lateUpdateEntities, f->addr(), sp());
    }
    f_0021cf14(w.addr(), 16, 0, 0, sp());
    f_0021df5c(w.addr(), 16, 0, 0, sp());
    f_00225660(w.addr(), 16, 0, 0, sp());
    for (u32 slot : {EntitySlot::Update, EntitySlot::UpdateActive, EntitySlot::PostPhysicsUpdate})
        EXPECT_EQ(entities_called(slot), std::vector<u32>{busy.addr()}) << slot;
}

// The late pass visits the entities that are not removed, the flush drops the pending ones, and
// then the scene entities within the activation range of the target are marked near (the range
// here is the tuning's lower bound: no far plane, no fog).
TEST_F(WorldUpdate, LatePassSkipsRemovedEntitiesAndFlushesBeforeTheRange) {
    FakeEntity late, removed, player, leaving, close(0, EF_NO_BODY), distant(0, EF_NO_BODY | EF_NEAR);
    removed.e.flags = EF_REMOVED;
    for (FakeEntity* f : {&late, &removed}) {
        w.own(*f);
        world::ptr_push(w.g->lateUpdateEntities, f->addr(), sp());
    }
    w.own(leaving);
    world::ptr_push(w.g->pendingRemovals, leaving.addr(), sp());
    shared_copy(w.g->target.ptr, w.own(player));
    player.at(1, 0, 0);
    close.at(4, 0, 4);        // 5 away
    distant.at(1, 0, 30.5f);  // 30.5 away
    for (FakeEntity* f : {&close, &distant}) {
        w.own(*f);
        world::ptr_push(w.g->sceneEntities, f->addr(), sp());
    }
    ref<float>(world::tuning(sp()) + kActivationMin) = 30.0f;
    f_00225660(w.addr(), 33, 0, 0, sp());
    EXPECT_EQ(entities_called(EntitySlot::PostPhysicsUpdate), std::vector<u32>{late.addr()});
    EXPECT_EQ(w.entities(),
              (std::vector<u32>{late.addr(), removed.addr(), player.addr(), close.addr(), distant.addr()}));
    EXPECT_FALSE(entities_called(EntitySlot::GetPosition).empty());
    EXPECT_NE(close.e.flags & EF_NEAR, 0u);
    EXPECT_EQ(distant.e.flags & EF_NEAR, 0u);
}

// The end is sticky; the delay counts from the frame it is reported until it passes the tuning's
// end delay, and then nothing is asked or counted any more.
TEST_F(WorldUpdate, LevelEndIsStickyAndCountsTheDelayOnce) {
    FakeEntity mode, player;
    SharedPtr m = world::owning(mode.addr(), sp());
    w.g->levelMode.ptr = m;
    shared_copy(w.g->target.ptr, w.own(player));
    ref<s32>(world::tuning(sp()) + kEndDelay) = 120;
    // Nobody reports the end: nothing counts.
    f_0021c878(w.addr(), 50, 0, 0, sp());
    EXPECT_EQ(w.g->levelEnded, 0);
    EXPECT_EQ(w.g->endedTime, 0);
    EXPECT_EQ(slots_called(mode.addr()), std::vector<u32>{6});
    EXPECT_EQ(slots_called(player.addr()), std::vector<u32>{95});

    // The target reports it: the delay counts in this frame already.
    player.answers[95] = 1;
    const struct {
        s32 time;
        u8 elapsed;
    } frames[] = {{50, 0}, {100, 0}, {150, 1}, {150, 1}};
    for (const auto& f : frames) {
        f_0021c878(w.addr(), 50, 0, 0, sp());
        EXPECT_EQ(w.g->levelEnded, 1);
        EXPECT_EQ(w.g->endedTime, f.time);
        EXPECT_EQ(w.g->endDelayElapsed, f.elapsed) << f.time;
    }
    // Once the delay has elapsed nothing is asked any more, even when the target takes it back.
    player.answers[95] = 0;
    entity_calls().clear();
    f_0021c878(w.addr(), 50, 0, 0, sp());
    EXPECT_EQ(w.g->levelEnded, 1);
    EXPECT_EQ(w.g->endedTime, 150);
    EXPECT_TRUE(entity_calls().empty());
}

TEST_F(WorldUpdate, FrameRunsThePassesAndThePhysicsStepInOrder) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld physics(&dispatcher, &broadphase, &solver, &config);
    physics.setGravity(btVector3(0, -10, 0));
    btSphereShape shape(1);
    btRigidBody ball(1, nullptr, &shape, btVector3(1, 1, 1));
    physics.addRigidBody(&ball);
    w.g->physicsWorld = gaddr(&physics);

    FakeEntity a, player;
    updating(a);
    shared_copy(w.g->target.ptr, w.own(player));
    const auto passes_report = [&] {
        std::vector<u32> order;
        for (const EntityCall& c : entity_calls()) order.push_back(c.slot);
        const bool passes =
            order.size() >= 2 && order[0] == EntitySlot::Update && order[1] == EntitySlot::UpdateActive;
        const auto asked = slots_called(player.addr());
        const bool positions_only = !asked.empty() && asked[0] == EntitySlot::GetPosition;
        std::printf("passes=%d fell=%d untouched=%d stepping=%d\n", passes,
                    ball.getWorldTransform().getOrigin().y() < 0, positions_only,
                    (w.g->stateMask & WORLD_STATE_STEPPING) != 0);
    };
    const auto r = childstop::run(
        [&] {
            f_0022a20c(w.addr(), 100, 0, 0, sp());
            passes_report();
        },
        passes_report);
    // The environment update, the animated level points and the activation range follow (the
    // target is asked for its position first), then the timed events' tick.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("passes=1 fell=1 untouched=1 stepping=0"), std::string::npos) << r.out;

    // A target that moved has its flag cleared before its tap handling.
    player.e.flags = EF_MOVED;
    entity_calls().clear();
    const auto report = [&] {
        const auto s = slots_called(player.addr());
        std::printf("cleared=%d tapped=%d\n", (player.e.flags & EF_MOVED) == 0,
                    !s.empty() && s[0] == HotspotSlot::TapHandling);
    };
    const auto moved = childstop::run(
        [&] {
            f_0022a20c(w.addr(), 0, 0, 0, sp());
            report();
        },
        report);
    EXPECT_EQ(moved.status, 0) << moved.err;
    EXPECT_NE(moved.out.find("cleared=1 tapped=1"), std::string::npos) << moved.out;
    physics.removeRigidBody(&ball);
}

}  // namespace
