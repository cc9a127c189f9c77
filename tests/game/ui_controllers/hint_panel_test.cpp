// The hint panel: showing and its no-op cases, the common slide and fade tracks and the phase
// machine over whole timelines (default mode with its plain step, named modes with the doubled
// step), the ready opacity, texts from the text table, closing, the modes' set-ups and some of
// their frame work (the highlight's colour among them), the element setters, and the player-flag
// paths as far as the player code.
#include "game/ui_controllers/hint_panel.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "../shell/child_stop.h"
#include "frame_stats.h"
#include "game/screens/play_state_layout.h"
#include "game/ui_controllers/hud_panels.h"
#include "game/ui_controllers/screen_parts.h"
#include "game/world/game_world_layout.h"
#include "screen_test_util.h"
#include "tools/ui_document_writer.h"

using namespace screentest;
using uitest::Kind;

namespace {

// A panel set up as its constructor does, except for the handler chain of its screen.
void open_panel(HintPanel& h) {
    std::memset(&h, 0, sizeof h);
    init_screen(h.screen, gaddr(vt_HintPanel));
    for (WString* w : {&h.modeName, &h.layoutName, &h.textKey1, &h.textKey2}) uielem::wstring_init(*w, sp());
    h.root.ptr = uielem::empty_shared(sp());
    h.content.ptr = uielem::empty_shared(sp());
    h.fade = {gaddr(vt_FloatTween), 0, 0, 0, hint::kRest, hint::kRest};
    hint::for_each_ref(h, [](SharedPtr& r) { r = uielem::empty_shared(sp()); });
    hint::for_each_track(h, [](HintTrack& t) {
        const float start = hint::kRest;
        f_00057818(gaddr(&t), gaddr(&start), 0, 0, sp());
    });
}
void close_panel(HintPanel& h) {
    hint::for_each_ref(h, [](SharedPtr& r) { shared_release(r, sp()); });
    hint::for_each_track(h, [](HintTrack& t) { uielem::global_free(t.words[10], sp()); });
    for (SharedPtr* p : {&h.content.ptr, &h.root.ptr, &h.screen.root.ptr, &h.screen.slotA.ptr})
        shared_release(*p, sp());
    for (WString* w : {&h.modeName, &h.layoutName, &h.textKey1, &h.textKey2}) uielem::wstring_free(*w, sp());
}

// A visual element with one layout point, named, in `layout`.
u32 add_visual(const SharedPtr& layout, const std::u16string& name) {
    const u32 e = uitest::add(layout, Kind::Visual, name);
    uitest::add_point(e, 0, 0);
    uitest::add_point(e, 10, 10);
    return e;
}
// A container named `box` in `layout` whose child list holds visual elements of the names.
SharedPtr add_box(const SharedPtr& layout, const std::u16string& box,
                  std::initializer_list<std::u16string> items, std::vector<u32>* made = nullptr) {
    SharedPtr inner = uitest::new_layout(box + u"_list");
    for (const auto& n : items) {
        const u32 e = add_visual(inner, n);
        if (made) made->push_back(e);
    }
    SharedPtr c = uitest::container(inner, box);
    uitest::add_point(c.obj, 0, 0);
    uitest::add_point(c.obj, 10, 10);
    uitest::append(layout, c);
    uitest::release(c);
    return inner;
}

float opacity(u32 e) { return uielem::vis(e).opacity; }
float shift_x(u32 e) { return ref<LayoutItem>(uielem::el(e).points.begin).shiftX; }

class Hint : public testing::Test {
protected:
    void SetUp() override {
        environment();
        open_panel(h);
    }
    void TearDown() override {
        close_panel(h);
        for (SharedPtr& l : held) uitest::release(l);
    }
    u32 addr() { return gaddr(&h); }

    // The full layout: the four common boxes, the ready and text elements, and `extra` more.
    SharedPtr build_full() {
        SharedPtr root = uitest::new_layout(hint::kFullLayout);
        std::vector<u32> common;
        for (int i = 0; i < 4; i++)
            held.push_back(add_box(root, hint::kCommonBoxes[i], {hint::kCommonItems[i]}, &common));
        for (int i = 0; i < 4; i++) item[i] = common[i];
        for (int i = 0; i < 2; i++) ready[i] = add_visual(root, hint::kReady[i]);
        text[0] = uitest::add(root, Kind::Text, hint::kText1);
        text[1] = uitest::add(root, Kind::Text, hint::kText2);
        held.push_back(root);
        return root;
    }
    // Binds a layout as Show would after finding it, then opens the mode.
    void open_with(const SharedPtr& root, const std::u16string& mode, const std::u16string& layout_name,
                   s32 close_time) {
        WString m = uitest::text(mode), l = uitest::text(layout_name), k1 = uitest::text(u"key_one"),
                k2 = uitest::text(u"key_two");
        uielem::wstring_assign(h.modeName, m, sp());
        uielem::wstring_assign(h.layoutName, l, sp());
        uielem::wstring_assign(h.textKey1, k1, sp());
        uielem::wstring_assign(h.textKey2, k2, sp());
        for (WString* w : {&m, &l, &k1, &k2}) uitest::free_text(*w);
        h.closeTime = close_time;
        uielem::assign_shared(h.root.ptr, root, sp());
        f_001ddfe4(addr(), 0, 0, 0, sp());
    }
    void update(s32 ms) { f_001e26fc(addr(), u32(ms), 0, 0, sp()); }
    bool tracks_done() {
        for (HintTrack& t : h.common)
            if (!hint::finished(t, sp())) return false;
        return true;
    }
    // Runs frames of `ms` until the phase leaves `from`, checking that it leaves in the first
    // frame whose phase step sees the fade at its end and every common track finished (the
    // tracks move after that step, so a track that ends in one frame counts from the next);
    // the number of frames.
    int run_phase(s32 from, s32 ms) {
        for (int n = 1; n <= 100; n++) {
            const bool tracks_before = tracks_done();
            update(ms);
            const bool done = tracks_before && h.fade.elapsed == h.fade.duration;
            if (h.phase != from) {
                EXPECT_TRUE(done) << n;
                return n;
            }
            EXPECT_FALSE(done) << n;
        }
        ADD_FAILURE() << "the phase never ended";
        return -1;
    }
    void show(const std::u16string& mode, const std::u16string& layout, s32 close) {
        WString m = uitest::text(mode), l = uitest::text(layout), k1 = uitest::text(u"k1"),
                k2 = uitest::text(u"k2");
        StackArgs st(sp(), {gaddr(&k1), u32(close)});
        f_001de344(addr(), gaddr(&m), gaddr(&l), gaddr(&k2), st.sp);
        for (WString* w : {&m, &l, &k1, &k2}) uitest::free_text(*w);
    }

    HintPanel h;
    std::vector<SharedPtr> held;
    u32 item[4] = {}, ready[2] = {}, text[2] = {};
};

// The panel's own constructor and its deleting destructor: a panel opened in a mode (its names
// set, its tracks keyed, its elements found) gives back every block it took, its own too.
TEST_F(Hint, TheDeletingDestructorGivesBackAnOpenedPanel) {
    SharedPtr root = build_full();
    const u32 blocks = game_heap_use().blocks;
    const u32 p = uielem::allocate(sizeof(HintPanel), sp());
    f_001db1bc(p, 0, 0, 0, sp());
    HintPanel& other = ref<HintPanel>(p);
    uielem::assign_shared(other.root.ptr, root, sp());
    for (WString* w : {&other.modeName, &other.layoutName, &other.textKey1, &other.textKey2}) {
        WString t = uitest::text(u"a name the panel keeps");
        uielem::wstring_assign(*w, t, sp());
        uitest::free_text(t);
    }
    f_001ddfe4(p, 0, 0, 0, sp());  // the default mode's opening keys the common tracks
    EXPECT_NE(other.common[0].words[10], 0u);
    vcall(p, 1, 0, 0, 0, sp());
    EXPECT_EQ(game_heap_use().blocks, blocks);
}

TEST_F(Hint, ShowIgnoresEmptyNamesAndARepeatOfTheGuardedModeWhileShown) {
    show(u"", u"hint_full", 100);
    show(u"hint_swipe", u"", 100);
    EXPECT_EQ(h.phase, HintPhase::Hidden);
    EXPECT_EQ(h.closeTime, 0);
    h.phase = HintPhase::Shown;
    show(hint::kRepeatGuardMode, u"hint_full", 100);
    EXPECT_EQ(h.phase, HintPhase::Shown);
    EXPECT_EQ(h.closeTime, 0);
    // Another mode restarts a shown panel; without its layout in the table it opens all the same.
    show(u"some_other_mode", u"missing_layout", 700);
    EXPECT_EQ(h.phase, HintPhase::Opening);
    EXPECT_EQ(h.closeTime, 700);
    EXPECT_EQ(uitest::str(h.modeName), u"some_other_mode");
    EXPECT_EQ(uitest::str(h.textKey1), u"k1");
    EXPECT_EQ(uitest::str(h.textKey2), u"k2");
    EXPECT_EQ(h.fade.duration, hint::kOpenMs);
    EXPECT_EQ(h.root.ptr.obj, 0u);
    // With no root an update only marks the panel drawn.
    update(1000);
    EXPECT_TRUE(h.drawn);
    EXPECT_EQ(h.phase, HintPhase::Opening);
    EXPECT_EQ(h.fade.elapsed, 0);
    f_001d7984(addr(), 0, 0, 0, sp());
    EXPECT_EQ(h.phase, HintPhase::Hidden);
}

TEST_F(Hint, OpeningFindsTheCommonElementsAndTextsAndKeysTheSlides) {
    SharedPtr root = build_full();
    open_with(root, u"plain", hint::kFullLayout, 250);
    EXPECT_EQ(h.content.ptr.obj, root.obj);
    EXPECT_EQ(h.slide[0].ptr.obj, item[0]);
    EXPECT_EQ(h.slide[1].ptr.obj, item[1]);
    EXPECT_EQ(h.fader[0].ptr.obj, item[2]);
    EXPECT_EQ(h.fader[1].ptr.obj, item[3]);
    EXPECT_EQ(h.ready[0].ptr.obj, ready[0]);
    // Text 1 takes key 1 and text 2 key 2; unknown keys show the table's placeholder.
    const std::u16string t1 = uitest::str(ref<UiTextElement>(text[0]).text);
    const std::u16string t2 = uitest::str(ref<UiTextElement>(text[1]).text);
    EXPECT_NE(t1.find(u"key_one"), std::u16string::npos);
    EXPECT_NE(t2.find(u"key_two"), std::u16string::npos);
    EXPECT_EQ(h.phase, HintPhase::Opening);
    EXPECT_FALSE(h.drawn);
    // A layout other than the full one keeps its content in the content box.
    SharedPtr outer = uitest::new_layout(u"hint_boxed");
    held.push_back(outer);
    SharedPtr inner = add_box(outer, hint::kContentBox, {u"unused"});
    held.push_back(inner);
    open_with(outer, u"plain", u"hint_boxed", 250);
    EXPECT_EQ(h.content.ptr.obj, inner.obj);
}

// The default mode: the fade and held time move with the frame step, the common tracks with
// twice it. Frames of 100 ms.
TEST_F(Hint, DefaultModeOpensShowsForItsTimeAndCloses) {
    struct Case {
        s32 close_time;
        int shown_frames;  // updates in phase 2 until closing starts
    };
    for (const Case c : {Case{250, 3}, Case{0, 1}}) {
        SCOPED_TRACE(c.close_time);
        SharedPtr root = build_full();
        open_with(root, u"plain", hint::kFullLayout, c.close_time);
        update(100);
        EXPECT_EQ(h.fade.elapsed, 100);
        EXPECT_FLOAT_EQ(shift_x(item[0]), hint::kSlideA);   // slide 1 waits off to one side,
        EXPECT_FLOAT_EQ(shift_x(item[1]), -hint::kSlideA);  // slide 2 on the other
        EXPECT_FLOAT_EQ(opacity(ready[0]), hint::kReadyOff);
        EXPECT_FLOAT_EQ(opacity(item[2]), hint::kZ);
        const int opening = 1 + run_phase(HintPhase::Opening, 100);
        EXPECT_GE(opening, hint::kOpenMs / 100);
        EXPECT_EQ(h.phase, HintPhase::Shown);
        EXPECT_FLOAT_EQ(opacity(ready[0]), hint::kReadyOn);
        EXPECT_FLOAT_EQ(opacity(ready[1]), hint::kReadyOn);
        EXPECT_FLOAT_EQ(shift_x(item[0]), hint::kZ);
        EXPECT_FLOAT_EQ(opacity(item[0]), hint::kS);
        EXPECT_FLOAT_EQ(opacity(item[3]), hint::kS);
        for (int i = 0; i < c.shown_frames; i++) {
            EXPECT_EQ(h.phase, HintPhase::Shown) << i;
            update(100);
        }
        EXPECT_EQ(h.phase, HintPhase::Closing);
        EXPECT_EQ(h.shownTime, 100 * c.shown_frames);
        EXPECT_EQ(h.fade.duration, hint::kCloseMs);
        EXPECT_GE(run_phase(HintPhase::Closing, 100), hint::kCloseMs / 100);
        EXPECT_EQ(h.phase, HintPhase::Hidden);
        EXPECT_FLOAT_EQ(shift_x(item[0]), hint::kC1);
        EXPECT_FLOAT_EQ(shift_x(item[1]), -hint::kC1);
        EXPECT_FLOAT_EQ(uielem::layout(root.obj).opacity, hint::kC5);
    }
}

TEST_F(Hint, NamedModesRunTheFadeWithTheDoubledStep) {
    SharedPtr root = build_full();
    // Mode 13 closes on its flag alone: without a player it stays shown.
    open_with(root, hint::kModes[13], hint::kFullLayout, 0);
    update(100);
    EXPECT_EQ(h.fade.elapsed, 200);
    run_phase(HintPhase::Opening, 100);
    EXPECT_EQ(h.phase, HintPhase::Shown);
    for (int i = 0; i < 50; i++) update(100);
    EXPECT_EQ(h.phase, HintPhase::Shown);
    f_001d828c(addr(), 0, 0, 0, sp());
    update(100);
    EXPECT_EQ(h.fade.elapsed, 200);
    run_phase(HintPhase::Closing, 100);
    EXPECT_EQ(h.phase, HintPhase::Hidden);
    // A second opening starts again from the first keys.
    open_with(root, hint::kModes[13], hint::kFullLayout, 0);
    EXPECT_EQ(h.fade.elapsed, 0);
    EXPECT_EQ(h.phase, HintPhase::Opening);
    update(100);
    EXPECT_FLOAT_EQ(shift_x(item[0]), hint::kSlideA);
}

TEST_F(Hint, SwingingModeSwapsItsPairWhenTheSwingEnds) {
    SharedPtr root = build_full();
    std::vector<u32> made;
    SharedPtr box_list = add_box(root, hint::kMode3[0], {});
    held.push_back(box_list);
    SharedPtr inner = add_box(box_list, hint::kMode3[1], {u"inner_item"}, &made);
    SharedPtr pair = add_box(box_list, hint::kMode3[2], {hint::kMode3[3], hint::kMode3[4]}, &made);
    held.push_back(inner);
    held.push_back(pair);
    SharedPtr pair_box{0, 0};
    f_0031b550(gaddr(&pair_box), box_list.obj, gaddr(hint::kMode3[2]), 0, sp());
    ASSERT_NE(pair_box.obj, 0u);
    const s32 pair_uses = uitest::uses(pair_box);
    open_with(root, hint::kModes[3], hint::kFullLayout, 0);
    EXPECT_EQ(uitest::uses(pair_box), pair_uses) << "the pair's box is looked through, not kept";
    uitest::release(pair_box);
    const u32 a = made[1], b = made[2];
    ASSERT_EQ(h.m3.a.ptr.obj, a);
    ASSERT_EQ(h.m3.b.ptr.obj, b);
    EXPECT_EQ(h.m3.swap, 1);
    for (int i = 0; i < 100 && h.phase == HintPhase::Opening; i++) update(50);
    EXPECT_EQ(h.phase, HintPhase::Shown);
    EXPECT_FLOAT_EQ(opacity(a), 1.0f);
    EXPECT_FLOAT_EQ(opacity(b), 0.0f);
    // The container swings with the track (value * d1 / d2); when the swing ends the pair swaps,
    // b first, and the swing starts again.
    s32 track_time = 0;
    while (opacity(b) != 1.0f && track_time < 10000) {
        update(100);
        track_time += 200;
        if (opacity(b) != 1.0f) {
            EXPECT_FLOAT_EQ(
                uielem::el(h.m3.box.ptr.obj).rotation,
                float(double(hint::value(h.m3.track[1], sp())) * hint::mode3::d1 / hint::mode3::d2));
        }
    }
    EXPECT_GE(track_time, 2400);
    EXPECT_FLOAT_EQ(opacity(a), 0.0f);
    EXPECT_EQ(h.m3.swap, 0);
    EXPECT_FALSE(hint::finished(h.m3.track[1], sp()));
    // The next swing's end shows a again.
    const s32 first = track_time;
    while (opacity(a) != 1.0f && track_time < first + 10000) {
        update(100);
        track_time += 200;
    }
    EXPECT_EQ(track_time - first, first);
    EXPECT_FLOAT_EQ(opacity(b), 0.0f);
    EXPECT_EQ(h.m3.swap, 1);
}

TEST_F(Hint, FigureEightTakesTheTuningTimeAndMovesItsBoxWhileShown) {
    SharedPtr root = build_full();
    SharedPtr list = add_box(root, hint::kMode0[0], {hint::kMode0[1], hint::kMode0[2], hint::kMode0[3]});
    held.push_back(list);
    open_with(root, hint::kModes[0], hint::kFullLayout, 1);
    EXPECT_EQ(h.closeTime, ref<s32>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + 984 * 4));
    for (int i = 0; i < 100 && h.phase == HintPhase::Opening; i++) update(50);
    update(100);
    const float t = float(h.shownTime);
    const u32 box = h.m0.box.ptr.obj;
    const auto& p0 = ref<LayoutItem>(uielem::el(box).points.begin);
    EXPECT_FLOAT_EQ(p0.shiftX, std::sin(2.0f * hint::mode0::k1 * t) * hint::mode0::k2);
    EXPECT_FLOAT_EQ(p0.shiftY, std::sin(hint::mode0::k1 * t) * hint::mode0::k3);
    // Without the swipe flag the held time never grows: the hint stays.
    for (int i = 0; i < 100; i++) update(100);
    EXPECT_EQ(h.heldTime, 0);
    EXPECT_EQ(h.phase, HintPhase::Shown);
}

// While the figure eight opens, its pair takes the first track's scale and its third element the
// third track's, with the second track's opacity, at every frame.
TEST_F(Hint, FigureEightScalesItsElementsWithTheirTracksWhileOpening) {
    SharedPtr root = build_full();
    SharedPtr list = add_box(root, hint::kMode0[0], {hint::kMode0[1], hint::kMode0[2], hint::kMode0[3]});
    held.push_back(list);
    open_with(root, hint::kModes[0], hint::kFullLayout, 1);
    const u32 a = h.m0.a.ptr.obj, b = h.m0.b.ptr.obj, c = h.m0.c.ptr.obj;
    ASSERT_TRUE(a && b && c);
    int frames = 0;
    for (; frames < 100 && h.phase == HintPhase::Opening; frames++) {
        update(50);
        // The third element holds its first key at the start: twice its size.
        if (frames == 0) EXPECT_FLOAT_EQ(uielem::el(c).scaleX, hint::mode0::m4);
        SCOPED_TRACE(testing::Message() << "frame " << frames);
        for (const u32 e : {a, b}) EXPECT_FLOAT_EQ(uielem::el(e).scaleX, hint::value(h.m0.track[0], sp()));
        EXPECT_FLOAT_EQ(uielem::el(c).scaleX, hint::value(h.m0.track[2], sp()));
        EXPECT_FLOAT_EQ(uielem::el(c).scaleY, hint::value(h.m0.track[2], sp()));
        EXPECT_FLOAT_EQ(opacity(c), hint::value(h.m0.track[1], sp()));
    }
    EXPECT_GT(frames, 1);
}

TEST_F(Hint, PulsingModeFinishesClosingWithoutItsPulse) {
    SharedPtr root = build_full();
    SharedPtr list = add_box(root, hint::kMode7[0], {hint::kMode7[1], hint::kMode7[2]});
    held.push_back(list);
    open_with(root, hint::kModes[8], hint::kFullLayout, 0);
    for (int i = 0; i < 100 && h.phase == HintPhase::Opening; i++) update(50);
    update(300);  // the pulse part way
    f_001d828c(addr(), 0, 0, 0, sp());
    for (int i = 0; i < 10 && h.phase != HintPhase::Hidden; i++) update(100);
    EXPECT_EQ(h.phase, HintPhase::Hidden);
}

// The two-step highlight gives its four elements the amber highlight as elements hold a colour:
// the word the UI document's loader makes of that colour, which the 2D renderer draws amber.
TEST_F(Hint, TwoStepHighlightColoursItsElementsAmber) {
    SharedPtr root = build_full();
    std::vector<u32> boxed;
    held.push_back(add_box(root, hint::kMode7[0], {hint::kMode7[1], hint::kMode7[2]}, &boxed));
    const u32 e = add_visual(root, hint::kMode7[3]), f = add_visual(root, hint::kMode7[4]);
    open_with(root, hint::kModes[7], hint::kFullLayout, 0);
    for (u32 element : {boxed[0], boxed[1], e, f})
        EXPECT_EQ(uielem::vis(element).colour, uidocw::loaded_colour(0xFFFFD040u));
}

TEST_F(Hint, ElementSettersTouchVisualElementsOnly) {
    struct Case {
        Kind kind;
        bool visual;
    };
    for (const Case c : {Case{Kind::Visual, true}, Case{Kind::Text, true}, Case{Kind::Element, false},
                         Case{Kind::Container, false}}) {
        SharedPtr e = uitest::make(c.kind);
        const float before = ref<float>(e.obj + 112);
        const u32 colour_before = ref<u32>(e.obj + 116);
        f_001de664(addr(), gaddr(&e), fbits(0.25f), 0, sp());
        f_001dd5d4(addr(), gaddr(&e), 0x11223344u, 0, sp());
        if (c.visual) {
            EXPECT_FLOAT_EQ(opacity(e.obj), 0.25f);
            EXPECT_EQ(uielem::vis(e.obj).colour, 0x11223344u);
        } else if (c.kind == Kind::Container) {
            EXPECT_EQ(ref<float>(e.obj + 112), before);  // words of the child list stay
            EXPECT_EQ(ref<u32>(e.obj + 116), colour_before);
        }
        uitest::release(e);
    }
    SharedPtr none = uielem::empty_shared(sp());
    f_001de664(addr(), gaddr(&none), fbits(0.25f), 0, sp());
    f_001dd5d4(addr(), gaddr(&none), 1, 0, sp());
    uitest::release(none);
}

TEST_F(Hint, PlayerFlagsReachThePlayerOnlyDuringPlay) {
    // Outside play no flag is set and clearing does nothing.
    EXPECT_EQ(lo32(f_001d7af0(addr(), 0xFFFFFFFFu, 0, 0, sp())), 0u);
    f_001d7ac8(addr(), 0xFFFFFFFFu, 0, 0, sp());
    // Mode 2 with a play state and a player asks the player whether its flag is already set, and
    // opens the hint.
    auto r = childstop::run([this] {
        static u8 play[PLAY_STATE_SIZE], world[sizeof(GameWorld)], player[1512];
        const u32 app = lo32(f_00207ee8(0, 0, 0, 0, sp()));
        auto& play_ptr = ref<SharedPtr>(lo32(f_002054ac(app, 0, 0, 0, sp())));
        play_ptr.obj = gaddr(play);
        ref<SharedPtr>(gaddr(play) + PLAY_STATE_WORLD).obj = gaddr(world);
        ref<SharedPtr>(gaddr(world) + WORLD_TARGET).obj = gaddr(player);
        SharedPtr root = build_full();
        open_with(root, hint::kModes[2], hint::kFullLayout, 0);
    });
    EXPECT_EQ(r.status, 0) << r.err;  // the player answers that no flag is set yet
}

}  // namespace

namespace {

TEST_F(Hint, ShowBindsAFoundLayoutThroughTheScreen) {
    auto r = childstop::run(
        [this] {
            SharedPtr root = build_full();
            uielem::layout(root.obj).opacity = 0.25f;
            WString name = uitest::text(hint::kFullLayout);
            const u32 slot = lo32(f_0031de10(
                lo32(f_00321dd8(0, 0, 0, 0, sp())) + offsetof(UiManager, layouts), gaddr(&name), 0, 0, sp()));
            uielem::assign_shared(ref<SharedPtr>(slot), root, sp());
            show(u"plain", hint::kFullLayout, 100);
        },
        [this] {
            const u32 root = held.back().obj;
            std::printf("root=%d screen=%d content=%d opacity=%g phase=%d\n", h.root.ptr.obj == root ? 1 : 0,
                        h.screen.root.ptr.obj == root ? 1 : 0, h.content.ptr.obj == root ? 1 : 0,
                        double(uielem::layout(h.root.ptr.obj).opacity), h.phase);
        });
    EXPECT_EQ(r.status, 0) << r.err;
    // The screen holds the reset layout too; the full layout is its own content, and the panel
    // opens.
    char expect[96];
    std::snprintf(expect, sizeof expect, "root=1 screen=1 content=1 opacity=%g phase=%d",
                  double(uidata::kLayoutOpacity), HintPhase::Opening);
    EXPECT_NE(r.out.find(expect), std::string::npos) << r.out;
}

}  // namespace
