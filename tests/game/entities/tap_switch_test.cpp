// The tap switch: its class test, the armed and activated looks on a small placement model
// (markers, the two alternative nodes, the indicator meshes' colour), the activation saved in a
// real save document, the tap reaction, and its counted nodes; the construction and build
// through the switch base. Most tests build the object from the hotspot base with the switch's
// tables.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../camera/camera_test_util.h"
#include "../shell/child_stop.h"
#include "entity_fixture.h"
#include "game/entities/entity_support.h"
#include "game/entities/scripted/scripted_layout.h"
#include "game/entities/scripted/scripted_support.h"

using namespace enttest;

namespace {

constexpr u32 kArmedValue = 0x33, kActivatedValue = 0xCC;

// A placement model: indicator group with one mesh, the two alternative nodes, the editor node.
struct SwitchModel {
    u32 model, indicator, look, off, on, editor;
    Placement placement;
    SwitchModel() {
        scenetest::ensure_environment();
        model = camtest::group(u"model");
        indicator = camtest::group(u"indicator");
        look = camtest::appearance(u"look");
        camtest::add(indicator, camtest::mesh(u"lamp", {look}));
        off = camtest::node(u"switch_off");
        on = camtest::node(u"switch_on");
        editor = camtest::node(u"editor_only");
        for (u32 n : {indicator, off, on, editor}) camtest::add(model, n);
        std::memcpy(placement.block + 8, &model, 4);
    }
    // The blue channel of the indicator mesh's appearance colour, as a byte.
    u32 indicator_value() { return u32(std::lround(ref<Appearance>(look).colour[2] * 255.0f)); }
};

bool rendered(u32 node) { return ref<Node>(node).rendering_enabled != 0; }

// A tap switch as its constructor leaves it: the hotspot base, the switch base's state and
// counter at 0, the tap switch's tables (a copy, so tests can give it operations) and nodes.
u32 tap_switch(TestWorld& w, SwitchModel* m = nullptr) {
    const u32 e = gaddr(std::calloc(1, sizeof(TapSwitch)));
    f_00126384(e, w.addr(), 16, 0, sp());
    ent::install_tables(e, vt_TapSwitch, vt_TapSwitchMotionState, vt_TapSwitchPointEvents,
                        vt_TapSwitchIntervalEvents);
    static u32 tables[8][SWITCH_PRIMARY_SLOTS];
    static u32 next = 0;
    u32* t = tables[next++ % 8];
    std::memcpy(t, vt_TapSwitch, sizeof(vt_TapSwitch));
    t[EntitySlot::GetBody] = ktest::stub_of("entity_test_body", test_get_body);
    t[EntitySlot::GetPosition] = ktest::stub_of("entity_test_position", test_get_position);
    ref<Entity>(e).vtable = gaddr(t);
    if (m) {
        ref<Entity>(e).placement.ptr.obj = m->placement.addr();
        TapSwitch& s = ref<TapSwitch>(e);
        scripted::store_node(s.indicator, m->indicator, sp());
        scripted::store_node(s.armedNode, m->off, sp());
        scripted::store_node(s.activatedNode, m->on, sp());
    }
    const u32 tuning = lo32(f_0022f7b8(0, 0, 0, 0, sp()));
    ref<u32>(tuning + 3380) = kArmedValue;
    ref<u32>(tuning + 3384) = kActivatedValue;
    return e;
}

TEST(TapSwitch, ClassTestAnswersForItselfItsBasesAndTheEntity) {
    ktest::ensure_loaded();
    const struct {
        u32 id, answer;
    } rows[] = {{882008, 1}, {882011, 1}, {882023, 1}, {882000, 1}, {882005, 0}, {882009, 0}, {882026, 0}};
    for (const auto& row : rows) EXPECT_EQ(lo32(f_00120470(0, row.id, 0, 0, sp())), row.answer) << row.id;
}

TEST(TapSwitch, ArmedAndActivatedLooks) {
    TestWorld w;
    SwitchModel m;
    const u32 e = tap_switch(w, &m);
    HotspotEntity& h = ref<HotspotEntity>(e);
    vcall(e, HotspotSlot::Arm, 0, 0, 0, sp());
    EXPECT_EQ(h.markersEnabled, 1);
    EXPECT_TRUE(rendered(m.off));
    EXPECT_FALSE(rendered(m.on));
    EXPECT_EQ(m.indicator_value(), kArmedValue);
    vcall(e, HotspotSlot::VariantQuery, 0, 0, 0, sp());
    EXPECT_EQ(h.markersEnabled, 0);
    EXPECT_FALSE(rendered(m.off));
    EXPECT_TRUE(rendered(m.on));
    EXPECT_EQ(m.indicator_value(), kActivatedValue);
    // Showing the activated look does not change the state word.
    EXPECT_EQ(ref<SwitchBase>(e).state, SWITCH_ARMED);
}

// A model without the nodes leaves the looks to the markers alone.
TEST(TapSwitch, LooksWithoutNodesOnlySetTheMarkers) {
    TestWorld w;
    const u32 e = tap_switch(w);
    vcall(e, HotspotSlot::Arm, 0, 0, 0, sp());
    EXPECT_EQ(ref<HotspotEntity>(e).markersEnabled, 1);
    vcall(e, HotspotSlot::VariantQuery, 0, 0, 0, sp());
    EXPECT_EQ(ref<HotspotEntity>(e).markersEnabled, 0);
}

// Activation shows the activated look and saves the activation under the switch's record.
TEST(TapSwitch, ActivationSavesTheFlagAndShowsTheActivatedLook) {
    TestWorld w;
    TestSaveSlot slot;
    w.game().saveSlot.ptr.obj = slot.addr();
    SwitchModel m;
    const u32 e = tap_switch(w, &m);
    m.placement.name(u"gate_switch");
    EXPECT_FALSE(ent::saved_flag(e, SWITCH_ACTIVATED_KEY, false, sp()));
    vcall(e, HotspotSlot::Activate, 1, 0, 0, sp());
    EXPECT_TRUE(ent::saved_flag(e, SWITCH_ACTIVATED_KEY, false, sp()));
    EXPECT_TRUE(rendered(m.on));
    EXPECT_EQ(ref<HotspotEntity>(e).markersEnabled, 0);
    w.game().saveSlot.ptr.obj = 0;
}

// An armed switch activates through the switch base's state setter; an activated one ignores
// the tap.
TEST(TapSwitch, TapActivatesOnlyAnArmedSwitch) {
    TestWorld w;
    const u32 e = tap_switch(w);
    ref<SwitchBase>(e).state = SWITCH_ACTIVATED;
    vcall(e, HotspotSlot::TapReaction, 0, 0, 0, sp());
    EXPECT_EQ(ref<SwitchBase>(e).state, SWITCH_ACTIVATED);
    const auto r = childstop::run([] {
        TestWorld& w = *new TestWorld;
        const u32 armed = tap_switch(w);
        ref<SwitchBase>(armed).stateTime = 50;
        vcall(armed, HotspotSlot::TapReaction, 0, 0, 0, sp());
        std::printf("state=%d time=%d\n", ref<SwitchBase>(armed).state, ref<SwitchBase>(armed).stateTime);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "state=1 time=0\n");
}

// Counted nodes: storing the node already held adds nothing, replacing releases the old one,
// and the destructor releases all three.
TEST(TapSwitch, NodeReferencesStayBalanced) {
    scenetest::ensure_environment();
    const u32 a = camtest::node(u"a"), b = camtest::node(u"b");
    const s32 ra = scenetest::refs(a), rb = scenetest::refs(b);
    u32 member = 0;
    scripted::store_node(member, a, sp());
    EXPECT_EQ(scenetest::refs(a), ra + 1);
    scripted::store_node(member, a, sp());
    EXPECT_EQ(scenetest::refs(a), ra + 1);
    scripted::store_node(member, b, sp());
    EXPECT_EQ(scenetest::refs(a), ra);
    EXPECT_EQ(scenetest::refs(b), rb + 1);
    scripted::store_node(member, 0, sp());
    EXPECT_EQ(scenetest::refs(b), rb);
    EXPECT_EQ(member, 0u);

    // The whole destructor, down through the hotspot base (its touch-area group) to the entity,
    // gives each node back exactly once.
    static SwitchModel* g_m;
    static s32 g_before[3];
    const auto r = childstop::run(
        [] {
            TestWorld& w = *new TestWorld;
            g_m = new SwitchModel;
            g_before[0] = scenetest::refs(g_m->indicator);
            g_before[1] = scenetest::refs(g_m->off);
            g_before[2] = scenetest::refs(g_m->on);
            const u32 e = tap_switch(w, g_m);
            // The placement is the test's own, not held through the entity's pointer.
            ref<Entity>(e).placement.ptr.obj = 0;
            vcall(e, EntitySlot::Destructor, 0, 0, 0, sp());
        },
        [] {
            std::printf("released=%d%d%d\n", scenetest::refs(g_m->indicator) == g_before[0],
                        scenetest::refs(g_m->off) == g_before[1], scenetest::refs(g_m->on) == g_before[2]);
        });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "released=111\n");
}

// The factory's constructor and the build run through the switch base: armed with its counter
// at 0, then the switch collision, updates only near the player, markers that need a line of
// sight at the tuning's range.
TEST(TapSwitch, ConstructionAndBuildRunTheSwitchBase) {
    const auto r = childstop::run([] {
        TestWorld& w = *new TestWorld;
        const u32 e = lo32(f_00179264(w.addr(), 16, 0, 0, sp()));
        const SwitchBase& s = ref<SwitchBase>(e);
        std::printf("state=%d time=%d base=%u\n", s.state, s.stateTime,
                    lo32(vcall(e, EntitySlot::IsA, SWITCH_BASE_CLASS_ID, 0, 0, sp())) & 0xFF);
        ref<SwitchBase>(e).stateTime = 9;
        vcall(e, EntitySlot::Build, 0, 0, 0, sp());
        const float range = ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + 3372);
        std::printf("group=%d mask=%x near=%d sight=%d range=%d state=%d time=%d\n",
                    ref<Entity>(e).collisionGroup, ref<Entity>(e).collisionMask,
                    (ref<Entity>(e).flags & EF_UPDATE_NEAR_ONLY) != 0, s.hotspot.needsSight,
                    s.hotspot.range == range, s.state, s.stateTime);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "state=0 time=0 base=1\ngroup=16 mask=fee0 near=1 sight=1 range=1 state=0 time=0\n");
}

}  // namespace
