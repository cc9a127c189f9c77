// The lockable door on the fixture world: construction and its marker area, a build that finds
// no door model, the panel cycle driven by the player's distance, the tap reaction, the lock
// through a real save document, solidity and the navigation node, barring an opening door, and
// the broken door's leaves on real bodies (turning at both ends, reopening on contact, the fatal
// hit). Paths that reach the world's path users, its element list or the hit record of the
// creatures run in a child that stops there.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../scene/scene_test_util.h"
#include "entity_fixture.h"
#include "game/entities/entity_support.h"
#include "game/entities/mechanisms/mechanism_layout.h"
#include "game/gamedata/profile_support.h"
#include "game/world/collision_shapes.h"
#include "hotspot_fixture.h"

using namespace enttest;

namespace {

LockableDoor& D(u32 e) { return ref<LockableDoor>(e); }

float& tuning_float(u32 offset) { return ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + offset); }
s32& tuning_int(u32 offset) { return ref<s32>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + offset); }

// A constructed door on the world whose table takes its position from its body.
class Door {
public:
    explicit Door(TestWorld& w) {
        e_ = gaddr(std::calloc(1, LOCKABLE_DOOR_SIZE));
        f_00121598(e_, w.addr(), 11, 0, sp());
        table_ = hottest::test_table(e_);
        ref<Entity>(e_).flags |= EF_VISIBLE;
    }
    ~Door() {
        f_001212f0(e_, 0, 0, 0, sp());
        std::free(ptr<void>(e_));
    }
    u32 addr() const { return e_; }
    LockableDoor& d() { return D(e_); }
    void update(s32 dt) { f_00124034(e_, u32(dt), 0, 0, sp()); }
    void state(s32 s) { f_00123404(e_, u32(s), 0, 0, sp()); }

private:
    u32 e_ = 0;
    std::unique_ptr<u32[]> table_;
};

void set_panel_tuning() {
    tuning_float(3372) = 5.0f;  // panel range
    tuning_float(3368) = 2.0f;  // doorway distance
    tuning_int(3388) = 100;     // panel tween
    tuning_float(3392) = 1.0f;
    tuning_int(3396) = 100;  // light fade
}

void place(u32 e, float x, float y, float z) {
    const GuestTransform t = at(x, y, z);
    body_set_transform(ref<Entity>(e).body.ptr.obj, gaddr(&t));
}

TEST(LockableDoor, ConstructionStartsClosedWithEmptyLeavesAndMakesABoxArea) {
    ktest::ensure_loaded();
    TestWorld w;
    Door door(w);
    LockableDoor& d = door.d();
    EXPECT_EQ(d.state, DoorState::Closed);
    EXPECT_EQ(d.locked, 0);
    EXPECT_EQ(d.navNode, 0u);
    EXPECT_EQ(d.lightLevel, 1.0f);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(d.leafBody[i].ptr.obj, 0u);
        EXPECT_NE(d.leafBody[i].ptr.ctrl, 0u) << "an empty reference keeps a fresh block";
        EXPECT_NE(d.leafShape[i].ptr.ctrl, 0u);
    }
    EXPECT_EQ(lo32(vcall(door.addr(), EntitySlot::IsA, LOCKABLE_DOOR_CLASS_ID, 0, 0, sp())), 1u);

    SharedPtr area{};
    f_001211e0(gaddr(&area), door.addr(), 0, 0, sp());
    ASSERT_NE(area.obj, 0u);
    const BoxTouchArea& box = ref<BoxTouchArea>(area.obj);
    EXPECT_EQ(box.head.kind, TOUCH_AREA_BOX);
    EXPECT_EQ(box.head.active, 1);
    EXPECT_EQ(box.width, 40);
    EXPECT_EQ(box.height, 40);
    EXPECT_EQ(box.head.vtable, gaddr(vt_BoxTouchArea));
    EXPECT_NE(area.ctrl, 0u);
}

// Without either door node in its model the build files the door (filter, range, lock from the
// placement) and stops: no markers, no handler, still closed.
TEST(LockableDoor, BuildWithoutADoorModelStaysInert) {
    TestWorld w;
    Door door(w);
    set_panel_tuning();
    Placement p;
    ref<u32>(p.addr() + 248) = 1;
    ref<Entity>(door.addr()).placement.ptr.obj = p.addr();
    vcall(door.addr(), EntitySlot::Build, 0, 0, 0, sp());
    const LockableDoor& d = door.d();
    EXPECT_EQ(d.base.base.collisionGroup, 16);
    EXPECT_EQ(d.base.base.collisionMask, 0xFEE0);
    EXPECT_EQ(d.base.range, 5.0f);
    EXPECT_EQ(d.locked, 1);
    EXPECT_EQ(d.nodeDoor, 0u);
    EXPECT_EQ(d.base.handler.ptr.obj, 0u) << "no markers were made";
    EXPECT_EQ(d.state, DoorState::Closed);
    ref<Entity>(door.addr()).placement.ptr.obj = 0;
}

// The panel cycle follows the player's distance: it appears in range, stays while the player
// stays, hides when the player leaves and closes when the tween is over.
TEST(LockableDoor, PanelCycleFollowsThePlayer) {
    TestWorld w;
    set_panel_tuning();
    Door door(w);
    const u32 player = hottest::make_player(w, at(20, 0, 0));
    door.state(DoorState::Closed);
    const struct {
        float x;
        s32 dt, state;
        u8 markers;
    } steps[] = {
        {20, 16, DoorState::Closed, 0},        {3, 16, DoorState::PanelAppearing, 1},
        {3, 50, DoorState::PanelAppearing, 1}, {3, 60, DoorState::PanelShown, 1},
        {4, 500, DoorState::PanelShown, 1},    {9, 16, DoorState::PanelHiding, 0},
        {9, 50, DoorState::PanelHiding, 0},    {9, 60, DoorState::Closed, 0},
    };
    int i = 0;
    for (const auto& s : steps) {
        place(player, s.x, 0, 0);
        door.update(s.dt);
        EXPECT_EQ(door.d().state, s.state) << "step " << i;
        EXPECT_EQ(door.d().base.markersEnabled, s.markers) << "step " << i;
        i++;
    }
    // An invisible door that is not broken does nothing at all.
    ref<Entity>(door.addr()).flags &= ~EF_VISIBLE;
    place(player, 1, 0, 0);
    door.update(16);
    EXPECT_EQ(door.d().state, DoorState::Closed);
    w.game().target.ptr.obj = 0;
}

const LockableDoor* g_door = nullptr;
void report_door() {
    std::printf("state=%d markers=%d pulse=%d\n", g_door->state, g_door->base.markersEnabled,
                (g_door->panelPulse.flags & TIMER_RUNNING) ? 1 : 0);
    std::fflush(stdout);
}

// The tap reaction answers only while the panel shows. A barred door (locked, barred by count, or
// the second variant) pulses its panel; an open one goes on to open (and reaches the world's
// element list, beyond these tests).
TEST(LockableDoor, TapOpensOnlyAnUnbarredDoorWithItsPanelShown) {
    TestWorld w;
    set_panel_tuning();
    {
        Door door(w);
        for (s32 s : {DoorState::Closed, DoorState::PanelHiding, DoorState::Open, DoorState::OpenForGood}) {
            door.d().state = s;
            vcall(door.addr(), HotspotSlot::TapReaction, 0, 0, 0, sp());
            EXPECT_EQ(door.d().state, s);
            EXPECT_FALSE(door.d().panelPulse.flags & TIMER_RUNNING) << s;
        }
    }
    const struct {
        const char* what;
        u8 locked;
        s32 count;
        u8 variant;
    } barred[] = {{"locked", 1, 0, 0}, {"barred by count", 0, 1, 0}, {"second variant", 0, 0, 1}};
    for (const auto& row : barred) {
        const auto r = cvtest::run_in_child([&] {
            Door& door = *new Door(*new TestWorld);
            door.d().locked = row.locked;
            ref<Entity>(door.addr()).nestCount = row.count;
            door.d().secondVariant = row.variant;
            door.d().state = DoorState::PanelShown;
            g_door = &door.d();
            vcall(door.addr(), HotspotSlot::TapReaction, 0, 0, 0, sp());
            report_door();
            std::_Exit(0);
        });
        EXPECT_NE(r.out.find("state=2 markers=1 pulse=1"), std::string::npos) << row.what << r.out << r.err;
    }
    const auto r = cvtest::run_in_child([] {
        Door& door = *new Door(*new TestWorld);
        door.d().state = DoorState::PanelAppearing;
        g_door = &door.d();
        std::atexit(report_door);
        vcall(door.addr(), HotspotSlot::TapReaction, 0, 0, 0, sp());
        std::exit(0);  // the report runs at exit
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("state=4 markers=0 pulse=0"), std::string::npos) << r.out;
}

// The sounds played "attached to the door" become the door's own current sound: the opening
// sound, the refusal of a barred tap, and the shut sound that ends a closing (the closing sound is
// the door's own too, so it does not start again on every frame of the closing).
TEST(LockableDoor, AttachedSoundsAreTheDoorsCurrentSound) {
    static u32 g_sound_door = 0;
    const struct {
        const char* what;
        const char* want;
        void (*run)(Door&);
    } rows[] = {
        {"opening", "door_opening", [](Door& d) { d.state(DoorState::Opening); }},
        {"refused tap", "door_refused",
         [](Door& d) {
             d.d().locked = 1;
             d.d().state = DoorState::PanelShown;
             vcall(d.addr(), HotspotSlot::TapReaction, 0, 0, 0, sp());
         }},
        {"closing ends", "door_shut",
         [](Door& d) {
             d.d().state = DoorState::Closing;
             d.update(16);  // no model animation: the closing ends at once
         }},
    };
    for (const auto& row : rows) {
        const auto r = cvtest::run_in_child([&] {
            Door& door = *new Door(*new TestWorld);
            g_sound_door = door.addr();
            std::atexit([] {
                const Entity& e = ref<Entity>(g_sound_door);
                std::string name;
                for (u32 a = e.soundName.begin; a < e.soundName.end; a += 2) name += char(ref<u16>(a));
                std::printf("sound=%s held=%d\n", name.c_str(), e.sound.ptr.obj != 0);
                std::fflush(stdout);
            });
            row.run(door);
            std::exit(0);  // the report runs at exit
        });
        EXPECT_EQ(r.status, 0) << row.what << r.err;
        EXPECT_EQ(r.out, std::string("sound=") + row.want + " held=1\n") << row.what << r.err;
    }
}

// The lock goes to the saved record at once; a new door of the same name reads it back. The
// release without saving changes only the door. Unlocking a door open for good closes it and
// stores nothing.
TEST(LockableDoor, LockIsSavedAndReadBack) {
    TestWorld w;
    TestSaveSlot slot;
    w.game().saveSlot.ptr.obj = slot.addr();
    const struct {
        const char* what;
        fn_t op;
        s32 start_state;
        u8 locked_after;
        int saved;  // -1: no record
        s32 state_after;
    } rows[] = {
        {"lock", f_001219f0, DoorState::Closed, 1, 1, DoorState::Closed},
        {"unlock", f_00123ee8, DoorState::Closed, 0, 0, DoorState::Closed},
        {"release", f_001219dc, DoorState::Closed, 0, -1, DoorState::Closed},
        {"unlock open for good", f_00123ee8, DoorState::OpenForGood, 1, -1, DoorState::Closing},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::u16string name = u"door_" + std::u16string(1, char16_t(u'a' + n++));
        Door door(w);
        cu::wstr_literal(ref<Entity>(door.addr()).name, reinterpret_cast<const char16_t*>(name.c_str()),
                         sp());
        door.d().locked = 1;
        door.d().state = row.start_state;
        row.op(door.addr(), 0, 0, 0, sp());
        EXPECT_EQ(door.d().locked, row.locked_after);
        EXPECT_EQ(door.d().state, row.state_after);
        const DocCursor record = slot.record(reinterpret_cast<const char16_t*>(name.c_str()));
        if (row.saved < 0) {
            EXPECT_FALSE(ps::valid(record) && ps::has_member(record, door_names::kLockKey, sp()));
            continue;
        }
        ASSERT_TRUE(ps::valid(record));
        EXPECT_EQ(ps::read_bool(record, door_names::kLockKey, row.saved == 0, sp()), row.saved == 1);
        // A fresh door of that name loads the lock; the opposite start value shows the read.
        Door again(w);
        cu::wstr_literal(ref<Entity>(again.addr()).name, reinterpret_cast<const char16_t*>(name.c_str()),
                         sp());
        again.d().locked = row.saved == 1 ? 0 : 1;
        vcall(again.addr(), EntitySlot::Load, 0, 0, 0, sp());
        EXPECT_EQ(again.d().locked, row.saved == 1 ? 1 : 0);
    }
    // Without a record the load leaves the lock alone.
    Door fresh(w);
    cu::wstr_literal(ref<Entity>(fresh.addr()).name, u"door_unsaved", sp());
    fresh.d().locked = 1;
    vcall(fresh.addr(), EntitySlot::Load, 0, 0, 0, sp());
    EXPECT_EQ(fresh.d().locked, 1);
    w.game().saveSlot.ptr.obj = 0;
}

// The open light and the locked light show whether the door is barred: one of the two.
TEST(LockableDoor, TheLightsShowWhetherTheDoorIsBarred) {
    TestWorld w;
    Door door(w);
    const u32 open = scenetest::new_node(), locked = scenetest::new_node();
    door.d().nodeOpen = open, door.d().nodeLocked = locked;
    for (const u8 lock : {u8(0), u8(1)}) {
        door.d().locked = lock;
        f_00121900(door.addr(), 0, 0, 0, sp());
        EXPECT_EQ(ref<Node>(open).rendering_enabled, lock ? 0 : 1) << int(lock);
        EXPECT_EQ(ref<Node>(locked).rendering_enabled, lock ? 1 : 0) << int(lock);
    }
    door.d().nodeOpen = door.d().nodeLocked = 0;
    scenetest::drop(open);
    scenetest::drop(locked);
}

// Barring the door while it opens or stands open closes it; otherwise only the lights change.
TEST(LockableDoor, BarringAnOpeningOrOpenDoorClosesIt) {
    TestWorld w;
    const struct {
        s32 state;
        u32 barred;
        s32 after;
    } rows[] = {{DoorState::Opening, 1, DoorState::Closing},
                {DoorState::Open, 1, DoorState::Closing},
                {DoorState::Open, 0, DoorState::Open},
                {DoorState::PanelShown, 1, DoorState::PanelShown},
                {DoorState::OpenForGood, 1, DoorState::OpenForGood}};
    for (const auto& row : rows) {
        Door door(w);
        door.d().state = row.state;
        vcall(door.addr(), EntitySlot::NestingChanged, row.barred, 0, 0, sp());
        EXPECT_EQ(door.d().state, row.after) << row.state << " barred " << row.barred;
    }
}

// Solid: group 16 and mask 0xFEE0, its navigation node blocked; passable: no collision, the
// node free; the world's path users are told (beyond these tests). A broken door keeps both.
TEST(LockableDoor, SolidOrPassableSetsTheFilterAndTheNavigationNode) {
    for (u32 solid : {0u, 1u}) {
        const auto r = cvtest::run_in_child([solid] {
            Door& door = *new Door(*new TestWorld);
            static u8 node[16];
            node[8] = solid ? 1 : 0;
            door.d().navNode = gaddr(node);
            static const Entity* e = &ref<Entity>(door.addr());
            std::atexit([] {
                std::printf("group=%d mask=%x passable=%d\n", e->collisionGroup, e->collisionMask, node[8]);
                std::fflush(stdout);
            });
            f_00121050(door.addr(), solid, 0, 0, sp());
            std::exit(0);  // the report runs at exit
        });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, solid ? "group=16 mask=fee0 passable=0\n" : "group=0 mask=0 passable=1\n");
    }
    TestWorld w;
    Door door(w);
    u8 node[16] = {};
    node[8] = 7;
    door.d().navNode = gaddr(node);
    door.d().state = DoorState::Broken;
    ref<Entity>(door.addr()).collisionGroup = 5;
    f_00121050(door.addr(), 1, 0, 0, sp());
    f_00121050(door.addr(), 0, 0, 0, sp());
    EXPECT_EQ(ref<Entity>(door.addr()).collisionGroup, 5);
    EXPECT_EQ(node[8], 7);
    door.d().navNode = 0;
}

// An open door stays open while the player, or any interactable entity of the world, is within
// the doorway distance; once the doorway is clear it closes and becomes solid again.
TEST(LockableDoor, OpenDoorStaysWhileTheDoorwayIsOccupied) {
    TestWorld w;
    set_panel_tuning();
    Door door(w);
    const u32 player = hottest::make_player(w, at(1, 0, 0));
    const u32 crate = w.built();
    w.test_slots(crate);
    w.list(crate);
    ptr<u32>(ref<Entity>(crate).vtable)[EntitySlot::BoolQuery12] =
        ktest::stub_of("door_test_interactable", [](u32, u32, u32, u32, u32) { return ret(1); });
    place(crate, 20, 0, 0);
    door.state(DoorState::Open);
    EXPECT_EQ(ref<Entity>(door.addr()).collisionGroup, 0) << "an open door lets everything through";
    door.update(16);
    EXPECT_EQ(door.d().state, DoorState::Open) << "the player stands in the doorway";
    place(player, 20, 0, 0);
    place(crate, 0, 0, 1.5f);
    door.update(16);
    EXPECT_EQ(door.d().state, DoorState::Open) << "the crate stands in the doorway";
    place(crate, 0, 0, 3);
    door.update(16);
    EXPECT_EQ(door.d().state, DoorState::Closing);
    EXPECT_EQ(ref<Entity>(door.addr()).collisionGroup, 16);
    EXPECT_EQ(ref<Entity>(door.addr()).collisionMask, 0xFEE0);
    w.game().target.ptr.obj = 0;
}

// ---- the broken door's leaves ----

// Two leaf bodies made as the break makes them, with their points along x: leaf A from -0.5 to
// -1.5, leaf B from 0.5 to 1.5, each of mass 100 (outside the physics world).
struct Leaves {
    TestWorld& w;
    Door& door;
    Leaves(TestWorld& world, Door& d) : w(world), door(d) {
        LockableDoor& x = door.d();
        x.state = DoorState::Broken;
        x.breakSpeeds[0] = x.breakSpeeds[1] = 2.0f;
        x.breakSpeeds[2] = x.breakSpeeds[3] = 3.0f;
        x.closedPoint[0] = {-0.5f, 1, 0, 1}, x.openPoint[0] = {-1.5f, 1, 0, 1};
        x.closedPoint[1] = {0.5f, 1, 0, 1}, x.openPoint[1] = {1.5f, 1, 0, 1};
        for (int i = 0; i < 2; i++) {
            SharedPtr body{};
            f_001a3e08(gaddr(&body), 0, 0, 0, sp());
            ent::shared_replace(x.leafBody[i].ptr, body, sp());
            ref<BodyOwnerRecord>(body_owner_record(body.obj)) = {0, door.addr(), body.obj};
            GuestVector inertia{{1, 1, 1, 0}};
            f_0026ab74(body.obj, fbits(100.0f), gaddr(&inertia), 0, sp());
        }
    }
    u32 body(int i) { return door.d().leafBody[i].ptr.obj; }
    float x(int i) {
        GuestVector o{};
        body_origin(body(i), gaddr(&o));
        return o.v[0];
    }
    float vx(int i) {
        GuestVector v{};
        body_linear_velocity(body(i), gaddr(&v));
        return v.v[0];
    }
    void put(int i, float x) {
        GuestVector o{{x, 1, 0, 0}};
        body_set_origin(body(i), gaddr(&o));
    }
};

// Opening sends both leaves from their closed points outward at the opening speed; closing from
// their open points inward at the closing speed. The driver turns them at either end and keeps
// the progress between 0 and 1.
TEST(LockableDoor, LeavesTurnAtTheirClosedAndOpenPoints) {
    TestWorld w;
    Door door(w);
    Leaves leaves(w, door);
    f_00121e3c(door.addr(), 1, 0, 0, sp());
    EXPECT_EQ(door.d().leavesOpening, 1);
    EXPECT_FLOAT_EQ(leaves.x(0), -0.5f);
    EXPECT_FLOAT_EQ(leaves.x(1), 0.5f);
    EXPECT_FLOAT_EQ(leaves.vx(0), -2.0f);
    EXPECT_FLOAT_EQ(leaves.vx(1), 2.0f);

    // Past the open point while opening: both close from their open points.
    leaves.put(0, -1.6f), leaves.put(1, 1.6f);
    f_00122294(door.addr(), 0, 0, 0, sp());
    EXPECT_EQ(door.d().leavesOpening, 0);
    EXPECT_FLOAT_EQ(leaves.x(0), -1.5f);
    EXPECT_FLOAT_EQ(leaves.x(1), 1.5f);
    EXPECT_FLOAT_EQ(leaves.vx(0), 3.0f);
    EXPECT_FLOAT_EQ(leaves.vx(1), -3.0f);
    EXPECT_FLOAT_EQ(door.d().leafProgress, 0.0f) << "closing from the open point";

    // Half way while closing: progress 1 - 0.5, nothing turns.
    leaves.put(0, -1.0f), leaves.put(1, 1.0f);
    f_00122294(door.addr(), 0, 0, 0, sp());
    EXPECT_EQ(door.d().leavesOpening, 0);
    EXPECT_FLOAT_EQ(door.d().leafProgress, 0.5f);

    // Past the closed point while closing: both spring open again from their closed points.
    leaves.put(0, -0.4f), leaves.put(1, 0.4f);
    f_00122294(door.addr(), 0, 0, 0, sp());
    EXPECT_EQ(door.d().leavesOpening, 1);
    EXPECT_FLOAT_EQ(leaves.x(0), -0.5f);
    EXPECT_FLOAT_EQ(leaves.vx(1), 2.0f);

    // In slow motion the velocity given is scaled, the one kept is not.
    tuning_float(3432) = 0.25f;
    ref<Entity>(door.addr()).flags |= EF_SLOW_MOTION;
    f_00121b28(door.addr(), 0, 0, 0, sp());
    EXPECT_FLOAT_EQ(leaves.vx(0), 0.75f);
    EXPECT_FLOAT_EQ(door.d().leafVelocity[0].x, 3.0f);
    // Leaving slow motion gives the bodies back their own velocities (the entity's own steps
    // are not under test here: the flag is already clear).
    ref<Entity>(door.addr()).flags &= ~EF_SLOW_MOTION;
    vcall(door.addr(), DoorSlot::LeaveSlowMotion, 0, 0, 0, sp());
    EXPECT_FLOAT_EQ(leaves.vx(0), 3.0f);
}

// A closing leaf touched by an entity that does not refuse reopens at once; touched by the
// player it marks the fatal hit. An opening leaf, or a door not broken, ignores contacts.
TEST(LockableDoor, AClosingLeafReopensOnContactAndMarksThePlayer) {
    TestWorld w;
    const u32 crate = w.entity(7), player = w.entity(1), wall = w.entity(7);
    // Slot 6 answers whether the entity refuses the contact: the wall does.
    for (u32 e : {crate, player, wall}) {
        w.test_slots(e);
        ptr<u32>(ref<Entity>(e).vtable)[EntitySlot::ContactQuery] =
            e == wall ? ktest::stub_of("door_test_refuses", [](u32, u32, u32, u32, u32) { return ret(1); })
                      : ktest::stub_of("door_test_accepts", [](u32, u32, u32, u32, u32) { return ret(0); });
    }
    BodyOwnerRecord crate_tag{0, crate, 0}, player_tag{0, player, 0}, wall_tag{0, wall, 0};
    const struct {
        const char* what;
        s32 state;
        u8 opening;
        BodyOwnerRecord* other;
        u8 reopened, fatal;
    } rows[] = {
        {"crate on a closing leaf", DoorState::Broken, 0, &crate_tag, 1, 0},
        {"player on a closing leaf", DoorState::Broken, 0, &player_tag, 1, 1},
        {"crate on an opening leaf", DoorState::Broken, 1, &crate_tag, 1, 0},
        {"refusing wall on a closing leaf", DoorState::Broken, 0, &wall_tag, 0, 0},
        {"door not broken", DoorState::Closed, 0, &player_tag, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Door door(w);
        Leaves leaves(w, door);
        f_00121b28(door.addr(), 0, 0, 0, sp());
        door.d().state = row.state;
        door.d().leavesOpening = row.opening;
        const u32 own = body_owner_record(leaves.body(0));
        vcall(door.addr(), DoorSlot::LeafContact, 0, own, gaddr(row.other), sp());
        EXPECT_EQ(door.d().leavesOpening, row.reopened);
        EXPECT_EQ(door.d().fatalLeaves, row.fatal);
        door.d().state = DoorState::Broken;
    }
}

// The broken door's update keeps its bodies awake and, once marked, hits the player every update
// with a flagged hit record, unless the player takes it directly.
uint64_t player_took_hit(u32, u32 record, u32, u32, u32) {
    std::fprintf(stderr, "[player hit kind=%d flags=%x]\n", ref<s32>(record + 84), ref<u32>(record + 104));
    return ret(0);
}
uint64_t player_not_direct(u32, u32, u32, u32, u32) { return ret(0); }
TEST(LockableDoor, AMarkedBrokenDoorHitsThePlayer) {
    const auto r = cvtest::run_in_child([] {
        TestWorld& w = *new TestWorld;
        Door& door = *new Door(w);
        new Leaves(w, door);
        const u32 player = hottest::make_player(w, at(20, 0, 0));
        u32* table = ptr<u32>(ref<Entity>(player).vtable);
        table[EntitySlot::DirectHit] = ktest::stub_of("door_player_direct", player_not_direct);
        table[EntitySlot::TakeHit] = ktest::stub_of("door_player_hit", player_took_hit);
        door.d().fatalLeaves = 1;
        door.update(16);
    });
    EXPECT_NE(r.err.find("[player hit kind=8 flags=84]"), std::string::npos) << r.err;
    const auto quiet = cvtest::run_in_child([] {
        TestWorld& w = *new TestWorld;
        Door& door = *new Door(w);
        Leaves& leaves = *new Leaves(w, door);
        f_00121e3c(door.addr(), 1, 0, 0, sp());
        ref<Entity>(door.addr()).flags &= ~EF_VISIBLE;  // a broken door updates anyway
        hottest::make_player(w, at(20, 0, 0));
        body_set_activation_state(leaves.body(0), 2);  // asleep
        door.update(16);
        std::printf("state=%d active=%d\n", door.d().state, body_activation_state(leaves.body(0)));
        std::fflush(stdout);
        std::_Exit(0);
    });
    EXPECT_EQ(quiet.out, "state=7 active=1\n") << quiet.err;
}

// A door whose name names no split axis breaks without pieces.
TEST(LockableDoor, BreakWithoutAnAxisNameMakesNoPieces) {
    TestWorld w;
    Door door(w);
    cu::wstr_literal(ref<Entity>(door.addr()).name, u"door_plain", sp());
    f_00123a0c(door.addr(), 0, 0, 0, sp());
    EXPECT_EQ(door.d().state, DoorState::Broken);
    EXPECT_EQ(door.d().leafBody[0].ptr.obj, 0u);
}

}  // namespace

namespace {

// The factory's row for type 11 builds a real door: its class test and its closed state.
TEST(LockableDoor, FactoryBuildsADoor) {
    TestWorld w;
    const u32 e = lo32(f_00179264(w.addr(), 11, 0, 0, sp()));
    ASSERT_NE(e, 0u);
    EXPECT_EQ(ref<Entity>(e).typeId, 11u);
    for (u32 id : {LOCKABLE_DOOR_CLASS_ID, HOTSPOT_CLASS_ID, ENTITY_CLASS_ID})
        EXPECT_EQ(lo32(vcall(e, EntitySlot::IsA, id, 0, 0, sp())) & 0xFF, 1u) << id;
    EXPECT_EQ(D(e).state, DoorState::Closed);
    hottest::stand_in_group_table(e);
    vcall(e, EntitySlot::DeletingDestructor, 0, 0, 0, sp());
}

}  // namespace
namespace {

// A door built from a model that holds its door part, on the class's own table (the factory's
// door): the build takes the part, tells its slow-motion operation of the part's clip listener
// (an operation the door does not override, which does nothing), makes its marker (the model has
// no marker node: one marker for the door itself) and stands closed.
TEST(LockableDoor, BuildWithADoorPartRunsThroughOnTheClassTable) {
    const auto r = cvtest::run_in_child([] {
        static TestWorld w;
        set_panel_tuning();
        const u32 e = lo32(f_00179264(w.addr(), 11, 0, 0, sp()));
        if (!e) return;
        const u32 model = scenetest::new_group(), part = scenetest::new_group();
        scenetest::set_name(part, u"door");
        f_0036280c(model, part, 0, 0, sp());
        static Placement p;
        ref<u32>(p.addr() + 8) = model;
        ref<Entity>(e).placement.ptr.obj = p.addr();
        vcall(e, EntitySlot::Build, 0, 0, 0, sp());
        const LockableDoor& d = D(e);
        const u32 group = d.base.group.ptr.obj;
        std::fprintf(stderr, "[built part %d handler %d markers %u state %d]\n", d.nodeDoor == part,
                     d.base.handler.ptr.obj != 0,
                     group ? (ref<TouchAreaGroup>(group).end - ref<TouchAreaGroup>(group).begin) / 12 : 0u,
                     d.state);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("[built part 1 handler 1 markers 1 state 0]"), std::string::npos) << r.err;
}

}  // namespace
