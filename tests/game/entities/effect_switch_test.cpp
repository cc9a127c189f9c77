// The effect switch: its class test, the numbered point events that start its effect sheets,
// and its activated look (the tap switch's, the glow counter pulsing, the activation clip,
// neither alternative node shown), and its build, update and construction through the switch
// base.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../camera/camera_test_util.h"
#include "../shell/child_stop.h"
#include "entity_fixture.h"
#include "game/entities/entity_support.h"
#include "game/entities/scripted/scripted_layout.h"
#include "game/entities/scripted/scripted_support.h"

using namespace enttest;

namespace {

std::vector<std::u16string> g_clips;
uint64_t record_clip(u32, u32 clip, u32, u32, u32) {
    g_clips.emplace_back(ptr<char16_t>(clip));
    return ret(0);
}

// An effect switch as its constructor leaves it, built on the hotspot base with the class's
// tables (a copy that records clips).
u32 effect_switch(TestWorld& w) {
    const u32 e = gaddr(std::calloc(1, sizeof(EffectSwitch)));
    f_00126384(e, w.addr(), 105, 0, sp());
    ent::install_tables(e, vt_EffectSwitch, vt_EffectSwitchMotionState, vt_EffectSwitchPointEvents,
                        vt_EffectSwitchIntervalEvents);
    static u32 tables[4][SWITCH_PRIMARY_SLOTS];
    static u32 next = 0;
    u32* t = tables[next++ % 4];
    std::memcpy(t, vt_EffectSwitch, sizeof(vt_EffectSwitch));
    t[EntitySlot::PlayClip] = ktest::stub_of("effect_test_clip", record_clip);
    ref<Entity>(e).vtable = gaddr(t);
    g_clips.clear();
    return e;
}
bool running(u32 e, u32 i) { return ref<EffectSwitch>(e).sprites[i][36] != 0; }

struct Text {
    WString s{};
    explicit Text(const char16_t* t) { cu::wstr_literal(s, t, sp()); }
    ~Text() { cu::wstr_free(s, sp()); }
    u32 addr() { return gaddr(&s); }
};

TEST(EffectSwitch, ClassTestAnswersForItselfItsBasesAndTheEntity) {
    ktest::ensure_loaded();
    const struct {
        u32 id, answer;
    } rows[] = {{882005, 1}, {882008, 1}, {882011, 1}, {882023, 1}, {882000, 1}, {882007, 0}, {882014, 0}};
    for (const auto& row : rows) EXPECT_EQ(lo32(f_00110cc0(0, row.id, 0, 0, sp())), row.answer) << row.id;
}

// Each numbered event starts only its own sheet; names outside 1..10 start none.
TEST(EffectSwitch, NumberedPointEventsStartTheirSheets) {
    TestWorld w;
    const u32 e = effect_switch(w);
    const u32 listener = e + offsetof(Entity, pointEventVtable);
    for (const char16_t* other : {u"fx_0", u"fx_11", u"fx_", u"effect1"}) {
        Text t(other);
        vcall(listener, 0, t.addr(), 0, 0, sp());
    }
    for (u32 i = 0; i < EFFECT_SPRITES; i++) EXPECT_FALSE(running(e, i)) << i;
    const struct {
        const char16_t* name;
        u32 index;
    } rows[] = {{u"fx_1", 0}, {u"fx_10", 9}, {u"fx_4", 3}};
    for (const auto& row : rows) {
        Text t(row.name);
        vcall(listener, 0, t.addr(), 0, 0, sp());
        EXPECT_TRUE(running(e, row.index)) << row.index;
    }
    u32 started = 0;
    for (u32 i = 0; i < EFFECT_SPRITES; i++) started += running(e, i) ? 1 : 0;
    EXPECT_EQ(started, 3u);
}

TEST(EffectSwitch, ActivatedLookPulsesTheGlowAndHidesBothAlternatives) {
    scenetest::ensure_environment();
    TestWorld w;
    const u32 e = effect_switch(w);
    const u32 off = camtest::node(u"switch_off"), on = camtest::node(u"switch_on");
    TapSwitch& t = ref<TapSwitch>(e);
    scripted::store_node(t.armedNode, off, sp());
    scripted::store_node(t.activatedNode, on, sp());
    ref<HotspotEntity>(e).markersEnabled = 1;
    vcall(e, HotspotSlot::VariantQuery, 0, 0, 0, sp());
    EXPECT_EQ(ref<HotspotEntity>(e).markersEnabled, 0);
    EXPECT_EQ(ref<Node>(off).rendering_enabled, 0);
    EXPECT_EQ(ref<Node>(on).rendering_enabled, 0);
    const u32* counter = ref<EffectSwitch>(e).glowCounter;
    EXPECT_EQ(counter[0], 0u);    // elapsed
    EXPECT_EQ(counter[1], 500u);  // duration
    EXPECT_EQ(counter[2], 3u);    // running and looping
    EXPECT_EQ(counter[3], 10u);   // easing curve
    EXPECT_EQ(g_clips, std::vector<std::u16string>{u"activate"});
    // The interval events do nothing.
    const u32 interval = e + offsetof(Entity, intervalEventVtable);
    for (u32 slot = 0; slot < 3; slot++) vcall(interval, slot, 0, 0, 0, sp());
    EXPECT_EQ(g_clips.size(), 1u);
}

// The factory's constructor, the build and the update run through the switch base: armed, the
// switch collision and the time in the state counted by the update.
TEST(EffectSwitch, ConstructionBuildAndUpdateRunTheSwitchBase) {
    const auto r = childstop::run([] {
        TestWorld& w = *new TestWorld;
        const u32 e = lo32(f_00179264(w.addr(), 105, 0, 0, sp()));
        std::printf("base=%u\n", lo32(vcall(e, EntitySlot::IsA, SWITCH_BASE_CLASS_ID, 0, 0, sp())) & 0xFF);
        const u32 s = effect_switch(w);
        vcall(s, EntitySlot::Build, 0, 0, 0, sp());
        vcall(s, EntitySlot::Update, 16, 0, 0, sp());
        vcall(s, EntitySlot::Update, 20, 0, 0, sp());
        std::printf("group=%d state=%d time=%d\n", ref<Entity>(s).collisionGroup, ref<SwitchBase>(s).state,
                    ref<SwitchBase>(s).stateTime);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "base=1\ngroup=16 state=0 time=36\n");
}

}  // namespace
