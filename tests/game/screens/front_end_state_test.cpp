// The front-end menu state: who sees an event first (pop-up layer, screen, kind handlers), the
// two online lists' deliveries and copies, and what construction sets up before the screen.
#include "game/screens/front_end_layout.h"
#include "runtime/host.h"
#include "screen_test_util.h"

using namespace screentest;
using namespace FrontEnd;

namespace {

// Layers whose HandleEvent answers a chosen byte and counts the calls.
struct Layer {
    // The order of the two fields matters: the event test resets a layer with {answer, 0}, so the
    // first value is the answer and the second restarts the count.
    u32 answer = 0;
    int calls = 0;
};
// The stubs are plain functions with no context argument, so their answers and counts have to live
// in globals. SetUp clears them so that nothing carries over from an earlier test.
Layer g_popups, g_screen;
uint64_t popups_event(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    g_popups.calls++;
    return g_popups.answer;
}
uint64_t screen_event(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    g_screen.calls++;
    return g_screen.answer;
}

class FrontEndTest : public UiTest {
protected:
    // Each table's address is written straight into the state at the layer's offset, so the first
    // word there acts as the layer's method table. Entry 2 is the one entry filled in; the rest
    // stay zero. A change that calls another entry of a layer needs a stub here first.
    void SetUp() override {
        UiTest::SetUp();
        // Size is in bytes and the vector holds 32-bit words, hence the division by 4.
        state.assign(Size / 4, 0);
        popup_table[2] = make_stub("popups_event", popups_event);
        screen_table[2] = make_stub("screen_event", screen_event);
        ref<u32>(s() + Popups) = gaddr(popup_table);
        ref<u32>(s() + Screen) = gaddr(screen_table);
        g_popups = {};
        g_screen = {};
    }
    u32 s() { return gaddr(state.data()); }
    std::vector<u32> state;
    u32 popup_table[4] = {};
    u32 screen_table[4] = {};
};

// Each row gives the event kind and the state's situation, then the two layers' answers, the calls
// each should get and the result. In row four the pop-up answers 1, so the result is 1 with no
// screen call. In row five it answers 0, and the screen's ready 1 must still not show up in the
// result.
TEST_F(FrontEndTest, EventsReachThePopupsTheScreenAndTheKindHandlersInOrder) {
    struct Case {
        s32 kind;
        u32 popup_kind;
        s32 phase;
        u32 popups_answer, screen_answer;
        int popups_calls, screen_calls;
        u32 result;
    } cases[] = {
        {1008, 0, 0, 0, 0, 0, 0, 0},  // passed over at once
        {1008, 0, 2, 0, 1, 0, 1, 1},  // the open page's screen takes it first
        {1008, 0, 2, 0, 0, 0, 1, 0},
        {1008, 1, 2, 1, 1, 1, 0, 1},  // with a pop-up open the screen never sees it
        {1008, 3, 2, 0, 1, 1, 0, 0},  // a declined event skips the screen too
        {1008, 0, 1, 0, 1, 0, 0, 0},  // the screen only while the page is open
        {4, 0, 0, 0, 0, 0, 0, 0},     // a kind without a handler
    };
    for (const Case& c : cases) {
        g_popups = {c.popups_answer, 0};
        g_screen = {c.screen_answer, 0};
        ref<u32>(s() + PopupKind) = c.popup_kind;
        ref<s32>(s() + Phase) = c.phase;
        // The handler reads the kind from the second word of the event; the first word stays 0.
        u32 event[8] = {0, u32(c.kind)};
        const u32 r = lo32(f_000c780c(s(), gaddr(event), 0, 0, sp()));
        SCOPED_TRACE(testing::Message() << c.kind << " popup " << c.popup_kind << " phase " << c.phase);
        // Only the low byte carries the answer, so the rest of the returned word is masked off.
        EXPECT_EQ(r & 0xFF, c.result);
        EXPECT_EQ(g_popups.calls, c.popups_calls);
        EXPECT_EQ(g_screen.calls, c.screen_calls);
    }
}

WString w(const std::u16string& t) { return text(t); }

TickerItem ticker(s32 id, const std::u16string& shown) {
    TickerItem t{};
    t.id = id;
    t.a = w(u"a");
    t.link = w(u"");
    t.text = w(shown);
    t.d = w(u"d");
    return t;
}

TEST_F(FrontEndTest, TickerDeliveriesCopyTheItemsAndMarkTheListChanged) {
    // Seeded with 3 so that the reset to -1 by the delivery can be seen.
    ref<s32>(s() + TickerIndex) = 3;
    std::vector<TickerItem> none;
    ObjectVector empty{0, 0, 0, 0};
    f_000cb0d8(s(), gaddr(&empty), 0, 0, sp());
    EXPECT_EQ(ref<u8>(s() + TickerChanged), 1);
    EXPECT_EQ(ref<u8>(s() + TickerHasItems), 0);
    EXPECT_EQ(ref<s32>(s() + TickerIndex), -1);

    std::vector<TickerItem> three = {ticker(1, u"one"), ticker(2, u"two"), ticker(3, u"three")};
    // Describes the test's own storage as a game vector of byte addresses. End and capacity are
    // the same, and the items are borrowed, so `three` and `one` must outlive the calls that read
    // them.
    auto vec = [](std::vector<TickerItem>& v) {
        const u32 b = gaddr(v.data()), e = b + u32(v.size() * sizeof(TickerItem));
        return ObjectVector{b, e, e, 0};
    };
    ObjectVector src = vec(three);
    // The flag is still 1 from the empty delivery; without this reset the check below would pass
    // even if the second delivery never set it.
    ref<u8>(s() + TickerChanged) = 0;
    f_000cb0d8(s(), gaddr(&src), 0, 0, sp());
    // A reference into the state, not a copy, so the checks after the later deliveries read the
    // current addresses.
    const auto& held = ref<ObjectVector>(s() + Ticker);
    ASSERT_EQ((held.end - held.begin) / sizeof(TickerItem), 3u);
    EXPECT_EQ(ref<u8>(s() + TickerHasItems), 1);
    EXPECT_EQ(ref<u8>(s() + TickerChanged), 1);
    EXPECT_EQ(str(ref<TickerItem>(held.begin + 2 * sizeof(TickerItem)).text), u"three");
    EXPECT_NE(ref<TickerItem>(held.begin).text.begin, three[0].text.begin) << "copies, not shared buffers";

    // Fewer items: the first are assigned in place, the rest go.
    std::vector<TickerItem> one = {ticker(9, u"nine")};
    ObjectVector src1 = vec(one);
    // Taken by value before the next delivery, because `held` itself changes with the state.
    const u32 storage = held.begin;
    f_000cb0d8(s(), gaddr(&src1), 0, 0, sp());
    ASSERT_EQ((held.end - held.begin) / sizeof(TickerItem), 1u);
    EXPECT_EQ(held.begin, storage) << "no new storage when the items fit";
    EXPECT_EQ(ref<TickerItem>(held.begin).id, 9);
    EXPECT_EQ(str(ref<TickerItem>(held.begin).text), u"nine");
    // Assigning a vector to itself changes nothing.
    f_000caf94(s() + Ticker, s() + Ticker, 0, 0, sp());
    EXPECT_EQ((held.end - held.begin) / sizeof(TickerItem), 1u);
}

TEST_F(FrontEndTest, FeaturedDeliveryHoldsEachImageOnce) {
    ktest::FakeObject image("image");
    ref<u32>(image.addr() + 4) = 5;  // its reference count word
    FeaturedItem item{};
    item.id = 4;
    item.a = w(u"a");
    item.link = w(u"x");
    item.image = image.addr();
    item.e = w(u"e");
    // Both items name the same image, so references counted per item (2) differ from references
    // counted per image (1).
    std::vector<FeaturedItem> items = {item, item};
    const u32 b = gaddr(items.data()), e = b + u32(items.size() * sizeof(FeaturedItem));
    ObjectVector src{b, e, e, 0};
    f_000cb374(s(), gaddr(&src), 0, 0, sp());
    EXPECT_EQ(ref<u8>(s() + FeaturedChanged), 1);
    EXPECT_EQ(ref<u8>(s() + FeaturedHasItems), 1);
    EXPECT_EQ(ktest::calls_of(image.addr(), 3).size(), 2u) << "one reference per held item";
    // The same items again: assigned in place, the image is not taken twice more.
    f_000cb374(s(), gaddr(&src), 0, 0, sp());
    // The fake keeps its calls from the first delivery, so a total still at 2 means that the
    // second one added none.
    EXPECT_EQ(ktest::calls_of(image.addr(), 3).size(), 2u);
}

TEST_F(FrontEndTest, ConstructionSetsTheBaseAndTheSceneBeforeTheScreen) {
    // The check below is a lambda without captures, so it can reach the state's address only
    // through a static variable.
    static u32 addr;
    addr = s();
    const auto r = childstop::run([&] { f_000ca2a8(s(), 1, 0, 0, sp()); },
                                  [] {
                                      // The creator word must equal the 1 passed to the
                                      // constructor, and the scene camera must already exist. The
                                      // verdict is printed because the test gets it back as text,
                                      // through r.out.
                                      bool ok = ref<u32>(addr) == gaddr(vt_FrontEndMenuState) &&
                                                ref<u32>(addr + Listener) == gaddr(vt_FrontEndClipListener) &&
                                                ref<u32>(addr + CreatorWord) == 1 &&
                                                ref<s32>(addr + Page) == 0 &&
                                                ref<u32>(addr + 16) == gaddr(kFrontEndStateName) &&
                                                ref<u32>(addr + SceneCamera) != 0;
                                      std::puts(ok ? "BASE OK" : "BASE BAD");
                                  });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("BASE OK"), std::string::npos) << r.out;
}

}  // namespace
