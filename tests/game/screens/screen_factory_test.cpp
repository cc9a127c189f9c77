// The screen factory: the layout's name chooses a group of rules and only that group, the
// element's name (or, in one group, its beginning) the rule; the built widget is owned by its
// block, bound to the element alone and set up by its rule; anything else gets an empty result.
#include "game/screens/screen_factory.h"

#include "game/controls/ingame/hud_names.h"
#include "game/screens/choice_overlay_names.h"
#include "game/screens/front_end_names.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "screen_test_util.h"

using namespace screentest;
using namespace screens;

namespace {

class ScreenFactoryTest : public UiTest {};

// The factory's answer for an element named `element` in a layout named `layout`.
SharedPtr make_widget(const std::u16string& layout, const SharedPtr& element) {
    SharedPtr parent = new_layout(layout);
    SharedPtr out{0, 0};
    f_000f6774(gaddr(&out), gaddr(&parent), gaddr(&element), 0, sp());
    return out;
}

TEST_F(ScreenFactoryTest, UnknownLayoutsAndNamesOfOtherGroupsGetAnEmptyResult) {
    struct Case {
        const char16_t* layout;
        const char16_t* element;
    } cases[] = {
        {u"scr_unknown", u"info_title"},   // no group
        {u"scr_confirm", u"info_title"},   // a rule of another group only
        {u"scr_list", u"my_list_button"},  // the prefix group: the literal later in the name
        {u"scr_list", u"list_butto"},
        {MenuNames::kOptionsLayout, MenuNames::kMainPlay},  // a main-menu button on the options page
        {hud::kRootLayout, u"hud_row1"},                    // a row the HUD's panel animates
    };
    for (const Case& c : cases) {
        Tree t = tree(c.element);
        SharedPtr w = make_widget(c.layout, t.box);
        EXPECT_EQ(w.obj, 0u) << std::string(c.element, c.element + 3).size();
        ASSERT_NE(w.ctrl, 0u);
        EXPECT_EQ(ref<SharedControlBlock>(w.ctrl).use_count, 1u);
        EXPECT_EQ(ref<SharedControlBlock>(w.ctrl).size, 16);
    }
}

TEST_F(ScreenFactoryTest, ALabelIsBoundToItsElementAloneOwnedAndGivenItsText) {
    Tree t = tree(u"info_title");
    add_child(t.box, Kind::Rect, WidgetNames::kLabelElement);
    add_child(t.box, Kind::Text, WidgetNames::kLabelText);
    SharedPtr w = make_widget(u"scr_info", t.box);
    ASSERT_NE(w.obj, 0u);
    EXPECT_EQ(ref<u32>(w.obj), gaddr(vt_LabelWidget));
    EXPECT_EQ(str(ref<WidgetBase>(w.obj).name), u"info_title");
    const auto c = chain(w.obj);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].obj, t.box.obj);
    const auto& block = ref<SharedControlBlock>(w.ctrl);
    EXPECT_EQ(block.size, 20);
    EXPECT_NE(block.flag & 0x80, 0) << "the block disposes of the widget";
    EXPECT_EQ(ref<u32>(w.ctrl + 16), w.obj);
    // The widget's own copy of the text element shows the key's text; the key is not in the
    // text table: its visible placeholder.
    const u32 label_text = ref<LabelWidget>(w.obj).text.ptr.obj;
    ASSERT_NE(label_text, 0u);
    EXPECT_EQ(name_of(label_text), WidgetNames::kLabelText);
    WString want = localised(u"SCR_INFO_TITLE", sp());
    EXPECT_EQ(str(ref<UiTextElement>(label_text).text), str(want));
}

TEST_F(ScreenFactoryTest, ClassesAreBuiltByRuleAndGroup) {
    struct Case {
        const char16_t* layout;
        const char16_t* element;
        const u32* table;  // the built class's table
    } cases[] = {
        {u"scr_list", u"list_button", vt_PlainStateButton},    // the literal itself
        {u"scr_list", u"list_button_7", vt_PlainStateButton},  // the literal and more
        {u"choice_overlay", u"choice_option_2", vt_GroupStateButton},
        // The overlay's layout once the story is done: the same buttons and panels.
        {choice_names::kLayoutStoryDone, choice_names::kOption0, vt_GroupStateButton},
        {choice_names::kLayoutStoryDone, choice_names::kClose, vt_GroupStateButton},
        // The menu's pages: the layouts and buttons of the front end's own names.
        {MenuNames::kMainMenuLayout, MenuNames::kMainExtras, vt_GroupStateButton},
        {MenuNames::kOptionsLayout, MenuNames::kOptionsBack, vt_PlainStateButton},
        {MenuNames::kOptionsLayout, MenuNames::kOptionsLabel, vt_LabelStateButton},
        {MenuNames::kSlotsLayout, MenuNames::kSlotPlay, vt_PlainStateButton},
        {u"scr_milestones", u"milestones_screen", vt_MilestoneScreen},
        // The in-game HUD's buttons, in its layout and in the alternative one.
        {hud::kRootLayout, hud::kQuitButton, vt_PlainStateButton},
        {hud::kRootLayoutAlt, hud::kMenuButton, vt_PlainStateButton},
    };
    for (const Case& c : cases) {
        Tree t = tree(c.element);
        testing::internal::CaptureStderr();
        SharedPtr w = make_widget(c.layout, t.box);
        testing::internal::GetCapturedStderr();
        ASSERT_NE(w.obj, 0u);
        EXPECT_EQ(ref<u32>(w.obj), gaddr(c.table)) << std::string(c.element, c.element + 4);
    }
    // The second layout of a group: the three-label button in its toggle variant.
    Tree t = tree(u"option_music");
    testing::internal::CaptureStderr();
    SharedPtr w = make_widget(u"scr_options_game", t.box);
    testing::internal::GetCapturedStderr();
    ASSERT_NE(w.obj, 0u);
    EXPECT_NE(ref<u32>(w.obj), gaddr(vt_LabelButton3B)) << "the toggle variant's table";
    EXPECT_EQ(ref<ButtonWidget>(w.obj).toggle, 1);
}

TEST_F(ScreenFactoryTest, AHudPanelIsATweenPanel) {
    Tree t = tree(u"hud_panel_c");
    testing::internal::CaptureStderr();
    SharedPtr w = make_widget(u"scr_hud", t.box);
    testing::internal::GetCapturedStderr();
    ASSERT_NE(w.obj, 0u);
    EXPECT_EQ(ref<u32>(w.obj), gaddr(vt_TweenPanel9));
    EXPECT_EQ(ref<u32>(w.ctrl + 16), w.obj);
}

TEST_F(ScreenFactoryTest, AHiddenBoundWidgetIsOwnedByTheFactorysBlock) {
    Tree t = tree(u"hud_hidden");
    SharedPtr w = make_widget(u"scr_hud", t.box);
    ASSERT_NE(w.obj, 0u);
    EXPECT_EQ(ref<u32>(w.obj), gaddr(vt_HiddenBoundWidget));
    EXPECT_EQ(ref<u32>(w.ctrl + 16), w.obj);
    EXPECT_NE(ref<SharedControlBlock>(w.ctrl).flag & 0x80, 0);
}

TEST_F(ScreenFactoryTest, TheHolderCallsTheFactoryThroughTheScreensProtocol) {
    CallbackHolder h = screen_factory_holder();
    Tree t = tree(u"info_title");
    SharedPtr parent = new_layout(u"scr_info");
    SharedPtr out{0, 0};
    f_001ed0e4(gaddr(&out), gaddr(&h), gaddr(&parent), gaddr(&t.box), sp());
    ASSERT_NE(out.obj, 0u);
    EXPECT_EQ(ref<u32>(out.obj), gaddr(vt_LabelWidget));
}

}  // namespace
