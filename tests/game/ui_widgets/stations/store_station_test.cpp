// The store station entity: what construction leaves, the two list sources it owns, and the use
// test's rule (idle, near on the ground, station and player facing each other).
#include "../widget_test_util.h"
#include "game/ui_widgets/stations/store_station_layout.h"
#include "station_fixture.h"

using namespace stationtest;

namespace {

struct StoreRig {
    Rig rig;
    u32 station = 0;
    std::unique_ptr<u32[]> table;
    StoreRig() {
        wtest::environment();
        station = gaddr(std::calloc(1, STORE_STATION_SIZE));
        std::memset(ptr<u8>(station), 0xCD, STORE_STATION_SIZE);
        f_000a1850(station, rig.world.addr(), STORE_STATION_TYPE, 0, sp());
        table = hottest::test_table(station);
    }
    // A body for the station, borrowed from another entity of the world while the test runs.
    void give_body() {
        const u32 other = rig.world.built();
        ref<Entity>(station).body.ptr.obj = ref<Entity>(other).body.ptr.obj;
        borrowed = true;
    }
    bool borrowed = false;
    ~StoreRig() {
        if (borrowed) ref<Entity>(station).body.ptr.obj = 0;
        f_000a1388(station, 0, 0, 0, sp());
        std::free(ptr<void>(station));
    }
    StoreStation& s() { return ref<StoreStation>(station); }
    void place_player(float x, float y, float z, float turn) {
        const GuestTransform here = enttest::at(0, 0, 0);
        body_set_transform(ref<Entity>(station).body.ptr.obj, gaddr(&here));
        const GuestTransform t = enttest::rotated(0, 1, 0, turn, x, y, z);
        body_set_transform(ref<Entity>(rig.player).body.ptr.obj, gaddr(&t));
    }
    bool usable() { return lo32(f_000a0f34(station, 0, 0, 0, sp())) & 0xFF; }
};

}  // namespace

TEST(StoreStation, ConstructionLeavesAnIdleStationWithItsTwoEmptySources) {
    StoreRig r;
    const StoreStation& s = r.s();
    EXPECT_EQ(s.state, 0);
    EXPECT_EQ(s.timer, 0);
    EXPECT_EQ(s.selectedRow, 0);
    EXPECT_EQ(s.inventoryChanged, 0);
    EXPECT_EQ(s.tab, -1);
    EXPECT_EQ(s.screenFlag, 0);
    EXPECT_EQ(s.panel, 0u);
    EXPECT_EQ(s.labelsA, 0u);
    EXPECT_EQ(s.labelsB, 0u);
    EXPECT_EQ(s.screenObject.ptr.obj, 0u);
    ASSERT_NE(s.screenObject.ptr.ctrl, 0u);
    ASSERT_NE(s.offers, 0u);
    ASSERT_NE(s.requests, 0u);
    EXPECT_EQ(ref<u32>(s.offers), gaddr(vt_StoreOfferSource));
    EXPECT_EQ(lo32(vcall(s.offers, 2, 0, 0, 0, sp())), 0u) << "no offers before the first rebuild";
    EXPECT_EQ(lo32(vcall(s.requests, 2, 0, 0, 0, sp())), 0u);
    EXPECT_EQ(s.controller.kind, 0);
    // The class answers its own type and the entity root through its table.
    EXPECT_EQ(lo32(vcall(r.station, EntitySlot::IsA, StoreTypeId::Station, 0, 0, sp())) & 0xFF, 1u);
    EXPECT_EQ(lo32(vcall(r.station, EntitySlot::IsA, ENTITY_CLASS_ID, 0, 0, sp())) & 0xFF, 1u);
    EXPECT_EQ(lo32(vcall(r.station, EntitySlot::IsA, WidgetTypeId::Root, 0, 0, sp())) & 0xFF, 0u);
}

TEST(StoreStation, UsableOnlyIdleInFrontAndFacingItWhateverTheHeight) {
    StoreRig r;
    r.give_body();
    const u32 tuning = lo32(f_0022f7b8(0, 0, 0, 0, sp()));
    ref<float>(tuning + 3592) = 2.0f;
    ref<float>(tuning + 3596) = 0.5f;
    ref<float>(tuning + 3600) = 1.0f;
    constexpr float kTurn = 3.14159265f;
    struct Case {
        const char* what;
        float x, y, z, turn;
        s32 state;
        bool usable;
    } cases[] = {
        {"in front, facing it", 0, 0, 1, kTurn, 0, true},
        {"far above, in front", 0, 30, 1, kTurn, 0, true},
        {"a little to the side", 0.4f, 0, 1, kTurn, 0, true},
        {"too far", 0, 0, 3, kTurn, 0, false},
        {"in front, looking away", 0, 0, 1, 0, 0, false},
        {"behind, looking at it", 0, 0, -1, 0, 0, false},
        {"in front but busy", 0, 0, 1, kTurn, 4, false},
    };
    for (const Case& c : cases) {
        r.place_player(c.x, c.y, c.z, c.turn);
        r.s().state = c.state;
        EXPECT_EQ(r.usable(), c.usable) << c.what;
    }
    r.s().state = 0;
    ref<float>(tuning + 3592) = NAN;
    r.place_player(0, 0, 1, kTurn);
    EXPECT_FALSE(r.usable()) << "a NaN reach fails";
}

// A living creature of the world (type 25) close to the station keeps it from being used: the
// station asks the world whether anything alive and hostile is near. Once the creature is removed,
// or while it stands beyond the radius, the station is usable again; a living pick-up is no hostile.
TEST(StoreStation, ALivingCreatureNearTheStationKeepsItFromBeingUsed) {
    constexpr u32 kGuardedCreature = 25;
    StoreRig r;
    r.give_body();
    const u32 tuning = lo32(f_0022f7b8(0, 0, 0, 0, sp()));
    ref<float>(tuning + 3592) = 2.0f;
    ref<float>(tuning + 3596) = 0.5f;
    ref<float>(tuning + 3600) = 1.0f;
    r.place_player(0, 0, 1, 3.14159265f);
    ASSERT_TRUE(r.usable());

    const u32 creature = lo32(f_00179264(r.rig.world.addr(), kGuardedCreature, 0, 0, sp()));
    ASSERT_NE(creature, 0u);
    f_0017f5f8(creature, 0, 0, 0, sp());  // the base build gives it its body
    ASSERT_NE(ref<Entity>(creature).body.ptr.obj, 0u);
    r.rig.world.test_slots(creature);
    r.rig.world.list(creature);
    const struct {
        const char* what;
        float x;
        bool removed, usable;
    } cases[] = {
        {"alive, beside the station", 0.5f, false, false},
        {"alive, beyond the radius", 1.5f, false, true},
        {"removed, beside the station", 0.5f, true, true},
    };
    for (const auto& c : cases) {
        const GuestTransform t = enttest::at(c.x, 0, 0);
        body_set_transform(ref<Entity>(creature).body.ptr.obj, gaddr(&t));
        if (c.removed) ref<Entity>(creature).flags |= EF_REMOVED;
        EXPECT_EQ(r.usable(), c.usable) << c.what;
    }

    // A pick-up at the station is alive to the world, but no hostile: the station stays usable.
    constexpr u32 kPickup = 67;
    const u32 pickup = lo32(f_00179264(r.rig.world.addr(), kPickup, 0, 0, sp()));
    ASSERT_NE(pickup, 0u);
    r.rig.world.test_slots(pickup);
    r.rig.world.list(pickup);
    EXPECT_EQ(lo32(vcall(pickup, EntitySlot::BodyHit, 0, 0, 0, sp())) & 0xFF, 1u);
    EXPECT_TRUE(r.usable()) << "a pick-up at the station";
}
