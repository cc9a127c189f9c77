// Scroll screens: the unlock list's content height and the rows its offset can show, clamped to
// the list; the options screen's page turns by a 50-unit drag, its animation on ticks that holds
// every other event and ends on its target, and the page number it shows.
#include <cmath>

#include "screen_test_util.h"

using namespace screentest;

namespace {

// An element whose rectangle (slot 12) is (0, 0, width, height) of its own words 2 and 3.
struct FakeElement {
    // Word 0 is the table address; words 2 and 3 hold the width and height as floats, at bytes 8
    // and 12.
    u32 words[8] = {};
    FakeElement(float w, float h) {
        // One table serves all instances, and each constructor fills it with the same entries. The
        // size therefore lives in the element, where the rectangle stub reads it.
        static u32 table[ktest::FakeObject::SLOTS];
        const u32 noop = ktest::stub_of("element_slot", [](u32, u32, u32, u32, u32) -> u64 { return 0; });
        // The rectangle is returned through memory: the first argument is the place for the result
        // and the element comes second.
        const u32 rect = ktest::stub_of("element_rect", [](u32 out, u32 e, u32, u32, u32) -> u64 {
            ref<float>(out) = 0, ref<float>(out + 4) = 0;
            ref<float>(out + 8) = ref<float>(e + 8), ref<float>(out + 12) = ref<float>(e + 12);
            return out;
        });
        for (u32& e : table) e = noop;
        table[12] = rect;
        words[0] = gaddr(table);
        ref<float>(addr() + 8) = w, ref<float>(addr() + 12) = h;
    }
    u32 addr() { return gaddr(words); }
};

// A widget that answers every class test, its content width (slot 10) given.
struct FakeContent {
    u32 words[64] = {};
    explicit FakeContent(u32 width = 0) {
        static u32 table[ktest::FakeObject::SLOTS];
        const u32 noop = ktest::stub_of("content_slot", [](u32, u32, u32, u32, u32) -> u64 { return 0; });
        const u32 yes = ktest::stub_of("content_is_a", [](u32, u32, u32, u32, u32) -> u64 { return 1; });
        const u32 width_of = ktest::stub_of(
            "content_width", [](u32 o, u32, u32, u32, u32) -> u64 { return ref<u32>(o + 200); });
        for (u32& e : table) e = noop;
        // Answering 1 to every class test lets this object pass for whichever content class the
        // screen asks about.
        table[4] = yes;
        table[10] = width_of;
        words[0] = gaddr(table);
        // Word 50 is byte 200, where the width stub reads it.
        words[50] = width;
    }
    u32 addr() { return gaddr(words); }
};

// A zeroed 240-byte record with only the frame and the content filled in. The content has no
// control block, so the screen does not own it: both objects must outlive the Screen.
struct Screen {
    std::vector<u32> words = std::vector<u32>(240 / 4, 0);
    u32 s() { return gaddr(words.data()); }
    Screen(FakeElement& frame, u32 content) {
        ref<u32>(s() + 88) = frame.addr();
        ref<SharedPtr>(s() + 124) = {content, 0};
    }
    s32& offset_x() { return ref<s32>(s() + 156); }
    s32& offset_y() { return ref<s32>(s() + 160); }
};

class ScrollScreensTest : public UiTest {};

TEST_F(ScrollScreensTest, VisibleRowsFollowTheVerticalOffsetWithinTheList) {
    FakeElement row_element(100, 40);
    // Sized once and never resized, because the addresses of the inner arrays are stored in the
    // rows below.
    std::vector<std::vector<u32>> row_words(6, std::vector<u32>(100, 0));
    std::vector<SharedSlot> rows(6);
    for (size_t i = 0; i < rows.size(); ++i) {
        const u32 r = gaddr(row_words[i].data());
        ref<SharedPtr>(r + 192) = {row_element.addr(), 0};
        rows[i].ptr = {r, 0};
    }
    FakeContent list;
    const u32 l = list.addr();
    ref<ObjectVector>(l + 92) = {gaddr(rows.data()), gaddr(rows.data() + rows.size()), 0, 0};
    EXPECT_EQ(s32(lo32(f_000e3290(l, 0, 0, 0, sp()))), 6 * 40);

    FakeElement frame(300, 128);  // 3.2 rows high
    Screen sc(frame, l);
    const u32 base = gaddr(rows.data());
    // A negative offset moves the list up. At -100 the view covers 100 to 228: 100 / 40 = 2.5
    // gives first row 2, and 228 / 40 = 5.7 gives end 6. An offset of 25 gives the same rows as 0,
    // and -1000 still leaves the last row.
    struct Case {
        s32 offset;
        u32 first, end;  // row indices
    } cases[] = {{-100, 2, 6}, {0, 0, 4}, {25, 0, 4}, {-1000, 5, 6}, {-40, 1, 5}};
    for (const Case& c : cases) {
        sc.offset_y() = c.offset;
        // Both operations return addresses of 12-byte row slots, not indices; the end is one past
        // the last visible row.
        EXPECT_EQ(lo32(f_000e3304(sc.s(), 0, 0, 0, sp())), base + 12 * c.first) << c.offset;
        EXPECT_EQ(lo32(f_000e3464(sc.s(), 0, 0, 0, sp())), base + 12 * c.end) << c.offset;
    }
}

TEST_F(ScrollScreensTest, AListWithoutRowsShowsNoneAndHasNoHeight) {
    FakeContent list;
    const u32 l = list.addr();
    // One unused slot gives the vector a real address, so the empty range is a non-null begin
    // equal to its end.
    std::vector<SharedSlot> none(1);
    ref<ObjectVector>(l + 92) = {gaddr(none.data()), gaddr(none.data()), 0, 0};
    EXPECT_EQ(lo32(f_000e3290(l, 0, 0, 0, sp())), 0u);
    FakeElement frame(300, 128);
    Screen sc(frame, l);
    sc.offset_y() = -500;
    EXPECT_EQ(lo32(f_000e3304(sc.s(), 0, 0, 0, sp())), gaddr(none.data()));
    EXPECT_EQ(lo32(f_000e3464(sc.s(), 0, 0, 0, sp())), gaddr(none.data()));
}

// Builds an event record with the kind in word 1 and the payload in word 2, and returns the
// handler's answer from the low byte.
bool event(u32 screen, s32 kind, s32 payload) {
    alignas(8) u32 e[8] = {0, u32(kind), u32(payload)};
    return lo32(f_000e3880(screen, gaddr(e), 0, 0, sp())) & 0xFF;
}

TEST_F(ScrollScreensTest, ADragOfFiftyUnitsTurnsThePageAndTheAnimationEndsOnItsTarget) {
    FakeElement frame(400, 300);
    FakeContent content(1600);  // pages at 0, -600, -1200
    struct Case {
        s32 offset;
        // Direction 1 turns to the next page and 2 to the previous one. From the page at -600,
        // -650 is 50 further and goes on to -1200, while -550 is 50 back and returns to 0. -1160
        // is only 40 away from -1200, so nothing turns.
        s32 direction, target;
    } cases[] = {{-49, 0, 0},  {-50, 1, -600},   {-650, 1, -1200},
                 {-550, 2, 0}, {-1150, 2, -600}, {-1160, 0, 0}};
    for (const Case& c : cases) {
        Screen sc(frame, content.addr());
        sc.offset_x() = c.offset;
        event(sc.s(), 9, 0);  // an event the scroll base lets be
        EXPECT_EQ(ref<s32>(sc.s() + 188), c.direction) << c.offset;
        // The target is compared only when a page turns; with direction 0 it is not looked at.
        if (c.direction) EXPECT_EQ(ref<s32>(sc.s() + 196), c.target) << c.offset;
    }

    Screen sc(frame, content.addr());
    sc.offset_x() = -50;
    event(sc.s(), 9, 0);
    ASSERT_EQ(ref<s32>(sc.s() + 188), 1);
    const s32 display = s32(lo32(f_00370f5c(0, 0, 0, 0, sp())));
    const s32 before = sc.offset_x();
    EXPECT_FALSE(event(sc.s(), 2, 0)) << "a touch during the animation is held";
    EXPECT_EQ(sc.offset_x(), before);
    // Kind 10 is the tick, and its payload is the elapsed time in milliseconds.
    event(sc.s(), 10, 10);
    if (display > 0)  // the screen's width per display width, in units per millisecond
        EXPECT_EQ(sc.offset_x(), s32(float(before) - 400.0f / float(display) * 10.0f));
    // Direction 0 marks the end of the animation. The limit on the count keeps the test from
    // hanging if that never comes.
    for (int i = 0; i < 100000 && ref<s32>(sc.s() + 188); ++i) event(sc.s(), 10, 16);
    EXPECT_EQ(ref<s32>(sc.s() + 188), 0);
    EXPECT_EQ(sc.offset_x(), -600) << "exactly on the target";
}

TEST_F(ScrollScreensTest, ContentNoWiderThanTheScreenHasOnePage) {
    FakeElement frame(400, 300);
    FakeContent content(400);
    Screen sc(frame, content.addr());
    // A drag of 80 is past the 50-unit threshold, so only the lack of a second page can keep the
    // direction at 0.
    sc.offset_x() = -80;
    event(sc.s(), 9, 0);
    EXPECT_EQ(ref<s32>(sc.s() + 188), 0);
}

TEST_F(ScrollScreensTest, ThePageNumberFollowsTheNearestPage) {
    FakeElement frame(400, 300);
    FakeContent content(1600);
    struct Case {
        s32 offset;
        // The change between the first two pages lies halfway, at -300: -250 still shows page 1
        // and -350 shows page 2. An offset of 200, before the first page, is held to page 1.
        const char16_t* shown;
    } cases[] = {{0, u"1/3"}, {-250, u"1/3"}, {-350, u"2/3"}, {-1200, u"3/3"}, {200, u"1/3"}};
    for (const Case& c : cases) {
        const auto r = childstop::run([&] {
            Screen sc(frame, content.addr());
            SharedPtr indicator = make(Kind::Text);
            ref<SharedPtr>(sc.s() + 176) = indicator;
            sc.offset_x() = c.offset;
            ktest::FakeObject context("context");
            const u32 renderer = lo32(f_00356124(0, 0, 0, 0, sp()));
            // The renderer call takes the address of a word that holds the context's address, so a
            // named variable is needed.
            const u32 word = context.addr();
            f_00356370(renderer, gaddr(&word), 0, 0, sp());
            f_000e4560(sc.s(), renderer, 0, 0, sp());
            std::printf("%s\n", str(ref<UiTextElement>(indicator.obj).text) == c.shown ? "ok" : "wrong");
        });
        EXPECT_NE(r.out.find("ok"), std::string::npos) << c.offset << r.out << r.err;
    }
}

}  // namespace

namespace {

// The options screen starts its paging state and builds its host with the panels its layout has.
TEST_F(ScrollScreensTest, TheOptionsScreenStartsItsPagingStateAndBuildsItsHost) {
    const auto r = childstop::run([] {
        Tree t = tree(u"options_screen");
        add_point(t.box.obj, 0, 0);  // the screen measures its element for the host
        add_point(t.box.obj, 100, 50);
        const u32 frame = add_child(t.box, Kind::Rect, screens::WidgetNames::kScreenElement);
        add_point(frame, 0, 0);
        add_point(frame, 100, 50);
        // Nests three boxes: the host's panel container, a panel, and inside it a box with the
        // same name as the panel.
        add_box(add_box(add_box(t.box, u"host_panels"), u"option_volume_1"), u"option_volume_1");
        // 200 bytes just cover the last field read below, the 4-byte target at 196.
        const u32 w = storage(200);
        WString name = text(u"options_screen");
        f_000f1e08(w, gaddr(&name), 0, gaddr(&t.box), sp());
        // Byte 175 is 1 here, whereas the plain screen base starts it at 0. Direction and target
        // are both 0, so no page turn is under way.
        std::printf("%s %u %d %d\n", ref<u32>(w) == gaddr(screens::vt_PanelHostScreen) ? "table" : "other",
                    u32(ref<u8>(w + 175)), ref<s32>(w + 188), ref<s32>(w + 196));
        std::fflush(stdout);
        std::_Exit(0);
    });
    EXPECT_EQ(r.out, "table 1 0 0\n") << r.err;
}

}  // namespace
