// The controller's popup: emptying a reference, queueing a content while a popup is up, the
// per-frame step that waits for the panels and its transition, the close path that clears the
// overlay widgets, and the message text of a popup layout.
#include <cstdlib>

#include "../../core/kernel_test_util.h"
#include "../../shell/child_stop.h"
#include "../../ui_toolkit/ui_element_test_util.h"
#include "game/controls/controls_layout.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/ui_controllers/screen_layout.h"
#include "game/ui_controllers/screen_parts.h"

namespace {

using namespace uitest;

// The controller here is zeroed memory whose constructor never runs, so a test has just the fields
// it sets itself, and TearDown frees the memory without releasing any reference. The panels and
// the popup's screen are fakes that answer Finished as told and record their calls. The tests
// follow popupState: 0 for no popup, 1 opening, 2 open, 3 closing.
class PopupTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        k = static_cast<InGameController*>(std::calloc(1, sizeof(InGameController)));
        // Only the object word is set; the control word stays 0 from calloc, so no share is
        // counted for fakes that the fixture itself owns.
        k->actionPanelState.ptr.obj = action.addr();
        k->weaponPanelState.ptr.obj = weapon.addr();
        k->panelState[0].ptr.obj = panel0.addr();
        // With every fake finished by default, nothing holds the popup back; a test makes one busy
        // by setting its answer to 0.
        for (auto* p : {&action, &weapon, &panel0, &screen}) p->answers[ScreenStateMachineSlot::Finished] = 1;
        ktest::clear_calls();
    }
    void TearDown() override { std::free(k); }
    u32 c() const { return gaddr(k); }
    void report() const {
        std::printf("popup=%d screen=%u content=%u pending=%u mode=%d\n", k->popupState,
                    k->popupScreen.ptr.obj, k->popupContent.ptr.obj, k->pendingPopupContent.ptr.obj, k->mode);
    }
    InGameController* k = nullptr;
    ktest::FakeObject action{"action"}, weapon{"weapon"}, panel0{"panel0"}, screen{"screen"};
};

TEST_F(PopupTest, EmptyingAReferenceGivesItAFreshBlock) {
    SharedPtr held = make(Kind::Visual);
    SharedPtr copy{0, 0};
    // The second share brings the count to 2, so the later count of 1 shows that emptying gave up
    // exactly the share of the copy.
    shared_copy(copy, held);
    f_0006c0a8(gaddr(&copy), 0, 0, 0, sp());
    EXPECT_EQ(copy.obj, 0u);
    ASSERT_NE(copy.ctrl, 0u);
    EXPECT_NE(copy.ctrl, held.ctrl);
    EXPECT_EQ(uses(held), 1) << "the old share was released";
    // A plain copy of the two words, taken without a share. It serves only to compare the control
    // block and must not be released.
    const SharedPtr empty = copy;
    f_0006c0a8(gaddr(&copy), 0, 0, 0, sp());
    EXPECT_EQ(copy.ctrl, empty.ctrl) << "an empty reference is left alone";
    // Though it holds no object, the emptied reference owns its new control block, so it is
    // released like any other.
    release(copy);
    release(held);
}

TEST_F(PopupTest, AContentAskedForWhileAPopupIsUpIsQueuedAndThePopupCloses) {
    SharedPtr next = make(Kind::Visual);
    k->popupState = 2;
    k->popupScreen.ptr = {screen.addr(), 0};
    f_00073f84(c(), gaddr(&next), 0, 0, sp());
    // The open popup is not replaced on the spot: it moves from 2 to 3, and the new content waits
    // in the pending slot with a share of its own, which makes two with the test's.
    EXPECT_EQ(k->popupState, 3);
    EXPECT_EQ(k->pendingPopupContent.ptr.obj, next.obj);
    EXPECT_EQ(uses(next), 2);
    const auto entered = ktest::calls_of(screen.addr(), ScreenStateMachineSlot::EnterState);
    ASSERT_EQ(entered.size(), 1u);
    EXPECT_EQ(entered[0].a, 1u) << "the closing transition";
    k->pendingPopupContent.ptr = {0, 0};
    k->popupScreen.ptr = {0, 0};
    release(next);
}

TEST_F(PopupTest, TheStepWaitsForThePanelsAndTheTransition) {
    k->popupState = 1;
    k->popupScreen.ptr = {screen.addr(), 0};
    // One fake at a time is busy while the other two are finished, which proves that each panel
    // alone blocks the step. While blocked, the popup's screen does not even get its Update call.
    for (auto* busy : {&action, &weapon, &panel0}) {
        busy->answers[ScreenStateMachineSlot::Finished] = 0;
        ktest::clear_calls();
        f_00073e10(c(), 16, 0, 0, sp());
        EXPECT_EQ(k->popupState, 1) << busy->name;
        EXPECT_TRUE(ktest::calls_of(screen.addr(), ScreenStateMachineSlot::Update).empty()) << busy->name;
        busy->answers[ScreenStateMachineSlot::Finished] = 1;
    }
    // With the panels done, the step updates the screen but keeps state 1 until the screen reports
    // Finished. The count of one call is exact because the loop above produced none.
    screen.answers[ScreenStateMachineSlot::Finished] = 0;
    f_00073e10(c(), 16, 0, 0, sp());
    EXPECT_EQ(k->popupState, 1) << "the opening transition runs";
    EXPECT_EQ(ktest::calls_of(screen.addr(), ScreenStateMachineSlot::Update).size(), 1u);
    screen.answers[ScreenStateMachineSlot::Finished] = 1;
    f_00073e10(c(), 16, 0, 0, sp());
    EXPECT_EQ(k->popupState, 2);
    f_00073e10(c(), 16, 0, 0, sp());
    EXPECT_EQ(k->popupState, 2) << "an open popup stays open";
    k->popupScreen.ptr = {0, 0};
}

TEST_F(PopupTest, AnEndedCloseReleasesTheScreenAndTheContentBeforeTheWidgetsAreCleared) {
    // The screen already answers Finished from SetUp, so a single step is enough to end the close.
    k->popupState = 3;
    k->popupScreen.ptr = {screen.addr(), 0};
    SharedPtr content = make(Kind::Visual);
    shared_copy(k->popupContent.ptr, content);
    // The overlay widgets show the popup's layout and hold a handler.
    const u32 overlay = c() + offsetof(InGameController, overlayWidgets);
    ktest::FakeObject handler{"handler"};
    SharedPtr layout = new_layout(u"popup");
    const auto r = childstop::run(
        [&] {
            f_001ed810(overlay, 0, 0, 0, sp());
            uielem::assign_shared(screens::layout_of(overlay), layout, sp());
            SharedPtr h{handler.addr(), 0};
            f_0007ab3c(overlay + SCREEN_HANDLERS, gaddr(&h), 0, 0, sp());
            f_00073e10(c(), 16, 0, 0, sp());
        },
        [&] {
            report();
            const auto& chain = ref<HandlerChain>(overlay + SCREEN_HANDLERS);
            // A handler entry takes 12 bytes, hence the division. The layout had two shares, the
            // test's and the widgets'; a count of 1 shows that the widgets gave theirs up.
            std::printf("overlay layout=%u handlers=%u layout uses=%d\n", screens::layout_of(overlay).obj,
                        (chain.end - chain.begin) / 12, uses(layout));
        });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("popup=0 screen=0 content=0 pending=0 mode=0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("overlay layout=0 handlers=0 layout uses=1"), std::string::npos)
        << "the overlay widgets are cleared\n"
        << r.out;
    // The step ran in the child, so the parent's controller still points at the fake screen.
    k->popupScreen.ptr = {0, 0};
    release(layout);
    release(content);
}

TEST_F(PopupTest, TheMessageTextIsSetOnlyWhenTheLayoutHasItsThreeElements) {
    // The content is a layout, as the UI manager keeps it.
    SharedPtr content = new_layout(u"popup");
    // The words are copied without adding a share. That is why the field is later zeroed instead
    // of released, and content is released once, by the test.
    k->popupContent.ptr = content;
    WString text_ = text(u"Paused");
    f_0006dc34(c(), gaddr(&text_), 0, 0, sp());  // no frame: nothing to set
    // The tree is built from the inside out: popup_message goes into popup_body, that into
    // popup_frame, and the frame into the content. Until the frame is appended, the call above
    // finds nothing to write to.
    SharedPtr body_list = new_layout(u"body");
    const u32 message = add(body_list, Kind::Text, u"popup_message");
    SharedPtr body = container(body_list, u"popup_body");
    release(body_list);
    SharedPtr frame_list = new_layout(u"frame");
    append(frame_list, body);
    SharedPtr frame = container(frame_list, u"popup_frame");
    release(frame_list);
    append(content, frame);
    f_0006dc34(c(), gaddr(&text_), 0, 0, sp());
    EXPECT_EQ(str(ref<WString>(message + 224)), u"Paused");
    free_text(text_);
    k->popupContent.ptr = {0, 0};
    release(frame);
    release(body);
    release(content);
}

TEST_F(PopupTest, OpeningThePauseScreenOrTheSettingsSetsTheirMessageText) {
    struct Case {
        s32 mode;
        std::u16string key;  // empty: the message is left alone
    };
    // The fixture runs no constructors, so the overlay widgets are set up here, before the first
    // popup opens, and torn down after the last case.
    f_001ed810(c() + offsetof(InGameController, overlayWidgets), 0, 0, 0, sp());
    for (const Case& t : {Case{ControllerMode::SubScreen, u"HUD_PAUSE_SCREEN_MESSAGE"},
                          Case{ControllerMode::Settings, u"HUD_SETTINGS_SCREEN_MESSAGE"},
                          Case{ControllerMode::Pause, u""}}) {
        // Each mode gets a new layout, so a text set in one round cannot pass for the result of
        // the next.
        SharedPtr content = new_layout(u"popup");
        SharedPtr body_list = new_layout(u"body");
        const u32 message = add(body_list, Kind::Text, u"popup_message");
        SharedPtr body = container(body_list, u"popup_body");
        release(body_list);
        SharedPtr frame_list = new_layout(u"frame");
        append(frame_list, body);
        SharedPtr frame = container(frame_list, u"popup_frame");
        release(frame_list);
        append(content, frame);
        // The mode selects the message key, so it has to be set before the popup is opened.
        k->mode = t.mode;
        // Unlike a plain assignment, this takes a real share, which the emptying call at the end
        // of the round gives back.
        shared_copy(k->popupContent.ptr, content);
        f_000737a0(c(), 1, 0, 0, sp());
        EXPECT_EQ(k->popupState, 1);
        const std::u16string shown = str(ref<WString>(message + 224));
        // Pause has no key, so its element must still be empty; for the other modes the key only
        // has to occur somewhere in the text.
        if (t.key.empty())
            EXPECT_TRUE(shown.empty()) << t.mode;
        else
            EXPECT_NE(shown.find(t.key), std::u16string::npos) << t.mode;
        // Both references are emptied so that the next round starts without this round's screen
        // and content.
        f_0006c0a8(gaddr(&k->popupScreen.ptr), 0, 0, 0, sp());
        f_0006c0a8(gaddr(&k->popupContent.ptr), 0, 0, 0, sp());
        release(frame);
        release(body);
        release(content);
    }
    f_001ed978(c() + offsetof(InGameController, overlayWidgets), 0, 0, 0, sp());
}

}  // namespace
