// The door interlock (its mask bits, the doors it finds by their links, the states that switch the
// other door off and own the mask bits, the side test that gives them back) and the break relay's
// mirror of its door's slow motion into a hotspot's markers.
#include "entity_fixture.h"
#include "game/entities/hotspot/hotspot_layout.h"
#include "game/entities/mechanisms/mechanism_layout.h"
#include "trigger_fixture.h"

using namespace enttest;
using namespace trigtest;

namespace {

constexpr u32 kDoorState = 484;
uint64_t is_door(u32, u32 id, u32, u32, u32) { return ret(id == LOCKABLE_DOOR_CLASS_ID ? 1 : 0); }

struct Interlock {
    TestWorld w;
    Placement p;
    Record r;
    Trigger t;
    explicit Interlock(const char16_t* param = u"area")
        : r(u"lock", param), t(w, f_001c3384, sizeof(DoorInterlock), 83, EntitySlot::Count) {
        node_tags(w);
        t.place(p, r);
        vcall(t.e, EntitySlot::Build, 0, 0, 0, sp());
        calls().clear();
    }
    DoorInterlock& x() { return t.as<DoorInterlock>(); }
    // A door linked to the interlock, with a link parameter.
    std::unique_ptr<Linked> door(const char16_t* link) {
        auto d = std::make_unique<Linked>(w, 11, nullptr);
        d->placement.list(208, {{u"lock", link, 0}});
        d->table[EntitySlot::IsA] = ktest::stub_of("interlock_door", is_door);
        return d;
    }
    void update() { vcall(t.e, EntitySlot::Update, 16, 0, 0, sp()); }
};

void set_open(u32 door, bool open) { ref<s32>(door + kDoorState) = open ? 5 : 0; }

TEST(DoorInterlock, ParameterTextGivesTheMaskBits) {
    for (auto [param, bits] :
         {std::pair{u"area", 128u}, {u"gravity", 1u}, {u"area_gravity", 129u}, {u"areas", 0u}}) {
        Interlock i(param);
        EXPECT_EQ(i.x().maskBits, bits);
        EXPECT_EQ(i.x().state, -1);
    }
}

TEST(DoorInterlock, LookupFindsDoorsAByTheirLinkAndTheRestAsB) {
    Interlock i;
    auto a = i.door(u"first"), b = i.door(u""), other = i.door(u"a");
    Linked plain(i.w, 11, u"lock");  // linked, not a door
    vcall(i.t.e, ENTITY_SLOT_LEVEL_READY, 0, 0, 0, sp());
    EXPECT_EQ(i.x().doorA, other->e);  // a later match overwrites
    EXPECT_EQ(i.x().doorB, b->e);
    EXPECT_EQ(i.x().state, 0);
}

// B open switches A off (its counter rises) until B closes; A open switches B off and takes the
// mask bits, which go back when both are closed with the player behind the interlock.
TEST(DoorInterlock, OneOpenDoorHoldsTheOtherShut) {
    Interlock i;
    auto a = i.door(u"first"), b = i.door(u"");
    vcall(i.t.e, ENTITY_SLOT_LEVEL_READY, 0, 0, 0, sp());
    const u32 player = i.w.built();
    i.w.test_slots(player);
    i.w.game().target.ptr.obj = player;

    set_open(b->e, true);
    i.update();
    EXPECT_EQ(i.x().state, 1);
    EXPECT_EQ(ref<Entity>(a->e).nestCount, 1);
    i.update();
    set_open(b->e, false);
    i.update();
    EXPECT_EQ(i.x().state, 0);
    EXPECT_EQ(ref<Entity>(a->e).nestCount, 0);

    const struct {
        float z;
        bool kept;
    } sides[] = {{5, true}, {-5, false}, {0, true}};  // in front, behind, on the interlock (no direction)
    for (const auto& side : sides) {
        const GuestTransform at_ = at(0, 0, side.z);
        body_set_transform(ref<Entity>(player).body.ptr.obj, gaddr(&at_));
        set_open(a->e, true);
        i.update();
        EXPECT_EQ(i.x().state, 2);
        EXPECT_EQ(ref<Entity>(b->e).nestCount, 1);
        EXPECT_NE(i.w.game().stateMask & 128, 0u);
        set_open(a->e, false);
        i.update();
        EXPECT_EQ(i.x().state, 0);
        EXPECT_EQ(ref<Entity>(b->e).nestCount, 0);
        EXPECT_EQ((i.w.game().stateMask & 128) != 0, side.kept) << side.z;
        i.w.game().stateMask = 0;
    }
}

TEST(DoorInterlock, ASingleDoorOnlyReachesItsOwnState) {
    Interlock i;
    auto a = i.door(u"first");
    vcall(i.t.e, ENTITY_SLOT_LEVEL_READY, 0, 0, 0, sp());
    set_open(a->e, true);
    i.update();
    EXPECT_EQ(i.x().state, 2);
    Interlock j;
    auto b = j.door(u"");
    vcall(j.t.e, ENTITY_SLOT_LEVEL_READY, 0, 0, 0, sp());
    set_open(b->e, true);
    j.update();
    EXPECT_EQ(j.x().state, 1);
    // A door that left the world no longer counts.
    ref<Entity>(b->e).flags |= EF_REMOVED;
    j.update();
    EXPECT_EQ(j.x().state, 1);
    EXPECT_EQ(ref<Entity>(b->e).nestCount, 0);
}

TEST(DoorBreakRelay, MirrorsTheDoorsSlowMotionIntoTheHotspotsMarkers) {
    TestWorld w;
    Placement p;
    Record r(u"relay");
    Trigger t(w, f_001c3ae8, sizeof(DoorBreakRelay), 84, EntitySlot::Count);
    t.place(p, r);
    DoorBreakRelay& x = t.as<DoorBreakRelay>();
    // Without a linked door nothing changes.
    vcall(t.e, ENTITY_SLOT_LEVEL_READY, 0, 0, 0, sp());
    const u32 door = w.entity(11), hotspot = w.entity(8);
    vcall(t.e, EntitySlot::Update, 16, 0, 0, sp());
    EXPECT_EQ(x.state, 0);
    x.door = door;
    ref<Entity>(door).flags |= EF_SLOW_MOTION;
    vcall(t.e, EntitySlot::Update, 16, 0, 0, sp());  // no hotspot: only the state
    EXPECT_EQ(x.state, 1);
    x.state = 0;
    x.hotspot = hotspot;
    ref<HotspotEntity>(hotspot).markersEnabled = 1;
    vcall(t.e, EntitySlot::Update, 16, 0, 0, sp());
    EXPECT_EQ(x.state, 1);
    EXPECT_EQ(ref<HotspotEntity>(hotspot).markersEnabled, 0);
    ref<Entity>(door).flags &= ~EF_SLOW_MOTION;
    vcall(t.e, EntitySlot::Update, 16, 0, 0, sp());
    EXPECT_EQ(x.state, 0);
    EXPECT_EQ(ref<HotspotEntity>(hotspot).markersEnabled, 1);
    EXPECT_EQ(lo32(vcall(t.e, EntitySlot::IsA, DOOR_BREAK_RELAY_CLASS_ID, 0, 0, sp())), 1u);
}

}  // namespace
