// The model mount trigger: its build (physics mode, shape, collision filter, centre of mass), the
// mount of state 1 (the player's pose lists are beyond this build: children stop there), the end
// of state 1 by time or distance, the mirrored pose, the release by contact on the next update,
// the wait for the spawned entity and the finish.
#include <cstdio>

#include "../shell/child_stop.h"
#include "game/entities/entity_support.h"
#include "game/gamedata/level_helpers.h"
#include "game/gamedata/profile_support.h"
#include "game/player/player_layout.h"
#include "game/world/physics/body_adapter.h"
#include "trigger_fixture.h"

using namespace enttest;
using namespace trigtest;

namespace {

struct Mount {
    AppFirst app;
    TestWorld w;
    TestSaveSlot slot;
    Placement p;
    Record r;
    Trigger t;
    u32 player = 0;
    explicit Mount(const char16_t* param = u"", s32 duration = 0)
        : r(u"mount", param, 0, duration),
          t(w, f_001bfe74, sizeof(ModelMountTrigger), 94, SequenceSlot::Count) {
        w.game().saveSlot.ptr.obj = slot.addr();
        p.name(u"mount");
        t.place(p, r);
        vcall(t.e, EntitySlot::Build, 0, 0, 0, sp());
        t.own_table();
        calls().clear();
    }
    ModelMountTrigger& m() { return t.as<ModelMountTrigger>(); }
    // A player on the world at a place.
    void add_player(float x, float y, float z) {
        player = w.built();
        w.test_slots(player);
        const GuestTransform at_ = at(x, y, z);
        body_set_transform(ref<Entity>(player).body.ptr.obj, gaddr(&at_));
        w.game().target.ptr.obj = player;
    }
    void place_trigger(float x, float y, float z) {
        const GuestTransform at_ = at(x, y, z);
        body_set_transform(ref<Entity>(t.e).body.ptr.obj, gaddr(&at_));
    }
    void update(u32 dt) { vcall(t.e, EntitySlot::Update, dt, 0, 0, sp()); }
    bool gone() {
        DocCursor c = slot.record(u"mount");
        return gd::valid(c) && gd::read_bool(c, ENTITY_GONE_KEY, false, sp());
    }
};

TEST(ModelMountTrigger, BuildChoosesThePhysicsModeByItsParameter) {
    const float height = [] {
        TestWorld w;
        return ent::tuning(24, sp());
    }();
    {
        Mount plain;
        EXPECT_EQ(plain.m().physics, 0);
        EXPECT_EQ(plain.m().state, 0);
        EXPECT_EQ(ref<Entity>(plain.t.e).comOffset.m[13], 0.5f * height);
        EXPECT_EQ(ref<Entity>(plain.t.e).comOffset.m[12], 0.0f);
        EXPECT_EQ(lo32(vcall(plain.t.e, 21, 0, 0, 0, sp())), 0u);
    }
    Mount physical(u"physics");
    EXPECT_EQ(physical.m().physics, 1);
    EXPECT_EQ(ref<Entity>(physical.t.e).collisionGroup, 16);
    EXPECT_EQ(ref<Entity>(physical.t.e).collisionMask, 0xFEE0);
    EXPECT_NE(ref<Entity>(physical.t.e).shape.ptr.obj, 0u);
    // Active in physics mode is slot 94 there; slots 17 and 18 answer the same.
    EXPECT_EQ(lo32(vcall(physical.t.e, 21, 0, 0, 0, sp())), 0u);
    physical.m().state = 1;
    for (u32 slot : {17u, 18u, 21u}) EXPECT_EQ(lo32(vcall(physical.t.e, slot, 0, 0, 0, sp())), 1u) << slot;
}

// The mount saves the body pose, stands in for the player and switches the linked entities on; its
// copied model is split into pose lists and posed by the player's two animation players.
TEST(ModelMountTrigger, MountStandsInForThePlayer) {
    static Mount* g_m;
    static Linked* g_door;
    const auto res = childstop::run(
        [] {
            g_m = new Mount;
            g_door = new Linked(g_m->w, 14, u"mount");
            g_m->add_player(1, 0, 0);
            g_m->place_trigger(3, 4, 5);
            vcall(g_m->t.e, SequenceSlot::Start, 0, 0, 0, sp());
        },
        [] {
            const ModelMountTrigger& m = g_m->m();
            std::printf("state=%d saved=%g,%g,%g stand_in=%d door=%d\n", m.state, asf(m.saved[12]),
                        asf(m.saved[13]), asf(m.saved[14]),
                        ref<Player>(g_m->player).displayObject == g_m->t.e ? 1 : 0,
                        ref<Entity>(g_door->e).nestCount);
        });
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(res.out, "state=1 saved=3,4,5 stand_in=1 door=1\n");
}

// State 1 ends when the player comes within 2 of the trigger, or once the time passes a non-zero
// mount duration; a duration of 0 leaves only the distance.
TEST(ModelMountTrigger, MountedStateEndsByDistanceOrTime) {
    {
        Mount m(u"", 0);
        m.add_player(0.5f, 0, 0);
        m.m().state = 1;
        m.update(5000);
        EXPECT_EQ(m.m().state, 2);
        EXPECT_EQ(m.m().base.overlay.duration, 150);
        EXPECT_EQ(m.m().base.overlayEnd, COLOUR_WHITE);
    }
    {
        Mount m(u"", 100);
        m.add_player(50, 0, 0);
        m.m().state = 1;
        m.update(150);
        EXPECT_EQ(m.m().state, 2);
    }
}

// A far player within the duration keeps the mount and is posed like the trigger's model.
TEST(ModelMountTrigger, FarPlayerIsPosedWhileMounted) {
    static Mount* g_m;
    const auto res = childstop::run(
        [] {
            g_m = new Mount(u"", 1000);
            g_m->add_player(50, 0, 0);
            g_m->m().state = 1;
            g_m->update(100);
        },
        [] { std::printf("state=%d\n", g_m->m().state); });
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(res.out, "state=1\n");
}

// The mounted pose mirrors the player about the saved place: 2S - P; outside state 1 nothing moves.
TEST(ModelMountTrigger, MountedPoseMirrorsThePlayerAboutTheSavedPlace) {
    Mount m;
    m.add_player(1, 2, 3);
    m.place_trigger(7, 7, 7);
    for (int i = 0; i < 3; i++) m.m().saved[12 + i] = fbits(float(4 + i));
    vcall(m.t.e, 36, 0, 0, 0, sp());
    GuestTransform t{};
    body_transform(ref<Entity>(m.t.e).body.ptr.obj, gaddr(&t));
    EXPECT_EQ(t.origin[0], 7.0f);
    m.m().state = 1;
    vcall(m.t.e, 36, 0, 0, 0, sp());
    body_transform(ref<Entity>(m.t.e).body.ptr.obj, gaddr(&t));
    EXPECT_FLOAT_EQ(t.origin[0], 2 * 4 - 1);
    EXPECT_FLOAT_EQ(t.origin[1], 2 * 5 - 2);
    EXPECT_FLOAT_EQ(t.origin[2], 2 * 6 - 3);
}

// In physics mode a contact lets the player go at once and ends the mount on the next update
// (removing the trigger inside the physics step is not safe); kind-5 objects and the plain mode
// are ignored.
TEST(ModelMountTrigger, ContactReleasesOnTheNextUpdate) {
    Mount m(u"physics");
    m.add_player(50, 0, 0);
    m.m().state = 1;
    ref<Player>(m.player).displayObject = m.t.e;
    std::vector<u8> other(128, 0);
    ref<u32>(gaddr(other.data()) + 84) = 5;
    vcall(m.t.e, 64, gaddr(other.data()), 0, 0, sp());
    EXPECT_EQ(ref<Player>(m.player).displayObject, m.t.e);
    ref<u32>(gaddr(other.data()) + 84) = 1;
    vcall(m.t.e, 64, gaddr(other.data()), 0, 0, sp());
    EXPECT_EQ(ref<Player>(m.player).displayObject, 0u);
    EXPECT_EQ(m.m().state, 1);
    EXPECT_EQ(count(m.t.e, EntitySlot::Remove), 0u);
    m.update(16);
    EXPECT_EQ(m.m().state, 5);
    EXPECT_EQ(count(m.t.e, EntitySlot::Remove), 1u);
    EXPECT_TRUE(m.gone());

    Mount plain;
    plain.add_player(50, 0, 0);
    plain.m().state = 1;
    ref<Player>(plain.player).displayObject = plain.t.e;
    vcall(plain.t.e, 64, gaddr(other.data()), 0, 0, sp());
    EXPECT_EQ(ref<Player>(plain.player).displayObject, plain.t.e);
}

// States 3 and 4 wait while the spawned entity is there, answers slot 68 and is not removed.
bool g_alive = true;
uint64_t alive(u32, u32, u32, u32, u32) { return ret(g_alive ? 1 : 0); }
TEST(ModelMountTrigger, WaitsForTheSpawnedEntity) {
    Mount m;
    Linked spawned(m.w, 34, nullptr);
    spawned.table[EntitySlot::BodyHit] = ktest::stub_of("mount_test_alive", alive);
    cu::shared_reset(m.m().spawned.ptr, sp());
    m.m().spawned.ptr.obj = spawned.e;  // not counted: the world list holds it
    m.m().state = 4;
    m.update(16);
    EXPECT_EQ(m.m().state, 4);
    g_alive = false;
    m.update(16);
    EXPECT_EQ(m.m().state, 5);
    m.m().spawned.ptr.obj = 0;

    // Without a spawned entity state 3 ends on the next update.
    Mount n;
    n.m().state = 3;
    n.update(16);
    EXPECT_EQ(n.m().state, 5);
    EXPECT_TRUE(n.gone());
}

// State 3 lets the player go and spawns the type-34 entity at the trigger: it is built and set up
// until its plain root state, which is beyond this build (the child stops there).
TEST(ModelMountTrigger, ReleaseSpawnsAtTheTrigger) {
    static Mount* g_m;
    const auto res = childstop::run(
        [] {
            g_m = new Mount;
            g_m->add_player(50, 0, 0);
            ref<Player>(g_m->player).displayObject = g_m->t.e;
            g_m->m().nodeA = 0x1234;
            f_001bffe4(g_m->t.e, 3, 0, 0, sp());
        },
        [] {
            std::printf("stand_in=%u nodes=%u\n", ref<Player>(g_m->player).displayObject,
                        g_m->m().nodeA | g_m->m().nodeB);
        });
    // The stand-in and the mount nodes are cleared before the spawn; the spawned creature's own
    // set-up then runs on into its behaviour, which is not this trigger's to test.
    EXPECT_EQ(res.out, "stand_in=0 nodes=0\n") << res.err;
}

}  // namespace
