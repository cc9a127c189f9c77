// The element animators: fade timing (exact duration, half way, negative step, zero duration),
// the slide list's offsets and its one hide on leaving, the sliding pair with a missing element,
// the panels' offsets, fades and glow at the ends of their phases, and the binders by name.
#include <cmath>
#include <cstring>

#include "game/ui_controllers/animator_layout.h"
#include "screen_test_util.h"

using namespace screentest;
using namespace animdata;

namespace {

float list_opacity(const SharedPtr& layout) { return uielem::layout(layout.obj).opacity; }
// Layout entries lie 24 bytes apart from points.begin. The index is not checked, so an element
// needs at least i + 1 points; Page gives its named elements two, which makes 0 and 1 valid.
LayoutItem& item(u32 element, u32 i) {
    return ref<LayoutItem>(ref<UiElement>(element).points.begin + 24 * i);
}
void set_state(u32 a, s32 s) { f_001e2a74(a, u32(s), 0, 0, sp()); }
// Goes through the virtual table, so each animator's own update runs. The step is cast to u32 for
// the call, and a negative one keeps its bits: the fade table steps back by 75 ms this way.
void update(u32 a, s32 ms) { vcall(a, ScreenStateMachineSlot::Update, u32(ms), 0, 0, sp()); }
// Slot 1 is the deleting destructor. It also drops the animator's reference to the layout, which
// the use counts in the fade test check.
void destroy(u32 a) { vcall(a, 1, 0, 0, 0, sp()); }
u32 make(u32 size) { return uielem::allocate(size, sp()); }

// A layout with named elements of several kinds, each with two layout entries.
struct Page {
    // The page owns this one reference and releases it in its destructor, so a count of 1 means
    // nobody else holds the layout.
    SharedPtr layout = uitest::new_layout(u"page");
    u32 add(uitest::Kind k, const std::u16string& name) {
        const u32 e = uitest::add(layout, k, name);
        uitest::add_point(e, 0, 0);
        uitest::add_point(e, 0, 0);
        return e;
    }
    // A container named `name` whose child list holds one visual element.
    u32 add_container(const std::u16string& name) {
        // Ownership passes inwards to outwards: the container takes the child list, the layout
        // takes the container, and then both local references are released. From there the page's
        // layout keeps the whole tree alive.
        SharedPtr inner = uitest::new_layout(name + u"_children");
        child = uitest::add(inner, uitest::Kind::Rect, u"inside");
        SharedPtr c = uitest::container(inner, name);
        uitest::add_point(c.obj, 0, 0);
        uitest::add_point(c.obj, 0, 0);
        uitest::append(layout, c);
        uitest::release(c);
        uitest::release(inner);
        // The container was appended last, so it sits at count - 1.
        return uitest::at(layout, uitest::count(layout) - 1);
    }
    ~Page() { uitest::release(layout); }
    // Overwritten by each add_container call, so it names the inner element of the latest
    // container only.
    u32 child = 0;
};

// The name's text lives just for the call and is freed straight afterwards.
void bind(uint64_t (*binder)(u32, u32, u32, u32, u32), u32 a, const std::u16string& name) {
    WString w = uitest::text(name);
    binder(a, gaddr(&w), 0, 0, sp());
    uitest::free_text(w);
}

TEST(ElementAnimators, FadeTimingOverATableOfSteps) {
    environment();
    Page page;
    struct Case {
        const char* what;
        s32 duration, state;
        std::vector<s32> steps;
        float opacity;
    };
    // Opacity follows summed time over duration: 150 / 300 gives 0.5, and 150 - 75 = 75 gives
    // 0.25. The sum 200 + 200 = 400 is held at 300. Leaving counts down from kOpaque, hence
    // kOpaque - 1.0f at its end, while a zero duration lands on exactly 0 or 1.
    const Case cases[] = {
        {"entering half way", 300, 0, {150}, 0.5f},
        {"entering exactly to the end", 300, 0, {300}, 1.0f},
        {"entering past the end stays at the end", 300, 0, {200, 200}, 1.0f},
        {"leaving to the end", 300, 1, {300}, kOpaque - 1.0f},
        {"a negative step goes back", 300, 0, {150, -75}, 0.25f},
        {"zero duration is at its end at once", 0, 0, {0}, 1.0f},
        {"zero duration leaving", 0, 1, {5}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const u32 a = make(sizeof(ScreenStateMachine));
        f_001e5410(a, gaddr(&page.layout), u32(c.duration), 0, sp());
        // One use is the page's, the other the animator's.
        EXPECT_EQ(uitest::uses(page.layout), 2);
        set_state(a, c.state);
        for (s32 s : c.steps) update(a, s);
        EXPECT_FLOAT_EQ(list_opacity(page.layout), c.opacity);
        destroy(a);
        EXPECT_EQ(uitest::uses(page.layout), 1);
    }
}

TEST(ElementAnimators, SlideListMovesItsContainersAndHidesTheFirstOnceWhenLeaving) {
    environment();
    Page page;
    const u32 one = page.add_container(u"row1");
    const u32 two = page.add_container(u"row2");
    page.add(uitest::Kind::Rect, u"not_a_box");
    const u32 a = make(sizeof(SlideListAnimator));
    f_001e54ac(a, gaddr(&page.layout), 200, 0, sp());
    bind(f_001e5198, a, u"row1");
    bind(f_001e5198, a, u"row2");
    bind(f_001e5198, a, u"not_a_box");  // not a container: not added
    bind(f_001e5198, a, u"missing");
    const auto& list = ref<SlideListAnimator>(a).entries;
    // Entries are 12 bytes each, so the byte distance is divided by 12. Four binds leave two
    // entries.
    EXPECT_EQ((list.end - list.begin) / 12, 2u);
    set_state(a, 0);
    EXPECT_FLOAT_EQ(item(one, 0).shiftY, kListDistance);
    update(a, 100);
    // 100 of 200 ms leaves half the distance. Checking the second row's second point shows that
    // the movement is not limited to the first row or the first point.
    EXPECT_FLOAT_EQ(item(two, 1).shiftY, 0.5f * kListDistance);
    update(a, 500);
    EXPECT_FLOAT_EQ(item(one, 0).shiftY, 0.0f);
    EXPECT_EQ(ref<UiElement>(one).visible, 1);  // entering never hides
    set_state(a, 1);
    // 150 ms is short of the 200 ms duration, so nothing is hidden yet; the next step brings the
    // sum to 250 and crosses it.
    update(a, 150);
    EXPECT_EQ(ref<UiElement>(one).visible, 1);
    update(a, 100);  // finishes: the first element goes
    EXPECT_EQ(ref<UiElement>(one).visible, 0);
    EXPECT_FLOAT_EQ(item(one, 0).shiftY, kListDistance);
    // Shown again by hand, so that a second hide in the next update would be noticed.
    ref<UiElement>(one).visible = 1;
    update(a, 100);  // already finished: not hidden again
    EXPECT_EQ(ref<UiElement>(one).visible, 1);
    EXPECT_EQ(ref<UiElement>(two).visible, 1);
    destroy(a);
}

TEST(ElementAnimators, SlidingPairNeedsBothElements) {
    environment();
    Page page;
    const u32 first = page.add_container(animnames::kPairFirst);
    const u32 a = make(sizeof(PairSlideAnimator));
    f_001e6120(a, gaddr(&page.layout), 400, 0, sp());
    EXPECT_EQ(ref<PairSlideAnimator>(a).first.ptr.obj, first);
    EXPECT_EQ(ref<PairSlideAnimator>(a).second.ptr.obj, 0u);
    // A marker value: with one element of the pair missing, the update must leave it alone,
    // although the timer still advances to 100.
    item(first, 0).shiftY = 7.0f;
    set_state(a, 0);
    update(a, 100);
    EXPECT_FLOAT_EQ(item(first, 0).shiftY, 7.0f);
    EXPECT_EQ(ref<ScreenStateMachine>(a).timer, 100);
    destroy(a);

    // With both: entering slides them in and fades the page up; leaving fades it in its last part.
    const u32 second = page.add_container(animnames::kPairSecond);
    // A new animator is needed because the pair is looked up at construction; the earlier one was
    // built while the second element did not exist.
    const u32 b = make(sizeof(PairSlideAnimator));
    f_001e6120(b, gaddr(&page.layout), 400, 0, sp());
    set_state(b, 0);
    EXPECT_FLOAT_EQ(item(first, 0).shiftY, kPairFirstDistance);
    EXPECT_FLOAT_EQ(list_opacity(page.layout), 0.0f);
    update(b, 100);
    // At 100 of 400 ms the first element still has three quarters of its distance to go, while the
    // second has moved out to one quarter of its own. The two run in opposite senses.
    EXPECT_FLOAT_EQ(item(first, 1).shiftY, 0.75f * kPairFirstDistance);
    EXPECT_FLOAT_EQ(item(second, 1).shiftY, 0.25f * kPairSecondDistance);
    EXPECT_FLOAT_EQ(list_opacity(page.layout), 0.25f);
    set_state(b, 1);
    // The state change restarted the timer, so this is 200 of 400 ms. The next step reaches 350,
    // which is 50 ms into the last 100 and gives 0.5; the one after passes the end, where both
    // elements are hidden.
    update(b, 200);  // before the fade part (the last 100 ms)
    EXPECT_FLOAT_EQ(list_opacity(page.layout), 1.0f);
    update(b, 150);
    EXPECT_FLOAT_EQ(list_opacity(page.layout), 0.5f);
    update(b, 100);
    EXPECT_FLOAT_EQ(list_opacity(page.layout), 0.0f);
    EXPECT_EQ(ref<UiElement>(first).visible, 0);
    EXPECT_EQ(ref<UiElement>(second).visible, 0);
    destroy(b);
}

TEST(ElementAnimators, PanelEndsOfBothPhases) {
    environment();
    Page page;
    const u32 panel = page.add_container(u"panel");
    const u32 glow = page.add(uitest::Kind::Rect, u"glow");
    const u32 a = make(sizeof(PanelSlideAnimator));
    // This animator is assembled by hand: zeroed first, then given its table, root, duration and
    // elements. The table must be in place before the first update or destroy, since both dispatch
    // through it.
    std::memset(ptr<void>(a), 0, sizeof(PanelSlideAnimator));
    auto& p = ref<PanelSlideAnimator>(a);
    p.panel.base.vtable = gaddr(vt_PanelSlideAnimator);
    shared_copy(p.panel.base.root.ptr, page.layout);
    p.panel.base.duration = 400;
    f_0031b550(gaddr(&p.panel.panel.ptr), page.layout.obj, gaddr(u"panel"), 0, sp());
    f_0031b550(gaddr(&p.panel.glow.ptr), page.layout.obj, gaddr(u"glow"), 0, sp());
    const u32 slider = page.add(uitest::Kind::Rect, u"slider");
    f_0031b550(gaddr(&p.slider.ptr), page.layout.obj, gaddr(u"slider"), 0, sp());
    const u32 child = page.child;
    set_state(a, 0);
    EXPECT_FLOAT_EQ(item(slider, 0).shiftY, kSliderDistance);
    EXPECT_FLOAT_EQ(item(panel, 0).shiftX, kPanelOutFirst);
    EXPECT_FLOAT_EQ(item(panel, 1).shiftX, kPanelOutSecond);
    EXPECT_FLOAT_EQ(ref<UiVisualElement>(glow).opacity, kGlowLow);
    EXPECT_FLOAT_EQ(ref<UiVisualElement>(child).opacity, 0.0f);
    // Half way, the slider is only required to lie strictly between its ends, so the test does not
    // fix the shape of the curve.
    update(a, 200);
    EXPECT_GT(item(slider, 0).shiftY, 0.0f);
    EXPECT_LT(item(slider, 0).shiftY, kSliderDistance);
    update(a, 200);
    EXPECT_FLOAT_EQ(item(slider, 0).shiftY, 0.0f);
    EXPECT_FLOAT_EQ(item(panel, 0).shiftX, 0.0f);
    EXPECT_FLOAT_EQ(ref<UiVisualElement>(glow).opacity, kGlowHigh);
    EXPECT_FLOAT_EQ(ref<UiVisualElement>(child).opacity, 1.0f);
    set_state(a, 1);
    EXPECT_FLOAT_EQ(item(slider, 0).shiftY, 0.0f);
    // Far past the 400 ms duration, so the values are the end values. The glow finishes at 0 here,
    // not at the kGlowLow it started from when entering.
    update(a, 1000);
    EXPECT_FLOAT_EQ(item(slider, 0).shiftY, kSliderDistance);
    EXPECT_FLOAT_EQ(item(panel, 1).shiftX, kPanelOutSecond);
    EXPECT_FLOAT_EQ(ref<UiVisualElement>(child).opacity, 0.0f);
    EXPECT_FLOAT_EQ(ref<UiVisualElement>(glow).opacity, 0.0f);
    destroy(a);
}

TEST(ElementAnimators, StaggerAndPageBindersTakeWhatTheyAccept) {
    environment();
    Page page;
    page.add_container(u"header");
    page.add(uitest::Kind::Rect, u"row");
    // Both animators in this test are locals whose game destructors are never run, so the
    // references and entry arrays they gather are given back by hand at the end.
    StaggerListAnimator s{};
    shared_copy(s.base.root.ptr, page.layout);
    bind(f_001e57d0, gaddr(&s), u"row");  // any type
    bind(f_001e57d0, gaddr(&s), u"missing");
    EXPECT_EQ((s.entries.end - s.entries.begin) / 12, 1u);
    bind(f_001e599c, gaddr(&s), u"header");
    EXPECT_NE(s.header.ptr.obj, 0u);
    bind(f_001e599c, gaddr(&s), u"row");  // not a container: the header is emptied
    EXPECT_EQ(s.header.ptr.obj, 0u);
    PageAnimator pa{};
    shared_copy(pa.base.root.ptr, page.layout);
    // A borrowed link to the local list, with no second word set; the clean-up below does not
    // release it.
    pa.stagger.ptr = {gaddr(&s), 0};
    bind(f_001e5244, gaddr(&pa), u"header");
    bind(f_001e5244, gaddr(&pa), u"row");
    EXPECT_EQ((pa.entries.end - pa.entries.begin) / 12, 1u);
    SharedPtr none{0, 0};
    // The call is made on the page animator, but the entry lands in the linked stagger list, whose
    // count goes from 1 to 2.
    f_001e5864(gaddr(&pa), gaddr(&none), 0, 0, sp());  // an empty entry is kept as well
    EXPECT_EQ((s.entries.end - s.entries.begin) / 12, 2u);
    // Each 12-byte slot must release its reference before the array holding it is freed.
    for (auto* v : {&s.entries, &pa.entries}) {
        for (u32 x = v->begin; x != v->end; x += 12) shared_release(ref<SharedSlot>(x).ptr, sp());
        uielem::global_free(v->begin, sp());
    }
    shared_release(s.header.ptr, sp());
    shared_release(s.base.root.ptr, sp());
    shared_release(pa.base.root.ptr, sp());
}

}  // namespace
