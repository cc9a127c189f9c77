// The screen base and its small bound widgets: optional fill bars, the hosted text widget, the
// two-button panel and the label; the scatter widget's copies; the hidden-start and owner-word
// widgets.
#include "screen_test_util.h"

using namespace screentest;
using namespace screens;

namespace {

// Builds small screen widgets through their constructors over hand-made element trees and checks
// the fields, child bindings and ownership that result. build() allocates the storage, runs the
// constructor and leaves the address in g_widget, which later code in the same process can read.
// Most checks are gathered in a Checks record, so one failure does not hide the next. The scatter
// tests also need a fake application, because their offsets depend on the size of the view.
constexpr const char* kEmptyMaker = "f_000dd694";

u32 g_widget;
// The null test comes first, so nothing is read when no widget has been built yet.
bool vtable_is(const u32* table) { return g_widget && ref<u32>(g_widget) == gaddr(table); }

// Passes the name and the bound element by address and the owner as a stack argument; constructors
// without an owner simply get 0 there. The caller keeps its own reference to the bound element.
u32 build(fn_t ctor, u32 size, const std::u16string& name, const SharedPtr& bound, u32 owner = 0) {
    // Stored before the constructor runs, so the address is known even if construction does not
    // finish.
    g_widget = storage(size);
    WString n = text(name);
    // The StackArgs temporary lives until the end of this full statement, so its stack words stay
    // valid during the call.
    ctor(g_widget, gaddr(&n), 0, gaddr(&bound), StackArgs(sp(), {owner}).sp);
    free_text(n);
    return g_widget;
}

// An empty slot still has a control block. Testing for it tells a slot that was set up without an
// object from one that is merely zeroed memory.
bool empty(const SharedSlot& s) { return s.ptr.obj == 0 && s.ptr.ctrl != 0; }

class ScreenWidgetsTest : public UiTest {};

TEST_F(ScreenWidgetsTest, ScreenWithoutBarChildrenHasNoBars) {
    expect_built(
        [](Checks& c) {
            Tree t = tree(u"screen");
            add_child(t.box, Kind::Rect, WidgetNames::kScreenElement);
            const u32 w = build(f_000e993c, sizeof(ScreenWidget), u"screen", t.box);
            const auto& s = ref<ScreenWidget>(w);
            c.that(s.base.vtable == gaddr(vt_ScreenWidget), "vtable");
            // The address is tested before the name is read, so a missing child becomes a recorded
            // failure and not a read through null.
            c.that(s.element.ptr.obj && name_of(s.element.ptr.obj) == WidgetNames::kScreenElement, "child");
            c.that(empty(s.bars[0]) && empty(s.bars[1]), "no bars");
            c.that(s.hosted.ptr.obj == 0 && s.hosted.ptr.ctrl != 0, "nothing hosted yet");
            c.that(s.value140 == kScreenValueInit && s.value144 == kScreenValueInit, "values");
            c.that(s.index148 == -1 && s.index152 == -1 && s.byte174 == 255, "indices");
            c.that(s.flag136 == 0 && s.flag175 == 0 && s.byte172 == 0 && s.words156[3] == 0, "zeros");
        },
        kEmptyMaker, [] { return vtable_is(vt_ScreenWidget); });
}

TEST_F(ScreenWidgetsTest, ScreenWithTheSecondBarChildOnlyHasTheSecondBar) {
    expect_built(
        [](Checks& c) {
            Tree t = tree(u"screen");
            // The bar is a container with its own fill element inside; no first bar is added, so
            // the two bar slots must be filled independently.
            const u32 bar = add_box(t.box, WidgetNames::kScreenBar2);
            add_child(bar, Kind::Rect, WidgetNames::kFillBarElement);
            const u32 w = build(f_000e993c, sizeof(ScreenWidget), u"screen", t.box);
            const auto& s = ref<ScreenWidget>(w);
            c.that(empty(s.bars[0]), "no first bar");
            c.that(s.bars[1].ptr.obj != 0, "second bar");
            // The failure is already recorded by the check above; the checks that follow would
            // read through the null address.
            if (!s.bars[1].ptr.obj) return;
            const auto& f = ref<FillBarWidget>(s.bars[1].ptr.obj);
            c.that(f.owner == w, "the screen owns it");
            c.that(str(f.base.name) == WidgetNames::kBarWidget2, "bar name");
            const auto ch = chain(s.bars[1].ptr.obj);
            // The bar's chain extends that of the screen: entry 0 is the screen's own bound box
            // and entry 1 the bar's container, which makes two.
            c.that(ch.size() == 2 && ch[0].obj == t.box.obj, "the screen's chain, then the bar");
        },
        kEmptyMaker, [] { return vtable_is(vt_ScreenWidget); });
}

TEST_F(ScreenWidgetsTest, TextHostScreenHostsOneHiddenTextWidget) {
    expect_built(
        [](Checks& c) {
            Tree t = tree(u"host");
            const u32 host = add_box(t.box, WidgetNames::kTextHostElement);
            add_child(host, Kind::Text, WidgetNames::kHostedTextElement);
            const u32 w = build(f_000e9d74, sizeof(ScreenWidget), u"host", t.box);
            const auto& s = ref<ScreenWidget>(w);
            c.that(s.base.vtable == gaddr(vt_TextHostScreen), "vtable");
            c.that(s.hosted.ptr.obj != 0, "hosted widget");
            if (!s.hosted.ptr.obj) return;
            const auto& h = ref<HostedTextWidget>(s.hosted.ptr.obj);
            c.that(h.base.vtable == gaddr(vt_HostedTextWidget) && h.owner == w, "owner");
            // The element is bound but its visible flag is off, so the hosted text does not show
            // right after construction.
            c.that(h.text.ptr.obj && !ref<UiElement>(h.text.ptr.obj).visible, "text hidden");
            // Bit 0x80 of the control block's flag means that the block disposes of the object, so
            // the widget goes when its last reference does.
            c.that(ref<SharedControlBlock>(s.hosted.ptr.ctrl).flag & 0x80, "owned by the screen");
        },
        kEmptyMaker, [] { return vtable_is(vt_ScreenWidget); });
}

TEST_F(ScreenWidgetsTest, TwoButtonPanelAndLabelBindTheirChildren) {
    expect_built(
        [](Checks& c) {
            Tree t = tree(u"pair");
            const u32 buttons = add_box(t.box, WidgetNames::kPanelContainer);
            add_child(buttons, Kind::Text, WidgetNames::kPanelInner);
            const u32 p = build(f_000e6f10, sizeof(TwoButtonPanelView), u"pair", t.box);
            const auto& v = ref<TwoButtonPanelView>(p);
            c.that(empty(v.buttons[0]) && empty(v.buttons[1]), "buttons for the subclasses");
            c.that(v.container.ptr.obj && v.inner.ptr.obj, "container and inner element");
            c.that(v.inner.ptr.obj && name_of(v.inner.ptr.obj) == WidgetNames::kPanelInner, "inner name");
            c.that(v.action.manager == 0 && v.value136 == kPanelValueInit, "fields");

            Tree l = tree(u"label");
            add_child(l.box, Kind::Rect, WidgetNames::kLabelElement);
            // The child has the right name but is a rectangle. The constructor also tests the
            // kind, so the text slot must stay null although the name lookup succeeds.
            add_child(l.box, Kind::Rect, WidgetNames::kLabelText);
            const u32 w = build(f_000e7398, sizeof(LabelWidget), u"label", l.box);
            const auto& lw = ref<LabelWidget>(w);
            c.that(lw.element.ptr.obj != 0, "label child");
            c.that(lw.text.ptr.obj == 0, "a child that is not text is not kept as the text");
        },
        kEmptyMaker, [] { return vtable_is(vt_TwoButtonPanel); });
}

class ScatterTest : public UiTest {
protected:
    // Being a member, it is installed as the application for the whole test and removed when the
    // fixture is destroyed. The view of 640 by 480 sets the offset ranges checked below.
    FakeApp app{640, 480};
};

TEST_F(ScatterTest, TenHiddenCopiesWithValuesInTheirRanges) {
    const auto r = childstop::run(
        [&] {
            Tree t = tree(u"result");
            add_child(t.box, Kind::Rect, WidgetNames::kScatterTemplate);
            build(f_000e2e70, sizeof(ScatterWidget), u"result", t.box);
        },
        [] {
            const auto& s = ref<ScatterWidget>(g_widget);
            // Clones are 12-byte shared slots, while the four number lists hold 4-byte floats,
            // hence the different divisors.
            const u32 n = (s.clones.end - s.clones.begin) / 12;
            std::printf("clones=%u units=%u values=%u xs=%u ys=%u progress=%g\n", n,
                        (s.units.end - s.units.begin) / 4, (s.values.end - s.values.begin) / 4,
                        (s.offsetsX.end - s.offsetsX.begin) / 4, (s.offsetsY.end - s.offsetsY.begin) / 4,
                        s.progress);
            bool ok = true;
            const SharedPtr copy = list_of(s.base.container.ptr.obj);
            // The template is the first child of the container's list and must be hidden itself;
            // each clone has to be a different element with the same name.
            const u32 templ = at(copy, 0);
            ok = ok && !ref<UiElement>(templ).visible;
            // One index runs through all the lists, so entry i of each belongs to clone i. The
            // counts printed above show that the lists are equally long.
            for (u32 i = 0; i < n; ++i) {
                const u32 clone = ref<SharedPtr>(s.clones.begin + 12 * i).obj;
                const float u = ref<float>(s.units.begin + 4 * i), v = ref<float>(s.values.begin + 4 * i);
                const float x = ref<float>(s.offsetsX.begin + 4 * i),
                            y = ref<float>(s.offsetsY.begin + 4 * i);
                ok = ok && clone && clone != templ && name_of(clone) == WidgetNames::kScatterTemplate;
                ok = ok && u >= 0.0f && u <= 1.0f && v >= kScatterValueMin && v <= kScatterValueMax;
                // Offsets reach half the view to either side of the centre: 640 / 2 = 320 across
                // and 480 / 2 = 240 down.
                ok = ok && x >= -320.0f && x <= 320.0f && y >= -240.0f && y <= 240.0f;
            }
            std::puts(ok ? "VALUES OK" : "VALUES BAD");
        });
    // The clones' fade is set last, by the widget library's clone operation.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("clones=10 units=10 values=10 xs=10 ys=10 progress=0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("VALUES OK"), std::string::npos) << r.out;
}

TEST_F(ScatterTest, WithoutTheTemplateTheWidgetStaysEmpty) {
    Tree t = tree(u"bare");
    // Set before the constructor runs, since the message about the missing child is looked for in
    // what it prints.
    setenv("CV_VERBOSE", "1", 1);
    testing::internal::CaptureStderr();
    const u32 w = build(f_000e2e70, sizeof(ScatterWidget), u"bare", t.box);
    const std::string err = testing::internal::GetCapturedStderr();
    const auto& s = ref<ScatterWidget>(w);
    EXPECT_EQ(s.clones.begin, s.clones.end);
    EXPECT_EQ(s.units.begin, s.units.end);
    EXPECT_EQ(s.progress, 0.0f);
    EXPECT_NE(err.find("missing=particle"), std::string::npos) << err;
    // The environment belongs to the whole process, so the setting would carry over to later
    // tests. The checks above are EXPECTs, which let the test reach this line even when one fails.
    unsetenv("CV_VERBOSE");
}

TEST_F(ScreenWidgetsTest, HiddenStartAndOwnerWordWidgets) {
    Tree o = tree(u"owned");
    // 0x1234 is just a recognisable number: the constructor has to store the word as it is given.
    const u32 w = build(f_000e3238, sizeof(OwnerWordWidget), u"owned", o.box, 0x1234);
    EXPECT_EQ(ref<OwnerWordWidget>(w).owner, 0x1234u);
    EXPECT_EQ(ref<u32>(w), gaddr(vt_OwnerWordWidget));
    expect_built(
        [](Checks& c) {
            Tree t = tree(u"hidden");
            const u32 h = build(f_000e2e20, sizeof(HiddenBoundWidget), u"hidden", t.box);
            const auto& v = ref<HiddenBoundWidget>(h);
            c.that(v.base.container.ptr.obj && !ref<UiElement>(v.base.container.ptr.obj).visible,
                   "bound hidden");
            c.that(empty(v.first) && empty(v.second) && v.word116 == 0, "fields");
        },
        kEmptyMaker, [] { return vtable_is(vt_HiddenBoundWidget); });
}

}  // namespace
