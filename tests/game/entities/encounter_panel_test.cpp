// The encounter panel: its states and their looks (markers, alternative nodes, indicator
// colour), the creature behaviour's calls, the tap in and out of the armed state, the end of the
// ready clip, the build, and the player move near its anchor. The world's creature look-up, the
// creature's message and the player's move are beyond this build: a child stops there.
#include <cmath>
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
#include "game/player/player_layout.h"

using namespace enttest;

namespace {

constexpr u32 kArmedValue = 0x44, kIdleValue = 0x99;

std::vector<std::u16string> g_clips;
uint64_t record_clip(u32, u32 clip, u32, u32, u32) {
    g_clips.emplace_back(ptr<char16_t>(clip));
    return ret(0);
}

struct Panel {
    u32 e = 0;
    u32 indicator, look, shown, rest;
    u32 table[HOTSPOT_PRIMARY_SLOTS];
    explicit Panel(TestWorld& w) {
        scenetest::ensure_environment();
        e = gaddr(std::calloc(1, sizeof(EncounterPanel)));
        f_0011ff58(e, w.addr(), 20, 0, sp());
        std::memcpy(table, ptr<u32>(ref<Entity>(e).vtable), sizeof table);
        table[EntitySlot::GetBody] = ktest::stub_of("entity_test_body", test_get_body);
        table[EntitySlot::GetPosition] = ktest::stub_of("entity_test_position", test_get_position);
        table[EntitySlot::PlayClip] = ktest::stub_of("panel_test_clip", record_clip);
        ref<Entity>(e).vtable = gaddr(table);
        f_0017f5f8(e, 0, 0, 0, sp());
        indicator = camtest::group(u"indicator");
        look = camtest::appearance(u"look");
        camtest::add(indicator, camtest::mesh(u"lamp", {look}));
        shown = camtest::node(u"panel_on");
        rest = camtest::node(u"panel_off");
        EncounterPanel& n = p();
        scripted::store_node(n.indicator, indicator, sp());
        scripted::store_node(n.shownNode, shown, sp());
        scripted::store_node(n.restNode, rest, sp());
        const u32 tuning = lo32(f_0022f7b8(0, 0, 0, 0, sp()));
        ref<u32>(tuning + 3380) = kArmedValue;
        ref<u32>(tuning + 3384) = kIdleValue;
        g_clips.clear();
    }
    EncounterPanel& p() { return ref<EncounterPanel>(e); }
    u32 value() { return u32(std::lround(ref<Appearance>(look).colour[2] * 255.0f)); }
    // Markers, shown node, rest node, indicator value.
    std::string looks() {
        char s[64];
        std::snprintf(s, sizeof s, "m%d s%d r%d v%x", p().hotspot.markersEnabled,
                      ref<Node>(shown).rendering_enabled, ref<Node>(rest).rendering_enabled, value());
        return s;
    }
    void place(float x, float y, float z) {
        const GuestTransform t = at(x, y, z);
        body_set_transform(ref<Entity>(e).body.ptr.obj, gaddr(&t));
    }
};

TEST(EncounterPanel, ConstructedWithItsClassAndFlags) {
    TestWorld w;
    Panel panel(w);
    EXPECT_NE(ref<Entity>(panel.e).flags & EF_BODY_NOT_ADDED, 0u);
    const struct {
        u32 id, answer;
    } rows[] = {{882007, 1}, {882011, 1}, {882000, 1}, {882008, 0}, {882023, 0}};
    for (const auto& row : rows) EXPECT_EQ(lo32(f_0011fa60(0, row.id, 0, 0, sp())), row.answer) << row.id;
    const u32 made = lo32(f_00179264(w.addr(), 20, 0, 0, sp()));
    ASSERT_NE(made, 0u);
    EXPECT_EQ(lo32(vcall(made, EntitySlot::IsA, ENCOUNTER_PANEL_CLASS_ID, 0, 0, sp())), 1u);
    EXPECT_EQ(ref<EncounterPanel>(made).indicator, 0u);
}

// The looks of the states the creature behaviour sets; the ready state only plays its clip.
TEST(EncounterPanel, StatesShowTheirLooks) {
    TestWorld w;
    Panel panel(w);
    const u32 self = panel.e;
    f_0011fc20(self, 0, 0, 0, sp());
    EXPECT_EQ(panel.looks(), "m0 s0 r1 v99");
    f_0011fd74(self, 0, 0, 0, sp());  // arm
    EXPECT_EQ(panel.p().state, 2);
    EXPECT_EQ(panel.looks(), "m1 s1 r0 v44");
    f_0011fd6c(self, 0, 0, 0, sp());  // disarm
    EXPECT_EQ(panel.p().state, 3);
    EXPECT_EQ(panel.looks(), "m0 s1 r0 v44");
    f_0011fd7c(self, 0, 0, 0, sp());  // ready: the look stays, the clip plays
    EXPECT_EQ(panel.p().state, 1);
    EXPECT_EQ(panel.looks(), "m0 s1 r0 v44");
    EXPECT_EQ(g_clips, std::vector<std::u16string>{u"ready"});
    f_0011fc20(self, 9, 0, 0, sp());  // stored only
    EXPECT_EQ(panel.p().state, 9);
    EXPECT_EQ(panel.looks(), "m0 s1 r0 v44");
}

// The end of the ready clip disarms; in any other state the clip's end changes nothing.
TEST(EncounterPanel, ReadyClipEndDisarms) {
    TestWorld w;
    Panel panel(w);
    for (s32 s : {0, 2, 3, 4}) {
        panel.p().state = s;
        vcall(panel.e, EntitySlot::AnimationStepped, 0, 0, 0, sp());
        EXPECT_EQ(panel.p().state, s);
    }
    panel.p().state = 1;
    vcall(panel.e, EntitySlot::AnimationStepped, 0, 0, 0, sp());
    EXPECT_EQ(panel.p().state, 3);
    EXPECT_EQ(panel.looks(), "m0 s1 r0 v44");
}

// A tap outside the armed state does nothing; an armed panel is pressed: both nodes hidden, the
// idle value, then it looks up the creature to tell (none in this world).
TEST(EncounterPanel, TapPressesOnlyAnArmedPanel) {
    TestWorld w;
    Panel panel(w);
    for (s32 s : {0, 1, 3, 4}) {
        f_0011fc20(panel.e, u32(s == 4 ? 3 : s), 0, 0, sp());
        panel.p().state = s;
        const std::string before = panel.looks();
        vcall(panel.e, HotspotSlot::TapReaction, 0, 0, 0, sp());
        EXPECT_EQ(panel.p().state, s);
        EXPECT_EQ(panel.looks(), before);
    }
    static Panel* g_panel;
    const auto r = childstop::run(
        [] {
            TestWorld& cw = *new TestWorld;
            g_panel = new Panel(cw);
            f_0011fd74(g_panel->e, 0, 0, 0, sp());
            vcall(g_panel->e, HotspotSlot::TapReaction, 0, 0, 0, sp());
        },
        [] { std::printf("state=%d %s\n", g_panel->p().state, g_panel->looks().c_str()); });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "state=4 m0 s0 r0 v99\n");
}

// The player move: nothing without an anchor or beyond the range of both the anchor and its
// mirror across the panel; a player within range of either is placed (its placement pauses its
// collisions for two frames).
TEST(EncounterPanel, MovesThePlayerOnlyNearTheAnchor) {
    const struct {
        const char* what;
        bool anchor;
        float px;  // the player on the x axis; the anchor at x = 6, the panel at x = 10, the mirror at 4
        bool moves;
    } rows[] = {{"no anchor", false, 6.0f, false},
                {"at the anchor", true, 6.5f, true},
                {"exactly 4 away", true, 10.0f, false},
                {"near the mirror", true, 1.0f, true},
                {"far from both", true, 20.0f, false}};
    for (const auto& row : rows) {
        const auto r = childstop::run([&row] {
            TestWorld& w = *new TestWorld;
            Panel& panel = *new Panel(w);
            panel.place(10, 0, 0);
            const u32 player = w.built();
            w.test_slots(player);
            const GuestTransform t = at(row.px, 0, 0);
            body_set_transform(ref<Entity>(player).body.ptr.obj, gaddr(&t));
            w.game().target.ptr.obj = player;
            if (row.anchor) {
                const u32 anchor = camtest::node(u"anchor");
                f_0036bc00(anchor, fbits(6), fbits(0), fbits(0), sp());
                f_0036c218(anchor, 0, 0, 0, sp());
                static u32 storage[1];
                storage[0] = anchor;
                ObjectVector& v = panel.p().hotspot.anchors;
                v.begin = gaddr(storage);
                v.end = v.cap_end = v.begin + 4;
            }
            f_0011fa9c(panel.e, 0, 0, 0, sp());
            ref<ObjectVector>(panel.e + offsetof(HotspotEntity, anchors)) = ObjectVector{};
            std::printf(ref<Player>(player).collisionCountdown == 2 ? "placed\n" : "not moved\n");
        });
        SCOPED_TRACE(row.what);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, row.moves ? "placed\n" : "not moved\n");
    }
}

// The build sets the marker range from the tuning, attaches a touch handler that reports to the
// panel, and leaves the panel at rest.
TEST(EncounterPanel, BuildSetsTheRangeThenAttachesTheHandler) {
    static Panel* g_panel;
    const auto r = childstop::run(
        [] {
            TestWorld& w = *new TestWorld;
            g_panel = new Panel(w);
            g_panel->p().state = 2;
            const u32 tuning = lo32(f_0022f7b8(0, 0, 0, 0, sp()));
            ref<float>(tuning + 3372) = 6.5f;
            vcall(g_panel->e, EntitySlot::Build, 0, 0, 0, sp());
        },
        [] {
            const u32 handler = g_panel->p().hotspot.handler.ptr.obj;
            std::printf("range=%g handler=%d state=%d\n", g_panel->p().hotspot.range,
                        handler && ref<EntityTouchHandler>(handler).owner == g_panel->e, g_panel->p().state);
        });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "range=6.5 handler=1 state=0\n");
}

}  // namespace
