// The option panels: their tables and fields, the elements of their container they bind, and the
// buttons they build (which report to the panel).
#include "game/core/heap.h"
#include "screen_test_util.h"

using namespace screentest;

namespace {

constexpr u32 FIRST = 88, SECOND = 100, PAIR_EXTRA = 156, CHOICE_INDEX = 156, CHOICE_LIST = 160,
              CHOICE_TEXT = 176, CHOICE_WORD188 = 188;

// The default allocator, except that the buttons' allocations (and others of their sizes) fail:
// install it once the layout is built.
struct NoButtonsAllocator {
    ktest::FakeObject obj{"no buttons allocator"};
    u32 real = g_default_allocator;
    NoButtonsAllocator() {
        obj.hook = [this](u32 slot, u32 a, u32 b, u32 c, u32 s) -> u64 {
            if (slot == ALLOC_SLOT_ALIGNED && (a == 240 || a == 244)) return ret(0);
            return vcall(real, slot, a, b, c, s);
        };
        g_default_allocator = obj.addr();
    }
    ~NoButtonsAllocator() { g_default_allocator = real; }
};

// A panel element with its two button containers and a container of the panel base holding an
// extra element (the pair's value or the choice's text) when asked.
Tree panel_layout(Kind extra, const std::u16string& extra_name) {
    Tree t = tree(u"option_panel");
    add_box(t.box, u"option_left");
    add_box(t.box, u"option_right");
    const u32 buttons = add_box(t.box, u"buttons");
    if (!extra_name.empty()) add_child(buttons, extra, extra_name);
    return t;
}

u32 build(u64 (*ctor)(u32, u32, u32, u32, u32), u32 size, const Tree& t) {
    const u32 w = storage(size);
    WString name = text(u"option_panel");
    ctor(w, gaddr(&name), 0, gaddr(&t.box), sp());
    free_text(name);
    return w;
}

u32 slot(u32 w, u32 offset) { return ref<SharedPtr>(w + offset).obj; }
std::string narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

class OptionPanelsTest : public UiTest {};

TEST_F(OptionPanelsTest, TheButtonPairBindsItsValueElementWhenTheLayoutHasIt) {
    for (const char16_t* extra : {u"option_value", u""}) {
        const auto r = childstop::run([&] {
            Tree t = panel_layout(Kind::Text, extra);
            NoButtonsAllocator alloc;
            const u32 w = build(f_000ee710, 168, t);
            const u32 e = slot(w, PAIR_EXTRA);
            std::printf("%s buttons=%u,%u extra=%s\n",
                        ref<u32>(w) == gaddr(screens::vt_ButtonPairPanel) ? "pair" : "other", slot(w, FIRST),
                        slot(w, SECOND), e ? narrow(name_of(e)).c_str() : "none");
            vcall(w, 1, 0, 0, 0, sp());
        });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, std::u16string(extra).empty() ? "pair buttons=0,0 extra=none\n"
                                                       : "pair buttons=0,0 extra=option_value\n");
    }
}

TEST_F(OptionPanelsTest, AFreshChoicePanelHasNoRecordsAndBindsOnlyAText) {
    struct Case {
        Kind kind;
        const char16_t* name;
        bool bound;
    } cases[] = {
        {Kind::Text, u"option_text", true}, {Kind::Element, u"option_text", false}, {Kind::Text, u"", false}};
    for (const Case& c : cases) {
        const auto r = childstop::run([&] {
            Tree t = panel_layout(c.kind, c.name);
            NoButtonsAllocator alloc;
            const u32 w = build(f_000f0798, 204, t);
            std::printf("%s index=%d records=%u word=%d text=%s\n",
                        ref<u32>(w) == gaddr(screens::vt_ChoicePanel) ? "choice" : "other",
                        ref<s32>(w + CHOICE_INDEX), ref<u32>(w + CHOICE_LIST + 4) - ref<u32>(w + CHOICE_LIST),
                        ref<s32>(w + CHOICE_WORD188), slot(w, CHOICE_TEXT) ? "bound" : "none");
            vcall(w, 1, 0, 0, 0, sp());
        });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out,
                  std::string("choice index=0 records=0 word=0 text=") + (c.bound ? "bound" : "none") + "\n")
            << narrow(c.name);
    }
}

// Each panel builds its own two button classes, owned by the panel and reporting to it.
TEST_F(OptionPanelsTest, EachPanelBuildsItsOwnButtonClasses) {
    struct Case {
        u64 (*ctor)(u32, u32, u32, u32, u32);
        u32 size;
        const u32* first_table;
        const u32* second_table;
    } cases[] = {{f_000ee710, 168, screens::vt_PairButtonA, screens::vt_PairButtonB},
                 {f_000f0798, 204, screens::vt_ChoiceButtonA, screens::vt_ChoiceButtonB}};
    for (const Case& c : cases) {
        Tree t = panel_layout(Kind::Text, u"");
        const u32 w = build(c.ctor, c.size, t);
        const u32 first = slot(w, FIRST), second = slot(w, SECOND);
        ASSERT_NE(first, 0u);
        ASSERT_NE(second, 0u);
        EXPECT_EQ(ref<u32>(first), gaddr(c.first_table));
        EXPECT_EQ(ref<u32>(second), gaddr(c.second_table));
        for (u32 b : {first, second}) {
            EXPECT_EQ(ref<u32>(b + 188), w) << "the button's owner";
            EXPECT_EQ(ref<screens::WidgetBase>(b).listener, w);
        }
    }
}

// The slider's arrows move its value while they are held, by the time held: the left one down,
// the right one up; ticks while an arrow is not held leave the value alone.
TEST_F(OptionPanelsTest, HeldPairArrowsStepTheirSliderByTheTimeHeld) {
    struct Case {
        u32 slot;
        s32 state;
        float after;
    } cases[] = {{FIRST, ButtonState::Pressed, 0.3f},
                 {SECOND, ButtonState::Pressed, 0.7f},
                 {FIRST, ButtonState::Idle, 0.5f}};
    for (const Case& c : cases) {
        Tree t = panel_layout(Kind::Text, u"");
        const u32 w = build(f_000ee710, 168, t);
        ref<float>(w + 136) = 0.5f;
        const u32 arrow = slot(w, c.slot);
        ASSERT_NE(arrow, 0u);
        ref<ButtonWidget>(arrow).state = c.state;
        // Twelve ticks of 20 ms: 240 ms held, a fifth of the range at the arrows' rate.
        UiInputEvent tick{0, UiEventKind::Tick, 20, 0, 0, 0};
        for (int i = 0; i < 12; i++) vcall(arrow, WidgetSlot::HandleEvent, gaddr(&tick), 0, 0, sp());
        EXPECT_NEAR(ref<float>(w + 136), c.after, 1e-5f) << c.slot << " " << c.state;
    }
}

}  // namespace
