// The banner screen: its fade-in and fade-out timing and the opacity they give the layout, the
// restart of a second show, a missing layout, the paths through the screen base and its handler
// chain (construction, destruction, binding a found layout), and the member callbacks of the banner and the
// hint panel with which they bind their widget factories.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../shell/child_stop.h"
#include "game/controls/controls_layout.h"
#include "game/ui_controllers/hud_panels.h"
#include "game/ui_controllers/screen_parts.h"
#include "screen_test_util.h"

using namespace screentest;

namespace {

// A banner set up as the constructor does, except for the handler chain of its screen.
void open_banner(BannerScreen& b) {
    b = {};
    init_screen(b.screen, gaddr(vt_BannerScreen));
    b.root.ptr = uielem::empty_shared(sp());
    b.text.ptr = uielem::empty_shared(sp());
    b.fade = {gaddr(vt_FloatTween), 0, 0, 0, banner::kRestOpacity, banner::kRestOpacity};
}

u32 manager() { return lo32(f_00321dd8(0, 0, 0, 0, sp())); }
// Stores `layout` under `name` in the UI manager's table.
void register_layout(const std::u16string& name, const SharedPtr& layout) {
    WString w = uitest::text(name);
    const u32 slot = lo32(f_0031de10(manager() + offsetof(UiManager, layouts), gaddr(&w), 0, 0, sp()));
    uielem::assign_shared(ref<SharedPtr>(slot), layout, sp());
    uitest::free_text(w);
}

class Banner : public testing::Test {
protected:
    // The manager's layouts start empty (an earlier test may have stored the banner's): the
    // banner's name then holds an empty pointer.
    void SetUp() override {
        environment();
        open_banner(b);
        f_0031cbe0(manager() + offsetof(UiManager, layouts), 0, 0, 0, sp());
        register_layout(banner::kLayout, SharedPtr{0, 0});
    }
    void TearDown() override {
        for (SharedPtr* p : {&b.text.ptr, &b.root.ptr, &b.screen.root.ptr, &b.screen.slotA.ptr})
            shared_release(*p, sp());
    }
    u32 addr() { return gaddr(&b); }
    void show() { f_001d7314(addr(), 0, 0, 0, sp()); }
    void update(s32 ms) { f_001d7870(addr(), u32(ms), 0, 0, sp()); }
    void close() { f_001d6e90(addr(), 0, 0, 0, sp()); }
    bool shown() { return lo32(f_001d6e54(addr(), 0, 0, 0, sp())) != 0; }
    // Gives the banner a bound layout with one visual element, as a show that found it would.
    u32 bind_layout() {
        layout = uitest::new_layout(banner::kLayout);
        visual = uitest::add(layout, uitest::Kind::Visual, u"glow");
        uielem::assign_shared(b.root.ptr, layout, sp());
        return visual;
    }
    float opacity() { return uielem::vis(visual).opacity; }

    BannerScreen b{};
    SharedPtr layout{0, 0};
    u32 visual = 0;
};

TEST_F(Banner, FadesInOverItsTimeThenShowsAndFadesOutThenHides) {
    bind_layout();
    b.state = BannerState::FadingIn;
    b.fade.from = banner::kInFrom;
    b.fade.to = banner::kInTo;
    b.fade.duration = banner::kInMs;
    const float span_in = banner::kInTo - banner::kInFrom;
    struct Step {
        s32 ms, elapsed, state;
        float opacity;
    };
    const Step in[] = {
        {50, 50, BannerState::FadingIn, banner::kInFrom + span_in * 0.25f},
        {100, 150, BannerState::FadingIn, banner::kInFrom + span_in * 0.75f},
        {50, 200, BannerState::Shown, banner::kInTo},  // exactly the duration ends the fade
    };
    for (const Step& s : in) {
        update(s.ms);
        EXPECT_EQ(b.fade.elapsed, s.elapsed);
        EXPECT_EQ(b.state, s.state);
        EXPECT_FLOAT_EQ(opacity(), s.opacity);
        EXPECT_FLOAT_EQ(uielem::layout(layout.obj).opacity, s.opacity);
    }
    EXPECT_TRUE(shown());
    // Shown: updates leave everything alone.
    uielem::vis(visual).opacity = 0.5f;
    update(1000);
    EXPECT_EQ(b.state, BannerState::Shown);
    EXPECT_FLOAT_EQ(opacity(), 0.5f);

    close();
    EXPECT_EQ(b.state, BannerState::FadingOut);
    EXPECT_FALSE(shown());
    EXPECT_EQ(b.fade.duration, banner::kOutMs);
    EXPECT_EQ(b.fade.elapsed, 0);
    update(150);
    EXPECT_FLOAT_EQ(opacity(), banner::kOutFrom + (banner::kOutTo - banner::kOutFrom) * 0.5f);
    update(1000);  // a step past the end is clamped and ends the fade in that update
    EXPECT_EQ(b.fade.elapsed, banner::kOutMs);
    EXPECT_EQ(b.state, BannerState::Hidden);
    EXPECT_FLOAT_EQ(opacity(), banner::kOutTo);
    update(100);
    EXPECT_EQ(b.fade.elapsed, banner::kOutMs);
    uitest::release(layout);
}

TEST_F(Banner, ClosingDuringTheFadeInStartsTheFullFadeOut) {
    bind_layout();
    b.state = BannerState::FadingIn;
    b.fade = {b.fade.vtable, 0, 120, banner::kInMs, banner::kInFrom, banner::kInTo};
    close();
    EXPECT_EQ(b.state, BannerState::FadingOut);
    EXPECT_EQ(b.fade.elapsed, 0);
    EXPECT_FLOAT_EQ(b.fade.from, banner::kOutFrom);
    EXPECT_FLOAT_EQ(b.fade.to, banner::kOutTo);
    update(299);
    EXPECT_EQ(b.state, BannerState::FadingOut);
    update(1);
    EXPECT_EQ(b.state, BannerState::Hidden);
    uitest::release(layout);
}

TEST_F(Banner, WithoutItsLayoutTheBannerFadesNothingAndIsNeverShown) {
    // A bound layout from before is dropped when the table has none.
    bind_layout();
    show();
    EXPECT_EQ(b.root.ptr.obj, 0u);
    EXPECT_NE(b.root.ptr.ctrl, 0u);
    EXPECT_EQ(uitest::uses(layout), 1);
    EXPECT_EQ(b.state, BannerState::FadingIn);
    EXPECT_EQ(b.fade.duration, banner::kInMs);
    EXPECT_FLOAT_EQ(b.fade.from, banner::kInFrom);
    EXPECT_FLOAT_EQ(b.fade.to, banner::kInTo);
    update(500);
    EXPECT_EQ(b.fade.elapsed, 0);
    EXPECT_EQ(b.state, BannerState::FadingIn);
    b.state = BannerState::Shown;
    EXPECT_FALSE(shown());
    // A second show restarts the fade-in from its start.
    b.fade = {b.fade.vtable, 0, 77, banner::kOutMs, banner::kOutFrom, banner::kOutTo};
    show();
    EXPECT_EQ(b.state, BannerState::FadingIn);
    EXPECT_EQ(b.fade.elapsed, 0);
    EXPECT_EQ(b.fade.duration, banner::kInMs);
    EXPECT_FLOAT_EQ(b.fade.from, banner::kInFrom);
    uitest::release(layout);
}

TEST_F(Banner, ShowResetsAFoundLayoutAndBindsItThroughTheScreen) {
    u32 text_element = 0;
    auto r = childstop::run(
        [&] {
            layout = uitest::new_layout(banner::kLayout);
            text_element = uitest::add(layout, uitest::Kind::Text, banner::kTextElement);
            uielem::layout(layout.obj).opacity = 0.25f;
            register_layout(banner::kLayout, layout);
            show();
        },
        [&] {
            std::printf("root=%d screen=%d opacity=%g uses=%d text=%d said=%d state=%d\n",
                        b.root.ptr.obj == layout.obj ? 1 : 0, b.screen.root.ptr.obj == layout.obj ? 1 : 0,
                        double(uielem::layout(layout.obj).opacity), uitest::uses(layout),
                        b.text.ptr.obj == text_element ? 1 : 0,
                        uitest::str(ref<UiTextElement>(text_element).text) == banner::kText ? 1 : 0, b.state);
        });
    EXPECT_EQ(r.status, 0) << r.err;
    // The banner and the screen hold the layout beside the test and the table; its opacity is
    // back at its default, and the banner text went into the text element.
    char expect[96];
    std::snprintf(expect, sizeof expect, "root=1 screen=1 opacity=%g uses=4 text=1 said=1 state=%d",
                  double(uidata::kLayoutOpacity), BannerState::FadingIn);
    EXPECT_NE(r.out.find(expect), std::string::npos) << r.out;
}

TEST_F(Banner, ConstructionAndDestructionReachTheScreensHandlerChain) {
    // Construction: the banner's own table and state over the screen's, whose handler chain is
    // made ready to dispatch.
    auto* made = static_cast<BannerScreen*>(std::malloc(sizeof(BannerScreen)));
    std::memset(made, 0xAB, sizeof *made);
    f_001d71cc(gaddr(made), 0, 0, 0, sp());
    EXPECT_EQ(made->screen.vtable, gaddr(vt_BannerScreen));
    EXPECT_EQ(made->state, BannerState::Hidden);
    EXPECT_EQ(made->root.ptr.obj, 0u);
    EXPECT_EQ(uitest::uses(made->root.ptr), 1);
    const auto& chain = ref<HandlerChain>(gaddr(made) + SCREEN_HANDLERS);
    EXPECT_NE(chain.vtable, 0xABABABABu);
    EXPECT_EQ(chain.dispatching, 1);
    EXPECT_EQ(chain.begin, 0u);
    EXPECT_EQ(chain.end, 0u);
    f_001d7154(gaddr(made), 0, 0, 0, sp());
    EXPECT_EQ(made->screen.vtable, gaddr(vt_Screen));
    std::free(made);
    // Destruction releases the text element and the root before the screen's own teardown,
    // which ends with the chain.
    auto r = childstop::run(
        [this] {
            bind_layout();
            uielem::assign_shared(b.text.ptr, layout, sp());
            f_001d7154(addr(), 0, 0, 0, sp());
        },
        [this] {
            std::printf("uses=%d vtable=%d\n", uitest::uses(layout), b.screen.vtable == gaddr(vt_Screen));
        });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("uses=1 vtable=1"), std::string::npos) << r.out;
}

// ---- member callbacks of the banner and the hint panel ----

struct Seen {
    u32 result, object, layout_obj, element_obj;
    s32 layout_uses, element_uses;
    bool copies;
};
Seen g_seen;
const SharedPtr* g_caller_layout = nullptr;
uint64_t factory_member(u32 result, u32 object, u32 layout, u32 element, u32) {
    const auto& l = ref<SharedPtr>(layout);
    const auto& e = ref<SharedPtr>(element);
    g_seen = {
        result, object, l.obj, e.obj, uitest::uses(l), uitest::uses(e), layout != gaddr(g_caller_layout)};
    ref<SharedPtr>(result) = uielem::empty_shared(sp());
    return ret(result);
}

TEST_F(Banner, MemberCallbacksCallTheFactoryWithCountedCopies) {
    environment();
    const u32 member = ktest::stub_of("test_panel_factory", factory_member);
    u32 table[4] = {0, 0, 0, member};
    u32 object[4] = {0, 0, gaddr(table), 0};
    struct Case {
        const char* what;
        u32 function, adjustment, expect_object;
    };
    const Case cases[] = {
        {"direct, no adjustment", member, 0, gaddr(object)},
        {"direct, adjusted", member, 16, gaddr(object) + 8},
        {"virtual, adjusted", 12, 17, gaddr(object) + 8},
    };
    using Fn = uint64_t (*)(u32, u32, u32, u32, u32);
    struct Kind {
        const char* what;
        Fn pair, build;
    };
    const Kind kinds[] = {{"banner", f_001d6ec8, f_001d6ed8}, {"hint panel", f_001d7990, f_001d79a0}};
    SharedPtr layout = uitest::new_layout(), element = uitest::make(uitest::Kind::Visual);
    g_caller_layout = &layout;
    for (const Kind& k : kinds)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(k.what) + ": " + c.what);
            u32 pair[2] = {};
            k.pair(gaddr(pair), c.function, c.adjustment, 0, sp());
            EXPECT_EQ(pair[0], c.function);
            EXPECT_EQ(pair[1], c.adjustment);
            CallbackHolder h{};
            k.build(gaddr(&h), gaddr(pair), gaddr(object), 0, sp());
            ASSERT_EQ(h.manager & 1, 1u);
            // Clone and move copy the three words; destroy touches nothing.
            for (u32 op : {0u, 1u, 2u}) {
                u32 copy[3] = {9, 9, 9};
                call_ind(ref<u32>(h.manager & ~1u), gaddr(h.storage), gaddr(copy), op, 0, sp());
                const bool copied = op != 2;
                EXPECT_EQ(copy[0], copied ? c.function : 9u) << op;
                EXPECT_EQ(copy[2], copied ? gaddr(object) : 9u) << op;
            }
            g_seen = {};
            SharedPtr result{0, 0};
            f_001ed0e4(gaddr(&result), gaddr(&h), gaddr(&layout), gaddr(&element), sp());
            EXPECT_EQ(g_seen.result, gaddr(&result));
            EXPECT_EQ(g_seen.object, c.expect_object);
            EXPECT_EQ(g_seen.layout_obj, layout.obj);
            EXPECT_EQ(g_seen.element_obj, element.obj);
            EXPECT_TRUE(g_seen.copies);
            EXPECT_EQ(g_seen.layout_uses, 2);  // the caller's and the copy
            EXPECT_EQ(g_seen.element_uses, 2);
            EXPECT_EQ(uitest::uses(layout), 1);  // the copies are gone again
            EXPECT_EQ(uitest::uses(element), 1);
            uitest::release(result);
        }
    // The empty makers: a null object with a block of its own.
    for (Fn make_empty : {f_001d6f78, f_001d7a40}) {
        SharedPtr e{0, 0};
        make_empty(gaddr(&e), 0, 0, 0, sp());
        EXPECT_EQ(e.obj, 0u);
        EXPECT_EQ(uitest::uses(e), 1);
        EXPECT_EQ(uitest::weaks(e), 1);
        uitest::release(e);
    }
    uitest::release(element);
    uitest::release(layout);
}

}  // namespace
