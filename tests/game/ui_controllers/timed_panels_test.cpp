// The timed panels A and B: the appear, shown and hide timeline (the state steps on the update
// after the tracks finish, the display time from the tuning record is exceeded, not reached),
// the track values on the animated elements (which layout word each class writes), the static
// elements, the texts of the keys, a panel without its container, the draw's resets, and the
// show path through the screen's binding.
#include "game/ui_controllers/timed_panels.h"

#include <cstdio>
#include <cstring>

#include "../shell/child_stop.h"
#include "frame_stats.h"
#include "game/ui_controllers/hud_panels.h"
#include "game/ui_controllers/screen_parts.h"
#include "screen_test_util.h"

using namespace screentest;
using uitest::Kind;

namespace {

using Fn = uint64_t (*)(u32, u32, u32, u32, u32);

// One class as the tests drive it.
struct Class {
    const char* name;
    u32 size;
    u32 vtable;
    u32 statics, updated, boxes, items, tracks;
    u32 box_count, static_count;
    const char16_t* layout;
    u32 display_word;
    bool second_word;
    Fn appear, update, hide, draw, show;
};

const Class& class_a() {
    static const Class c = {"A",
                            sizeof(TimedPanelA),
                            gaddr(vt_TimedPanelA),
                            offsetof(TimedPanelA, statics),
                            offsetof(TimedPanelA, updated),
                            offsetof(TimedPanelA, boxes),
                            offsetof(TimedPanelA, items),
                            offsetof(TimedPanelA, tracks),
                            2,
                            2,
                            timed::kLayoutA,
                            timed::kDisplayWordA,
                            true,
                            f_001d0b28,
                            f_001d17b0,
                            f_001d0938,
                            f_001d07f0,
                            f_001d1c84};
    return c;
}
const Class& class_b() {
    static const Class c = {"B",
                            sizeof(TimedPanelB),
                            gaddr(vt_TimedPanelB),
                            offsetof(TimedPanelB, statics),
                            offsetof(TimedPanelB, updated),
                            offsetof(TimedPanelB, boxes),
                            offsetof(TimedPanelB, items),
                            offsetof(TimedPanelB, tracks),
                            1,
                            1,
                            timed::kLayoutB,
                            timed::kDisplayWordB,
                            false,
                            f_001d2a90,
                            f_001d3484,
                            f_001d231c,
                            f_001d22e8,
                            f_001d2f2c};
    return c;
}

// A panel of a class set up as its constructor does, except for the screen's handler chain. A
// track of its own lies after it and must stay as it was: no step of the panel reaches past its
// last track.
struct TestPanel {
    static constexpr u32 GUARD = sizeof(HintTrack);
    const Class& c;
    std::vector<u8> bytes, guard;
    explicit TestPanel(const Class& k) : c(k), bytes(k.size + GUARD, 0) {
        init_screen(ref<Screen>(a()), c.vtable);
        for (SharedPtr* p : refs()) *p = uielem::empty_shared(sp());
        for (u32 i = 0; i < 4; i++) {
            const float start = timed::kTrackStart;
            f_00057818(a() + c.tracks + sizeof(HintTrack) * i, gaddr(&start), 0, 0, sp());
        }
        const float start = timed::kTrackStart;
        f_00057818(a() + c.size, gaddr(&start), 0, 0, sp());
        for (const float value : {0.0f, 1.0f})
            f_00057d74(a() + c.size, value ? 1000 : 0, gaddr(&value), 0, sp());
        f_00057ff8(a() + c.size, 0, 0, 0, sp());  // a started track: a step moves it
        guard.assign(bytes.begin() + c.size, bytes.end());
    }
    ~TestPanel() {
        EXPECT_TRUE(std::equal(guard.begin(), guard.end(), bytes.begin() + c.size))
            << "the track past the panel changed";
        uielem::global_free(ref<u32>(a() + c.size + 40), sp());
        for (SharedPtr* p : refs()) shared_release(*p, sp());
        for (u32 i = 0; i < 4; i++)
            uielem::global_free(ref<u32>(a() + c.tracks + sizeof(HintTrack) * i + 40), sp());
        shared_release(ref<Screen>(a()).root.ptr, sp());
        shared_release(ref<Screen>(a()).slotA.ptr, sp());
    }
    std::vector<SharedPtr*> refs() {
        std::vector<SharedPtr*> v{&layout()};
        for (u32 i = 0; i < c.static_count; i++) v.push_back(&ref<SharedPtr>(a() + c.statics + 12 * i));
        for (u32 i = 0; i < c.box_count; i++) v.push_back(&ref<SharedPtr>(a() + c.boxes + 12 * i));
        for (u32 i = 0; i < 4; i++) v.push_back(&item(i));
        return v;
    }
    u32 a() { return gaddr(bytes.data()); }
    s32& state() { return ref<s32>(a() + 128); }
    s32& shown_time() { return ref<s32>(a() + 132); }
    SharedPtr& layout() { return ref<SharedPtr>(a() + 136); }
    SharedPtr& item(u32 i) { return ref<SharedPtr>(a() + c.items + 12 * i); }
    u8 updated() { return ref<u8>(a() + c.updated); }
    void update(s32 ms) { c.update(a(), u32(ms), 0, 0, sp()); }
};

// A visual element with one layout point, named, in `layout`.
u32 add_visual(const SharedPtr& layout, const std::u16string& name) {
    const u32 e = uitest::add(layout, Kind::Visual, name);
    uitest::add_point(e, 0, 0);
    return e;
}

// The panel layout of a class: statics, texts and the containers with E1-E4 (A: box 2 holds E1
// and E2, box 1 E3 and E4).
struct PanelLayout {
    SharedPtr root{0, 0}, lists[2] = {{0, 0}, {0, 0}};
    u32 items[4] = {}, statics[2] = {}, texts[2] = {};
    PanelLayout(const Class& c, bool with_boxes = true) {
        root = uitest::new_layout(c.layout);
        for (u32 i = 0; i < c.static_count; i++) statics[i] = add_visual(root, timed::kStatics[i]);
        for (u32 i = 0; i < 2; i++) texts[i] = uitest::add(root, Kind::Text, timed::kTexts[i]);
        for (u32 b = 0; b < c.box_count; b++) lists[b] = uitest::new_layout(u"list");
        for (u32 i = 0; i < 4; i++) {
            const u32 b = c.box_count == 2 ? (i < 2 ? 1 : 0) : 0;
            items[i] = add_visual(lists[b], timed::kItems[i]);
        }
        if (with_boxes)
            for (u32 b = 0; b < c.box_count; b++) {
                SharedPtr box = uitest::container(lists[b], timed::kBoxes[b]);
                uitest::append(root, box);
                uitest::release(box);
            }
    }
    ~PanelLayout() {
        for (SharedPtr& l : lists)
            if (l.ctrl) uitest::release(l);
        uitest::release(root);
    }
};

float opacity(u32 e) { return uielem::vis(e).opacity; }
const LayoutItem& point(u32 e) { return ref<LayoutItem>(uielem::el(e).points.begin); }
s32 display_time(const Class& c) { return ref<s32>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + 4 * c.display_word); }

class Timed : public testing::TestWithParam<int> {
protected:
    void SetUp() override { environment(); }
    const Class& cls() { return GetParam() == 0 ? class_a() : class_b(); }
};

TEST_P(Timed, AppearsStaysForTheDisplayTimeAndHides) {
    const Class& c = cls();
    TestPanel p(c);
    PanelLayout l(c);
    uielem::assign_shared(p.layout(), l.root, sp());
    SharedPtr s1{0, 0};  // as Show finds it
    f_0031b550(gaddr(&s1), l.root.obj, gaddr(timed::kStatics[0]), 0, sp());
    uielem::assign_shared(ref<SharedPtr>(p.a() + c.statics), s1, sp());
    uitest::release(s1);
    c.appear(p.a(), 0, 0, 0, sp());
    EXPECT_EQ(p.state(), TimedState::Appearing);
    EXPECT_EQ(p.item(0).obj, l.items[0]);
    EXPECT_EQ(p.item(3).obj, l.items[3]);
    // Half way (200 ms): tracks 3 and 4 still hold, tracks 1 and 2 reached their middle keys.
    const timed::Values& v = GetParam() == 0 ? timed::kValuesA : timed::kValuesB;
    for (int i = 0; i < 2; i++) p.update(100);
    const float mid1 = c.second_word ? v.p2 : v.p1;
    const LayoutItem& e1 = point(l.items[0]);
    EXPECT_FLOAT_EQ(c.second_word ? e1.shiftY : e1.shiftX, mid1);
    EXPECT_FLOAT_EQ(c.second_word ? e1.shiftX : e1.shiftY, 0.0f);
    EXPECT_FLOAT_EQ(opacity(l.items[2]), v.r);
    EXPECT_FLOAT_EQ(opacity(l.statics[0]), timed::kStaticAnimating);
    int frames = 0;
    while (p.state() == TimedState::Appearing && frames < 200) {
        uielem::vis(l.items[3]).opacity = 0.5f;
        p.update(16);
        frames++;
    }
    ASSERT_EQ(p.state(), TimedState::Shown);
    // The stepping update applies no track values; the statics take their shown value.
    EXPECT_FLOAT_EQ(opacity(l.items[3]), 0.5f);
    EXPECT_FLOAT_EQ(opacity(l.statics[0]), timed::kStaticShown);
    EXPECT_FLOAT_EQ(opacity(l.items[0]), v.v);
    // Hidden on the first frame whose shown time exceeds the display time.
    const s32 display = display_time(c);
    while (p.state() == TimedState::Shown && p.shown_time() < 100000) p.update(16);
    EXPECT_EQ(p.state(), TimedState::Hiding);
    EXPECT_GT(p.shown_time(), display);
    EXPECT_LE(p.shown_time() - 16, display);
    frames = 0;
    while (p.state() == TimedState::Hiding && frames < 200) {
        p.update(16);
        frames++;
    }
    EXPECT_EQ(p.state(), TimedState::Idle);
    EXPECT_GE(frames * 16, timed::kHideMs);
    EXPECT_FLOAT_EQ(c.second_word ? point(l.items[0]).shiftY : point(l.items[0]).shiftX, v.h1);
    EXPECT_FLOAT_EQ(c.second_word ? point(l.items[1]).shiftY : point(l.items[1]).shiftX, v.h2);
    EXPECT_FLOAT_EQ(opacity(l.items[0]), v.h0);
    EXPECT_FLOAT_EQ(opacity(l.items[3]), v.h0);
}

TEST_P(Timed, ADisplayTimeIsExceededNotReached) {
    const Class& c = cls();
    TestPanel p(c);
    PanelLayout l(c);
    uielem::assign_shared(p.layout(), l.root, sp());
    c.appear(p.a(), 0, 0, 0, sp());
    while (p.state() == TimedState::Appearing) p.update(100);
    const s32 display = display_time(c);
    p.update(display);
    EXPECT_EQ(p.state(), TimedState::Shown);
    p.update(1);
    EXPECT_EQ(p.state(), TimedState::Hiding);
    // A replay restarts the appear animation from its first key in any state.
    c.appear(p.a(), 0, 0, 0, sp());
    EXPECT_EQ(p.state(), TimedState::Appearing);
    EXPECT_EQ(p.shown_time(), 0);
    EXPECT_FALSE(p.updated());
}

TEST_P(Timed, WithoutItsContainerThePanelStaysWhereItIs) {
    const Class& c = cls();
    TestPanel p(c);
    PanelLayout l(c, false);
    uielem::assign_shared(p.layout(), l.root, sp());
    c.appear(p.a(), 0, 0, 0, sp());
    for (int i = 0; i < 100; i++) p.update(100);
    EXPECT_EQ(p.state(), TimedState::Appearing);
    EXPECT_TRUE(p.updated());
    c.hide(p.a(), 0, 0, 0, sp());
    for (int i = 0; i < 100; i++) p.update(100);
    EXPECT_EQ(p.state(), TimedState::Hiding);
    EXPECT_EQ(p.item(0).obj, 0u);
}

TEST_P(Timed, DrawResetsTheElementsItOwnsBeforeDrawing) {
    const Class& c = cls();
    TestPanel p(c);
    PanelLayout l(c);
    uielem::assign_shared(p.layout(), l.root, sp());
    c.appear(p.a(), 0, 0, 0, sp());
    p.update(100);
    uielem::el(l.items[2]).scaleY = 3.0f;
    uielem::el(l.items[2]).transform = 0;
    const float before = point(l.items[0]).shiftY;
    ktest::FakeObject renderer;
    c.draw(p.a(), renderer.addr(), 0, 0, sp());
    EXPECT_FLOAT_EQ(uielem::el(l.items[2]).scaleY, timed::kDrawScale);
    EXPECT_EQ(uielem::el(l.items[2]).transform, 1);
    if (c.second_word)
        EXPECT_FLOAT_EQ(point(l.items[0]).shiftY, timed::kDrawWordE1);
    else
        EXPECT_FLOAT_EQ(point(l.items[0]).shiftY, before);
}

TEST_P(Timed, ShowBindsTheNamedLayoutThroughTheScreen) {
    const Class& c = cls();
    static TestPanel* p = nullptr;
    static PanelLayout* l = nullptr;
    auto r = childstop::run(
        [&] {
            p = new TestPanel(c);
            l = new PanelLayout(c);
            WString name = uitest::text(c.layout);
            const u32 slot = lo32(f_0031de10(
                lo32(f_00321dd8(0, 0, 0, 0, sp())) + offsetof(UiManager, layouts), gaddr(&name), 0, 0, sp()));
            uielem::assign_shared(ref<SharedPtr>(slot), l->root, sp());
            WString k1 = uitest::text(u"k1"), k2 = uitest::text(u"k2");
            c.show(p->a(), gaddr(&k1), gaddr(&k2), 0, sp());
        },
        [&] {
            const u32 root = l->root.obj;
            const auto text1 = uitest::str(ref<UiTextElement>(l->texts[0]).text);
            std::printf("layout=%d screen=%d static=%d text=%d state=%d item=%d\n", p->layout().obj == root,
                        ref<Screen>(p->a()).root.ptr.obj == root,
                        ref<SharedPtr>(p->a() + c.statics).obj == l->statics[0],
                        text1.find(c.second_word ? u"k2" : u"k1") != std::u16string::npos, p->state(),
                        p->item(0).obj == l->items[0]);
        });
    EXPECT_EQ(r.status, 0) << r.err;
    // The panel and its screen hold the found layout, the statics and the texts are set, and the
    // panel appears with its animated elements.
    EXPECT_NE(r.out.find("layout=1 screen=1 static=1 text=1 state=" + std::to_string(TimedState::Appearing) +
                         " item=1"),
              std::string::npos)
        << r.out;
}

// The class's own constructor sets up its screen (the widget table and the two empty references)
// and an idle panel; its deleting destructor gives back every block the panel took, its tracks'
// keys and its own too.
TEST_P(Timed, TheConstructorSetsUpTheScreenAndTheDeletingDestructorGivesEverythingBack) {
    const Class& c = cls();
    const u32 blocks = game_heap_use().blocks;
    const u32 a = uielem::allocate(c.size, sp());
    std::memset(ptr<void>(a), 0xA5, c.size);  // what the allocator left there
    (GetParam() == 0 ? f_001d10c8 : f_001d2a94)(a, 0, 0, 0, sp());
    const ::Screen& screen = ref<::Screen>(a);
    EXPECT_EQ(screen.vtable, c.vtable);
    EXPECT_EQ(ref<UiNameMap>(a + SCREEN_WIDGET_MAP).buckets, gaddr(g_ui_empty_buckets));
    EXPECT_NE(screen.root.ptr.ctrl, 0u);
    EXPECT_NE(screen.slotA.ptr.ctrl, 0u);
    EXPECT_EQ(ref<s32>(a + 128), TimedState::Idle);
    EXPECT_EQ(ref<s32>(a + 132), 0);
    for (u32 i = 0; i < 4; i++) {  // keyed tracks, as a shown panel's
        const float value = 1.0f;
        f_00057d74(a + c.tracks + sizeof(HintTrack) * i, 100, gaddr(&value), 0, sp());
    }
    vcall(a, 1, 0, 0, 0, sp());
    EXPECT_EQ(game_heap_use().blocks, blocks);
}

INSTANTIATE_TEST_SUITE_P(Classes, Timed, testing::Values(0, 1));

TEST(TimedTexts, EachClassFillsItsTextsFromItsKeys) {
    environment();
    // A: text 1 from the second key, text 2 from the first; B: text 1 from its key.
    WString k1 = uitest::text(u"first_key"), k2 = uitest::text(u"second_key");
    {
        TestPanel p(class_a());
        PanelLayout l(class_a());
        uielem::assign_shared(p.layout(), l.root, sp());
        f_001d1adc(p.a(), gaddr(&k1), gaddr(&k2), 0, sp());
        EXPECT_NE(uitest::str(ref<UiTextElement>(l.texts[0]).text).find(u"second_key"), std::u16string::npos);
        EXPECT_NE(uitest::str(ref<UiTextElement>(l.texts[1]).text).find(u"first_key"), std::u16string::npos);
    }
    {
        TestPanel p(class_b());
        PanelLayout l(class_b());
        uielem::assign_shared(p.layout(), l.root, sp());
        f_001d2e3c(p.a(), gaddr(&k1), 0, 0, sp());
        EXPECT_NE(uitest::str(ref<UiTextElement>(l.texts[0]).text).find(u"first_key"), std::u16string::npos);
        EXPECT_EQ(uitest::str(ref<UiTextElement>(l.texts[1]).text), u"");
    }
    // Without a layout nothing is looked up.
    TestPanel p(class_b());
    f_001d2e3c(p.a(), gaddr(&k1), 0, 0, sp());
    uitest::free_text(k1);
    uitest::free_text(k2);
}

TEST(TimedTexts, OpacitySettersTouchVisualElementsOnly) {
    environment();
    for (Fn set : {f_001d1550, f_001d3274}) {
        SharedPtr vis = uitest::make(Kind::Visual), plain = uitest::make(Kind::Element),
                  none = uielem::empty_shared(sp());
        set(0, gaddr(&vis), fbits(0.3f), 0, sp());
        set(0, gaddr(&plain), fbits(0.3f), 0, sp());
        set(0, gaddr(&none), fbits(0.3f), 0, sp());
        EXPECT_FLOAT_EQ(opacity(vis.obj), 0.3f);
        for (SharedPtr* s : {&vis, &plain, &none}) uitest::release(*s);
    }
}

}  // namespace
