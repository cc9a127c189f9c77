// The combined animators: the staggered list's windows in both phases (and an empty list that
// does not even move its timer), the header's ramp, the sequence's order, and the page
// transition's order of its pair, its entries and its staggered list.
#include <algorithm>
#include <cstring>

#include "game/ui_controllers/animator_layout.h"
#include "screen_test_util.h"

using namespace screentest;
using namespace animdata;

namespace {

void set_state(u32 a, s32 s) { f_001e2a74(a, u32(s), 0, 0, sp()); }
void update(u32 a, s32 ms) { vcall(a, ScreenStateMachineSlot::Update, u32(ms), 0, 0, sp()); }
void destroy(u32 a) { vcall(a, 1, 0, 0, 0, sp()); }

// A page layout: `rows` visual elements, and a content container holding the sliding pair.
struct Page {
    SharedPtr layout = uitest::new_layout(u"page");
    std::vector<u32> rows;
    u32 first = 0, second = 0, entry = 0;
    explicit Page(int n) {
        for (int i = 0; i < n; i++)
            rows.push_back(
                uitest::add(layout, uitest::Kind::Rect, u"row" + std::u16string(1, char16_t('0' + i))));
        SharedPtr inner = uitest::new_layout(u"content");
        SharedPtr a = uitest::container(uitest::new_layout(u"a"), animnames::kPairFirst);
        SharedPtr b = uitest::container(uitest::new_layout(u"b"), animnames::kPairSecond);
        uitest::add_point(a.obj, 0, 0);
        uitest::add_point(b.obj, 0, 0);
        uitest::append(inner, a);
        uitest::append(inner, b);
        first = a.obj;
        second = b.obj;
        SharedPtr content = uitest::container(inner, animnames::kPageContent);
        uitest::append(layout, content);
        SharedPtr e = uitest::container(uitest::new_layout(u"e"), u"entry");
        uitest::add_point(e.obj, 0, 0);
        uitest::append(layout, e);
        entry = e.obj;
        for (SharedPtr* p : {&a, &b, &content, &e, &inner}) uitest::release(*p);
    }
    ~Page() { uitest::release(layout); }
};

float opacity(u32 visual) { return ref<UiVisualElement>(visual).opacity; }

u32 stagger_of(Page& page, s32 duration) {
    const u32 a = uielem::allocate(sizeof(StaggerListAnimator), sp());
    f_001e7904(a, gaddr(&page.layout), u32(duration), 0, sp());
    for (u32 r : page.rows) {
        WString n = uitest::text(uitest::str(ref<UiElement>(r).name));
        f_001e57d0(a, gaddr(&n), 0, 0, sp());
        uitest::free_text(n);
    }
    return a;
}

TEST(CombinedAnimators, StaggeredWindowsInBothPhases) {
    environment();
    Page page(4);
    const u32 a = stagger_of(page, 400);
    set_state(a, 0);
    for (u32 r : page.rows) EXPECT_FLOAT_EQ(opacity(r), kVisualStartIn);
    update(a, 50);  // half of entry 0's window
    EXPECT_FLOAT_EQ(opacity(page.rows[0]), stagger_ease(0.5f));
    EXPECT_FLOAT_EQ(opacity(page.rows[1]), stagger_ease(kWindowStart));
    update(a, 100);
    EXPECT_FLOAT_EQ(opacity(page.rows[0]), stagger_ease(kStaggerTop));
    EXPECT_FLOAT_EQ(opacity(page.rows[1]), stagger_ease(0.5f));
    EXPECT_FLOAT_EQ(opacity(page.rows[3]), stagger_ease(kWindowStart));
    // Leaving: the last entry goes first.
    set_state(a, 1);
    update(a, 50);
    EXPECT_FLOAT_EQ(opacity(page.rows[3]), kStaggerTop - stagger_ease(0.5f));
    EXPECT_FLOAT_EQ(opacity(page.rows[0]), kStaggerTop - stagger_ease(kWindowStart));
    update(a, 400);  // finishes: the first entry is hidden
    EXPECT_FLOAT_EQ(opacity(page.rows[0]), kStaggerTop - stagger_ease(kStaggerTop));
    EXPECT_EQ(ref<UiElement>(page.rows[0]).visible, 0);
    EXPECT_FLOAT_EQ(ref<StaggerListAnimator>(a).headerOpacity, kHeaderEndOut);
    destroy(a);
}

// The header is set to its window-end value in a step exactly when some entry's window ends
// after the timer of the step before and not after the timer now, in either phase; otherwise it
// keeps its ramp. Four entries of 400 ms (windows ending at 100, 200, 300 and 400 ms), and
// three entries of 2 ms, whose windows are 0 ms long and all end at 0.
TEST(CombinedAnimators, TheHeaderMarksAWindowEndCrossedInTheStep) {
    environment();
    struct Case {
        int rows;
        s32 duration, last, now;
        bool ended;
        float start = 0.0f;  // the header's opacity before the step
    };
    const Case cases[] = {
        {4, 400, 0, 50, false},
        {4, 400, 50, 100, true},
        {4, 400, 100, 150, false},
        {4, 400, 99, 101, true},
        {4, 400, 150, 250, true},
        {4, 400, 90, 310, true},
        {4, 400, 201, 299, false},
        {4, 400, -10, 50, false},
        {4, 400, -10, 100, true},
        {3, 2, -1, 1, true},
        {3, 2, 0, 1, false},
        // The ramp stops at the top: from just below it, at it, and from where one step passes it.
        {4, 400, 201, 299, false, 0.5f},
        {4, 400, 201, 299, false, 0.9f},
        {4, 400, 201, 299, false, 1.0f},
    };
    for (const Case& c : cases) {
        for (s32 phase : {0, 1}) {
            Page page(c.rows);
            const u32 a = stagger_of(page, c.duration);
            set_state(a, phase);
            auto& s = ref<StaggerListAnimator>(a);
            s.base.timer = c.last;
            s.lastTimer = c.last;
            s.headerOpacity = c.start;
            update(a, c.now - c.last);
            const float ramp = std::min(c.start + float(c.now - c.last) * kHeaderRise, kStaggerTop);
            EXPECT_FLOAT_EQ(s.headerOpacity, c.ended ? kHeaderAtWindowEnd : ramp)
                << c.rows << " rows of " << c.duration << " ms, " << c.last << " -> " << c.now << ", phase "
                << phase;
            destroy(a);
        }
    }
}

TEST(CombinedAnimators, AnEmptyStaggeredListKeepsItsTimer) {
    environment();
    Page page(0);
    const u32 a = stagger_of(page, 400);
    set_state(a, 0);
    update(a, 100);
    EXPECT_EQ(ref<ScreenStateMachine>(a).timer, 0);
    destroy(a);
}

// The step remembers what its entries are between frames; an entry whose element changed (another
// element in its place, one more entry, or the same address now holding an element of another
// class after the old one was destroyed) is faded as what it is now.
TEST(CombinedAnimators, StaggeredEntriesAreFadedAsWhatTheyAreNow) {
    environment();
    SharedPtr root = uitest::new_layout(u"root");
    // One block that holds a rectangle first and a container later.
    const u32 block =
        uielem::allocate(UI_CONTAINER_SIZE > UI_VISUAL_SIZE ? UI_CONTAINER_SIZE : UI_VISUAL_SIZE, sp());
    f_0037d418(block, 0, 0, 0, sp());
    uitest::set_name(block, u"swap");
    SharedPtr swap = uitest::held(block);
    uitest::append(root, swap);
    const u32 plain = uitest::add(root, uitest::Kind::Rect, u"plain");
    SharedPtr inner = uitest::new_layout(u"inner");
    const u32 child = uitest::add(inner, uitest::Kind::Rect, u"child");

    const u32 a = uielem::allocate(sizeof(StaggerListAnimator), sp());
    f_001e7904(a, gaddr(&root), 200, 0, sp());
    WString n = uitest::text(u"swap");
    f_001e57d0(a, gaddr(&n), 0, 0, sp());
    uitest::free_text(n);
    set_state(a, 0);
    update(a, 50);  // a quarter of the only entry's window
    EXPECT_FLOAT_EQ(opacity(block), stagger_ease(0.25f));

    // The rectangle destroyed in place and a container showing `inner` made in its block.
    vcall(block, UiElementSlot::Destructor, 0, 0, 0, sp());
    f_00322ecc(block, gaddr(&inner), 0, 0, sp());
    ASSERT_TRUE(uitest::is_a(block, UiType::Container));
    update(a, 50);
    EXPECT_FLOAT_EQ(opacity(child), stagger_ease(0.5f));
    EXPECT_FLOAT_EQ(uielem::layout(inner.obj).opacity, stagger_ease(0.5f));
    // The rectangle's opacity word is the container's layout pointer now: left alone.
    EXPECT_EQ(ref<UiContainer>(block).layout.ptr.ctrl, inner.ctrl);

    // A second entry appended between two steps: each gets its own window of the phase.
    n = uitest::text(u"plain");
    f_001e57d0(a, gaddr(&n), 0, 0, sp());
    uitest::free_text(n);
    update(a, 50);  // 150 ms: entry 0 is past its 100 ms window, entry 1 half through its own
    EXPECT_FLOAT_EQ(opacity(child), stagger_ease(kStaggerTop));
    EXPECT_FLOAT_EQ(opacity(plain), stagger_ease(0.5f));
    destroy(a);
    uitest::release(inner);
    uitest::release(swap);
    uitest::release(root);
}

// Container entries between steps: an element put into an entry's layout, an entry given
// another layout and an element destroyed in place are walked as they are now; a type test bound
// outside the image is asked at every step.
u32 g_bound_asks = 0;
uint64_t counting_is_a(u32, u32 type, u32, u32, u32) {
    g_bound_asks++;
    return ret(type == UiType::Element || type == UiType::Visual ? 1 : 0);
}
TEST(CombinedAnimators, ContainerEntriesAreWalkedAsTheirLayoutsAreNow) {
    environment();
    SharedPtr root = uitest::new_layout(u"root");
    std::vector<SharedPtr> inners;
    std::vector<u32> boxes, rects;
    for (int i = 0; i < 4; i++) {
        inners.push_back(uitest::new_layout(u"inner"));
        rects.push_back(uitest::add(inners.back(), uitest::Kind::Rect, u"rect"));
        SharedPtr box = uitest::container(inners.back(), u"box" + std::u16string(1, char16_t('0' + i)));
        uitest::append(root, box);
        boxes.push_back(box.obj);
        uitest::release(box);
    }
    // Row 3's rectangle answers its type test from outside the image.
    static u32 table[UiElementSlot::Count];
    for (u32 i = 0; i < UiElementSlot::Count; i++) table[i] = vt_UiRectElement[i];
    table[UiElementSlot::IsA] = ktest::stub_of("counting_is_a", counting_is_a);
    uielem::el(rects[3]).vtable = gaddr(table);

    const u32 a = uielem::allocate(sizeof(StaggerListAnimator), sp());
    f_001e7904(a, gaddr(&root), 400, 0, sp());  // a 100 ms window per row
    for (int i = 0; i < 4; i++) {
        WString n = uitest::text(u"box" + std::u16string(1, char16_t('0' + i)));
        f_001e57d0(a, gaddr(&n), 0, 0, sp());
        uitest::free_text(n);
    }
    set_state(a, 0);
    update(a, 50);
    update(a, 10);  // 60 ms
    EXPECT_FLOAT_EQ(opacity(rects[0]), stagger_ease(0.6f));
    EXPECT_FLOAT_EQ(uielem::layout(inners[0].obj).opacity, stagger_ease(0.6f));
    EXPECT_FLOAT_EQ(opacity(rects[1]), stagger_ease(kWindowStart));

    // A second rectangle in row 0's layout.
    const u32 added = uitest::add(inners[0], uitest::Kind::Rect, u"added");
    ref<UiVisualElement>(added).opacity = -1.0f;
    update(a, 20);  // 80 ms
    EXPECT_FLOAT_EQ(opacity(rects[0]), stagger_ease(0.8f));
    EXPECT_FLOAT_EQ(opacity(added), stagger_ease(0.8f));

    // Row 1 given a copy of its layout: the copy's rectangle fades, the old one is left alone.
    f_00323244(boxes[1], 0, 0, 0, sp());
    const u32 copy = ref<UiContainer>(boxes[1]).layout.ptr.obj;
    ASSERT_NE(copy, inners[1].obj);
    const u32 copied = ref<SharedSlot>(uielem::layout(copy).begin).ptr.obj;
    update(a, 70);  // 150 ms: row 1 half through its window
    EXPECT_FLOAT_EQ(opacity(copied), stagger_ease(0.5f));
    EXPECT_FLOAT_EQ(uielem::layout(copy).opacity, stagger_ease(0.5f));
    EXPECT_FLOAT_EQ(opacity(rects[1]), stagger_ease(kWindowStart));
    EXPECT_FLOAT_EQ(uielem::layout(inners[1].obj).opacity, stagger_ease(kWindowStart));

    // Row 2's rectangle destroyed in place and a container made in its block.
    SharedPtr deeper = uitest::new_layout(u"deeper");
    const u32 deep = uitest::add(deeper, uitest::Kind::Rect, u"deep");
    const u32 block = rects[2];
    vcall(block, UiElementSlot::Destructor, 0, 0, 0, sp());
    f_00322ecc(block, gaddr(&deeper), 0, 0, sp());
    update(a, 75);  // 225 ms: row 2 a quarter through
    EXPECT_FLOAT_EQ(opacity(deep), stagger_ease(0.25f));
    EXPECT_EQ(ref<UiContainer>(block).layout.ptr.ctrl, deeper.ctrl);  // not written as an opacity

    // The bound type test was asked at every step.
    const u32 asks = g_bound_asks;
    EXPECT_GT(asks, 0u);
    update(a, 50);
    update(a, 50);  // 325 ms
    EXPECT_GE(g_bound_asks, asks + 2);
    EXPECT_FLOAT_EQ(opacity(rects[3]), stagger_ease(0.25f));

    destroy(a);
    uielem::el(rects[3]).vtable = gaddr(vt_UiRectElement);
    uitest::release(deeper);
    for (SharedPtr& p : inners) uitest::release(p);
    uitest::release(root);
}

// A change made during a step (here by a type test bound outside the image, asked in row 0's
// walk) reaches the rows walked after it in the same step.
u32 g_grow_layout = 0, g_grown = 0;
uint64_t growing_is_a(u32, u32 type, u32, u32, u32 sp) {
    if (g_grow_layout) {
        const u32 e = uielem::allocate(UI_VISUAL_SIZE, sp);
        f_0037d418(e, 0, 0, 0, sp);
        SharedPtr held = uielem::owning_shared(e, sp);
        uielem::append_slot(uielem::layout(g_grow_layout), held, sp);
        shared_release(held, sp);
        g_grown = e;
        g_grow_layout = 0;
    }
    return ret(type == UiType::Element || type == UiType::Visual ? 1 : 0);
}
TEST(CombinedAnimators, AChangeDuringAStepReachesTheRowsAfterIt) {
    environment();
    SharedPtr root = uitest::new_layout(u"root");
    SharedPtr first = uitest::new_layout(u"first"), second = uitest::new_layout(u"second");
    const u32 asker = uitest::add(first, uitest::Kind::Rect, u"asker");
    const u32 kept = uitest::add(second, uitest::Kind::Rect, u"kept");
    for (SharedPtr* inner : {&first, &second}) {
        SharedPtr box = uitest::container(*inner, inner == &first ? u"row0" : u"row1");
        uitest::append(root, box);
        uitest::release(box);
    }
    static u32 table[UiElementSlot::Count];
    for (u32 i = 0; i < UiElementSlot::Count; i++) table[i] = vt_UiRectElement[i];
    table[UiElementSlot::IsA] = ktest::stub_of("growing_is_a", growing_is_a);
    uielem::el(asker).vtable = gaddr(table);

    const u32 a = uielem::allocate(sizeof(StaggerListAnimator), sp());
    f_001e7904(a, gaddr(&root), 200, 0, sp());  // a 100 ms window per row
    for (const char16_t* name : {u"row0", u"row1"}) {
        WString n = uitest::text(name);
        f_001e57d0(a, gaddr(&n), 0, 0, sp());
        uitest::free_text(n);
    }
    set_state(a, 0);
    update(a, 100);
    update(a, 10);  // 110 ms: row 1 a tenth through
    EXPECT_FLOAT_EQ(opacity(kept), stagger_ease(0.1f));
    g_grow_layout = second.obj;
    update(a, 40);  // 150 ms: row 0's walk puts a rectangle into row 1's layout
    ASSERT_NE(g_grown, 0u);
    EXPECT_FLOAT_EQ(opacity(kept), stagger_ease(0.5f));
    EXPECT_FLOAT_EQ(opacity(g_grown), stagger_ease(0.5f));
    EXPECT_FLOAT_EQ(opacity(asker), stagger_ease(kStaggerTop));

    destroy(a);
    uielem::el(asker).vtable = gaddr(vt_UiRectElement);
    for (SharedPtr* p : {&first, &second, &root}) uitest::release(*p);
}

// An easing slot bound outside the image is asked for every entry of every step, even where
// entries share their x; the values it answers are the entries' opacities.
std::vector<float> g_eased;
uint64_t counting_ease(u32, u32 x, u32, u32, u32) {
    g_eased.push_back(asf(x));
    return retf(asf(x) * 0.5f + float(g_eased.size()));
}
TEST(CombinedAnimators, AnEasingBoundOutsideTheImageIsAskedForEveryEntry) {
    environment();
    Page page(4);
    const u32 a = stagger_of(page, 400);
    static u32 table[7];
    for (u32 i = 0; i < 7; i++) table[i] = vt_StaggerListAnimator[i];
    table[6] = ktest::stub_of("counting_ease", counting_ease);
    ref<ScreenStateMachine>(a).vtable = gaddr(table);
    set_state(a, 0);  // its first frame asks once per entry
    g_eased.clear();
    update(a, 50);
    EXPECT_EQ(g_eased, (std::vector<float>{0.5f, kWindowStart, kWindowStart, kWindowStart}));
    for (u32 k = 0; k < 4; k++) EXPECT_FLOAT_EQ(opacity(page.rows[k]), g_eased[k] * 0.5f + float(k + 1));
    ref<ScreenStateMachine>(a).vtable = gaddr(vt_StaggerListAnimator);
    destroy(a);
}

TEST(CombinedAnimators, SequenceRunsItsPartsInPhaseOrder) {
    environment();
    SequenceAnimator s{};
    s.base.vtable = gaddr(vt_SequenceAnimator);
    s.base.duration = 1000;
    ScreenStateMachine a{}, b{};
    a.vtable = b.vtable = recording_machine_table();
    a.duration = b.duration = 100;
    s.a.ptr = {gaddr(&a), 0};
    s.b.ptr = {gaddr(&b), 0};
    set_state(gaddr(&s), 0);
    EXPECT_EQ(a.state, 0);
    EXPECT_EQ(b.running, 1);
    update(gaddr(&s), 60);
    EXPECT_EQ(a.timer, 60);
    EXPECT_EQ(b.timer, 0);
    update(gaddr(&s), 60);  // a finishes, b starts in the same frame
    EXPECT_EQ(a.timer, 100);
    EXPECT_EQ(b.timer, 60);
    set_state(gaddr(&s), 1);
    EXPECT_EQ(a.timer, 0);
    update(gaddr(&s), 60);
    EXPECT_EQ(b.timer, 60);
    EXPECT_EQ(a.timer, 0);
}

TEST(CombinedAnimators, PageMovesItsEntriesAfterThePairWhenEnteringAndBeforeItWhenLeaving) {
    environment();
    Page page(2);
    const u32 a = uielem::allocate(sizeof(PageAnimator), sp());
    f_001e7a30(a, gaddr(&page.layout), 1000, 0, sp());
    auto& p = ref<PageAnimator>(a);
    const u32 pair = p.pair.ptr.obj;
    ASSERT_NE(pair, 0u);
    // The pair and the staggered list share the page's time, one after the other: the list
    // (and the page) are done as the page's transition ends.
    const s32 pair_ms = arm_f2iz(1000 * kPagePairPart), stagger_ms = arm_f2iz(1000 * kPageStaggerPart);
    EXPECT_EQ(ref<ScreenStateMachine>(pair).duration, pair_ms);
    EXPECT_EQ(ref<ScreenStateMachine>(p.stagger.ptr.obj).duration, stagger_ms);
    EXPECT_LE(pair_ms + stagger_ms, 1000);
    EXPECT_EQ(ref<PairSlideAnimator>(pair).first.ptr.obj, page.first);
    WString e = uitest::text(u"entry");
    f_001e5244(a, gaddr(&e), 0, 0, sp());
    uitest::free_text(e);
    auto shift = [&] { return ref<LayoutItem>(ref<UiElement>(page.entry).points.begin).shiftY; };
    const float threshold = 1000 * kPageMovePart;
    set_state(a, 0);
    EXPECT_FLOAT_EQ(shift(), kPageTravel);
    EXPECT_EQ(ref<ScreenStateMachine>(pair).timer, 0);
    update(a, u32(pair_ms / 2));  // the pair moves, the entries wait
    EXPECT_EQ(ref<ScreenStateMachine>(pair).timer, pair_ms / 2);
    EXPECT_FLOAT_EQ(shift(), kPageTravel);
    update(a, u32(pair_ms - pair_ms / 2));  // the pair lands: the entries start
    EXPECT_FLOAT_EQ(shift(),
                    (kPageRampTop - (float(pair_ms) + kPageMoveStart * 1000) / threshold) * kPageTravel);
    update(a, u32(1000 - pair_ms));  // the entries land as the page ends
    EXPECT_FLOAT_EQ(shift(), 0.0f);
    set_state(a, 1);
    EXPECT_EQ(ref<ScreenStateMachine>(pair).timer, 0);
    update(a, 200);  // the entries leave first, the pair waits
    EXPECT_FLOAT_EQ(shift(), 200 / threshold * kPageTravel);
    EXPECT_EQ(ref<ScreenStateMachine>(pair).timer, 0);
    update(a, u32(threshold));  // past the part of the entries: the pair moves
    EXPECT_FLOAT_EQ(shift(), kPageTravel);
    EXPECT_EQ(ref<ScreenStateMachine>(pair).timer, std::min(s32(threshold), pair_ms));
    destroy(a);
}

}  // namespace
