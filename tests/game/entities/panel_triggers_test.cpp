// The panel triggers: the controller panel made at construction and opened once by its start,
// learning the entity that opened it; the plain panel trigger made at build and opened by named
// events with its name, once or on every event when its record repeats.
#include <cstdio>

#include "../shell/child_stop.h"
#include "game/camera/utility_support.h"
#include "game/controls/ingame/signal_overlay_layout.h"
#include "game/entities/entity_support.h"
#include "game/screens/play_state_layout.h"
#include "guest_data.h"
#include "trigger_fixture.h"

using namespace enttest;
using namespace trigtest;

namespace {

// A panel of the tests: its table's slot 2 (told it was opened) counts, slot 1 frees nothing.
int g_opened = 0;
uint64_t opened(u32, u32, u32, u32, u32) {
    g_opened++;
    return ret(0);
}
uint64_t nothing(u32 r0, u32, u32, u32, u32) { return ret(r0); }
struct Panel {
    u32 table[4] = {};
    u32 words[16] = {};
    Panel() {
        table[0] = table[1] = ktest::stub_of("panel_test_nothing", nothing);
        table[2] = ktest::stub_of("panel_test_opened", opened);
        words[0] = gaddr(table);
    }
    u32 addr() { return gaddr(words); }
};

// The play state whose open panels the triggers add to.
u32 play_state() {
    static std::vector<u8> play(PLAY_STATE_SIZE, 0);
    const u32 app = lo32(f_00207ee8(0, 0, 0, 0, sp()));
    ref<SharedPtr>(lo32(f_002054ac(app, 0, 0, 0, sp()))).obj = gaddr(play.data());
    return gaddr(play.data());
}
u32 open_panels(u32 state) {
    const ObjectVector& v = ref<ObjectVector>(state + PlayStateField::Overlays);
    return (v.end - v.begin) / 12;
}

// The construction makes the signal overlay as the trigger's panel, idle and without the entity
// that will open it, owned by a block that disposes of it.
TEST(ControllerPanelTrigger, ConstructionMakesItsPanel) {
    AppFirst app;
    TestWorld& w = *new TestWorld;
    const u32 e = gaddr(std::calloc(1, sizeof(ControllerPanelTrigger)));
    f_001bf5bc(e, w.addr(), 92, 0, sp());
    const ControllerPanelTrigger& t = ref<ControllerPanelTrigger>(e);
    EXPECT_EQ(t.fired, 0);
    EXPECT_EQ(ref<Entity>(e).flags & 0x940, 0x940u);
    const u32 panel = t.panel.ptr.obj;
    ASSERT_NE(panel, 0u);
    ASSERT_NE(t.panel.ptr.ctrl, 0u);
    EXPECT_EQ(ref<cu::OwningBlock>(t.panel.ptr.ctrl).object, panel);
    const SignalOverlay& o = ref<SignalOverlay>(panel);
    EXPECT_EQ(ref<u32>(o.vtable + 4 * 2), img(guest_addr_of(f_00065b74))) << "the overlay's Start";
    EXPECT_EQ(o.phase, SIGNAL_IDLE);
    EXPECT_EQ(o.activator.ptr.obj, 0u);
    f_001bf574(e, 0, 0, 0, sp());  // the panel goes with its last owner
    std::free(ptr<void>(e));
}

// The start names the trigger's world entry in the panel, opens the panel (a counted copy in the
// play state's list, the panel told), fires and finishes.
TEST(ControllerPanelTrigger, StartOpensThePanelOnce) {
    const auto res = childstop::run([] {
        AppFirst app;
        const u32 state = play_state();
        TestWorld& w = *new TestWorld;
        Trigger& t = *new Trigger(w, f_001c2bf4, sizeof(ControllerPanelTrigger), 92, SequenceSlot::Count);
        Placement& p = *new Placement;
        Record& r = *new Record(u"panel");
        t.place(p, r);
        p.list(272, {{u"on_open", u"", 0}});
        w.list(t.e);
        Panel& panel = *new Panel;
        ControllerPanelTrigger& c = t.as<ControllerPanelTrigger>();
        c.panel.ptr = cu::shared_plain(panel.addr(), sp());
        calls().clear();
        g_opened = 0;  // the panels of earlier tests were opened too
        f_001bf37c(t.e, 0, 0, 0, sp());
        std::printf("fired=%d owner=%d opened=%d listed=%u removed=%zu fired_slot=%u\n", c.fired,
                    ref<SharedPtr>(panel.addr() + 4).obj == t.e ? 1 : 0, g_opened, open_panels(state),
                    count(t.e, EntitySlot::Remove), lo32(f_001bf308(t.e, 0, 0, 0, sp())));
    });
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(res.out, "fired=1 owner=1 opened=1 listed=1 removed=1 fired_slot=1\n");
}

struct Plain {
    AppFirst app;
    TestWorld w;
    Placement p;
    Record r;
    Trigger t;
    Panel panel;
    u32 state;
    explicit Plain(s32 repeat)
        : r(u"panel", u"", 0, repeat), t(w, f_001c1eec, sizeof(PanelTrigger), 100, PANEL_TRIGGER_SLOTS) {
        state = play_state();
        t.place(p, r);
        t.as<PanelTrigger>().panel.ptr.obj = panel.addr();  // the test's own, not deleted
        calls().clear();
        g_opened = 0;
    }
    ~Plain() {
        t.as<PanelTrigger>().panel.ptr.obj = 0;
        ref<ObjectVector>(state + PlayStateField::Overlays) = {};
    }
    void named(const char16_t* name) {
        Text n(name);
        vcall(t.e, EntitySlot::PlacementEventB, n.addr(), n.addr(), 0, sp());
    }
};

TEST(PanelTrigger, ClassAndFlags) {
    Plain p(0);
    EXPECT_EQ(ref<Entity>(p.t.e).flags & 0x940, 0x940u);
    for (auto [id, want] :
         {std::pair{PANEL_TRIGGER_CLASS_ID, 1u}, {ENTITY_CLASS_ID, 1u}, {BLACKOUT_ACTION_CLASS_ID, 0u}})
        EXPECT_EQ(lo32(vcall(p.t.e, EntitySlot::IsA, id, 0, 0, sp())), want);
}

TEST(PanelTrigger, NamedEventOpensOnceUnlessItRepeats) {
    {
        Plain once(0);
        once.named(u"panels");
        EXPECT_EQ(g_opened, 0);
        once.named(u"panel");
        once.named(u"panel");
        EXPECT_EQ(g_opened, 1);
        EXPECT_EQ(open_panels(once.state), 1u);
        EXPECT_EQ(once.t.as<PanelTrigger>().fired, 1);
        EXPECT_EQ(count(once.t.e, EntitySlot::Remove), 1u);
    }
    Plain again(1);
    for (int i = 0; i < 3; i++) again.named(u"panel");
    EXPECT_EQ(g_opened, 3);
    EXPECT_EQ(again.t.as<PanelTrigger>().fired, 0);
    EXPECT_EQ(count(again.t.e, EntitySlot::Remove), 0u);
}

// The build makes the panel from the type's two names (an image overlay whose resource is
// missing here); other type ids make none.
TEST(PanelTrigger, BuildMakesThePanelOfItsType) {
    const auto res = childstop::run([] {
        Plain& p = *new Plain(0);
        ref<Entity>(p.t.e).typeId = 99;
        vcall(p.t.e, EntitySlot::Build, 0, 0, 0, sp());
        std::printf("other=%u\n", p.t.as<PanelTrigger>().panel.ptr.obj == p.panel.addr() ? 1u : 0u);
        ref<Entity>(p.t.e).typeId = 101;
        vcall(p.t.e, EntitySlot::Build, 0, 0, 0, sp());
        const u32 made = p.t.as<PanelTrigger>().panel.ptr.obj;
        std::printf("made=%u\n", made && made != p.panel.addr() ? 1u : 0u);
        std::fflush(stdout);
        std::_Exit(0);
    });
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(res.out, "other=1\nmade=1\n") << res.err;
}

}  // namespace
