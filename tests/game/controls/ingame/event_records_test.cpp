// The controller's event records, the placeholder filler and the HUD panel mask.
#include <cstdlib>

#include "../../core/kernel_test_util.h"
#include "../../ui_toolkit/ui_element_test_util.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/ui_controllers/screen_layout.h"
#include "game/ui_controllers/screen_parts.h"

namespace {

using namespace uitest;

class RecordTest : public UiTest {};

TEST_F(RecordTest, ANamedRecordCopiesItsNameAndItsDestructorFreesIt) {
    // The record is raw storage here: f_0006c548 builds it in place and f_0006eb40 ends it, and
    // the text helper's source string stays the test's own to free.
    WString source = text(u"pause_pressed");
    NamedEventRecord e{};
    // The 0xCD fill makes the later checks meaningful: vtable, kind, name and trailing must all be
    // written by f_0006c548, because a zero left over from the initializer can no longer pass for
    // one it stored.
    std::memset(&e, 0xCD, sizeof e);
    f_0006c548(gaddr(&e), gaddr(&source), 0, 0, sp());
    EXPECT_EQ(e.vtable, gaddr(vt_NamedEventRecord));
    EXPECT_EQ(e.kind, EVENT_NAMED);
    EXPECT_EQ(str(e.name), u"pause_pressed");
    EXPECT_NE(e.name.begin, source.begin) << "a copy, not a share";
    EXPECT_EQ(e.trailing, 0u);
    // The source goes before the record is destroyed, which works because the name has its own
    // buffer; with a shared one the destructor would free it a second time.
    free_text(source);
    f_0006eb40(gaddr(&e), 0, 0, 0, sp());

    WString none = text(u"");
    f_0006c548(gaddr(&e), gaddr(&none), 0, 0, sp());
    EXPECT_EQ(e.name.begin, wstring_empty_addr());
    f_0006eb40(gaddr(&e), 0, 0, 0, sp());  // the shared empty buffer is not freed
    EXPECT_EQ(g_wstring_empty[0], 0);
}

TEST_F(RecordTest, ATapCopyIsANewSharedTapWithTheSameWords) {
    // The first two words are deliberately not the ones expected in the copy, so the vtable and
    // kind must be set afresh, while x, y, value and trailing are carried over. The negative x
    // shows that the sign survives.
    TapEventRecord tap{0x1111, 1005, -7, 4000, 3, 9};
    SharedPtr copy{0, 0};
    f_0006bf9c(gaddr(&copy), gaddr(&tap), 0, 0, sp());
    ASSERT_NE(copy.obj, 0u);
    ASSERT_NE(copy.ctrl, 0u);
    const TapEventRecord& c = ref<TapEventRecord>(copy.obj);
    EXPECT_EQ(c.vtable, gaddr(vt_TapEventRecord));
    EXPECT_EQ(c.kind, EVENT_TAP) << "the copy is a tap whatever the source's kind word";
    EXPECT_EQ(c.x, -7);
    EXPECT_EQ(c.y, 4000);
    EXPECT_EQ(c.value, 3u);
    EXPECT_EQ(c.trailing, 9u);
    EXPECT_EQ(uses(copy), 1);
}

// The number n picks which placeholder is filled, and only its first occurrence: "{0}-{0}" with -3
// gives "-3-{0}". With n = 0, "{1}" stays as it is. A ":x" suffix asks for hexadecimal, so 255
// becomes "ff".
TEST_F(RecordTest, PlaceholdersAreFilledOnceInTheirFormat) {
    struct Case {
        std::u16string text;
        u32 n;
        s32 value;
        std::u16string expected;
    } cases[] = {
        {u"a{0}b", 0, 42, u"a42b"},     {u"{0:x}", 0, 255, u"ff"},          {u"{1}", 0, 5, u"{1}"},
        {u"{0}-{0}", 0, -3, u"-3-{0}"}, {u"x{2}", 2, 1000001, u"x1000001"}, {u"", 0, 1, u""},
    };
    for (const Case& t : cases) {
        WString s = text(t.text);
        // The value is passed by address and the string is rewritten in place, so s is both input
        // and result.
        f_0006ebe0(gaddr(&s), t.n, gaddr(&t.value), 0, sp());
        EXPECT_EQ(str(s), t.expected) << std::string(t.text.begin(), t.text.end());
        free_text(s);
    }
}

TEST_F(RecordTest, ATapIsDescribedByItsThreeWords) {
    TapEventRecord tap{0, EVENT_TAP, 12, 34, 1000001, 0};
    WString out{};
    f_000726b8(gaddr(&out), gaddr(&tap), 0, 0, sp());
    EXPECT_EQ(str(out), u"tap x=12 y=34 value=1000001");
    free_text(out);
}

// The four panels as fake state machines: SetState stores the state and runs their enter and
// update slots.
class PanelMaskTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        k = static_cast<InGameController*>(std::calloc(1, sizeof(InGameController)));
        // An empty widget table, as the panel's constructor leaves it.
        auto& m = screens::widget_map(gaddr(k->hudWidgets));
        m.buckets = gaddr(g_ui_empty_buckets);
        m.bucketCount = 1;
        for (int i = 0; i < 4; i++) {
            // 77 is neither of the states the mask switch sets (0 for shown, 1 for hidden), so a
            // panel still holding it was never switched.
            panels[i].words[0] = 77;  // no state yet
            // The panels are members of the fixture, which keeps ownership; the controller only
            // gets their addresses.
            k->panelState[i].ptr.obj = panels[i].addr();
        }
        ktest::clear_calls();
    }
    void TearDown() override { std::free(k); }
    s32 state(int i) const { return s32(panels[i].words[0]); }
    InGameController* k = nullptr;
    ktest::FakeObject panels[4];
};

// Bit i belongs to panel i, and old and new masks are compared bit by bit. From 1 to 2, panel 0 is
// hidden, panel 1 is shown and the others keep 77. From 0x30 to 0x1F8 the low four bits go from 0
// to 8, so only panel 3 switches; the higher bits are stored but move no panel.
TEST_F(PanelMaskTest, OnlyTheBitsThatChangeSwitchTheirPanels) {
    struct Case {
        u32 from, to;
        s32 states[4];
    } cases[] = {
        {15, 15, {77, 77, 77, 77}}, {15, 0, {1, 1, 1, 1}},          {0, 15, {0, 0, 0, 0}},
        {1, 2, {1, 0, 77, 77}},     {0x30, 0x1F8, {77, 77, 77, 0}},
    };
    for (const Case& t : cases) {
        for (auto& p : panels) p.words[0] = 77;
        // Writing the field directly sets the starting mask without switching anything.
        k->hudPanelMask = t.from;
        ktest::clear_calls();
        f_0006eca8(gaddr(k), t.to, 0, 0, sp());
        EXPECT_EQ(k->hudPanelMask, t.to);
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(state(i), t.states[i]) << t.from << "->" << t.to << " panel " << i;
            // Counting the entries catches a panel that is switched twice to the same state, which
            // the state check alone would miss.
            const size_t entered =
                ktest::calls_of(panels[i].addr(), ScreenStateMachineSlot::EnterState).size();
            EXPECT_EQ(entered, t.states[i] == 77 ? 0u : 1u) << "panel " << i;
        }
    }
}

// Before the one-time set-up has made the panels (a level attached first), the mask is stored and
// the missing panels are skipped; the panels that exist still switch.
TEST_F(PanelMaskTest, MissingPanelsAreSkippedAndTheMaskIsKept) {
    k->panelState[0].ptr.obj = k->panelState[2].ptr.obj = 0;
    k->hudPanelMask = 0;
    f_0006eca8(gaddr(k), 15, 0, 0, sp());
    EXPECT_EQ(k->hudPanelMask, 15u);
    EXPECT_EQ(state(0), 77);
    EXPECT_EQ(state(1), 0);
    EXPECT_EQ(state(2), 77);
    EXPECT_EQ(state(3), 0);
}

TEST_F(PanelMaskTest, ShowingPanelThreeMakesItsContainerVisible) {
    // hudRoot is the HUD's layout as the UI manager keeps it; the counter lies in a container of it.
    SharedPtr layout = new_layout(u"hud");
    SharedPtr root = container(layout, u"hud_root");
    SharedPtr inner = new_layout(u"counter_list");
    SharedPtr box = container(inner, u"hud_counter");
    release(inner);
    ref<UiElement>(box.obj).visible = 0;
    // This puts the counter two levels down, in the layout of a container of hudRoot, so finding
    // it takes a nested search.
    append(ref<UiContainer>(root.obj).layout.ptr, box);
    k->hudRoot.ptr = layout;
    // Going from 7 to 15 changes only bit 3, so panel 3 alone is shown.
    k->hudPanelMask = 7;
    f_0006eca8(gaddr(k), 15, 0, 0, sp());
    EXPECT_EQ(ref<UiElement>(box.obj).visible, 1);
    EXPECT_EQ(state(3), 0);
    ref<UiElement>(box.obj).visible = 0;
    f_0006eca8(gaddr(k), 7, 0, 0, sp());
    EXPECT_EQ(ref<UiElement>(box.obj).visible, 0) << "hiding panel 3 leaves its container alone";
    EXPECT_EQ(state(3), 1);
    release(box);
    release(root);
    release(layout);
}

}  // namespace
