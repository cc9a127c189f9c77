// The on-screen keyboard: the 10/9/9/5 key rows and the hit test, opening from the field and
// closing elsewhere at the next update, typing the key under the finger at the release, shift,
// page, delete and done, and the bound on the edited text.
#include <string>

#include "../core/counted_handles.h"
#include "game/screens/keyboard_layout.h"
#include "game/ui_widgets/widget_layout.h"
#include "screen_test_util.h"

using namespace screentest;
using namespace screens;

namespace {

struct SharedView {
    float slide, target;
    s32 rect[4];
    s32 page, shift, requests, pressed;
    float copy;
    float keys[33][4];
};
SharedView& shared() { return *reinterpret_cast<SharedView*>(g_keyboard_shared); }

constexpr s32 KX = 0, KY = 200, KW = 400, KH = 100;  // the keyboard's rectangle in these tests

class KeyboardTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        f_000f9568(0, 0, 0, 0, sp());  // the shared record's start-up values
        const s32 field[4] = {10, 10, 100, 20};
        f_000f9a5c(gaddr(&keyboard), 0, gaddr(field), 0, sp());
        ASSERT_NE(keyboard.obj, 0u);
        text_ = text(u"");
        vcall(k(), 5, gaddr(&text_), 0, 0, sp());
    }
    void TearDown() override {
        release(keyboard);
        free_text(text_);
    }
    u32 k() const { return keyboard.obj; }
    void place() {
        const s32 r[4] = {KX, KY, KW, KH};
        for (int i = 0; i < 4; ++i) shared().rect[i] = r[i];
    }
    // The centre of key i in screen pixels.
    std::pair<s32, s32> centre(u32 i) {
        const float* r = shared().keys[i];
        return {s32(KX + KW * (r[0] + r[2] / 2)), s32(KY + KH * (r[1] + r[3] / 2))};
    }
    u32 event(s32 kind, s32 x, s32 y = 0) {
        UiInputEvent e{};
        e.kind = kind, e.x = x, e.y = y;
        return lo32(f_000fa66c(k(), gaddr(&e), 0, 0, sp())) & 0xFF;
    }
    void tap(u32 key) {
        const auto [x, y] = centre(key);
        event(UiEventKind::Down, x, y);
        event(UiEventKind::Up, x, y);
    }
    std::u16string typed() { return str(text_); }
    u8 active() { return ref<u8>(k() + 76); }

    SharedPtr keyboard{0, 0};
    WString text_{};
};

// The keyboard's font is a counted copy of the one it is given: the font it replaces, and the
// last one when the keyboard goes, are released once.
TEST_F(KeyboardTest, TheFontIsACountedCopyReleasedWhenReplacedAndWithTheKeyboard) {
    ktest::expect_counted_rows({
        {"until another font is set",
         [](u32 o, u32 h) {
             f_000f98d4(o, h, 0, 0, sp());
             return lo32(f_000f92e4(o, 0, 0, 0, sp()));
         },
         [](u32 o, u32) {
             SharedPtr none{0, 0};
             f_000f98d4(o, gaddr(&none), 0, 0, sp());
         }},
        {"until the keyboard goes",
         [&](u32, u32 h) {
             f_000f98d4(k(), h, 0, 0, sp());
             return lo32(f_000f92e4(k(), 0, 0, 0, sp()));
         },
         [&](u32, u32) {
             release(keyboard);
             keyboard = {0, 0};
         }},
    });
}

TEST_F(KeyboardTest, TheKeysFormRowsOf10_9_9And5AndTheHitTestFindsEach) {
    const u32 rows[] = {10, 9, 9, 5};
    u32 key = 0;
    for (u32 row = 0; row < 4; ++row)
        for (u32 i = 0; i < rows[row]; ++i, ++key) {
            EXPECT_EQ(shared().keys[key][1], shared().keys[key - i][1]) << "one y per row, key " << key;
            if (i) EXPECT_GT(shared().keys[key][0], shared().keys[key - 1][0]) << key;
        }
    EXPECT_EQ(key, 33u);
    EXPECT_EQ(shared().keys[19][2], shared().keys[27][2]);
    EXPECT_NE(shared().keys[19][2], shared().keys[20][2]);
    // Before the first draw no point is on the keyboard.
    EXPECT_EQ(s32(lo32(f_000f9344(k(), 200, 250, 0, sp()))), -1);
    place();
    for (u32 i = 0; i < 33; ++i) {
        const auto [x, y] = centre(i);
        EXPECT_EQ(lo32(f_000f9344(k(), u32(x), u32(y), 0, sp())), i);
    }
    EXPECT_EQ(s32(lo32(f_000f9344(k(), u32(KX - 5), u32(KY + 5), 0, sp()))), -1);
}

TEST_F(KeyboardTest, TheFieldOpensItAtTheNextUpdateAndATouchElsewhereClosesIt) {
    ktest::FakeObject disabled_widget("entry");
    std::vector<u32> w(96 / 4, 0);
    ref<u8>(gaddr(w.data()) + 36) = 1;
    SharedSlot entry{{gaddr(w.data()), 0}, 0};
    auto& entries = ref<ObjectVector>(k() + 4);
    entries.begin = gaddr(&entry);
    entries.end = entries.cap_end = entries.begin + sizeof(SharedSlot);

    EXPECT_EQ(event(UiEventKind::Down, 50, 20), 1u) << "on the field";
    EXPECT_EQ(active(), 1);
    EXPECT_EQ(shared().slide, 0.0f) << "shown only at the next update";
    event(UiEventKind::Tick, 16);
    EXPECT_GT(shared().target, 0.0f);
    EXPECT_EQ(ref<u8>(gaddr(w.data()) + 36), 0) << "the entry widgets are disabled";
    const float after_one = shared().slide;
    EXPECT_GT(after_one, 0.0f);
    EXPECT_LT(after_one, 1.0f) << "it slides over several updates";
    for (int i = 0; i < 100; ++i) event(UiEventKind::Tick, 16);
    EXPECT_EQ(shared().slide, 1.0f);

    EXPECT_EQ(event(UiEventKind::Down, 300, 150), 0u) << "outside field and keyboard";
    EXPECT_EQ(active(), 0);
    event(UiEventKind::Tick, 16);
    EXPECT_LT(shared().target, 0.0f);
    EXPECT_EQ(ref<u8>(gaddr(w.data()) + 36), 1) << "re-enabled";
    for (int i = 0; i < 100; ++i) event(UiEventKind::Tick, 16);
    EXPECT_EQ(shared().slide, 0.0f);
    entries = {};
}

TEST_F(KeyboardTest, TheKeyUnderTheFingerAtTheReleaseIsTyped) {
    vcall(k(), 13, 0, 0, 0, sp());
    place();
    const auto [ax, ay] = centre(0);
    const auto [bx, by] = centre(1);
    event(UiEventKind::Down, ax, ay);
    EXPECT_EQ(shared().pressed, 0);
    event(UiEventKind::Move, bx, by);
    EXPECT_EQ(shared().pressed, 1);
    event(UiEventKind::Up, bx, by);
    EXPECT_EQ(typed(), u"w");
    EXPECT_EQ(shared().pressed, -1);
    // Released between keys (left of the first one): nothing typed, no key pressed.
    event(UiEventKind::Down, ax, ay);
    const s32 gap_x = s32(KX + KW * shared().keys[0][0]) - 1;
    event(UiEventKind::Up, gap_x, ay);
    EXPECT_EQ(typed(), u"w");
    EXPECT_EQ(shared().pressed, -1);
}

TEST_F(KeyboardTest, ShiftStaysUntilPressedAgainAndThePageKeyClearsIt) {
    vcall(k(), 13, 0, 0, 0, sp());
    place();
    constexpr u32 SHIFT = 19, PAGE = 28, Q = 0;
    const struct {
        u32 key;
        const char16_t* typed;
        s32 shift, page;
    } steps[] = {{Q, u"q", 0, 0},        {SHIFT, u"q", 1, 0},   {Q, u"qQ", 1, 0},      {Q, u"qQQ", 1, 0},
                 {SHIFT, u"qQQ", 0, 0},  {SHIFT, u"qQQ", 1, 0}, {PAGE, u"qQQ", 0, 1},  {Q, u"qQQ1", 0, 1},
                 {SHIFT, u"qQQ1", 1, 1}, {10, u"qQQ1[", 1, 1},  {PAGE, u"qQQ1[", 0, 0}};
    for (const auto& s : steps) {
        tap(s.key);
        EXPECT_EQ(typed(), s.typed) << s.key;
        EXPECT_EQ(shared().shift, s.shift) << s.key;
        EXPECT_EQ(shared().page, s.page) << s.key;
    }
}

TEST_F(KeyboardTest, DeleteRemovesTheLastUnitAndNothingOnAnEmptyText) {
    vcall(k(), 13, 0, 0, 0, sp());
    place();
    constexpr u32 DEL = 27;
    tap(0);
    EXPECT_EQ(typed(), u"q");
    tap(DEL);
    EXPECT_EQ(typed(), u"");
    tap(DEL);
    EXPECT_EQ(typed(), u"");
}

TEST_F(KeyboardTest, TheDoneKeyWinsOverAnActivationOfTheSameFrame) {
    vcall(k(), 13, 0, 0, 0, sp());
    place();
    event(UiEventKind::Tick, 16);
    ASSERT_GT(shared().target, 0.0f);
    // The tap itself activates twice (its down and its up) in the frame of the done key, which
    // deactivates and takes 200 more.
    tap(32);
    EXPECT_EQ(active(), 0);
    EXPECT_EQ(shared().requests, 2 * 100 - 201);
    event(UiEventKind::Tick, 16);
    EXPECT_LT(shared().target, 0.0f) << "hidden";
}

TEST_F(KeyboardTest, TypingNeedsAnActiveKeyboardAndStopsAtTheFieldsLength) {
    place();
    // Inactive: a release on the keyboard is not its.
    const auto [x, y] = centre(0);
    EXPECT_EQ(event(UiEventKind::Up, x, y), 0u);
    EXPECT_EQ(typed(), u"");
    vcall(k(), 13, 0, 0, 0, sp());
    for (int i = 0; i < 300; ++i) f_000fa558(k(), 0, 0, 0, sp());
    EXPECT_EQ(typed().size(), 128u);
}

// The draw places the keyboard at its slide position in the area: shown it fills the lower half,
// hidden it lies just below the area; the hit test then works on that rectangle.
TEST_F(KeyboardTest, TheDrawPlacesTheKeyboardByItsSlide) {
    const u32 renderer = lo32(f_00356124(0, 0, 0, 0, sp()));
    ktest::FakeObject context("context");
    const u32 word = context.addr();
    vcall(k(), 13, 0, 0, 0, sp());
    struct Case {
        float slide;
        s32 y;
    } cases[] = {{1.0f, 100}, {0.0f, 200}, {0.5f, 150}};
    for (const Case& c : cases) {
        shared().slide = c.slide;
        f_00356370(renderer, gaddr(&word), 0, 0, sp());
        testing::internal::CaptureStderr();
        f_000f9c4c(k(), renderer, 0, fbits(0.0f),
                   StackArgs(sp(), {fbits(0.0f), fbits(400.0f), fbits(200.0f)}).sp);
        f_00354ec8(renderer, 0, 0, 0, sp());
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(shared().rect[0], 0);
        EXPECT_EQ(shared().rect[1], c.y) << c.slide;
        EXPECT_EQ(shared().rect[2], 400);
        EXPECT_EQ(shared().rect[3], 100);
    }
    EXPECT_EQ(lo32(f_000f9344(k(), 20, 160, 0, sp())), 0u) << "the first key, top left";
}

}  // namespace
