// The trigger zone on the fixture world: construction and build, the player crossing a box and
// a sphere (enter and exit actions once per crossing, links fired through the world's timed
// events), disabling while inside, the type actions on the world's state, the saved state and
// its restore, the point-in-volume test and the nearest-marker search.
#include <cmath>
#include <string>

#include "../shell/child_stop.h"
#include "entity_fixture.h"
#include "game/behaviour/behaviour_layout.h"
#include "game/entities/entity_support.h"
#include "game/entities/zones/zone_layout.h"

using namespace enttest;

namespace {

struct Box {
    float min[4], max[4];
};

struct ZoneRig {
    TestWorld w;
    Placement placement;
    Box box{};
    u32 player = 0;
    std::vector<u32> zones;
    std::vector<std::unique_ptr<u32[]>> tables;

    // A zone of a type built from the placement (a box when `with_box`, a radius otherwise).
    u32 zone(u32 type, bool with_box, float radius = 0.0f) {
        const u32 e = w.entity(type);
        f_00180648(e, 0, 0, 0, sp());
        f_00136fe4(e, w.addr(), type, 0, sp());
        ref<Entity>(e).placement.ptr.obj = placement.addr();
        store32(placement.addr() + ZONE_PLACEMENT_BOX, with_box ? gaddr(&box) : 0);
        ref<float>(placement.addr() + ZONE_PLACEMENT_RADIUS) = radius;
        // The zone's own table with the position the level's entities answer: the body's origin.
        tables.emplace_back(std::make_unique<u32[]>(TRIGGER_ZONE_PRIMARY_SLOTS));
        std::memcpy(tables.back().get(), ptr<u32>(ref<Entity>(e).vtable), 4 * TRIGGER_ZONE_PRIMARY_SLOTS);
        tables.back()[EntitySlot::GetPosition] = ktest::stub_of("entity_test_position", test_get_position);
        ref<Entity>(e).vtable = gaddr(tables.back().get());
        vcall(e, EntitySlot::Build, placement.addr(), 0, 0, sp());
        zones.push_back(e);
        return e;
    }
    ZoneRig() {
        box = {{-1, -1, -1, 0}, {1, 2, 1, 0}};
        placement.list(272, {{u"on_enter", u"door_open", 5}, {u"on_exit", u"door_close", 7}});
        player = w.built();
        w.test_slots(player);
        w.game().target.ptr.obj = player;
    }
    ~ZoneRig() {
        // The placement is the rig's, not a shared object of the zones.
        for (u32 e : zones) ref<Entity>(e).placement.ptr.obj = 0;
        w.game().target.ptr.obj = 0;
        w.game().saveSlot.ptr.obj = 0;
        clear_events();
    }
    void move(float x, float y, float z) {
        GuestVector v{{x, y, z, 0}};
        body_set_origin(ref<Entity>(player).body.ptr.obj, gaddr(&v));
    }
    // Names of the timed events the links scheduled, then none.
    std::string events() {
        std::string out;
        ObjectVector& v = w.game().timedEvents;
        for (u32 at = v.begin; at < v.end; at += TIMED_EVENT_SIZE) {
            const auto& t = ref<TimedEvent>(at);
            for (u32 c = t.name.begin; c < t.name.end; c += 2) out += char(ref<u16>(c));
            out += "@" + std::to_string(t.countdown) + " ";
        }
        return out;
    }
    void clear_events() {
        ObjectVector& v = w.game().timedEvents;
        for (u32 at = v.begin; at < v.end; at += TIMED_EVENT_SIZE) {
            auto& t = ref<TimedEvent>(at);
            shared_release(t.entity.ptr, sp());
            cu::wstr_free(t.name, sp());
        }
        v.end = v.begin;
    }
};

TriggerZone& Z(u32 e) { return ref<TriggerZone>(e); }
void update(u32 e) { vcall(e, EntitySlot::Update, 16, 0, 0, sp()); }

TEST(TriggerZone, ConstructionAndBuild) {
    ZoneRig r;
    const u32 e = r.zone(43, true);
    EXPECT_EQ(Z(e).enabled, 1);
    EXPECT_EQ(Z(e).inside, 0);
    EXPECT_EQ(ref<Entity>(e).flags & (EF_NO_MODEL | EF_BODY_NOT_ADDED), EF_NO_MODEL | EF_BODY_NOT_ADDED);
    const struct {
        u32 id, answer;
    } ids[] = {{TRIGGER_ZONE_CLASS_ID, 1}, {ENTITY_CLASS_ID, 1}, {DAMAGE_ZONE_CLASS_ID, 0}, {882043, 0}};
    for (const auto& row : ids) EXPECT_EQ(lo32(vcall(e, EntitySlot::IsA, row.id, 0, 0, sp())), row.answer);
    // A placement event text starts the zone disabled.
    u32 text = 1;
    store32(r.placement.addr() + ZONE_PLACEMENT_EVENT, gaddr(&text));
    const u32 off = r.zone(43, true);
    EXPECT_EQ(Z(off).enabled, 0);
    store32(r.placement.addr() + ZONE_PLACEMENT_EVENT, 0);
}

// One enter action and one exit action per crossing, each followed by its own links; the box
// wins over a radius given beside it; a sphere of radius 0 or NaN never holds the player.
TEST(TriggerZone, CrossingABoxAndASphereRunsEachActionOnce) {
    ZoneRig r;
    const struct {
        bool box;
        float radius;
        float in[3];  // a point inside
        float out[3];
    } table[] = {
        {true, 0.0f, {0.5f, 1.5f, 0}, {0, 2.5f, 0}},
        {true, 50.0f, {0, 0, 0.9f}, {0, 0, 3}},  // the box only, not the large sphere
        {false, 2.0f, {1.9f, 0, 0}, {2.1f, 0, 0}},
    };
    for (const auto& row : table) {
        r.move(row.out[0], row.out[1], row.out[2]);
        const u32 e = r.zone(43, row.box, row.radius);
        update(e);
        EXPECT_EQ(r.events(), "");
        r.move(row.in[0], row.in[1], row.in[2]);
        update(e);
        update(e);
        EXPECT_EQ(Z(e).inside, 1);
        EXPECT_EQ(r.events(), "door_open@5 ");
        r.move(row.out[0], row.out[1], row.out[2]);
        update(e);
        update(e);
        EXPECT_EQ(Z(e).inside, 0);
        EXPECT_EQ(r.events(), "door_open@5 door_close@7 ");
        r.clear_events();
    }
    for (float radius : {0.0f, -1.0f, std::nanf("")}) {
        r.move(0, 0, 0);
        const u32 e = r.zone(43, false, radius);
        update(e);
        EXPECT_EQ(Z(e).inside, 0) << radius;
        EXPECT_EQ(r.events(), "");
    }
}

// Disabled while inside: the flag stays, nothing runs; enabled again, the player leaving gives
// the exit action at the next update and no second enter action.
TEST(TriggerZone, DisabledWhileInsideKeepsTheFlagAndRunsNothing) {
    ZoneRig r;
    r.move(0, 0, 0);
    const u32 e = r.zone(43, true);
    update(e);
    r.clear_events();
    f_001370e8(e, 0, 0, 0, sp());
    r.move(0, 9, 0);
    update(e);
    EXPECT_EQ(Z(e).inside, 1);
    r.move(0, 0, 0);
    f_00137214(e, 0, 0, 0, sp());
    update(e);
    EXPECT_EQ(r.events(), "") << "no second enter action";
    r.move(0, 9, 0);
    update(e);
    EXPECT_EQ(r.events(), "door_close@7 ");
    // Without a placement the player is never inside: one exit action (with no links to fire).
    r.clear_events();
    r.move(0, 0, 0);
    update(e);
    ref<Entity>(e).placement.ptr.obj = 0;
    update(e);
    EXPECT_EQ(Z(e).inside, 0);
    update(e);
    ref<Entity>(e).placement.ptr.obj = r.placement.addr();
    EXPECT_EQ(r.events(), "door_open@5 ");
}

// The type actions on the world: the state-mask bits and the level's end flag.
TEST(TriggerZone, TypeActionsSetAndClearTheWorldState) {
    const struct {
        u32 type, mask_before, mask_inside, mask_after;
        u8 ended;
    } table[] = {
        {39, 0, 2, 0, 0}, {48, 0, 128, 128, 0}, {49, 0xFF, 0x7F, 0x7F, 0},  {41, 0, 0, 0, 1},
        {40, 5, 5, 5, 0}, {44, 0, 0, 0, 0},     {113, 0x81, 0x81, 0x81, 0},
    };
    for (const auto& row : table) {
        ZoneRig r;
        r.move(9, 9, 9);
        const u32 e = r.zone(row.type, true);
        r.w.game().stateMask = row.mask_before;
        update(e);
        r.move(0, 0, 0);
        update(e);
        EXPECT_EQ(r.w.game().stateMask, row.mask_inside) << row.type;
        EXPECT_EQ(r.w.game().levelEnded, row.ended) << row.type;
        r.move(9, 9, 9);
        update(e);
        EXPECT_EQ(r.w.game().stateMask, row.mask_after) << row.type;
        EXPECT_EQ(r.events(), "door_open@5 door_close@7 ") << row.type;
    }
}

// The environment zone takes the first tuning pair (the platform has no option bits) and the
// exit puts the stored defaults back.
TEST(TriggerZone, EnvironmentZoneMovesTheFogTargets) {
    // The tuning record is made on first use: a child keeps it out of the other tests.
    const auto c = childstop::run([] {
        ZoneRig& r = *new ZoneRig;
        const u32 tuning = lo32(f_0022f7b8(0, 0, 0, 0, sp()));
        ref<float>(tuning + 904) = 12.0f, ref<float>(tuning + 916) = 40.0f;
        ref<float>(tuning + 908) = 99.0f, ref<float>(tuning + 912) = 98.0f;
        GameWorld& g = r.w.game();
        g.fogDefaultA = 3.0f, g.fogDefaultB = 4.0f;
        r.move(9, 9, 9);
        const u32 e = r.zone(42, true);
        update(e);
        r.move(0, 0, 0);
        update(e);
        std::printf("inside %g %g\n", g.fogTickerA.input, g.fogTickerB.input);
        r.move(9, 9, 9);
        update(e);
        std::printf("outside %g %g\n", g.fogTickerA.input, g.fogTickerB.input);
    });
    EXPECT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(c.out, "inside 12 40\noutside 3 4\n");
}

// The message zones hand their record to the in-game controller; with or without one they mark
// the entity gone and remove it (queued in the world until its next sweep), then fire the enter
// links.
TEST(TriggerZone, MessageZonesEndTheEntity) {
    static ZoneRig* g_rig = nullptr;
    static u32 g_zone = 0;
    for (u32 type : {46u, 47u}) {
        for (bool with_record : {false, true}) {
            const auto c = childstop::run([type, with_record] {
                g_rig = new ZoneRig;
                static u8 record[84] = {};
                if (with_record) store32(g_rig->placement.addr() + ZONE_PLACEMENT_MESSAGE, gaddr(record));
                g_rig->move(9, 9, 9);
                g_zone = g_rig->zone(type, true);
                update(g_zone);
                g_rig->move(0, 0, 0);
                update(g_zone);
                std::printf("removed=%d queued=%d events=%s\n", (ref<Entity>(g_zone).flags & EF_REMOVED) != 0,
                            g_rig->w.queued(g_zone), g_rig->events().c_str());
            });
            SCOPED_TRACE(type);
            // The message goes to the in-game controls (without a play state it shows nothing);
            // with or without it the zone is removed and its links come after the action.
            EXPECT_EQ(c.status, 0) << with_record << c.err;
            EXPECT_EQ(c.out, "removed=1 queued=1 events=door_open@5 \n") << with_record;
        }
    }
}

// Disable and enable write the state; Load restores it; a member that is not a boolean leaves
// the zone enabled and a record without the member changes nothing.
TEST(TriggerZone, SavedStateRoundTrip) {
    ZoneRig r;
    TestSaveSlot slot;
    r.w.game().saveSlot.ptr.obj = slot.addr();
    r.placement.name(u"zone_a");
    const u32 e = r.zone(43, true);
    f_001370e8(e, 0, 0, 0, sp());
    EXPECT_TRUE(ent::saved_flag(e, u"disabled", false, sp()));
    Z(e).enabled = 1;
    vcall(e, EntitySlot::Load, 0, 0, 0, sp());
    EXPECT_EQ(Z(e).enabled, 0);
    f_00137214(e, 0, 0, 0, sp());
    Z(e).enabled = 0;
    vcall(e, EntitySlot::Load, 0, 0, 0, sp());
    EXPECT_EQ(Z(e).enabled, 1);
    // Without a member the state is kept.
    r.placement.name(u"zone_b");
    const u32 other = r.zone(43, true);
    slot.record(u"zone_b", true);
    Z(other).enabled = 0;
    vcall(other, EntitySlot::Load, 0, 0, 0, sp());
    EXPECT_EQ(Z(other).enabled, 0);
}

TEST(TriggerZone, PointInVolume) {
    ZoneRig r;
    const u32 e = r.zone(50, true, 10.0f);
    const struct {
        float p[4];
        u32 inside;
    } table[] = {{{0, 0, 0, 1}, 1}, {{1, 2, 1, 1}, 1}, {{0, 2.01f, 0, 1}, 0}, {{5, 0, 0, 1}, 0}};
    for (const auto& row : table) EXPECT_EQ(lo32(f_00136ef4(e, gaddr(row.p), 0, 0, sp())), row.inside);
    ref<Entity>(e).placement.ptr.obj = 0;
    EXPECT_EQ(lo32(f_00136ef4(e, gaddr(table[0].p), 0, 0, sp())), 0u);
    ref<Entity>(e).placement.ptr.obj = r.placement.addr();
}

// The nearest marker of the mask within the limit; the entity's own transform otherwise.
TEST(TriggerZone, NearestMarkerOfTheMask) {
    ZoneRig r;
    const u32 e = r.player;
    r.move(0, 0, 0);
    struct Marker {
        u32 mask;
        float words[16];
    };
    auto marker = [](u32 mask, float x) {
        Marker m{mask, {}};
        m.words[12] = x;  // the origin's x (marker +52)
        m.words[15] = x;  // a tag in the last word
        return m;
    };
    Marker markers[] = {marker(1, 3), marker(2, 1), marker(1, 2), marker(1, 500)};
    std::vector<u32> entries;
    for (auto& m : markers) entries.insert(entries.end(), {gaddr(&m), 0, 0});
    ObjectVector& v = r.w.game().levelPoints;
    v.begin = gaddr(entries.data());
    v.end = v.cap_end = v.begin + 4 * u32(entries.size());
    float out[16] = {};
    const struct {
        u32 mask;
        float tag;
    } table[] = {{1, 2}, {2, 1}, {3, 1}, {4, 0}};
    for (const auto& row : table) {
        std::fill(std::begin(out), std::end(out), -7.0f);
        f_00136d58(gaddr(out), e, row.mask, 0, sp());
        EXPECT_EQ(out[15], row.tag) << row.mask;
        EXPECT_EQ(out[12], row.tag) << row.mask;
    }
    v = {};
}

// The small shared operations of the unit.
TEST(TriggerZone, SmallSharedOperations) {
    TestWorld w;  // the heap the state's name is allocated from
    EXPECT_EQ(f_00137b98(5, 6, 0, 0, sp()), ret(0, 6));
    EXPECT_EQ(f_00137bbc(5, 6, 0, 0, sp()), ret(0, 6));
    EXPECT_EQ(f_00137bc4(5, 6, 0, 0, sp()), ret(0, 6));
    EXPECT_EQ(lo32(f_00137bd0(5, 6, 0, 0, sp())), 1u);
    EXPECT_EQ(f_00137bcc(5, 6, 0, 0, sp()), ret(5, 6));
    EXPECT_EQ(lo32(f_00137bec(5, 6, 0, 0, sp())), 5u);
    u8 block[48] = {};
    for (const auto& [word, answer] : std::initializer_list<std::pair<s32, u32>>{{2, 1}, {-4, 1}, {3, 0}}) {
        std::memcpy(block + 44, &word, 4);
        EXPECT_EQ(lo32(f_00137bd8(gaddr(block), 0, 0, 0, sp())), answer) << word;
    }
    // The zone state's destructor ends on the behaviour state's own: a state made by the base
    // constructor (its owner without a model) goes back to the base tables.
    alignas(8) u8 owner[sizeof(Entity)] = {};
    StateMachine machine{};
    machine.owner = gaddr(owner);
    alignas(8) BehaviourState state{};
    f_00160340(gaddr(&state), gaddr(&machine), 0, 0, sp());
    const BehaviourState base = state;
    ASSERT_NE(base.vtable, 0u);
    state.vtable = state.clipEventVtable = state.clipRangeVtable = 0;
    EXPECT_EQ(lo32(f_00137bf0(gaddr(&state), 0, 0, 0, sp())), gaddr(&state));
    EXPECT_EQ(state.vtable, base.vtable);
    EXPECT_EQ(state.clipEventVtable, base.clipEventVtable);
    EXPECT_EQ(state.clipRangeVtable, base.clipRangeVtable);
    EXPECT_EQ(state.machine, gaddr(&machine));
}

}  // namespace
