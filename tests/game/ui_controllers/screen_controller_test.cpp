// The screen controller: the order in which the page and the overlay animators move (the leaving
// side first, the page at its scaled speed), requests and closing, the page animator handed over
// twice, the busy overlay's spinning elements, the overlay widget factory's choices, and the
// loading paths as far as the handler chain of another subsystem.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>

#include "../core/counted_handles.h"
#include "../shell/child_stop.h"
#include "game/screens/widget_classes.h"
#include "game/ui_controllers/overlay_names.h"
#include "game/ui_controllers/screen_parts.h"
#include "screen_test_util.h"

using namespace screentest;

namespace {

// An animator with the recording table, shared through a block that does not own it.
struct TestAnimator {
    ScreenStateMachine m{};
    SharedPtr ptr{0, 0};
    explicit TestAnimator(s32 duration) {
        m.vtable = recording_machine_table();
        m.duration = duration;
        ptr = uielem::empty_shared(sp());
        ptr.obj = gaddr(&m);
    }
    ~TestAnimator() { release(); }
    void release() {
        if (ptr.ctrl) shared_release(ptr, sp());
        ptr = {0, 0};
    }
};

class Controller : public testing::Test {
protected:
    void SetUp() override {
        environment();
        machine_calls().clear();
        overlay = new TestAnimator(275);
        page = new TestAnimator(300);
        ScreenController& x = c;
        x = {};
        x.screen.vtable = gaddr(vt_ScreenController);
        auto& m = ref<UiNameMap>(addr() + SCREEN_WIDGET_MAP);
        m.buckets = gaddr(g_ui_empty_buckets);
        m.bucketCount = 1;
        m.policy = {uidata::kMaxLoad, uidata::kGrowth, 0};
        x.screen.slotA.ptr = uielem::empty_shared(sp());
        x.screen.root.ptr = uielem::empty_shared(sp());
        x.overlayAnimator.ptr = uielem::empty_shared(sp());
        x.pageAnimator.ptr = uielem::empty_shared(sp());
    }
    void TearDown() override {
        shared_release(c.overlayAnimator.ptr, sp());
        shared_release(c.pageAnimator.ptr, sp());
        shared_release(c.screen.root.ptr, sp());
        shared_release(c.screen.slotA.ptr, sp());
        delete overlay;
        delete page;
    }
    u32 addr() { return gaddr(&c); }
    void give_overlay(TestAnimator& a) { uielem::assign_shared(c.overlayAnimator.ptr, a.ptr, sp()); }
    void give_page(TestAnimator& a) { f_001d3a90(addr(), gaddr(&a.ptr), 0, 0, sp()); }
    void request(s32 kind) { f_001d3ca8(addr(), u32(kind), 0, 0, sp()); }
    void update(s32 ms) { f_001d3e28(addr(), u32(ms), 0, 0, sp()); }
    bool animating() { return lo32(f_001d3b48(addr(), 0, 0, 0, sp())) != 0; }

    ScreenController c{};
    TestAnimator* overlay = nullptr;
    TestAnimator* page = nullptr;
};

// A controller keeps counted copies of its two animators and gives both back when it goes: each
// copy counts, each animator is disposed of once, at the last release.
TEST(ControllerAnimators, BothAnimatorsAreCountedAndReleasedWhenTheControllerGoes) {
    environment();
    auto made = [](u32 o, u32 h, bool overlay) {
        const u32 c = lo32(f_0027e8e8(sizeof(ScreenController), 0, 0, 0, sp()));
        std::memset(ptr<void>(c), 0, sizeof(ScreenController));
        f_001d3f74(c, 0, 0, 0, sp());
        ref<u32>(o) = c;
        SharedPtr& held = overlay ? ref<ScreenController>(c).overlayAnimator.ptr
                                  : ref<ScreenController>(c).pageAnimator.ptr;
        uielem::assign_shared(held, ref<SharedPtr>(h), sp());
        return gaddr(&held);
    };
    auto gone = [](u32 o, u32) { f_001d3f34(ref<u32>(o), 0, 0, 0, sp()); };
    ktest::expect_counted_rows({
        {"the page animator", [&](u32 o, u32 h) { return made(o, h, false); }, gone},
        {"the overlay animator", [&](u32 o, u32 h) { return made(o, h, true); }, gone},
    });
}

TEST_F(Controller, WithoutAnimatorsNothingAnimates) {
    EXPECT_FALSE(animating());
    request(1);
    update(100);
    EXPECT_EQ(c.kind, 1);
    EXPECT_EQ(c.elapsed, 100);
    EXPECT_FALSE(animating());
}

TEST_F(Controller, AnOverlayWaitsForThePageToLeaveThenComesIn) {
    give_overlay(*overlay);
    give_page(*page);
    request(2);
    EXPECT_EQ(overlay->m.state, 0);
    EXPECT_EQ(page->m.state, 1);
    // Frames of 100 ms: the page at twice the speed leaves in two frames, then the overlay needs
    // three more (the last one lands past its end).
    struct Frame {
        s32 page_timer, overlay_timer;
        bool animating;
    };
    const Frame frames[] = {{200, 0, true},   {300, 0, true},    {300, 100, true},
                            {300, 200, true}, {300, 275, false}, {300, 275, false}};
    for (const Frame& f : frames) {
        update(100);
        EXPECT_EQ(page->m.timer, f.page_timer);
        EXPECT_EQ(overlay->m.timer, f.overlay_timer);
        EXPECT_EQ(animating(), f.animating);
    }
    EXPECT_EQ(c.elapsed, 600);
}

TEST_F(Controller, ClosingSendsTheOverlayOutBeforeThePageComesBack) {
    give_overlay(*overlay);
    give_page(*page);
    request(1);
    for (int i = 0; i < 10; i++) update(100);
    f_001d3d50(addr(), 0, 0, 0, sp());
    EXPECT_EQ(c.kind, 0);
    EXPECT_EQ(overlay->m.state, 1);
    EXPECT_EQ(page->m.state, 0);
    update(200);
    EXPECT_EQ(overlay->m.timer, 200);
    EXPECT_EQ(page->m.timer, 0);
    update(200);  // the overlay lands past its end; the page still waits this frame
    EXPECT_EQ(overlay->m.timer, 275);
    EXPECT_EQ(page->m.timer, 0);
    update(200);  // the page comes back at its plain speed
    EXPECT_EQ(page->m.timer, 200);
    EXPECT_TRUE(animating());
}

TEST_F(Controller, TheSamePageAnimatorIsSharedOnceAndRestarted) {
    request(1);
    give_page(*page);
    EXPECT_EQ(uitest::uses(page->ptr), 2);
    EXPECT_EQ(page->m.state, 1);
    update(100);
    EXPECT_EQ(page->m.timer, 200);
    machine_calls().clear();
    give_page(*page);
    EXPECT_EQ(uitest::uses(page->ptr), 2);
    EXPECT_EQ(page->m.timer, 0);
    ASSERT_GE(machine_calls().size(), 1u);
    EXPECT_EQ(machine_calls()[0].slot, ScreenStateMachineSlot::EnterState);
}

TEST_F(Controller, TheBusyOverlaySpinsItsElementsEveryFrame) {
    SharedPtr layout = uitest::new_layout(overlay::kBusy);
    const u32 outer = uitest::add(layout, uitest::Kind::Element, overlay::kSpinOuter);
    const u32 middle = uitest::add(layout, uitest::Kind::Element, overlay::kSpinMiddle);
    const u32 inner = uitest::add(layout, uitest::Kind::Element, overlay::kSpinInner);
    uielem::assign_shared(c.screen.root.ptr, layout, sp());
    request(3);
    update(250);
    const float a = ref<UiElement>(middle).rotation;
    EXPECT_NE(a, 0.0f);
    EXPECT_EQ(ref<UiElement>(middle).transform, 1);
    EXPECT_NE(ref<UiElement>(outer).rotation, a);
    EXPECT_NE(ref<UiElement>(inner).rotation, a);
    // The angles stay in proportion to the elapsed time and to each other.
    const float outer_ratio = ref<UiElement>(outer).rotation / a,
                inner_ratio = ref<UiElement>(inner).rotation / a;
    update(250);
    EXPECT_FLOAT_EQ(ref<UiElement>(middle).rotation, 2 * a);
    EXPECT_FLOAT_EQ(ref<UiElement>(outer).rotation, 2 * a * outer_ratio);
    EXPECT_FLOAT_EQ(ref<UiElement>(inner).rotation, 2 * a * inner_ratio);
    // Another kind leaves them alone.
    request(1);
    update(250);
    EXPECT_FLOAT_EQ(ref<UiElement>(middle).rotation, 2 * a);
    uitest::release(layout);
}

TEST_F(Controller, FactoryMakesNoWidgetForOtherLayoutsOrElements) {
    struct Case {
        const char16_t *layout, *element;
    };
    const Case cases[] = {{overlay::kBusy, overlay::kOkButton},
                          {overlay::kNotice, overlay::kYesButton},
                          {u"some_page", overlay::kOkButton},
                          {overlay::kMessage, overlay::kCloseButton}};
    for (const Case& k : cases) {
        SharedPtr layout = uitest::new_layout(k.layout);
        SharedPtr element = uitest::make(uitest::Kind::Element);
        uitest::set_name(element.obj, k.element);
        SharedPtr out{0, 0};
        f_001d516c(gaddr(&out), addr(), gaddr(&layout), gaddr(&element), sp());
        EXPECT_EQ(out.obj, 0u);
        EXPECT_NE(out.ctrl, 0u);
        uitest::release(out);
        uitest::release(element);
        uitest::release(layout);
    }
}

TEST(ControllerPaths, WidgetsAndLoadingReachTheirOwners) {
    environment();
    // A notice button is made by the game screens' button class.
    auto r = childstop::run([] {
        SharedPtr layout = uitest::new_layout(overlay::kNotice);
        SharedPtr element = uitest::make(uitest::Kind::Element);
        uitest::set_name(element.obj, overlay::kOkButton);
        SharedPtr out{0, 0};
        f_001d516c(gaddr(&out), 0, gaddr(&layout), gaddr(&element), sp());
        std::printf("%s\n", out.obj ? "built" : "none");
        std::fflush(stdout);
        std::_Exit(0);
    });
    EXPECT_EQ(r.out, "built\n") << r.err;
    // Loading an overlay drops the page animator, then binds the layout through the screen's
    // handler chain.
    static TestAnimator* page;
    r = childstop::run([] {
        static ScreenController c{};
        c.screen.vtable = gaddr(vt_ScreenController);
        c.screen.root.ptr = uielem::empty_shared(sp());
        page = new TestAnimator(300);
        c.pageAnimator.ptr = uielem::empty_shared(sp());
        uielem::assign_shared(c.pageAnimator.ptr, page->ptr, sp());
        WString text = uitest::text(u"hello");
        f_001d4b98(gaddr(&c), gaddr(&text), 0, 0, sp());
        std::printf("page uses %d\n", uitest::uses(page->ptr));
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("page uses 1"), std::string::npos) << r.out;
}

}  // namespace

namespace {

std::string narrow(const WString& w) {
    std::string out;
    for (u32 a = w.begin; a && a < w.end; a += 2) out.push_back(char(ref<char16_t>(a)));
    return out;
}

// The layout of that name, with a text element of the given name and the named elements,
// registered with the UI manager.
SharedPtr registered(const char16_t* name, const char16_t* text,
                     std::initializer_list<const char16_t*> elements) {
    SharedPtr layout = uitest::new_layout(name);
    uitest::add(layout, uitest::Kind::Text, text);
    for (const char16_t* e : elements) {
        SharedPtr inside = uitest::new_layout(u"inside");
        uitest::add(inside, uitest::Kind::Rect, u"button");
        SharedPtr box = uitest::container(inside, e);
        uitest::append(layout, box);
        uitest::release(box);
        uitest::release(inside);
    }
    WString key = uitest::text(name);
    const u32 manager = lo32(f_00321dd8(0, 0, 0, 0, sp()));
    const u32 slot = lo32(f_0031de10(manager + offsetof(UiManager, layouts), gaddr(&key), 0, 0, sp()));
    uielem::assign_shared(ref<SharedPtr>(slot), layout, sp());
    uitest::free_text(key);
    return layout;
}

}  // namespace

// The question shows its text with its yes and no buttons and asks as kind 2; the fixed message
// shows its own text over the button panel as kind 1.
TEST(ControllerPaths, TheQuestionHasItsYesAndNoAndTheMessageItsPanel) {
    environment();
    const auto r = childstop::run([] {
        [[maybe_unused]] SharedPtr question =
            registered(overlay::kConfirm, overlay::kTitleText, {overlay::kYesButton, overlay::kNoButton});
        [[maybe_unused]] SharedPtr message =
            registered(overlay::kMessage, overlay::kMessageText, {overlay::kButtonPanel});
        static ScreenController c{};
        f_001d3f74(gaddr(&c), 0, 0, 0, sp());
        auto widget = [&](const char16_t* name) {
            SharedPtr w = screens::find_screen_widget(gaddr(&c), name, sp());
            const bool found = w.obj != 0;
            uitest::release(w);
            return found;
        };
        auto shown = [&](const char16_t* element) {
            const u32 e = lo32(f_0031a22c(c.screen.root.ptr.obj, gaddr(element), 0, 0, sp()));
            return e ? narrow(ref<UiTextElement>(e).text) : std::string("none");
        };
        WString text = uitest::text(u"Quit?");
        f_001d4f8c(gaddr(&c), gaddr(&text), 0, 0, sp());
        std::printf("question kind=%d text=%s yes=%d no=%d\n", c.kind, shown(overlay::kTitleText).c_str(),
                    widget(overlay::kYesButton), widget(overlay::kNoButton));
        uitest::free_text(text);
        f_001d4c88(gaddr(&c), 0, 0, 0, sp());
        std::printf("message kind=%d text=%s panel=%d yes=%d\n", c.kind, shown(overlay::kMessageText).c_str(),
                    widget(overlay::kButtonPanel), widget(overlay::kYesButton));
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("question kind=2 text=Quit? yes=1 no=1\n"), std::string::npos) << r.out;
    const std::string fixed(std::begin(overlay::kMessageFixedText), std::end(overlay::kMessageFixedText) - 1);
    EXPECT_NE(r.out.find("message kind=1 text=" + fixed + " panel=1 yes=0\n"), std::string::npos) << r.out;
}
