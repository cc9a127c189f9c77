// The page and panel builders: what each binds from a layout (optional and missing elements,
// the glow's type checks and fallback), the list pages' kept widget, the HUD lists and the
// sequence of page type 7.
#include <iterator>
#include <set>

#include "frame_stats.h"
#include "game/ui_controllers/animator_layout.h"
#include "game/ui_controllers/page_names.h"
#include "game/ui_controllers/screen_parts.h"
#include "screen_test_util.h"

using namespace screentest;
using namespace pagenames;

// Declared here so that the destructor test can put each list class's table over a list it has
// built.
extern u32 vt_HudList9[], vt_HudList4[], vt_HudList3[], vt_HudListBase[], vt_HudListPlain[];

namespace {

using Ctor = uint64_t (*)(u32, u32, u32, u32, u32);

// A layout of named elements; containers hold a child list of their own.
struct Layout {
    // The layout owns this reference until its destructor runs, so it has to outlive the builder
    // calls that are given its address.
    SharedPtr root = uitest::new_layout(u"page");
    // Hangs a container under `into` and returns the container's inner list, so that further
    // containers can be nested in it. The local reference to the container is dropped after the
    // append, which leaves it to the tree.
    SharedPtr add_container(const SharedPtr& into, const std::u16string& name) {
        SharedPtr inner = uitest::new_layout(name + u"_list");
        SharedPtr c = uitest::container(inner, name);
        uitest::append(into, c);
        uitest::release(c);
        return inner;  // the caller releases it
    }
    // An empty container straight under the root, for tests that need a name of container kind but
    // put nothing inside it.
    void box(const std::u16string& name) {
        SharedPtr inner = add_container(root, name);
        uitest::release(inner);
    }
    void add(uitest::Kind k, const std::u16string& name) { uitest::add(root, k, name); }
    ~Layout() { uitest::release(root); }
};

// Runs a builder on a freshly allocated block and returns the block's address. `size` must be that
// of the class the builder constructs. `list` is the address of a shared pointer and stays 0 for
// builders that keep no widget.
u32 build(Ctor ctor, u32 size, Layout& l, s32 duration, u32 list = 0) {
    const u32 a = uielem::allocate(size, sp());
    ctor(a, gaddr(&l.root), u32(duration), list, sp());
    return a;
}
// Slot 1 is the deleting destructor: it gives back the object's own block as well, so the address
// is dead afterwards. Slot 0 would leave that block to the caller.
void destroy(u32 a) { vcall(a, 1, 0, 0, 0, sp()); }
// `begin` and `end` are byte addresses and an entry takes 12 bytes, so a span of 36 is three
// entries and an empty list gives 0.
u32 count(const ElementListView& v) { return (v.end - v.begin) / 12; }
// The staggered list is an object of its own behind the page's shared pointer. The pointer is not
// checked for null, and the reference must not be used after the page is destroyed.
const StaggerListAnimator& stagger_of(u32 page) {
    return ref<StaggerListAnimator>(ref<PageAnimator>(page).stagger.ptr.obj);
}

TEST(PageBuilders, PanelGlowIsATextWithAFallback) {
    environment();
    struct Case {
        const char* what;
        bool glow_is_box, has_alt;
        bool expect_glow;
    };
    // Being found under the first name is not enough: a container there is passed over and the
    // second name is tried. With no second name either, the glow stays null and the panel is still
    // bound.
    const Case cases[] = {{"text glow", false, false, true},
                          {"container glow falls back to the second name", true, true, true},
                          {"no usable glow", true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Layout l;
        l.box(kPanelBox);
        if (c.glow_is_box)
            l.box(kPanelGlow);
        else
            l.add(uitest::Kind::Text, kPanelGlow);
        if (c.has_alt) l.add(uitest::Kind::Text, kPanelGlowAlt);
        const u32 a = build(f_001ea624, sizeof(PanelAnimator), l, 275);
        const auto& p = ref<PanelAnimator>(a);
        EXPECT_EQ(ref<ScreenStateMachine>(a).vtable, gaddr(vt_PanelAnimator));
        EXPECT_NE(p.panel.ptr.obj, 0u);
        EXPECT_EQ(p.glow.ptr.obj != 0, c.expect_glow);
        if (p.glow.ptr.obj) EXPECT_TRUE(uitest::is_a(p.glow.ptr.obj, UiType::Text));
        EXPECT_EQ(p.extra.ptr.obj, 0u);
        destroy(a);
    }
}

TEST(PageBuilders, SlidingPanelAndTwoPanels) {
    environment();
    Layout l;
    l.box(kPanelBox);
    l.box(kPanelSlider);
    // Of the five names, index 2 is left out and index 3 has the wrong kind, so two of the five
    // members checked below stay null while the other three are bound. Neither case stops the
    // builder.
    l.box(kDual[0]);
    l.box(kDual[1]);
    l.box(kDual[3]);  // a container where a visual element is wanted
    l.add(uitest::Kind::Text, kDual[4]);
    const u32 s = build(f_001ea4ac, sizeof(PanelSlideAnimator), l, 275);
    EXPECT_EQ(ref<ScreenStateMachine>(s).vtable, gaddr(vt_PanelSlideAnimator));
    EXPECT_NE(ref<PanelSlideAnimator>(s).slider.ptr.obj, 0u);
    destroy(s);
    const u32 d = build(f_001eaaa0, sizeof(DualPanelAnimator), l, 275);
    const auto& p = ref<DualPanelAnimator>(d);
    EXPECT_NE(p.panel.ptr.obj, 0u);
    EXPECT_NE(p.panel2.ptr.obj, 0u);
    EXPECT_EQ(p.third.ptr.obj, 0u);
    EXPECT_EQ(p.glow.ptr.obj, 0u);
    EXPECT_NE(p.glow2.ptr.obj, 0u);
    destroy(d);
}

TEST(PageBuilders, PageTypeTwentyAppendsItsOptionalRowsOnlyWhenFound) {
    environment();
    for (bool all : {false, true}) {
        SCOPED_TRACE(all ? "all rows" : "without rows 5, 6 and 10");
        Layout l;
        // The rows lie two containers deep, frame then body, so the builder has to go down through
        // both to reach them.
        SharedPtr frame = l.add_container(l.root, kType20Chain[0]);
        SharedPtr body = l.add_container(frame, kType20Chain[1]);
        for (int i = 2; i < 12; i++) {
            // The indexes count from zero, so 4, 5 and 9 are rows 5, 6 and 10. Leaving them out
            // takes the list from 12 entries to 9, with no null entries kept in their places.
            if (!all && (i == 4 || i == 5 || i == 9)) continue;
            SharedPtr inner = l.add_container(body, kType20Chain[i]);
            uitest::release(inner);
        }
        l.add(uitest::Kind::Rect, kType20Named[0]);
        l.add(uitest::Kind::Rect, kType20Named[1]);
        const u32 a = build(f_001e7f08, sizeof(PageAnimator), l, 1100);
        EXPECT_EQ(count(stagger_of(a).entries), all ? 12u : 9u);
        destroy(a);
        uitest::release(body);
        uitest::release(frame);
    }
}

TEST(PageBuilders, PageTypeTenBindsItsOptionalContainerWhenPresent) {
    environment();
    for (bool extra : {false, true}) {
        Layout l;
        l.add(uitest::Kind::Rect, kType10[0]);
        l.add(uitest::Kind::Rect, kType10[1]);
        // With all five names there are three staggered entries, one header and one page entry.
        // Without this container the staggered entries drop to two and the other roles are
        // unchanged.
        if (extra) l.box(kType10[2]);
        l.box(kType10[3]);
        l.box(kType10[4]);
        const u32 a = build(f_001e89cc, sizeof(PageAnimator), l, 1100);
        EXPECT_EQ(count(stagger_of(a).entries), extra ? 3u : 2u);
        EXPECT_NE(stagger_of(a).header.ptr.obj, 0u);
        EXPECT_EQ(count(ref<PageAnimator>(a).entries), 1u);
        destroy(a);
    }
}

TEST(PageBuilders, ListPagesKeepTheirWidgetAndHudListsTheirRows) {
    environment();
    Layout l;
    l.box(kListPage[0]);
    ktest::FakeObject widget("list");
    SharedPtr list = uielem::owning_shared(widget.addr(), sp(), gaddr(vt_OwnedObjectBlock));
    // The six builders share one layout and one widget. Each page adds its own reference, taking
    // the count from 1 to 2, and must drop it when destroyed, or the next builder's check would
    // start from the wrong count.
    for (Ctor c : {f_001ec3a4, f_001ec574, f_001ec61c, f_001ec7ec, f_001ec9bc, f_001ecb8c}) {
        const u32 a = build(c, sizeof(ListPageAnimator), l, 1100, gaddr(&list));
        EXPECT_EQ(ref<ListPageAnimator>(a).list.ptr.obj, widget.addr());
        EXPECT_EQ(uitest::uses(list), 2);
        EXPECT_NE(stagger_of(a).header.ptr.obj, 0u);
        destroy(a);
        EXPECT_EQ(uitest::uses(list), 1);
    }
    uitest::release(list);

    Layout hud;
    for (int i = 0; i < 2; i++) hud.add(uitest::Kind::Rect, kHudList3[i]);
    // This builder makes the staggered list itself and no page around it, so its entries are read
    // directly and not through `stagger_of`.
    const u32 h = build(f_001ebfa4, sizeof(StaggerListAnimator), hud, 275);
    EXPECT_EQ(count(ref<StaggerListAnimator>(h).entries), 2u);
    EXPECT_FLOAT_EQ(ref<StaggerListAnimator>(h).headerOpacity, animdata::kHudHeaderInitial);
    destroy(h);
}

// The page types that bind their names alone take their first names as staggered elements, the
// next as the list's header and the rest as page entries (each name once in the layout); their
// deleting destructor gives back the page, its staggered list and both lists of entries.
TEST(PageBuilders, EachPageTypeBindsItsNamesInTheirRoles) {
    environment();
    // `staggered` is also the index of the header's name: for type 8, names 0 to 2 are staggered,
    // name 3 is the header and the page's entries start at name 4.
    const struct {
        const char* what;
        Ctor ctor;
        const char16_t* const* names;
        u32 count, staggered;
    } rows[] = {
        {"type 24", f_001e8c48, kType24, std::size(kType24), 6},
        {"type 25", f_001e8efc, kType25, std::size(kType25), 6},
        {"type 8", f_001e9170, kType8, std::size(kType8), 3},
        {"type 21", f_001eb87c, kType21, std::size(kType21), 3},
        {"type 26", f_001eba58, kType26, std::size(kType26), 1},
        {"type 27", f_001ebde0, kType27, std::size(kType27), 1},
        {"type 30", f_001ecd5c, kType30, std::size(kType30), 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Layout l;
        // A table may repeat a name. The layout gets it once, but the builder still binds it for
        // each place it has in the table, so the expected counts use `row.count` and not the size
        // of this set.
        std::set<std::u16string> added;
        for (u32 i = 0; i < row.count; i++)
            if (added.insert(row.names[i]).second) l.box(row.names[i]);
        // Taken once the layout is complete, so that the comparison after `destroy` covers only
        // what the builder took.
        const u32 blocks = game_heap_use().blocks;
        const u32 a = build(row.ctor, sizeof(PageAnimator), l, 1100);
        EXPECT_EQ(count(stagger_of(a).entries), row.staggered);
        SharedPtr header{0, 0};
        // Looks the header up by name to compare identity, not just presence. The lookup hands out
        // a reference of its own, which is released below.
        f_0031b550(gaddr(&header), l.root.obj, gaddr(row.names[row.staggered]), 0, sp());
        EXPECT_NE(header.obj, 0u);
        EXPECT_EQ(stagger_of(a).header.ptr.obj, header.obj);
        uitest::release(header);
        // One is taken off for the header, which is in neither list of entries.
        EXPECT_EQ(count(ref<PageAnimator>(a).entries), row.count - row.staggered - 1);
        destroy(a);
        EXPECT_EQ(game_heap_use().blocks, blocks) << "the page and its lists given back";
    }
}

// Each HUD list class's destructor gives back every block its list took, and its deleting form
// the list's own block too.
TEST(PageBuilders, HudListsDestructorsGiveBackWhatTheyHold) {
    environment();
    Layout hud;
    for (int i = 0; i < 2; i++) hud.add(uitest::Kind::Rect, kHudList3[i]);
    for (const u32* table : {vt_HudList9, vt_HudList4, vt_HudList3, vt_HudListBase, vt_HudListPlain}) {
        for (const u32 slot : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << "table " << gaddr(table) << ", slot " << slot);
            const u32 before = game_heap_use().blocks;
            const u32 a = build(f_001ebfa4, sizeof(StaggerListAnimator), hud, 275);
            ASSERT_EQ(count(ref<StaggerListAnimator>(a).entries), 2u);
            // The same builder makes the list each time and only its table word is swapped, so
            // each class's destructor runs over an identical list with two entries. This relies on
            // the classes sharing the list's memory layout.
            ref<u32>(a) = gaddr(table);
            vcall(a, slot, 0, 0, 0, sp());
            // Slot 0 frees what the list holds but not the list's own block, so one block remains
            // and is freed by hand below. Slot 1 leaves none.
            EXPECT_EQ(game_heap_use().blocks, before + (slot == 0 ? 1 : 0));
            if (slot == 0) uielem::global_free(a, sp());
        }
    }
}

TEST(PageBuilders, PageTypeSevenIsAContentSlideThenAStaggeredList) {
    environment();
    Layout l;
    l.box(kContentPanel);
    for (int i = 0; i < 3; i++) l.add(uitest::Kind::Rect, kType7[i]);
    const u32 a = build(f_001e9934, sizeof(SequenceAnimator), l, 1100);
    const auto& s = ref<SequenceAnimator>(a);
    // These stop the test on null, because both parts are dereferenced below.
    ASSERT_NE(s.a.ptr.obj, 0u);
    ASSERT_NE(s.b.ptr.obj, 0u);
    EXPECT_EQ(ref<ScreenStateMachine>(s.a.ptr.obj).vtable, gaddr(vt_ContentSlideAnimator));
    EXPECT_NE(ref<ContentSlideAnimator>(s.a.ptr.obj).panel.ptr.obj, 0u);
    // The first part gets half of the page's time: 1100 gives 550.
    EXPECT_EQ(ref<ScreenStateMachine>(s.a.ptr.obj).duration, 550);
    EXPECT_EQ(count(ref<StaggerListAnimator>(s.b.ptr.obj).entries), 3u);
    destroy(a);
}

}  // namespace
