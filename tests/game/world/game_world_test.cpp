// The game world's own construction and destruction: the fields set before the first helper of
// another subsystem is built, the removal of every entity and static body first on destruction
// and the release of every shared member,
// the reset of the static collision object and the destruction of the timed events.
#include <btBulletDynamicsCommon.h>

#include "game/behaviour/behaviour_layout.h"
#include "world_test_util.h"

namespace {

using namespace worldtest;

// The word of the global options record that counts the world's static bodies.
constexpr u32 kOptionsStaticBodies = 26 * 4;

class GameWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_environment();
        entity_calls().clear();
    }
};

TEST_F(GameWorldTest, ConstructionSetsTheWorldsOwnFieldsFirst) {
    GameWorld* g = static_cast<GameWorld*>(std::malloc(sizeof(GameWorld)));
    std::memset(g, 0xAB, sizeof *g);
    const u32 physics = 0x1234560;
    const auto r = childstop::run(
        [&] { f_0022b7a4(gaddr(g), physics, 0, 0, sp()); },
        [&] {
            bool empty = true;
            for (const SharedSlot* s :
                 {&g->saveSlot, &g->levelMode, &g->gameCamera, &g->levelDefinition, &g->target})
                empty &= is_empty_handle(s->ptr);
            for (const SharedSlot& s : g->levelAssets) empty &= is_empty_handle(s.ptr);
            const bool lists = g->allEntities.begin == 0 && g->sceneEntities.end == 0 &&
                               g->pendingRemovals.cap_end == 0 && g->checkpoints.begin == 0 &&
                               g->timedEvents.end == 0;
            const u32 head = gaddr(g->flag8000Entities);
            std::printf("state=%d physics=%d empty=%d name=%d lists=%d head=%d zero=%d\n", g->populateState,
                        g->physicsWorld == physics, empty, g->levelName.begin == g->levelName.end, lists,
                        g->flag8000Entities[0] == head && g->flag8000Entities[1] == head,
                        g->nextRecordNumber == 0 && g->currentCheckpoint == 0 && g->levelEnded == 0 &&
                            g->levelRoot == 0 && g->elapsedTime == 0 && g->sceneWorld == 0);
            const u32 nav = gaddr(g->navGraph), tint = gaddr(&g->tintNodes[1]);
            std::printf("colours=%d mask=%d nav=%d tint=%d statics=%d\n",
                        g->tintColour == 0x00FFFFFFu && g->levelColour == 0xFFFFFFFFu, g->stateMask == 0,
                        g->navGraph[0] == nav && g->navGraph[1] == nav,
                        g->tintNodes[1] == tint && g->tintNodes[2] == tint,
                        g->staticBodies.begin == 0 && is_empty_handle(g->staticShape.ptr));
            const EngagementSlots& slots = ref<EngagementSlots>(gaddr(g->pathNetwork));
            std::printf("slots=%d\n", slots.world == gaddr(g) && slots.limit == 2 && slots.lists[0] != 0);
            // The third fog spans the tuning's distance on both sides, in the tuning's colour.
            const u32 t = world::tuning(sp());
            const float d = float(ref<s32>(t + 300));
            const Fog* fog = g->fogC ? &ref<Fog>(g->fogC) : nullptr;
            std::printf("fog c=%d\n", fog && fog->near_distance == -d && fog->far_distance == d &&
                                          fog->colour == ref<u32>(t + 296));
        });
    // The construction runs to its end: the world's own fields, the culler, the tickers, the
    // navigation graph and the tint list are set up, the engagement slots are bound to the world,
    // and the level definition and scene follow.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("state=-1 physics=1 empty=0 name=1 lists=1 head=1 zero=0\n"
                         "colours=1 mask=1 nav=1 tint=1 statics=1\nslots=1\nfog c=1"),
              std::string::npos)
        << r.out;
    std::free(g);
}

TEST_F(GameWorldTest, NavigationListHeadsPointAtThemselves) {
    u32 graph[6];
    std::memset(graph, 0xCD, sizeof graph);
    f_001a1234(gaddr(graph), 0, 0, 0, sp());
    EXPECT_EQ(graph[0], gaddr(&graph[0]));
    EXPECT_EQ(graph[1], gaddr(&graph[0]));
    EXPECT_EQ(graph[3], gaddr(&graph[3]));
    EXPECT_EQ(graph[4], gaddr(&graph[3]));
    EXPECT_EQ(graph[2], 0xCDCDCDCDu) << "the words beside the heads are the graph's";
}

TEST_F(GameWorldTest, DestructionRemovesEveryEntityAndStaticBodyFirst) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld physics(&dispatcher, &broadphase, &solver, &config);
    btBoxShape box(btVector3(1, 1, 1));
    btRigidBody wall(0, nullptr, &box);
    physics.addRigidBody(&wall);

    BareWorld w;
    w.g->physicsWorld = gaddr(&physics);
    // The lists the destruction empties after the entities, as the constructor leaves them.
    f_001a1234(gaddr(w.g->navGraph), 0, 0, 0, sp());
    w.g->tintNodes[1] = w.g->tintNodes[2] = gaddr(&w.g->tintNodes[1]);
    world::make_empty(w.g->staticShape, sp());
    empty_culler(*w.g);
    FakeEntity a, b;
    for (FakeEntity* f : {&a, &b}) f->world = w.addr(), w.own(*f);
    u32 holder[2] = {gaddr(&wall), 0};  // a static body entry: the body is its object's first word
    SharedPtr entry{gaddr(holder), 0};
    cu::slot_vector_push(w.g->staticBodies, entry, sp());
    // The shared members: the level's assets and definition, the target, the camera, the level
    // mode, the save slot and the static collision object.
    SharedSlot* const shared[] = {&w.g->levelAssets[0], &w.g->levelAssets[1], &w.g->levelAssets[2],
                                  &w.g->levelAssets[3], &w.g->levelAssets[4], &w.g->levelAssets[5],
                                  &w.g->levelAssets[6], &w.g->target,         &w.g->levelDefinition,
                                  &w.g->gameCamera,     &w.g->levelMode,      &w.g->saveSlot,
                                  &w.g->staticShape};
    std::vector<FakeEntity> members(std::size(shared));
    for (size_t i = 0; i < members.size(); i++) {
        SharedPtr old = shared[i]->ptr;
        shared[i]->ptr = world::owning(members[i].addr(), sp());
        if (old.ctrl) shared_release(old, sp());
    }

    const u32 options = lo32(f_00047260(0, 0, 0, 0, sp()));
    ref<u32>(options + kOptionsStaticBodies) = 1;
    const auto r = childstop::run(
        [&] { f_0022518c(w.addr(), 0, 0, 0, sp()); },
        [&] {
            std::printf("removed=%d deleted=%d bodies=%d options=%u\n",
                        entities_called(EntitySlot::Remove).size() == 2, a.deleted == 1 && b.deleted == 1,
                        physics.getNumCollisionObjects(), ref<u32>(options + kOptionsStaticBodies));
            int gone = 0;
            for (const FakeEntity& m : members) gone += m.deleted == 1;
            std::printf("members=%d of %d\n", gone, int(members.size()));
        });
    // The global options record forgets the static bodies; the destruction then runs to its end.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("removed=1 deleted=1 bodies=0 options=0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("members=13 of 13"), std::string::npos) << r.out;
    ref<u32>(options + kOptionsStaticBodies) = 0;
    physics.removeRigidBody(&wall);
}

TEST_F(GameWorldTest, StaticShapeResetReleasesAHeldObjectOnly) {
    FakeEntity shape;
    SharedPtr p = world::owning(shape.addr(), sp());
    f_0021dce4(gaddr(&p), 0, 0, 0, sp());
    EXPECT_EQ(shape.deleted, 1);
    EXPECT_EQ(p.obj, 0u);
    ASSERT_NE(p.ctrl, 0u);
    EXPECT_EQ(ref<u8>(p.ctrl + 12), 20) << "a fresh owning block";
    const u32 block = p.ctrl;
    f_0021dce4(gaddr(&p), 0, 0, 0, sp());
    EXPECT_EQ(p.ctrl, block) << "a null object is left alone";
    shared_release(p, sp());
}

TEST_F(GameWorldTest, TimedEventsReleaseTheirHandlesAndStorage) {
    FakeEntity a, b;
    ObjectVector events{};
    const u32 block = cu::global_new(2 * TIMED_EVENT_SIZE, sp());
    events.begin = block, events.end = events.cap_end = block + 2 * TIMED_EVENT_SIZE;
    FakeEntity* owners[2] = {&a, &b};
    for (u32 i = 0; i < 2; i++) {
        TimedEvent& e = ref<TimedEvent>(block + i * TIMED_EVENT_SIZE);
        e.entity.ptr = world::owning(owners[i]->addr(), sp());
        cu::wstr_literal(e.name, i ? u"door_open_after_the_long_wait" : u"x", sp());
        e.countdown = 100;
    }
    f_0021d4c0(gaddr(&events), 0, 0, 0, sp());
    EXPECT_EQ(a.deleted + b.deleted, 2);
    EXPECT_EQ(events.begin, 0u);
    EXPECT_EQ(events.end, 0u);
}

}  // namespace
