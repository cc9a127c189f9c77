// A platform stop: its class and variant answers, the refresh of markers, lamp and signs from its
// mode and its platform, the gate it closes once, the call that a tap makes only while the
// platform is elsewhere, and the update's gate sound. The platform's own operations are beyond
// these tests: a child stops at the first.
#include <cstdio>
#include <string>

#include "../scene/scene_test_util.h"
#include "entity_fixture.h"
#include "game/entities/hotspot/hotspot_layout.h"

using namespace enttest;

namespace {

// Test fixture that owns a stop built in a zeroed 516-byte block. The entity's table pointer leads
// into this object's own table array, so a Stop must stay where it was constructed and must not be
// copied: a copy would share the block and free it twice.
struct Stop {
    TestWorld& w;
    u32 e;
    u32 table[96];
    Stop(TestWorld& world, u32 type) : w(world), e(gaddr(std::calloc(1, 516))) {
        f_0012bd14(e, w.addr(), type, 0, sp());
        // The constructor call above installs the table that is copied here, so the order matters.
        // Patching a private copy leaves the shared table unchanged for other entities.
        std::memcpy(table, ptr<u32>(ref<Entity>(e).vtable), sizeof table);
        table[EntitySlot::GetBody] = ktest::stub_of("entity_test_body", test_get_body);
        table[EntitySlot::GetPosition] = ktest::stub_of("entity_test_position", test_get_position);
        ref<Entity>(e).vtable = gaddr(table);
        // Runs after the table swap, so that virtual calls from here on reach the stubbed body and
        // position slots.
        f_0017f5f8(e, 0, 0, 0, sp());
    }
    ~Stop() {
        // The marker group's own destructor belongs to the in-game controls.
        ref<cu::OwningBlock>(ref<HotspotEntity>(e).group.ptr.ctrl).object = 0;
        f_0012bcd8(e, 0, 0, 0, sp());
        std::free(ptr<void>(e));
    }
    s32& mode() { return ref<s32>(e + 484); }
    u8& sound() { return ref<u8>(e + 492); }
    u32& node(u32 offset) { return ref<u32>(e + offset); }
    u32& owner() { return ref<u32>(e + 508); }
    u8& gate() { return ref<u8>(e + 512); }
    // The raw byte is returned, not a bool, so a test can plant a value such as 7 and see whether
    // a refresh overwrote it.
    u8 markers() { return ref<HotspotEntity>(e).markersEnabled; }
};

u8 shown(u32 node) { return ref<u8>(node + offsetof(Node, rendering_enabled)); }

TEST(PlatformStop, ClassVariantAndSmallAnswers) {
    TestWorld w;
    const struct {
        // The refused ids 882012 and 882014 lie right beside accepted ones, so a range check in
        // place of exact ids would fail here.
        u32 id, answer;
    } ids[] = {{882013, 1}, {882011, 1}, {882000, 1}, {882012, 0}, {882014, 0}};
    for (const auto& row : ids) EXPECT_EQ(lo32(f_0012bc18(0, row.id, 0, 0, sp())), row.answer) << row.id;
    for (u32 type : {13u, 15u}) {
        Stop s(w, type);
        EXPECT_EQ(lo32(vcall(s.e, HotspotSlot::VariantQuery, 0, 0, 0, sp())), type == 15 ? 1u : 0u);
        EXPECT_EQ(s.mode(), 0);
        EXPECT_EQ(s.owner(), 0u);
        EXPECT_EQ(s.gate(), 0);
        EXPECT_EQ(lo32(f_0012bc54(s.e, 0, 0, 0, sp())), 1u);
        f_0012bc7c(s.e, 0x1234, 0, 0, sp());
        EXPECT_EQ(s.owner(), 0x1234u);
        // 0x1234 is no real object, so it is taken out again before a later call could follow it.
        s.owner() = 0;
        EXPECT_EQ(lo32(f_0012bcc0(s.e, 0, 0, 0, sp())), 0u);
        f_0012bc70(s.e, 0, 0, 0, sp());
        EXPECT_EQ(lo32(f_0012bcc0(s.e, 0, 0, 0, sp())), 1u);
    }
}

TEST(PlatformStop, RefreshFollowsTheModeAndThePlatform) {
    TestWorld w;
    Stop s(w, 13);
    const u32 ready = scenetest::new_node(), locked = scenetest::new_node();
    s.node(500) = ready;
    s.node(504) = locked;
    // Only the fields the refresh reads are filled in. The block has no vtable, so these cases
    // work only as long as the refresh reads plain data from the platform.
    alignas(8) u8 platform[652] = {};
    // Mode 2 means the platform is elsewhere, 1 that it is here. In mode 2 either a lock byte or a
    // nonzero nesting count is enough to swap the ready sign for the locked one: nesting 2 with
    // lock 0 still gives ready 0, locked 1.
    const struct {
        const char* what;
        bool has_owner;
        u8 locked;
        s32 nesting, mode;
        u8 markers, ready, locked_sign;
    } rows[] = {
        {"no platform yet", false, 0, 0, 0, 0, 0, 0},
        {"no platform, elsewhere", false, 0, 0, 2, 1, 1, 0},
        {"no platform, current", false, 0, 0, 1, 0, 0, 0},
        {"locked platform, elsewhere", true, 1, 0, 2, 0, 0, 1},
        {"barred platform, elsewhere", true, 0, 2, 2, 0, 0, 1},
    };
    // The rows share one stop, so each must also undo what the previous row showed: the third has
    // to switch off the markers and ready sign that the second switched on.
    for (const auto& row : rows) {
        s.owner() = row.has_owner ? gaddr(platform) : 0;
        platform[528] = row.locked;
        ref<Entity>(gaddr(platform)).nestCount = row.nesting;
        s.mode() = row.mode;
        f_0012bdc4(s.e, 0, 0, 0, sp());
        SCOPED_TRACE(row.what);
        EXPECT_EQ(s.markers(), row.markers);
        EXPECT_EQ(shown(ready), row.ready);
        EXPECT_EQ(shown(locked), row.locked_sign);
    }
    // A free platform that is moving makes the stop busy; one standing still lets it be called.
    platform[528] = 0;
    // The last row left a count of 2, which would still bar the platform.
    ref<Entity>(gaddr(platform)).nestCount = 0;
    s.owner() = gaddr(platform);
    s.mode() = 2;
    // State 1 comes last on purpose of order: after 2, 4 and 5 have taken the markers away, it
    // shows that they come back. The ready sign stays on throughout.
    for (s32 state : {0, 2, 4, 5, 1}) {
        ref<s32>(gaddr(platform) + 488) = state;
        f_0012bdc4(s.e, 0, 0, 0, sp());
        const u8 free = state == 0 || state == 1 ? 1 : 0;
        EXPECT_EQ(s.markers(), free) << state;
        EXPECT_EQ(shown(ready), 1) << state;
    }
    // The platform is a local declared after the stop, so it goes out of scope first; the stop
    // must not keep its address.
    s.owner() = 0;
    for (u32 n : {ready, locked}) scenetest::drop(n);
}

// A global, because an exit handler takes no arguments.
const HotspotEntity* g_stop = nullptr;
void report_stop() {
    std::printf("range=%g size=%g group=%d mask=%x nearOnly=%d\n", g_stop->range, g_stop->markerSize,
                g_stop->base.collisionGroup, g_stop->base.collisionMask,
                (g_stop->base.flags & EF_UPDATE_NEAR_ONLY) ? 1 : 0);
    std::fflush(stdout);
}

// The passive stop builds without markers; the call station goes on to its touch handler (of the
// in-game controls) after its range, marker size and collision filter.
TEST(PlatformStop, BuildOfThePassiveStopAndOfTheCallStation) {
    TestWorld w;
    {
        Stop s(w, 15);
        vcall(s.e, EntitySlot::Build, 0, 0, 0, sp());
        const u32 want = EF_UPDATE_NEAR_ONLY | EF_BODY_NOT_ADDED;
        EXPECT_EQ(ref<Entity>(s.e).flags & want, want);
        EXPECT_EQ(s.markers(), 0);
        EXPECT_EQ(s.mode(), 0);
        EXPECT_EQ(ref<HotspotEntity>(s.e).anchors.begin, ref<HotspotEntity>(s.e).anchors.end) << "no markers";
    }
    const auto r = cvtest::run_in_child([&w] {
        const u32 tuning = lo32(f_0022f7b8(0, 0, 0, 0, sp()));
        // The value is set before the build reads it and comes back as range=3.5 in the report.
        ref<float>(tuning + 3372) = 3.5f;
        // Never deleted, so g_stop is still valid if the exit handler runs.
        Stop& s = *new Stop(w, 13);
        g_stop = &ref<HotspotEntity>(s.e);
        std::atexit(report_stop);
        vcall(s.e, EntitySlot::Build, 0, 0, 0, sp());
        report_stop();
    });
    EXPECT_EQ(r.status, 0) << "the build runs through, its touch handler included: " << r.err;
    // A single line is expected, so the child must end without running the exit handler after the
    // direct report.
    EXPECT_EQ(r.out, "range=3.5 size=0.5 group=8 mask=fee0 nearOnly=1\n");
}

TEST(PlatformStop, SetCurrentSwitchesModeAndCollision) {
    TestWorld w;
    Stop s(w, 13);
    for (bool current : {true, false}) {
        // A planted nonzero value shows that the switch itself resets this counter, in both
        // directions.
        ref<s32>(s.e + 488) = 77;
        f_0012bee4(s.e, current ? 1 : 0, 0, 0, sp());
        EXPECT_EQ(s.mode(), current ? 1 : 2);
        EXPECT_EQ(ref<s32>(s.e + 488), 0);
        EXPECT_EQ(ref<Entity>(s.e).collisionGroup, current ? 0 : 8);
        EXPECT_EQ(ref<Entity>(s.e).collisionMask, 0xFEE0);
        EXPECT_EQ(s.markers(), current ? 0 : 1);
    }
}

TEST(PlatformStop, GateClosesOnceAndItsSoundPlaysOnTheNextUpdate) {
    TestWorld w;
    Stop s(w, 15);
    f_0012bc84(s.e, 0, 0, 0, sp());
    EXPECT_EQ(s.sound(), 1);
    // The update uses up the pending sound and adds its 40 to the counter, which started at 0.
    f_0012c580(s.e, 40, 0, 0, sp());
    EXPECT_EQ(s.sound(), 0);
    EXPECT_EQ(ref<s32>(s.e + 488), 40);
    s.gate() = 1;
    f_0012bc84(s.e, 0, 0, 0, sp());
    EXPECT_EQ(s.sound(), 0) << "a closed gate plays nothing";
}

TEST(PlatformStop, TapCallsThePlatformOnlyWhileItIsElsewhere) {
    TestWorld w;
    Stop s(w, 13);
    alignas(8) u8 platform[652] = {};
    s.owner() = gaddr(platform);
    for (s32 mode : {0, 1}) {
        s.mode() = mode;
        // A refresh writes 0 or 1, so a surviving 7 proves that none ran.
        ref<HotspotEntity>(s.e).markersEnabled = 7;
        vcall(s.e, HotspotSlot::TapReaction, 0, 0, 0, sp());
        EXPECT_EQ(s.markers(), 7) << "no refresh in mode " << mode;
    }
    // A platform that does not hold this stop does not come: no link, no sound, a refresh.
    s.mode() = 2;
    ref<HotspotEntity>(s.e).markersEnabled = 7;
    vcall(s.e, HotspotSlot::TapReaction, 0, 0, 0, sp());
    // The zeroed platform is unlocked, unbarred and in state 0, so the refresh turns the markers
    // on.
    EXPECT_EQ(s.markers(), 1);
    EXPECT_EQ(ref<Entity>(s.e).sound.ptr.obj, 0u);
    s.owner() = 0;
}

}  // namespace
