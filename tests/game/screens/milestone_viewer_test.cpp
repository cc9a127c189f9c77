// The milestone picture viewer: only available pictures open; the opening moves the edges to the
// item's bounds and ends on the first tick after they all arrived (never on a tick in which the
// bottom still moved); close names shrink the picture back; the screen tells its listener.
#include <string>
#include <vector>

#include "game/screens/image_export.h"
#include "game/ui_widgets/widget_layout.h"
#include "screen_test_util.h"

using namespace screentest;
using namespace screens;

namespace {

// Byte offsets into the item's raw storage, so they must follow the item's layout exactly. Start,
// rectangle and speed are each four floats in the order left, top, right, bottom: the bottom
// edge's speed is at 292 + 12 = 304, just before the texture slot at 308.
constexpr u32 ITEM_SIZE = 368, ITEM_OWNER = 192, ITEM_REQUEST = 244, ITEM_STATE = 256, ITEM_START = 260,
              ITEM_RECT = 276, ITEM_SPEED = 292, ITEM_TEXTURE = 308, ITEM_PICTURE = 320, ITEM_AVAILABLE = 340,
              ITEM_SCENE = 348;
// Offsets into the screen's 220 bytes: the state, the address of the item now open (0 for none)
// and the shared reference to the overlay element.
constexpr u32 SCREEN_STATE = 176, SCREEN_ITEM = 180, SCREEN_OVERLAY = 184;

std::vector<std::u16string> g_heard;

// One item wired up by hand instead of by the real list and screen constructors. The links run
// from item + 192 to the list, from list + 92 to the screen and from screen + 8 to the listener;
// all three must be set before an opening can show in the screen's state and in g_heard.
struct Viewer {
    std::vector<u32> list = std::vector<u32>(112 / 4, 0);
    std::vector<u32> screen = std::vector<u32>(220 / 4, 0);
    ktest::FakeObject listener{"milestone listener"};
    Tree t = tree(u"milestone_item");
    u32 item = 0;
    u32 s() { return gaddr(screen.data()); }
    explicit Viewer(bool available) {
        g_heard.clear();
        // Records the name at offset 8 of a handled event and ignores calls through other slots;
        // every call is answered with 1.
        listener.hook = [](u32 slot, u32 event, u32, u32, u32) -> u64 {
            if (slot == WidgetSlot::HandleEvent) g_heard.push_back(str(ref<WString>(event + 8)));
            return ret(1);
        };
        ref<u8>(s() + 4) = 1;
        ref<u32>(s() + 8) = listener.addr();
        add_point(t.box.obj, 0, 0, 0, 0);  // the item fills what it is laid out in
        add_point(t.box.obj, 0, 0, 1, 1);
        const u32 main = add_child(t.box, Kind::Rect, WidgetNames::kButtonElement);
        add_point(main, 10, 20);
        add_point(main, 90, 80);
        ref<SharedPtr>(s() + SCREEN_OVERLAY) = held(construct(Kind::Rect));
        ref<u32>(gaddr(list.data()) + 92) = s();
        item = storage(ITEM_SIZE);
        WString name = text(u"milestone_item");
        // The item is built by f_000e7614, not by the milestone item's own constructor, and then
        // given that item's table so virtual calls reach its methods. The milestone fields are
        // therefore filled in by hand below.
        f_000e7614(item, gaddr(&name), 0, gaddr(&t.box), sp());
        free_text(name);
        ref<u32>(item) = gaddr(vt_MilestoneItem);
        ref<u32>(item + ITEM_OWNER) = gaddr(list.data());
        for (u32 o : {196u, 208u, 220u, 232u, ITEM_REQUEST, ITEM_TEXTURE})
            ref<SharedPtr>(item + o) = empty_element(sp());
        ref<s32>(item + ITEM_STATE) = 0;
        ref<WString>(item + ITEM_PICTURE) = make_wstring(u"pictures/none.png", sp());
        ref<WString>(item + ITEM_SCENE) = make_wstring(u"no_such_scene.m3g", sp());
        ref<u8>(item + ITEM_AVAILABLE) = available ? 1 : 0;
        auto& w = ref<WidgetBase>(item);
        w.parent[0] = w.parent[1] = 0.0f;
        w.parent[2] = 480.0f;
        w.parent[3] = 320.0f;
    }
    float* rect() { return &ref<float>(item + ITEM_RECT); }
    s32 state() { return ref<s32>(item + ITEM_STATE); }
    // A thumbnail at (120, 40)-(200, 100) opening over 300 ms to 480 x 320.
    void thumbnail() {
        const float start[4] = {120, 40, 200, 100};
        for (u32 i = 0; i < 4; ++i) ref<float>(item + ITEM_START + 4 * i) = start[i];
        // Distance to the bound over 300 ms, without a sign: left 120 / 300 = 0.4 a millisecond
        // brings 120 down to 0, right (480 - 200) / 300 brings 200 up to 480. Closing uses the
        // same speeds the other way.
        const float speed[4] = {120 / 300.0f, 40 / 300.0f, 280 / 300.0f, 220 / 300.0f};
        for (u32 i = 0; i < 4; ++i) ref<float>(item + ITEM_SPEED + 4 * i) = speed[i];
    }
    void tick(s32 ms) {
        UiInputEvent e{};
        e.kind = UiEventKind::Tick;
        e.x = ms;
        f_000e4990(item, gaddr(&e), 0, 0, sp());
    }
    // Sends a named event to the screen, not to the item, and returns the low word of the answer:
    // 1 when the screen consumed it, 0 when it did not.
    u32 named(const char16_t* n) {
        alignas(8) u8 event[32] = {};
        WString w = text(n);
        f_000c9c70(gaddr(event), gaddr(&w), 0, 0, sp());
        free_text(w);
        return lo32(f_000e50d8(s(), gaddr(event), 0, 0, sp()));
    }
};

class MilestoneViewerTest : public UiTest {};

TEST_F(MilestoneViewerTest, AnUnavailablePictureDoesNotOpen) {
    Viewer v(false);
    f_000e4ecc(v.item, 0, 0, 0, sp());
    EXPECT_EQ(v.state(), 0);
    EXPECT_EQ(ref<SharedPtr>(v.item + ITEM_REQUEST).obj, 0u);
    EXPECT_EQ(ref<s32>(v.s() + SCREEN_STATE), 0);
    EXPECT_TRUE(g_heard.empty());
}

// Item and screen step through the states together: 0 closed, 1 opening, 2 open, and 3 while
// closing.
TEST_F(MilestoneViewerTest, OpeningGrowsToTheBoundsAndEndsOnTheTickAfterTheEdgesArrived) {
    Viewer v(true);
    v.thumbnail();
    testing::internal::CaptureStderr();
    f_000e4ecc(v.item, 0, 0, 0, sp());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(v.state(), 1);
    EXPECT_NE(ref<SharedPtr>(v.item + ITEM_REQUEST).obj, 0u) << "the picture's export request";
    EXPECT_EQ(ref<u32>(v.s() + SCREEN_ITEM), v.item);
    EXPECT_EQ(ref<s32>(v.s() + SCREEN_STATE), 1);
    ASSERT_EQ(g_heard.size(), 1u);
    EXPECT_EQ(g_heard[0], u"milestone_opened");
    EXPECT_EQ(v.rect()[0], 120.0f);
    EXPECT_EQ(v.rect()[3], 100.0f);
    // 300 ms bring every edge to its target; the bottom still moved in that tick.
    for (int i = 0; i < 3; ++i) v.tick(100);
    EXPECT_NEAR(v.rect()[0], 0.0f, 1e-3);
    EXPECT_NEAR(v.rect()[2], 480.0f, 1e-3);
    EXPECT_NEAR(v.rect()[3], 320.0f, 1e-3);
    EXPECT_EQ(v.state(), 1) << "not in a tick in which the bottom moved";
    // The edges are at their targets, so this tick moves nothing and the item can go to state 2,
    // taking the screen and its overlay along.
    v.tick(16);
    EXPECT_EQ(v.state(), 2);
    EXPECT_EQ(ref<s32>(v.s() + SCREEN_STATE), 2);
    EXPECT_EQ(ref<UiElement>(ref<SharedPtr>(v.s() + SCREEN_OVERLAY).obj).visible, 1);
}

TEST_F(MilestoneViewerTest, NamesWhileOpenCloseExportOrPassOn) {
    struct Case {
        const char16_t* name;
        u32 consumed;
        s32 item_state;
        s32 screen_state;
    } cases[] = {
        {u"milestone_close", 1, 3, 3},
        {u"milestone_back", 1, 3, 3},
        {u"milestone_save", 1, 3, 3},  // no request: nothing to wait for
        {u"milestone_other", 0, 2, 2},
    };
    for (const Case& c : cases) {
        Viewer v(true);
        // State 2 is set by hand without an opening, so the request slot is still empty and the
        // save name can close at once like the other two.
        ref<s32>(v.item + ITEM_STATE) = 2;
        ref<u32>(v.s() + SCREEN_ITEM) = v.item;
        ref<s32>(v.s() + SCREEN_STATE) = 2;
        ref<UiElement>(ref<SharedPtr>(v.s() + SCREEN_OVERLAY).obj).visible = 1;
        EXPECT_EQ(v.named(c.name), c.consumed);
        EXPECT_EQ(v.state(), c.item_state);
        EXPECT_EQ(ref<s32>(v.s() + SCREEN_STATE), c.screen_state);
        EXPECT_EQ(ref<UiElement>(ref<SharedPtr>(v.s() + SCREEN_OVERLAY).obj).visible, c.consumed ? 0 : 1);
    }
}

TEST_F(MilestoneViewerTest, ClosingShrinksBackAndFinishes) {
    Viewer v(true);
    v.thumbnail();
    testing::internal::CaptureStderr();
    f_000e4ecc(v.item, 0, 0, 0, sp());
    // Three ticks bring the edges to the bounds and the fourth opens the picture; closing takes
    // the same 3 + 1 ticks.
    for (int i = 0; i < 4; ++i) v.tick(100);
    ASSERT_EQ(v.state(), 2);
    v.named(u"milestone_close");
    ASSERT_EQ(v.state(), 3);
    for (int i = 0; i < 3; ++i) v.tick(100);
    EXPECT_NEAR(v.rect()[0], 120.0f, 1e-3);
    EXPECT_NEAR(v.rect()[3], 100.0f, 1e-3);
    EXPECT_EQ(v.state(), 3);
    v.tick(16);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(v.state(), 0);
    EXPECT_EQ(ref<s32>(v.s() + SCREEN_STATE), 0);
    EXPECT_EQ(ref<u32>(v.s() + SCREEN_ITEM), 0u);
    EXPECT_EQ(ref<SharedPtr>(v.item + ITEM_REQUEST).obj, 0u) << "the request goes";
    ASSERT_EQ(g_heard.size(), 2u);
    EXPECT_EQ(g_heard[1], u"milestone_closed");
}

TEST_F(MilestoneViewerTest, AnEdgeWithoutSpeedStillArrives) {
    Viewer v(true);
    v.thumbnail();
    // Offset 8 is the third float, the right edge. Its start stays at 200 with the target at 480,
    // so speed alone never brings it there, and an opening that waited for that would stay in
    // state 1.
    ref<float>(v.item + ITEM_SPEED + 8) = 0.0f;  // the thumbnail's right edge at the screen's
    testing::internal::CaptureStderr();
    f_000e4ecc(v.item, 0, 0, 0, sp());
    testing::internal::GetCapturedStderr();
    for (int i = 0; i < 5; ++i) v.tick(100);
    EXPECT_EQ(v.state(), 2);
}

TEST_F(MilestoneViewerTest, TheThumbnailsRectangleBecomesThePicturesStart) {
    FakeApp app(480, 320);
    Viewer v(true);
    // The start is the item's rectangle moved by the offsets; the speeds reach the display's
    // edges in 300 ms.
    float r[4] = {};
    // r is left, top, width and height, not four edges, which is why the checks below add r[2] and
    // r[3] to the start to get right and bottom.
    f_000da134(gaddr(r), v.item, 0, 0, sp());
    // Nothing of the thumbnail is visible: the draw has nothing to hand the renderer.
    for (u32 i = 0; i < count(list_of(v.t.box.obj)); ++i)
        ref<UiElement>(at(list_of(v.t.box.obj), i)).visible = 0;
    testing::internal::CaptureStderr();
    // The offsets travel as float bits: 5 in the fourth argument for x, 7 as the first stack
    // argument for y.
    f_000e416c(v.item, 0, 0, fbits(5.0f), StackArgs(sp(), {fbits(7.0f), 0, 0}).sp);
    testing::internal::GetCapturedStderr();
    const float* start = &ref<float>(v.item + ITEM_START);
    EXPECT_GT(r[2], 0.0f);
    EXPECT_EQ(start[0], r[0] + 5.0f);
    EXPECT_EQ(start[1], r[1] + 7.0f);
    EXPECT_EQ(start[2], start[0] + r[2]);
    EXPECT_EQ(start[3], start[1] + r[3]);
    EXPECT_FLOAT_EQ(ref<float>(v.item + ITEM_SPEED + 8), (480.0f - start[2]) / 300.0f);
    EXPECT_FLOAT_EQ(ref<float>(v.item + ITEM_SPEED + 12), (320.0f - start[3]) / 300.0f);
}

}  // namespace
