// The choice overlay: the events it answers, the choices its option events store or confirm, the
// option buttons it marks, the opening and closing of its layout by phase, the prompt found three
// names down, and the hand-over to play once closed on request.
#include "game/gamedata/profile_layout.h"
#include "game/gamedata/profile_support.h"
#include "game/ui_controllers/screen_parts.h"
#include "game/ui_widgets/widget_layout.h"
#include "screen_test_util.h"

using namespace screentest;

// Drives one overlay state, built over raw words, through the event handler it offers. Events go
// in through `handle` and `named`, while results are read from the state's words, the profile
// store and the buttons put into its screen. Opening and closing take time, so those tests send
// ticks until the phase word changes.
extern u32 vt_ChoiceOverlayState[];

namespace {

// Byte offsets into the state. The tests see the phase go from 0 (closed) through 1 (opening), 2
// (open) and 3 (closing); mode 1 means that closing was requested.
constexpr u32 MODE = 68, SCREEN = 76, PHASE = 204, PANEL = 212, LAYOUT = 236, NEXT = 248;
// Byte offset into a button: the tests expect 4 on the chosen option and 0 on the others.
constexpr u32 BUTTON_STATE = 100;

u32 store() { return lo32(f_001bb50c(0, 0, 0, 0, sp())); }
// Looks up the current slot's entry on each call, so it sees a choice stored a moment ago. The
// signed result lets "no choice" read as -1.
s32 stored() {
    const u32 entry = lo32(f_001b7b30(store(), 0, 0, 0, sp()));
    return s32(lo32(f_001afbcc(ref<SlotEntry>(entry).ptr.obj, 0, 0, 0, sp())));
}

// A button-like widget whose slots do nothing but answer every class test, with the button's
// fields in plain words.
struct Button {
    u32 words[96] = {};
    Button() {
        // One table serves every button. All its slots are filled with the do-nothing stub first
        // and the class test is put in afterwards; in the other order the loop would overwrite it.
        static u32 table[ktest::FakeObject::SLOTS];
        const u32 noop = ktest::stub_of("button_slot", [](u32, u32, u32, u32, u32) -> u64 { return 0; });
        const u32 yes = ktest::stub_of("button_is_a", [](u32, u32, u32, u32, u32) -> u64 { return 1; });
        for (u32& e : table) e = noop;
        table[4] = yes;
        words[0] = gaddr(table);
    }
    u32 addr() { return gaddr(words); }
    s32 state() { return ref<s32>(addr() + BUTTON_STATE); }
    u8 enabled() { return ref<screens::WidgetBase>(addr()).enabled; }
};

// Asks the screen's map for the entry of a name and stores a reference to the widget in it. The
// map then holds the widget's bare address, so the button has to stay in place while the overlay
// may look it up.
void put(u32 screen, const std::u16string& name, u32 widget) {
    WString key = text(name);
    const u32 slot = lo32(f_001edf68(screen + SCREEN_WIDGET_MAP, gaddr(&key), 0, 0, sp()));
    SharedPtr held = uielem::owning_shared(widget, sp(), gaddr(vt_OwnedObjectBlock));
    uielem::assign_shared(ref<SharedPtr>(slot), held, sp());
    free_text(key);
}

class ChoiceOverlayTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
        // Filled with a pattern other than zero, so that a field found to be 0 after construction
        // was really set by the constructor.
        words.assign(272 / 4, 0xCDCDCDCD);
        f_000af5cc(s(), 0, 0, 0, sp());
        // The store is shared by the whole process. A new empty document and slot 0 as the current
        // one keep a choice stored by one test out of the next.
        ref<ProfileStore>(store()).profileDocument.ptr = ps::own_document(ps::new_empty_document(sp()), sp());
        f_001b63e4(store(), 0, 0, 0, sp());
    }
    // The state lives inside the vector's buffer, so the vector must not be resized once the
    // constructor has run.
    u32 s() { return gaddr(words.data()); }
    s32 phase() { return ref<s32>(s() + PHASE); }
    // An event has its kind in the second word and its payload in the third; for a tick, kind 10,
    // that is the elapsed milliseconds. Only the low byte of the answer counts.
    bool handle(s32 kind, u32 payload = 0) {
        alignas(8) u32 event[8] = {0, u32(kind), payload};
        return lo32(f_000af4a8(s(), gaddr(event), 0, 0, sp())) & 0xFF;
    }
    bool named(const std::u16string& name) {
        alignas(8) u32 event[8] = {};
        WString n = text(name);
        f_000af990(gaddr(event), gaddr(&n), 0, 0, sp());
        // The name is freed before the event is handled, so the event has to carry its own copy,
        // which is released after the handler returns.
        free_text(n);
        const bool r = lo32(f_000af4a8(s(), gaddr(event), 0, 0, sp())) & 0xFF;
        f_0006eb40(gaddr(event), 0, 0, 0, sp());
        return r;
    }
    std::vector<u32> words;
};

TEST_F(ChoiceOverlayTest, StartsClosedWithNothingHeld) {
    EXPECT_EQ(ref<u32>(s()), gaddr(vt_ChoiceOverlayState));
    EXPECT_EQ(ref<s32>(s() + MODE), 0);
    EXPECT_EQ(phase(), 0);
    for (u32 f : {PANEL, 224u, LAYOUT, NEXT, 260u}) {
        EXPECT_EQ(ref<SharedPtr>(s() + f).obj, 0u) << f;
        EXPECT_NE(ref<SharedPtr>(s() + f).ctrl, 0u) << f;
    }
}

TEST_F(ChoiceOverlayTest, AnswersPushAndTickOnlyAndNamedEventsByName) {
    struct Case {
        s32 kind;
        bool consumed;
    } cases[] = {{7, true}, {10, true}, {1, false}, {3, false}, {9, false}};
    for (const Case& c : cases) EXPECT_EQ(handle(c.kind, 16), c.consumed) << c.kind;
    EXPECT_FALSE(named(u"choice_pass")) << "the states below see it";
    EXPECT_FALSE(named(u"something_else"));
}

TEST_F(ChoiceOverlayTest, OptionsStoreANewChoiceAndConfirmTheStoredOne) {
    Button b0, b1, b2, accept;
    put(s() + SCREEN, u"choice_option_0", b0.addr());
    put(s() + SCREEN, u"choice_option_1", b1.addr());
    put(s() + SCREEN, u"choice_option_2", b2.addr());
    put(s() + SCREEN, u"choice_close", accept.addr());
    EXPECT_TRUE(named(u"choice_option_1"));
    EXPECT_EQ(stored(), 1);
    EXPECT_EQ(b1.state(), 4);
    EXPECT_EQ(b0.state(), 0);
    EXPECT_EQ(b2.state(), 0);
    // The button's words start at zero, so the 1 shows that storing a choice enabled it.
    EXPECT_EQ(accept.enabled(), 1);
    // The stored choice again: its confirmation goes round, nothing is stored or marked anew.
    ref<s32>(b1.addr() + BUTTON_STATE) = 77;
    EXPECT_TRUE(named(u"choice_option_1"));
    EXPECT_EQ(stored(), 1);
    EXPECT_EQ(b1.state(), 77);
    // Choice 3 has no option button: all three are unmarked.
    EXPECT_TRUE(named(u"choice_option_3"));
    EXPECT_EQ(stored(), 3);
    // The combined value is 0 only if all three states are, so this also shows that the 77 was
    // overwritten.
    EXPECT_EQ(b0.state() | b1.state() | b2.state(), 0);
    // No choice: the accept button is disabled, the option buttons keep their looks.
    ref<s32>(b2.addr() + BUTTON_STATE) = 4;
    f_000b01f4(s(), u32(-1), 0, 0, sp());
    EXPECT_EQ(stored(), -1);
    EXPECT_EQ(accept.enabled(), 0);
    EXPECT_EQ(b2.state(), 4);
}

// Option 2 would be a valid choice at any other time. While closing it is neither consumed nor
// stored, and the close name is not taken a second time.
TEST_F(ChoiceOverlayTest, NamedEventsAreRefusedWhileClosing) {
    ref<s32>(s() + MODE) = 1;
    const s32 before = stored();
    for (const char16_t* n : {u"choice_option_2", u"choice_close", u"choice_pass"}) EXPECT_FALSE(named(n));
    EXPECT_EQ(stored(), before);
}

TEST_F(ChoiceOverlayTest, ALayoutOpensWithItsPromptAndClosesOnRequest) {
    SharedPtr layout = new_layout(u"choice_overlay");
    Tree box = tree(u"choice_box");
    append(layout, box.box);
    const u32 inner = add_box(box.box, u"choice_inner");
    const u32 prompt = add_child(inner, Kind::Text, u"choice_prompt");
    // Read once the tree is complete and before the overlay sees the layout, so it counts the
    // test's own references alone.
    const s32 uses = ref<s32>(layout.ctrl + 4);
    f_000b170c(s(), gaddr(&layout), 0, 0, sp());
    EXPECT_EQ(phase(), 1);
    EXPECT_EQ(ref<SharedPtr>(s() + LAYOUT).obj, layout.obj);
    EXPECT_NE(ref<SharedPtr>(s() + PANEL).obj, 0u) << "the opening panel";
    WString want = screens::localised(u"CHOICE_PROMPT", sp());
    EXPECT_EQ(str(ref<UiTextElement>(prompt).text), str(want));
    // At most 40 ticks of 100 ms, four seconds in all. The bound makes a panel that does not
    // finish fail the next check instead of hanging the test.
    for (int i = 0; i < 40 && phase() == 1; ++i) handle(10, 100);
    EXPECT_EQ(phase(), 2) << "open once the panel has played";
    // The close name: the empty layout is next, the current one closes.
    EXPECT_TRUE(named(u"choice_close"));
    EXPECT_EQ(ref<s32>(s() + MODE), 1);
    EXPECT_EQ(phase(), 3);
    for (int i = 0; i < 40 && phase() == 3; ++i) handle(10, 100);
    EXPECT_EQ(phase(), 0);
    EXPECT_EQ(ref<SharedPtr>(s() + LAYOUT).obj, 0u);
    EXPECT_EQ(ref<SharedPtr>(s() + PANEL).obj, 0u);
    // Every copy of the layout the overlay took is counted and given back by the time it goes.
    f_000af574(s(), 0, 0, 0, sp());
    EXPECT_EQ(ref<s32>(layout.ctrl + 4), uses) << "the caller's own copy, and no other";
}

TEST_F(ChoiceOverlayTest, ALayoutShownWhileOpenWaitsForTheClosing) {
    SharedPtr first = new_layout(u"first"), second = new_layout(u"second");
    f_000b170c(s(), gaddr(&first), 0, 0, sp());
    f_000b170c(s(), gaddr(&second), 0, 0, sp());
    // The first layout is still opening in phase 1 when the second arrives. It stays the current
    // one until its closing has run.
    EXPECT_EQ(phase(), 3) << "the opening turns to closing at once";
    EXPECT_EQ(ref<SharedPtr>(s() + LAYOUT).obj, first.obj);
    // Stops at the first tick that leaves phase 3. With a layout waiting, that tick leads to phase
    // 1 and not to 0.
    for (int i = 0; i < 40 && phase() == 3; ++i) handle(10, 100);
    EXPECT_EQ(phase(), 1) << "closed, then the next layout opens";
    EXPECT_EQ(ref<SharedPtr>(s() + LAYOUT).obj, second.obj);
}

TEST_F(ChoiceOverlayTest, ClosedOnRequestTheNextTickLeavesTheStack) {
    // Set by hand while the phase is still 0 from the constructor: the overlay is closed and the
    // request is pending, which is where a finished closing would leave it.
    ref<s32>(s() + MODE) = 1;
    const auto r = childstop::run([&] {
        FakeApp app(320, 200);
        ktest::FakeObject stack("stack");
        app.app.base.stack = stack.addr();
        ref<StateStack>(stack.addr()).context.ptr = app.view_ref;
        std::printf("%d\n", handle(10, 16) ? 1 : 0);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1\n");
}

TEST_F(ChoiceOverlayTest, DrawShowsBlackOnlyUntilAHudTextureIsHeld) {
    const auto r = childstop::run([&] {
        FakeApp app(320, 200);
        ktest::FakeObject context("context");
        ref<AppState>(s()).width = 320;
        ref<AppState>(s()).height = 200;
        // The state stack hands each state the address of the word that holds the context.
        const u32 word = context.addr();
        f_000af364(s(), gaddr(&word), 0, 0, sp());
        // The slot at +224 is read after the draw to show that it still holds nothing, and the
        // camera call is counted to show that the draw did reach the context.
        std::printf("%u camera=%zu\n", ref<SharedPtr>(s() + 224).obj,
                    ktest::calls_of(context.addr(), 18).size());
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0 camera=1\n") << "no play state: nothing to draw the screen with";
}

}  // namespace
