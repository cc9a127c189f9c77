// The moving platform: its class answers, the stops it collects and orders, the sends and the
// states they enter, the calls of its stops, the tap, the lock, the links it keeps enabled and a
// journey to the next stop.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../camera/camera_test_util.h"
#include "../scene/scene_test_util.h"
#include "../shell/child_stop.h"
#include "entity_fixture.h"
#include "game/camera/culling/cull_containers.h"
#include "game/entities/entity_support.h"
#include "game/entities/hotspot/hotspot_layout.h"
#include "game/gamedata/profile_support.h"
#include "game/world/collision_shapes.h"

using namespace enttest;

namespace {

struct Platform {
    TestWorld& w;
    u32 e;
    u32 table[97];
    // With `own_operations` the platform keeps its class's body, position and velocity operations.
    Platform(TestWorld& world, u32 type, bool own_operations = false)
        : w(world), e(gaddr(std::calloc(1, 652))) {
        f_00128694(e, w.addr(), type, 0, sp());
        std::memcpy(table, ptr<u32>(ref<Entity>(e).vtable), sizeof table);
        if (!own_operations) {
            table[EntitySlot::GetBody] = ktest::stub_of("entity_test_body", test_get_body);
            table[EntitySlot::GetPosition] = ktest::stub_of("entity_test_position", test_get_position);
            table[EntitySlot::SetLinearVelocity] = ktest::stub_of("entity_test_velocity", test_set_velocity);
        }
        ref<Entity>(e).vtable = gaddr(table);
        f_0017f5f8(e, 0, 0, 0, sp());
        // The world's navigation graph: two empty circular lists.
        for (u32 head : {w.addr() + 864, w.addr() + 876}) ref<u32>(head) = ref<u32>(head + 4) = head;
    }
    ~Platform() {
        // The marker group's own destructor belongs to the in-game controls.
        ref<cu::OwningBlock>(ref<HotspotEntity>(e).group.ptr.ctrl).object = 0;
        f_00128410(e, 0, 0, 0, sp());
        std::free(ptr<void>(e));
    }
    s32& state() { return ref<s32>(e + 488); }
    s32& current() { return ref<s32>(e + 588); }
    s32& previous() { return ref<s32>(e + 592); }
    u8& locked() { return ref<u8>(e + 528); }
    u32 stops() { return (ref<u32>(e + 576) - ref<u32>(e + 572)) / 4; }
    u32 stop(u32 i) { return ref<u32>(ref<u32>(e + 572) + 4 * i); }
    GuestVector target() { return ref<GuestVector>(e + 532); }
    void collect() { f_00129ad0(e, 0, 0, 0, sp()); }
    void send(s32 i, bool carry) { f_001297ec(e, u32(i), carry ? 1 : 0, 0, sp()); }
};

void place(u32 e, float x, float y, float z) {
    GuestTransform t = ent::identity();
    t.origin[0] = x;
    t.origin[1] = y;
    t.origin[2] = z;
    body_set_transform(ref<Entity>(e).body.ptr.obj, gaddr(&t));
}

GuestVector where(u32 e) { return ref<GuestVector>(lo32(vcall(e, EntitySlot::GetPosition, 0, 0, 0, sp()))); }

// Clips played on the stop stand-ins (their gates).
int g_gate_clips = 0;
std::u16string g_gate_clip;
// The play-clip operation takes the clip name's terminated UTF-16 units.
uint64_t record_clip(u32 e, u32 clip, u32, u32, u32) {
    g_gate_clips++;
    g_gate_clip = ptr<char16_t>(clip);
    return ret(e);
}

// A stop stand-in of a type, listed in the world at a position.
u32 add_stop(TestWorld& w, u32 type, float x, float y, float z) {
    const u32 s = w.entity(type);
    f_0017f5f8(s, 0, 0, 0, sp());
    w.test_slots(s);
    ptr<u32>(ref<Entity>(s).vtable)[EntitySlot::PlayClip] = ktest::stub_of("platform_test_clip", record_clip);
    place(s, x, y, z);
    w.list(s);
    return s;
}

s32 stop_mode(u32 s) { return ref<s32>(s + 484); }

TEST(MovingPlatform, ClassVariantAndInitialState) {
    TestWorld w;
    const struct {
        u32 id, answer;
    } ids[] = {{882012, 1}, {882011, 1}, {882000, 1}, {882013, 0}, {882010, 0}};
    for (const auto& row : ids) EXPECT_EQ(lo32(f_00127e24(0, row.id, 0, 0, sp())), row.answer) << row.id;
    for (u32 type : {12u, 14u}) {
        Platform p(w, type);
        EXPECT_EQ(lo32(vcall(p.e, HotspotSlot::VariantQuery, 0, 0, 0, sp())), type == 14 ? 1u : 0u);
        EXPECT_EQ(p.state(), 0);
        EXPECT_EQ(p.current(), 0);
        EXPECT_EQ(p.previous(), 0);
        for (u32 shape : {548u, 560u}) {
            const u32 block = ref<u32>(p.e + shape + 4);
            ASSERT_NE(block, 0u);
            EXPECT_EQ(ref<u32>(p.e + shape), 0u);
            EXPECT_EQ(ref<s32>(block + 4), 1);
            EXPECT_EQ(ref<s32>(block + 8), 1);
        }
    }
    Platform p(w, 12);
    for (s32 s = 0; s <= 6; s++) {
        p.state() = s;
        EXPECT_EQ(lo32(f_00127e8c(p.e, 0, 0, 0, sp())), s == 2 || s == 4 || s == 5 ? 1u : 0u) << s;
    }
    p.state() = 0;
}

// Stops of the own type and axis, ordered along the axis of travel (equal heights keep the
// world's order), pointing back at the platform; the one at the platform is current.
TEST(MovingPlatform, CollectsAlignedStopsInOrder) {
    TestWorld w;
    Platform p(w, 12);
    place(p.e, 0, 0, 0);
    const u32 high_a = add_stop(w, 13, 0, 4, 0);
    const u32 here = add_stop(w, 13, 0, 0.05f, 0);
    const u32 high_b = add_stop(w, 13, 0.3f, 4, 0.3f);
    const u32 low = add_stop(w, 13, 0, -3, 0);
    const u32 aside = add_stop(w, 13, 1, 2, 0);
    const u32 other = add_stop(w, 15, 0, 1, 5);
    p.collect();
    ASSERT_EQ(p.stops(), 4u);
    const u32 order[] = {low, here, high_a, high_b};
    for (u32 i = 0; i < 4; i++) {
        EXPECT_EQ(p.stop(i), order[i]) << i;
        EXPECT_EQ(ref<u32>(order[i] + 508), p.e);
        EXPECT_EQ(stop_mode(order[i]), i == 1 ? 1 : 2) << i;
    }
    for (u32 s : {aside, other}) EXPECT_EQ(ref<u32>(s + 508), 0u);
    EXPECT_EQ(p.current(), 1);
    EXPECT_EQ(p.previous(), 1);

    // The horizontal platform orders its type-15 stops along x.
    Platform car(w, 14);
    place(car.e, 10, 1, 0);
    const u32 right = add_stop(w, 15, 14, 1, 0);
    const u32 left = add_stop(w, 15, 6, 1.2f, 0);
    car.collect();
    ASSERT_EQ(car.stops(), 2u);
    EXPECT_EQ(car.stop(0), left);
    EXPECT_EQ(car.stop(1), right);
    EXPECT_EQ(car.current(), -1) << "no stop where the car stands";
}

TEST(MovingPlatform, SendsEnterTheTravelStates) {
    TestWorld w;
    Platform p(w, 12);
    place(p.e, 0, 0, 0);
    for (float y : {0.0f, 5.0f, 10.0f}) add_stop(w, 13, 0, y, 0);
    p.collect();
    ASSERT_EQ(p.current(), 0);
    const struct {
        const char* what;
        s32 to;
        bool carry;
        s32 state, current, previous;
        float target_y;
    } rows[] = {
        {"the current stop changes nothing", 0, true, 0, 0, 0, 0},
        {"outside the list is ignored", 3, true, 0, 0, 0, 0},
        {"negative is ignored", -1, false, 0, 0, 0, 0},
        {"carrying", 2, true, 5, 2, 0, 10},
        {"the target again changes nothing", 2, false, 5, 2, 0, 10},
        {"without carrying", 1, false, 4, 1, 2, 5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        p.send(row.to, row.carry);
        EXPECT_EQ(p.state(), row.state);
        EXPECT_EQ(p.current(), row.current);
        EXPECT_EQ(p.previous(), row.previous);
        if (row.state) EXPECT_FLOAT_EQ(p.target().v[1], row.target_y);
    }
    // While moving no stop is current.
    for (u32 i = 0; i < 3; i++) EXPECT_EQ(stop_mode(p.stop(i)), 2);
}

// The horizontal platform waits for the gate of the stop it leaves and then departs carrying the
// player, although the send did not ask for it.
TEST(MovingPlatform, VariantWaitsForTheGateOfTheStopItLeaves) {
    TestWorld w;
    Platform p(w, 14);
    place(p.e, 0, 0, 0);
    const u32 first = add_stop(w, 15, 0, 0, 0);
    add_stop(w, 15, 8, 0, 0);
    p.collect();
    g_gate_clips = 0;
    p.send(1, false);
    EXPECT_EQ(p.state(), 2);
    EXPECT_EQ(g_gate_clips, 1) << "the stop left behind closes its gate";
    EXPECT_EQ(g_gate_clip, u"gate_close");
    EXPECT_EQ(ref<u8>(first + 492), 1) << "and plays its gate sound on its next update";
    f_0012a184(p.e, 16, 0, 0, sp());
    EXPECT_EQ(p.state(), 2) << "gate still open";
    ref<u8>(first + 512) = 1;
    f_0012a184(p.e, 16, 0, 0, sp());
    EXPECT_EQ(p.state(), 5);
    EXPECT_FLOAT_EQ(p.target().v[0], 8);
}

TEST(MovingPlatform, StopCallsOnlyWhenFreeAndElsewhere) {
    TestWorld w;
    Platform p(w, 12);
    place(p.e, 0, 0, 0);
    const u32 a = add_stop(w, 13, 0, 0, 0);
    const u32 b = add_stop(w, 13, 0, 6, 0);
    const u32 stranger = add_stop(w, 13, 5, 0, 0);
    p.collect();
    const struct {
        const char* what;
        u8 locked;
        s32 nesting;
        u32 stop;
        u32 answer;
        s32 state;
    } rows[] = {
        {"locked", 1, 0, b, 0, 0},
        {"busy", 0, 1, b, 0, 0},
        {"not one of its stops", 0, 0, stranger, 0, 0},
        {"the current stop", 0, 0, a, 0, 0},
        {"another stop", 0, 0, b, 1, 4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        p.locked() = row.locked;
        ref<Entity>(p.e).nestCount = row.nesting;
        EXPECT_EQ(lo32(f_001298a0(p.e, row.stop, 0, 0, sp())) & 0xFF, row.answer);
        EXPECT_EQ(p.state(), row.state);
    }
    EXPECT_EQ(p.current(), 1);

    Platform empty(w, 12);
    EXPECT_EQ(lo32(f_001298a0(empty.e, a, 0, 0, sp())) & 0xFF, 0u) << "no stops";
}

TEST(MovingPlatform, TapGoesToTheNextStopAndWrapsAround) {
    TestWorld w;
    Platform p(w, 12);
    place(p.e, 0, 6, 0);
    add_stop(w, 13, 0, 0, 0);
    add_stop(w, 13, 0, 6, 0);
    p.collect();
    ASSERT_EQ(p.current(), 1);
    p.locked() = 1;
    vcall(p.e, HotspotSlot::TapReaction, 0, 0, 0, sp());
    EXPECT_EQ(p.state(), 0) << "locked";
    f_00128c14(p.e, 0, 0, 0, sp());
    EXPECT_EQ(p.locked(), 0);
    vcall(p.e, HotspotSlot::TapReaction, 0, 0, 0, sp());
    EXPECT_EQ(p.state(), 5);
    EXPECT_EQ(p.current(), 0);
    vcall(p.e, HotspotSlot::TapReaction, 0, 0, 0, sp());
    EXPECT_EQ(p.current(), 0) << "no tap while travelling";
    f_00128acc(p.e, 0, 0, 0, sp());
    EXPECT_EQ(p.locked(), 1);

    // One stop: the next stop is the current one.
    Platform single(w, 12);
    place(single.e, 20, 0, 0);
    add_stop(w, 13, 20, 0, 0);
    single.collect();
    vcall(single.e, HotspotSlot::TapReaction, 0, 0, 0, sp());
    EXPECT_EQ(single.state(), 0);
}

// Standing still, only the shortest link (the one to the stop) is enabled; moving, none.
TEST(MovingPlatform, RefreshEnablesTheShortestLinkAtAStop) {
    TestWorld w;
    Platform p(w, 12);
    alignas(8) float nodes[4][16] = {};
    auto node_at = [&](int i, float x) {
        nodes[i][10] = x;  // +40
        return gaddr(nodes[i]);
    };
    const u32 n0 = node_at(0, 0), n1 = node_at(1, 3), n2 = node_at(2, 1), n3 = node_at(3, 2);
    alignas(8) u32 links[3][3] = {{n0, n1, 1}, {n0, n2, 0}, {n3, n1, 0}};
    u32 list[3] = {gaddr(links[0]), gaddr(links[1]), gaddr(links[2])};
    ref<u32>(p.e + 596) = gaddr(list);
    ref<u32>(p.e + 600) = gaddr(list + 3);
    ref<u32>(p.e + 604) = gaddr(list + 3);
    f_00128974(p.e, 0, 0, 0, sp());
    EXPECT_EQ(links[0][2] & 0xFF, 0u);
    EXPECT_EQ(links[1][2] & 0xFF, 1u) << "the first of the two shortest";
    EXPECT_EQ(links[2][2] & 0xFF, 0u);
    p.state() = 4;
    f_001284c0(p.e, 0, 0, 0, sp());
    for (auto& l : links) EXPECT_EQ(l[2] & 0xFF, 0u);
    ref<u32>(p.e + 596) = ref<u32>(p.e + 600) = ref<u32>(p.e + 604) = 0;
    p.state() = 0;
}

// The lift heads for its target and, once there, arrives at the stop, which becomes current.
TEST(MovingPlatform, JourneyArrivesAtTheStop) {
    TestWorld w;
    Platform p(w, 12);
    place(p.e, 0, 0, 0);
    add_stop(w, 13, 0, 0, 0);
    const u32 top = add_stop(w, 13, 0, 1, 0);
    p.collect();
    p.send(1, false);
    ASSERT_EQ(p.state(), 4);
    f_0012a184(p.e, 20, 0, 0, sp());
    EXPECT_EQ(p.state(), 4);
    // The step moves the body itself: upwards by the tuned speed for 20 ms.
    const float speed = ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + 3556);
    EXPECT_NEAR(where(p.e).v[1], speed * 0.02f, 1e-5f) << "upwards";
    EXPECT_NEAR(where(p.e).v[0], 0.0f, 1e-6f);
    EXPECT_EQ(stop_mode(top), 2) << "no stop is current while moving";
    place(p.e, 0, 1, 0);
    f_0012a184(p.e, 20, 0, 0, sp());
    EXPECT_EQ(p.state(), 0);
    EXPECT_EQ(p.previous(), 1);
    EXPECT_EQ(p.current(), 1);
    EXPECT_EQ(stop_mode(top), 1);
}

// The travel sound is the platform's own current sound: it is what the step checks before
// starting the sound again, and what the settling state stops.
TEST(MovingPlatform, TravelSoundBecomesTheCurrentSound) {
    TestWorld w;
    Platform p(w, 12);
    place(p.e, 0, 0, 0);
    add_stop(w, 13, 0, 0, 0);
    add_stop(w, 13, 0, 5, 0);
    p.collect();
    p.send(1, false);
    ASSERT_EQ(ref<Entity>(p.e).sound.ptr.obj, 0u);
    constexpr u32 kDeparturePending = 500;  // the departure sound is owed: the first travel step plays it
    EXPECT_EQ(ref<u8>(p.e + kDeparturePending), 1);
    f_0012a184(p.e, 20, 0, 0, sp());
    ASSERT_EQ(p.state(), 4);
    EXPECT_EQ(ref<u8>(p.e + kDeparturePending), 0) << "played once, not again at every step";
    const u32 handle = ref<Entity>(p.e).sound.ptr.obj;
    ASSERT_NE(handle, 0u) << "a one-shot leaves no current sound, so it would start again every frame";
    const WString& name = ref<Entity>(p.e).soundName;
    EXPECT_EQ(std::u16string(ptr<char16_t>(name.begin), ptr<char16_t>(name.end)), u"lift_travel");
    f_0017e100(p.e, 0, 0, 0, sp());
}

// The lock and the stop reached are saved as they change; a load restores them, moves the body
// to the saved stop and leaves an index outside the list where it is.
TEST(MovingPlatform, SavesAndRestoresItsStopAndLock) {
    TestWorld w;
    TestSaveSlot slot;
    w.game().saveSlot.ptr.obj = slot.addr();
    add_stop(w, 13, 0, 0, 0);
    add_stop(w, 13, 0, 3, 0);
    {
        Platform p(w, 12);
        cu::wstr_literal(ref<Entity>(p.e).name, u"lift_1", sp());
        place(p.e, 0, 0, 0);
        p.collect();
        f_00128acc(p.e, 0, 0, 0, sp());
        EXPECT_TRUE(ps::read_bool(slot.record(u"lift_1"), u"locked", false, sp()));
        f_00128c14(p.e, 0, 0, 0, sp());
        EXPECT_FALSE(ps::read_bool(slot.record(u"lift_1"), u"locked", true, sp()));
        p.send(1, true);
        place(p.e, 0, 3, 0);
        f_0012a184(p.e, 20, 0, 0, sp());
        ASSERT_EQ(p.state(), 0);
        EXPECT_EQ(ps::read_int(slot.record(u"lift_1"), u"stop", -1, sp()), 1);
        f_00128acc(p.e, 0, 0, 0, sp());
    }
    Platform again(w, 12);
    cu::wstr_literal(ref<Entity>(again.e).name, u"lift_1", sp());
    place(again.e, 0, 0, 0);
    again.collect();
    ASSERT_EQ(again.current(), 0);
    f_0012b328(again.e, 0, 0, 0, sp());
    EXPECT_EQ(again.current(), 1);
    EXPECT_EQ(again.previous(), 1);
    EXPECT_EQ(again.locked(), 1);
    EXPECT_FLOAT_EQ(where(again.e).v[1], 3.0f);
    EXPECT_EQ(again.state(), 0);

    // A saved index outside the list is kept but moves nothing.
    ps::write_int(slot.record(u"lift_1"), u"stop", 7, sp());
    place(again.e, 0, 0, 0);
    f_0012b328(again.e, 0, 0, 0, sp());
    EXPECT_EQ(again.current(), 7);
    EXPECT_FLOAT_EQ(where(again.e).v[1], 0.0f);
    w.game().saveSlot.ptr.obj = 0;
}

// What else a save record restores: the barrier of a lift that has one of its own, and a journey
// the save left unfinished, which only the horizontal platform takes up again (to the stop after
// the saved one, leaving through the gate of the stop it stands at). Members the record lacks
// change nothing.
TEST(MovingPlatform, LoadRestoresTheBarrierAndTakesUpAnUnfinishedJourney) {
    const struct {
        const char* what;
        u32 type;
        bool special;
        std::vector<std::pair<const char16_t*, bool>> flags;  // saved bool members
        bool saved_stop;                                      // the record holds stop 0
        u8 barrier_after;
        s32 state_after, current_after;
    } rows[] = {
        {"barrier saved closed", 12, true, {{u"barrier", false}}, false, 0, 0, 0},
        {"barrier saved open", 12, true, {{u"barrier", true}}, false, 1, 0, 0},
        {"a lift without a barrier of its own", 12, false, {{u"barrier", true}}, false, 0, 0, 0},
        {"a lift does not take up a journey", 12, false, {{u"moving", true}}, true, 0, 0, 0},
        {"the horizontal platform takes it up", 14, false, {{u"moving", true}}, true, 0, 2, 1},
        {"a journey saved as finished", 14, false, {{u"moving", false}}, true, 0, 0, 0},
        {"no members", 14, true, {}, false, 0, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TestWorld w;
        TestSaveSlot slot;
        w.game().saveSlot.ptr.obj = slot.addr();
        const u32 along = row.type == 14 ? 15 : 13;
        add_stop(w, along, 0, 0, 0);
        if (row.type == 14)
            add_stop(w, along, 8, 0, 0);
        else
            add_stop(w, along, 0, 3, 0);
        const DocCursor record = slot.record(u"lift_1", true);
        ASSERT_TRUE(ps::valid(record));
        for (const auto& [key, value] : row.flags) ps::write_bool(record, key, value ? 1 : 0, sp());
        if (row.saved_stop) ps::write_int(record, u"stop", 0, sp());
        ps::write_int(record, u"other", 1, sp());  // a record is there even without members
        Platform p(w, row.type);
        cu::wstr_literal(ref<Entity>(p.e).name, u"lift_1", sp());
        place(p.e, 0, 0, 0);
        p.collect();
        ref<u8>(p.e + 632) = row.special ? 1 : 0;
        ref<u8>(p.e + 633) = 0;
        f_0012b328(p.e, 0, 0, 0, sp());
        EXPECT_EQ(ref<u8>(p.e + 633), row.barrier_after);
        EXPECT_EQ(p.state(), row.state_after);
        EXPECT_EQ(p.current(), row.current_after);
        w.game().saveSlot.ptr.obj = 0;
    }
}

// A lift with its own barrier closes it before leaving, lets its light pulse out on arrival,
// opens the barrier again and then locks itself.
TEST(MovingPlatform, BarrierLiftClosesSettlesOpensAndLocks) {
    TestWorld w;
    Platform p(w, 12);
    place(p.e, 0, 0, 0);
    add_stop(w, 13, 0, 0, 0);
    add_stop(w, 13, 0, 2, 0);
    p.collect();
    ref<u8>(p.e + 632) = 1;  // special
    ref<u8>(p.e + 633) = 1;  // barrier open
    const u32 listener = p.e + 484;
    p.send(1, true);
    EXPECT_EQ(p.state(), 3) << "the barrier closes first";
    EXPECT_EQ(ref<s32>(p.e + 492), 5);
    f_00129f84(listener, 0, 0, 0, sp());
    EXPECT_EQ(ref<u8>(p.e + 633), 0);
    EXPECT_EQ(p.state(), 5);
    EXPECT_NE(ref<u32>(p.e + 644) & TIMER_RUNNING, 0u) << "the light pulses while travelling";
    place(p.e, 0, 2, 0);
    f_0012a184(p.e, 20, 0, 0, sp());
    EXPECT_EQ(p.state(), 1) << "settling";
    EXPECT_EQ(ref<u32>(p.e + 644) & TIMER_LOOPING, 0u);
    ref<u32>(p.e + 644) = 0;  // the pulse has run out
    f_0012a184(p.e, 20, 0, 0, sp());
    EXPECT_EQ(p.state(), 2);
    EXPECT_EQ(p.locked(), 0);
    f_00129f84(listener, 0, 0, 0, sp());
    EXPECT_EQ(p.state(), 0);
    EXPECT_EQ(ref<u8>(p.e + 633), 1);
    EXPECT_EQ(p.locked(), 1) << "locked after the ride";
    vcall(p.e, HotspotSlot::TapReaction, 0, 0, 0, sp());
    EXPECT_EQ(p.state(), 0) << "taps do nothing until an unlock";
    f_00129f84(listener, 0, 0, 0, sp());
    EXPECT_EQ(p.state(), 0) << "a clip end at a stop is ignored";
}

}  // namespace

namespace {

// The record the platform keeps in the world's culler goes back to the world when the platform is
// removed: it leaves the culler's lists and the platform no longer holds it; the entity's removal
// follows, which queues the platform in the world.
TEST(MovingPlatform, RemovalHandsItsCullerRecordBackToTheWorld) {
    static u32 g_culler = 0, g_record = 0, g_platform = 0;
    static TestWorld* g_world;
    const auto c = childstop::run(
        [] {
            scenetest::ensure_environment();
            TestWorld& w = *new TestWorld;
            g_world = &w;
            Platform& p = *new Platform(w, 12);
            g_platform = p.e;
            g_culler = w.addr() + offsetof(GameWorld, nodeTagHelpers);
            f_000434ac(g_culler, 0, 0, 0, sp());
            const u32 node = scenetest::new_node();
            cu::LocalText tag(u"platform", sp()), name(u"lift", sp());
            g_record = lo32(f_0021cb0c(w.addr(), tag.addr(), name.addr(), node, sp()));
            std::printf("listed=%d\n",
                        g_record && cull::list_contains(ref<ZoneCuller>(g_culler).records, g_record));
            ref<u32>(p.e + 628) = g_record;
            vcall(p.e, EntitySlot::Remove, 0, 0, 0, sp());
        },
        [] {
            std::printf("after=%d held=%u queued=%d\n",
                        cull::list_contains(ref<ZoneCuller>(g_culler).records, g_record),
                        ref<u32>(g_platform + 628), g_world->queued(g_platform));
        });
    EXPECT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(c.out, "listed=1\nafter=0 held=0 queued=1\n");
}

}  // namespace

namespace {

// A platform of a type in a real physics world with a deck 4 wide and 0.5 thick (its rest and
// travel shape, top at y = 0.25), two stops of the stop type at `second` apart along the axis,
// and a dynamic box (half size 0.5, mass 2) resting on the deck off its centre.
struct DeckWithABox {
    TestWorld w;
    Platform p;
    u32 stops[2] = {};
    u32 box = 0;
    DeckWithABox(u32 type, float second) : p(w, type, true) {
        GuestVector deck{{2, 0.25f, 2, 0}};
        SharedPtr rest{}, travel{};
        f_001a6c38(gaddr(&rest), gaddr(&deck), BOX_PLAIN, 0, sp());
        shared_copy(travel, rest);
        ent::shared_replace(ref<SharedPtr>(p.e + 548), rest, sp());
        ent::shared_replace(ref<SharedPtr>(p.e + 560), travel, sp());
        f_00178598(p.e, p.e + 548, 0, 0, sp());
        place(p.e, 0, 0, 0);
        f_0017802c(p.e, 0, 0, 0, sp());
        const bool across = type == 14;
        stops[0] = add_stop(w, across ? 15 : 13, 0, 0, 0);
        stops[1] = add_stop(w, across ? 15 : 13, across ? second : 0, across ? 0 : second, 0);
        p.collect();
        world_add_body(w.physics(), ref<Entity>(p.e).body.ptr.obj, 1, -1);
        box = w.built();
        w.solid(box, 0.5f, 2.0f);
        place(box, 0.3f, 0.75f, -0.2f);
        world_add_body(w.physics(), ref<Entity>(box).body.ptr.obj, 2, -1);
        w.step(30);
    }
    ~DeckWithABox() {
        world_remove_body(w.physics(), ref<Entity>(box).body.ptr.obj);
        world_remove_body(w.physics(), ref<Entity>(p.e).body.ptr.obj);
    }
    static void tune(u32 offset, float v) { ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + offset) = v; }
    // One frame: the platform's step, then the physics step.
    void frame() {
        f_0012a184(p.e, 16, 0, 0, sp());
        w.step(1);
    }
    GuestVector deck() { return where(p.e); }
    GuestVector cargo() { return where(box); }
};

// A lift carries the box up to its upper stop and back down: every frame of the journey the box
// rests on the deck and does not slide, and it comes to rest on the deck where the lift arrives.
TEST(MovingPlatform, ALiftCarriesABoxRestingOnItsDeckBetweenItsStops) {
    DeckWithABox d(12, 3);
    DeckWithABox::tune(3556, 1.5f);  // units a second
    ASSERT_NEAR(d.cargo().v[1], 0.75f, 1e-3f) << "the box rests on the deck";
    struct Leg {
        s32 stop;
        float to;
    };
    for (const Leg& leg : {Leg{1, 3.0f}, Leg{0, 0.0f}}) {
        d.p.send(leg.stop, false);
        ASSERT_EQ(d.p.state(), 4) << leg.stop;
        int frames = 0;
        float from = d.deck().v[1];
        for (; d.p.state() == 4 && frames < 600; frames++) {
            d.frame();
            if (d.p.state() != 4) break;  // the arrival frame
            const float deck_y = d.deck().v[1];
            EXPECT_NEAR(std::fabs(deck_y - from), 0.024f, 1e-4f)
                << "the lift moves every frame, frame " << frames;
            from = deck_y;
            // Going down the box leaves the deck for a moment (the lift starts at full speed, the
            // box falls to it) and lands; from then on, and all the way up, it rides the deck
            // within one frame's travel.
            const float gap = d.cargo().v[1] - deck_y;
            EXPECT_GT(gap, 0.75f - 0.05f) << "to " << leg.stop << ", frame " << frames;
            EXPECT_LT(gap, 0.75f + 0.1f) << "to " << leg.stop << ", frame " << frames;
            if (frames >= 30) EXPECT_NEAR(gap, 0.75f, 0.03f) << "to " << leg.stop << ", frame " << frames;
            EXPECT_NEAR(d.cargo().v[0], 0.3f, 0.01f) << frames;
            EXPECT_NEAR(d.cargo().v[2], -0.2f, 0.01f) << frames;
        }
        EXPECT_EQ(d.p.state(), 0) << "arrived at stop " << leg.stop;
        EXPECT_EQ(d.p.current(), leg.stop);
        // 3 units at 1.5 a second: two seconds of 16 ms frames.
        EXPECT_NEAR(frames, 125, 1);
        EXPECT_NEAR(d.deck().v[1], leg.to, 1e-4f);
        d.w.step(60);
        EXPECT_NEAR(d.cargo().v[1], leg.to + 0.75f, 1e-3f) << "the box rests at stop " << leg.stop;
        EXPECT_NEAR(d.deck().v[1], leg.to, 1e-4f) << "the lift stays at its stop";
    }
}

// The horizontal car with the box: it stands while the gate of the stop it leaves is open, then
// eases out, across and in, and the box travels with it without sliding off its place.
TEST(MovingPlatform, ACarCarriesABoxAcrossOnceTheGateItLeavesHasClosed) {
    DeckWithABox d(14, 6);
    DeckWithABox::tune(3568, 2.0f);  // top speed
    DeckWithABox::tune(3572, 1.5f);  // easing distance
    DeckWithABox::tune(3576, 0.3f);  // least speed
    d.p.send(1, false);
    ASSERT_EQ(d.p.state(), 2) << "waits for the gate";
    for (int i = 0; i < 20; i++) d.frame();
    EXPECT_EQ(d.p.state(), 2);
    EXPECT_NEAR(d.deck().v[0], 0.0f, 1e-6f) << "the car stands while the gate is open";
    ref<u8>(d.stops[0] + 512) = 1;  // the gate's clip has ended
    int frames = 0;
    float from = 0, fastest = 0;
    for (; d.p.state() != 0 && frames < 1000; frames++) {
        d.frame();
        const float x = d.deck().v[0];
        fastest = std::max(fastest, x - from);
        EXPECT_GE(x, from) << "frame " << frames;
        from = x;
        EXPECT_NEAR(d.cargo().v[0] - x, 0.3f, 0.05f) << "frame " << frames;
        EXPECT_NEAR(d.cargo().v[1], 0.75f, 0.03f) << "frame " << frames;
        EXPECT_NEAR(d.deck().v[1], 0.0f, 1e-6f);
    }
    EXPECT_EQ(d.p.current(), 1);
    EXPECT_NEAR(d.deck().v[0], 6.0f, 1e-4f);
    EXPECT_NEAR(fastest, 2.0f * 0.016f, 1e-3f) << "top speed in the middle of the way";
    d.w.step(60);
    EXPECT_NEAR(d.cargo().v[0], 6.3f, 0.05f) << "the box comes along";
    EXPECT_NEAR(d.cargo().v[1], 0.75f, 1e-3f);
}

// A lift with its own barrier and the box: it stands while the barrier closes, carries the box
// up, settles while its light pulses out, opens the barrier and locks itself, the box on board.
TEST(MovingPlatform, ABarrierLiftCarriesABoxUpAndLocksAfterTheRide) {
    DeckWithABox d(12, 2);
    DeckWithABox::tune(3556, 1.5f);
    ref<u8>(d.p.e + 632) = 1;  // special
    ref<u8>(d.p.e + 633) = 1;  // barrier open
    const u32 listener = d.p.e + 484;
    d.p.send(1, true);
    ASSERT_EQ(d.p.state(), 3) << "the barrier closes first";
    for (int i = 0; i < 10; i++) d.frame();
    EXPECT_NEAR(d.deck().v[1], 0.0f, 1e-6f) << "no travel while the barrier closes";
    f_00129f84(listener, 0, 0, 0, sp());  // the closing clip ends
    ASSERT_EQ(d.p.state(), 5);
    int frames = 0;
    for (; d.p.state() == 5 && frames < 600; frames++) {
        d.frame();
        if (d.p.state() != 5) break;  // the arrival frame
        EXPECT_NEAR(d.cargo().v[1] - d.deck().v[1], 0.75f, 0.03f) << "frame " << frames;
    }
    EXPECT_EQ(d.p.state(), 1) << "settling";
    EXPECT_NEAR(d.deck().v[1], 2.0f, 1e-4f);
    ref<u32>(d.p.e + 644) = 0;  // the pulse has run out
    d.frame();
    EXPECT_EQ(d.p.state(), 2);
    f_00129f84(listener, 0, 0, 0, sp());  // the opening clip ends
    EXPECT_EQ(d.p.state(), 0);
    EXPECT_EQ(d.p.locked(), 1);
    d.w.step(60);
    EXPECT_NEAR(d.cargo().v[1], 2.75f, 1e-3f) << "the box rests on the deck at the top";
    EXPECT_NEAR(d.deck().v[1], 2.0f, 1e-4f);
}

}  // namespace

namespace {

// A lift's build asks its own slot 30 (an operation it does not override) and goes on: without a
// model it keeps no shapes, answers to the tuned range and takes its collision filter.
TEST(MovingPlatform, BuildRunsThroughWithoutAModel) {
    const auto r = cvtest::run_in_child([] {
        static TestWorld w;
        static Platform p(w, 12, true);
        ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + 3552) = 7.5f;
        f_0012a82c(p.e, 0, 0, 0, sp());
        const Entity& e = ref<Entity>(p.e);
        std::fprintf(stderr, "[built state %d range %g group %d mask %#x near-only %d]\n", p.state(),
                     double(ref<HotspotEntity>(p.e).range), e.collisionGroup, u32(e.collisionMask),
                     (e.flags & EF_UPDATE_NEAR_ONLY) ? 1 : 0);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("[built state 0 range 7.5 group 1 mask 0xfee0 near-only 1]"), std::string::npos)
        << r.err;
}

}  // namespace

namespace {

// The model the build finds: slot 30 (asked with 1 at the start of the build) hangs it below
// the holder's node, with the deck's collision mesh alone in a group and the barrier mesh (each
// set is found by its meshes' appearance).
u32 g_deck_group = 0, g_deck_mesh = 0, g_barrier_mesh = 0;
uint64_t hang_model(u32 e, u32, u32, u32, u32) {
    const u32 model = camtest::group(u"model");
    g_deck_group = camtest::group(u"deck");
    g_deck_mesh = camtest::mesh(u"deck", {camtest::appearance(u"platform_collision")});
    g_barrier_mesh = camtest::mesh(u"bar", {camtest::appearance(u"platform_barrier")});
    camtest::add(g_deck_group, g_deck_mesh);
    camtest::add(model, g_deck_group);
    camtest::add(model, g_barrier_mesh);
    camtest::add(ref<ModelHolder>(ref<Entity>(e).model.ptr.obj).node, model);
    return ret(e);
}

// Neither set of collision geometry is drawn: the deck's mesh leaves the model with its group,
// which it left empty, and so does the barrier's.
TEST(MovingPlatform, BuildTakesTheCollisionGeometryOutOfTheModel) {
    const auto r = cvtest::run_in_child([] {
        scenetest::ensure_environment();
        static TestWorld w;
        static Platform p(w, 12, true);
        p.table[30] = ktest::stub_of("platform_test_hang_model", hang_model);
        f_0012a82c(p.e, 0, 0, 0, sp());
        std::fprintf(stderr, "[parents deck %d group %d barrier %d]\n", ref<Node>(g_deck_mesh).parent != 0,
                     ref<Node>(g_deck_group).parent != 0, ref<Node>(g_barrier_mesh).parent != 0);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("[parents deck 0 group 0 barrier 0]"), std::string::npos) << r.err;
}

}  // namespace
