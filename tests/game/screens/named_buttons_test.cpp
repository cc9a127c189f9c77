// The named-element buttons and the milestone screen: state visuals hidden until a state is
// chosen and shown by the button's on-value, labels found in their groups and titled by the
// button's name, an optional third group, and the milestone screen's list, buttons, sounds and
// hidden overlay.
#include <string>
#include <vector>

#include "game/screens/milestone_names.h"
#include "game/ui_widgets/widget_layout.h"
#include "screen_test_util.h"

using namespace screentest;
using namespace screens;
namespace N = screens::WidgetNames;

namespace {

class NamedButtonsTest : public UiTest {};

// o is a byte offset from the widget's start; slots are 12 bytes apart, so the tests step through
// them by 12.
const SharedSlot& slot(u32 w, u32 o) { return ref<SharedSlot>(w + o); }
// Reads through the slot's object without a check: call it only for a slot known to be filled.
bool shown(u32 w, u32 o) { return ref<UiElement>(slot(w, o).ptr.obj).visible != 0; }
std::u16string label(u32 w, u32 o) { return str(ref<UiTextElement>(slot(w, o).ptr.obj).text); }

// The constructors differ in where they take the element tree: with chain it is the fourth
// argument after a 0, without it the third. The wrong choice would hand the constructor a null
// tree. The 356 bytes end just past the last slot, at 344 + 12.
u32 build(fn_t ctor, const Tree& t, bool chain) {
    const u32 w = storage(356);
    WString name = text(u"NAMED_KEY");
    if (chain)
        ctor(w, gaddr(&name), 0, gaddr(&t.box), sp());
    else
        ctor(w, gaddr(&name), gaddr(&t.box), 0, sp());
    free_text(name);
    return w;
}

// The twelve names fill slots 188 to 320 in table order: two elements that stay visible, five
// first looks from 212 and five second looks from 272. The current pair at 332 and 344 refers to
// two of those looks and is empty until a state is chosen.
TEST_F(NamedButtonsTest, StateButtonsHideEveryStateVisualAndLeaveTheCurrentPairEmpty) {
    struct Case {
        fn_t ctor;
        bool chain;
        const u32* table;
        const char16_t* const* names;
    } cases[] = {{f_000f4a6c, false, vt_PlainStateButton, N::kStateButtonNames},
                 {f_000f5e00, true, vt_ChainStateButton, N::kChainStateNames}};
    for (const Case& c : cases) {
        Tree t = tree(u"state");
        for (u32 i = 0; i < 12; ++i) add_child(t.box, Kind::Rect, c.names[i]);
        const u32 w = build(c.ctor, t, c.chain);
        EXPECT_EQ(ref<u32>(w), gaddr(c.table));
        for (u32 i = 0; i < 12; ++i) {
            const u32 o = 188 + 12 * i;
            ASSERT_NE(slot(w, o).ptr.obj, 0u) << o;
            EXPECT_EQ(name_of(slot(w, o).ptr.obj), c.names[i]);
            EXPECT_EQ(shown(w, o), i < 2) << o;
        }
        EXPECT_EQ(slot(w, 332).ptr.obj, 0u);
        EXPECT_EQ(slot(w, 344).ptr.obj, 0u);
        // A state selection makes its pair current.
        f_000d8d78(w, 2, 0, 0, sp());
        // State 2 takes the first look at 212 + 12 * 2 = 236 and the second at 272 + 12 * 2 = 296.
        // The current slots share those elements; they are not copies.
        EXPECT_EQ(slot(w, 332).ptr.obj, slot(w, 236).ptr.obj);
        EXPECT_EQ(slot(w, 344).ptr.obj, slot(w, 296).ptr.obj);
    }
}

// The three buttons with five pairs of looks show the selected state's pair by their on-value:
// on shows the first look and the first named child, off the second ones; the on-value is kept.
TEST_F(NamedButtonsTest, StateButtonsShowTheSelectedPairByTheirOnValue) {
    struct Case {
        const char* what;
        fn_t ctor;
        bool chain;
        const char16_t* const* names;
    } cases[] = {{"state", f_000eb418, true, N::kStateButtonNames},
                 {"plain", f_000f4a6c, false, N::kStateButtonNames},
                 {"chain", f_000f5e00, true, N::kChainStateNames}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tree t = tree(u"state");
        for (u32 i = 0; i < 12; ++i) add_child(t.box, Kind::Rect, c.names[i]);
        const u32 w = build(c.ctor, t, c.chain);
        // Choosing the state comes first: without it the current pair is empty and SetVisual would
        // have no looks to switch.
        f_000d8d78(w, 2, 0, 0, sp());
        // On before off, so the second pass also proves that the looks shown by the first are
        // hidden again.
        for (u32 on : {1u, 0u}) {
            SCOPED_TRACE(on);
            vcall(w, WidgetSlot::SetVisual, on, 0, 0, sp());
            EXPECT_EQ(ref<WidgetBase>(w).last_on, s32(on));
            EXPECT_EQ(shown(w, 236), on == 1);  // state 2's first look, now current
            EXPECT_EQ(shown(w, 296), on == 0);  // its second look
            EXPECT_EQ(shown(w, 188), on == 1);
            EXPECT_EQ(shown(w, 200), on == 0);
            EXPECT_FALSE(shown(w, 212));  // the other states' looks stay hidden
            EXPECT_FALSE(shown(w, 272));
        }
    }
}

// Two elements that stay visible and four pairs take the ten rectangles: 188, 200, then 212 to
// 296. Labels have their own slots, 332 and 344, and are taken only when the named child is a
// text, so the rectangle under the last name leaves 344 empty.
TEST_F(NamedButtonsTest, LabelStateButtonHidesItsFourPairsAndKeepsItsLabels) {
    Tree t = tree(u"labelled");
    for (u32 i = 0; i < 10; ++i) add_child(t.box, Kind::Rect, N::kLabelStateNames[i]);
    add_child(t.box, Kind::Text, N::kLabelStateNames[10]);
    add_child(t.box, Kind::Rect, N::kLabelStateNames[11]);  // not a text: no label
    const u32 w = build(f_000f2424, t, true);
    EXPECT_EQ(ref<u32>(w), gaddr(vt_LabelStateButton));
    EXPECT_TRUE(shown(w, 188) && shown(w, 200));
    for (u32 o = 212; o <= 296; o += 12) EXPECT_FALSE(shown(w, o)) << o;
    EXPECT_EQ(slot(w, 308).ptr.obj, 0u);
    ASSERT_NE(slot(w, 332).ptr.obj, 0u);
    EXPECT_EQ(name_of(slot(w, 332).ptr.obj), N::kLabelStateNames[10]);
    EXPECT_EQ(slot(w, 344).ptr.obj, 0u);
}

// Names 0 and 1 are the groups, 2 to 5 the first group's children, 6 to 9 the second's, and 10 the
// label's name in both. As that name occurs twice, each label must be looked up inside its own
// group; a search of the whole tree could give the same element twice.
TEST_F(NamedButtonsTest, GroupStateButtonLabelsBothGroupsWithItsNamesText) {
    Tree t = tree(u"grouped");
    const u32 g1 = add_box(t.box, N::kGroupStateNames[0]), g2 = add_box(t.box, N::kGroupStateNames[1]);
    for (u32 i = 0; i < 4; ++i) {
        add_child(g1, Kind::Rect, N::kGroupStateNames[2 + i]);
        add_child(g2, Kind::Rect, N::kGroupStateNames[6 + i]);
    }
    add_child(g1, Kind::Text, N::kGroupStateNames[10]);
    add_child(g2, Kind::Text, N::kGroupStateNames[10]);
    const u32 w = build(f_000f3084, t, false);
    EXPECT_EQ(ref<u32>(w), gaddr(vt_GroupStateButton));
    WString want = localised(u"NAMED_KEY", sp());  // not in the table: its visible placeholder
    ASSERT_NE(slot(w, 188).ptr.obj, 0u);
    ASSERT_NE(slot(w, 200).ptr.obj, 0u);
    EXPECT_NE(slot(w, 188).ptr.obj, slot(w, 200).ptr.obj) << "one label in each group";
    EXPECT_EQ(label(w, 188), str(want));
    EXPECT_EQ(label(w, 200), str(want));
    for (u32 o = 236; o <= 320; o += 12) {
        ASSERT_NE(slot(w, o).ptr.obj, 0u) << o;
        EXPECT_FALSE(shown(w, o)) << o;
    }
    EXPECT_EQ(name_of(slot(w, 236).ptr.obj), N::kGroupStateNames[2]);
    EXPECT_EQ(name_of(slot(w, 284).ptr.obj), N::kGroupStateNames[6]);
}

// The first two groups use one label name and the third another. The case without a third group
// checks that the button is still built, and that setting the text copes with the empty slot at
// 248.
TEST_F(NamedButtonsTest, ThreeLabelButtonsTakeTheThirdLabelOnlyFromAThirdGroup) {
    struct Case {
        fn_t ctor;
        const u32* table;
        const char16_t* const* names;
        bool third;
    } cases[] = {{f_000f3c7c, vt_LabelButton3A, N::kLabelButton3Names, true},
                 {f_000f3c7c, vt_LabelButton3A, N::kLabelButton3Names, false},
                 {f_000f4374, vt_LabelButton3B, N::kLabelButton3BNames, true}};
    for (const Case& c : cases) {
        Tree t = tree(u"three");
        const u32 g1 = add_box(t.box, c.names[0]), g2 = add_box(t.box, c.names[1]);
        add_child(g1, Kind::Text, c.names[3]);
        add_child(g2, Kind::Text, c.names[3]);
        if (c.third) add_child(add_box(t.box, c.names[2]), Kind::Text, c.names[4]);
        const u32 w = build(c.ctor, t, true);
        EXPECT_EQ(ref<u32>(w), gaddr(c.table));
        ASSERT_NE(slot(w, 224).ptr.obj, 0u);
        ASSERT_NE(slot(w, 236).ptr.obj, 0u);
        EXPECT_EQ(slot(w, 248).ptr.obj != 0, c.third);
        EXPECT_NE(slot(w, 248).ptr.ctrl, 0u) << "an empty slot, never a null block";
        // The label operation sets the text on every label there is.
        WString t2 = text(u"Hello");
        f_000d996c(w, gaddr(&t2), 0, 0, sp());
        free_text(t2);
        EXPECT_EQ(label(w, 224), u"Hello");
        EXPECT_EQ(label(w, 236), u"Hello");
        if (c.third) EXPECT_EQ(label(w, 248), u"Hello");
    }
}

TEST_F(NamedButtonsTest, TheMilestoneScreenHostsItsListAndItsViewersButtons) {
    Tree t = tree(u"milestones_screen");
    add_box(t.box, N::kMilestoneScreenTemplate);
    // Button and panel are children of the overlay, not of the screen's root, so the screen has to
    // find them inside it.
    const u32 overlay = add_box(t.box, N::kMilestoneScreenOverlay);
    add_box(overlay, N::kMilestoneScreenButton);
    add_box(overlay, N::kMilestoneScreenPanel);
    const u32 w = storage(220);
    WString name = text(u"milestones_screen");
    testing::internal::CaptureStderr();
    f_000f5434(w, gaddr(&name), 0, gaddr(&t.box), sp());
    testing::internal::GetCapturedStderr();
    free_text(name);
    EXPECT_EQ(ref<u32>(w), gaddr(vt_MilestoneScreen));
    // State and open item, the words the viewer test calls SCREEN_STATE and SCREEN_ITEM: nothing
    // is open yet.
    EXPECT_EQ(ref<u32>(w + 176), 0u);
    EXPECT_EQ(ref<u32>(w + 180), 0u);
    const u32 list = ref<SharedPtr>(w + 124).obj;
    ASSERT_NE(list, 0u);
    EXPECT_EQ(ref<u32>(list), gaddr(vt_MilestoneList));
    EXPECT_EQ(ref<u32>(list + 92), w) << "the list knows its screen";
    ASSERT_NE(slot(w, 184).ptr.obj, 0u);
    EXPECT_FALSE(shown(w, 184)) << "the viewer's overlay starts hidden";
    const u32 button = slot(w, 196).ptr.obj, panel = slot(w, 208).ptr.obj;
    ASSERT_NE(button, 0u);
    ASSERT_NE(panel, 0u);
    EXPECT_EQ(ref<u32>(button), gaddr(vt_PlainStateButton));
    EXPECT_EQ(ref<u32>(panel), gaddr(vt_TwoSlotButtonB));
    for (u32 b : {button, panel}) EXPECT_EQ(ref<WidgetBase>(b).listener, w);
    const auto& bb = ref<ButtonWidget>(button);
    const auto& pb = ref<ButtonWidget>(panel);
    // Each gets one sound of the screen's own, the press sound for the button and the release
    // sound for the panel; the other sound keeps its default.
    EXPECT_EQ(str(bb.press_sound), N::kMilestoneScreenPress);
    EXPECT_EQ(str(bb.release_sound), WidgetNames::kReleaseSound) << "other sounds as constructed";
    EXPECT_EQ(str(pb.release_sound), N::kMilestoneScreenRelease);
    EXPECT_EQ(str(pb.press_sound), WidgetNames::kPressSound);
    // Releasing the screen takes its members with it.
    SharedPtr owned = own_widget(w, sp());
    // own_widget makes the reference that release drops, so w and the addresses read from it must
    // not be used after this.
    release(owned);
}

}  // namespace
