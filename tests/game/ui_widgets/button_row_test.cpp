// Button rows and radio groups: children picked by coordinate with truncating division, local
// coordinates, drags that cancel a press and swallow the release, the row width and drawing
// advance, and the radio group keeping exactly one child on.
#include "game/ui_widgets/widget_shared.h"
#include "widget_test_util.h"

using namespace wtest;

namespace {

// A child button whose events and draws are recorded; its size element answers its parent size.
struct Child {
    alignas(8) u8 bytes[256] = {};
    RectElement size;
    std::vector<UiInputEvent> events;
    std::vector<std::pair<float, float>> draws;
    s32 state_after_up = -1;  // the state an up leaves (like a toggle button's own handling)

    static Child& of(u32 r0) { return *reinterpret_cast<Child*>(ptr<u8>(r0)); }
    static uint64_t event(u32 r0, u32 e, u32, u32, u32) {
        Child& c = of(r0);
        c.events.push_back(ref<UiInputEvent>(e));
        if (ref<UiInputEvent>(e).kind == UiEventKind::Up && c.state_after_up >= 0)
            c.button().state = c.state_after_up;
        return ret(1);
    }
    static uint64_t draw(u32 r0, u32, u32, u32 x, u32 sp) {
        of(r0).draws.push_back({asf(x), asf(stack_arg(sp, 0))});
        return ret(r0);
    }
    static uint64_t nothing(u32 r0, u32, u32, u32, u32) { return ret(r0); }
    Child(float w, float h) {
        static u32 table[14];
        static u32 built_for = ~0u;
        if (built_for != ktest::load_generation()) {
            for (u32& s : table) s = ktest::stub_of("row_child_nothing", nothing);
            table[WidgetSlot::HandleEvent] = ktest::stub_of("row_child_event", event);
            table[WidgetSlot::Draw] = ktest::stub_of("row_child_draw", draw);
            built_for = ktest::load_generation();
        }
        button().base.vtable = gaddr(table);
        button().base.parent[2] = w;
        button().base.parent[3] = h;
        button().pointer = -1;
        ref<u32>(addr() + 196) = size.addr();
        ref<u32>(addr() + 192) = size.addr();
    }
    ButtonWidget& button() { return *reinterpret_cast<ButtonWidget*>(bytes); }
    u32 addr() { return gaddr(bytes); }
};
static_assert(offsetof(Child, bytes) == 0);

// A container whose vector of children lies at `offset`.
struct Container {
    alignas(8) u8 bytes[256] = {};
    std::vector<ElementRef> refs;
    std::vector<std::unique_ptr<Child>> kids;
    Container(u32 offset, int n, float w, float h) {
        for (int i = 0; i < n; ++i) kids.push_back(std::make_unique<Child>(w, h));
        for (auto& k : kids) refs.push_back({{k->addr(), 0}, 0});
        ref<u32>(addr() + offset) = gaddr(refs.data());
        ref<u32>(addr() + offset + 4) = gaddr(refs.data() + refs.size());
    }
    u32 addr() { return gaddr(bytes); }
};

UiInputEvent event(s32 kind, s32 x, s32 y, s32 pointer = 3) { return {0x777, kind, x, y, pointer, 0xe7}; }

void send(fn_t handler, Container& c, const UiInputEvent& e) {
    UiInputEvent copy = e;
    EXPECT_EQ(lo32(handler(c.addr(), gaddr(&copy), 0, 0, sp())), 0u);  // never consumed
}

class ButtonRows : public testing::Test {
protected:
    void SetUp() override {
        environment();
        g_row_drag.moved = 0;
        g_radio_takes_release = 1;
    }
};

TEST_F(ButtonRows, DownsReachTheChildUnderXWithLocalCoordinates) {
    struct Case {
        s32 x;
        int child;  // -1: nobody
        s32 local;
    };
    for (const Case& k :
         std::vector<Case>{{250, 2, 50}, {300, -1, 0}, {-10, 0, -10}, {0, 0, 0}, {-100, -1, 0}}) {
        SCOPED_TRACE(k.x);
        Container row(96, 3, 100, 40);
        send(f_000df484, row, event(UiEventKind::Down, k.x, 17));
        for (int i = 0; i < 3; ++i) {
            const auto& ev = row.kids[i]->events;
            if (i != k.child) {
                EXPECT_TRUE(ev.empty());
                continue;
            }
            ASSERT_EQ(ev.size(), 1u);
            EXPECT_EQ(ev[0].vtable, gaddr(vt_TouchDownEvent));
            EXPECT_EQ(ev[0].kind, UiEventKind::Down);
            EXPECT_EQ(ev[0].x, k.local);
            EXPECT_EQ(ev[0].y, 17);
            EXPECT_EQ(ev[0].pointer, 3);
            EXPECT_EQ(ev[0].extra, 0xe7u);
        }
        EXPECT_EQ(g_row_drag.last_x, float(k.x));
    }
}

TEST_F(ButtonRows, ADragCancelsThePressAndSwallowsTheRelease) {
    Container row(96, 3, 100, 40);
    Child& c = *row.kids[1];
    send(f_000df484, row, event(UiEventKind::Down, 150, 5));
    c.button().state = ButtonState::Pressed;                  // what the child's own handler would do
    send(f_000df484, row, event(UiEventKind::Move, 160, 5));  // exactly the threshold: no drag
    EXPECT_EQ(g_row_drag.moved, 0);
    EXPECT_EQ(c.button().state, ButtonState::Pressed);
    send(f_000df484, row, event(UiEventKind::Move, 161, 5));
    EXPECT_EQ(g_row_drag.moved, 1);
    EXPECT_EQ(c.button().state, ButtonState::Idle);
    c.button().state = ButtonState::Pressed;
    send(f_000df484, row, event(UiEventKind::Move, 152, 5));  // once a drag, every move cancels
    EXPECT_EQ(c.button().state, ButtonState::Idle);
    send(f_000df484, row, event(UiEventKind::Up, 155, 5));
    ASSERT_EQ(c.events.size(), 1u);  // only the down
    EXPECT_EQ(g_row_drag.moved, 0);
    EXPECT_EQ(g_row_drag.last_x, 155.0f);
    // The next tap works normally.
    send(f_000df484, row, event(UiEventKind::Down, 120, 5));
    send(f_000df484, row, event(UiEventKind::Up, 121, 5));
    ASSERT_EQ(c.events.size(), 3u);
    EXPECT_EQ(c.events[2].vtable, gaddr(vt_TouchUpEvent));
    EXPECT_EQ(c.events[2].x, 21);
}

TEST_F(ButtonRows, TicksReachEveryChildAndOtherKindsNone) {
    Container row(96, 3, 100, 40);
    send(f_000df484, row, event(UiEventKind::Tick, 16, 0));
    send(f_000df484, row, event(UiEventKind::Cancel, 16, 0));
    for (auto& k : row.kids) {
        ASSERT_EQ(k->events.size(), 1u);
        EXPECT_EQ(k->events[0].vtable, 0x777u);  // passed unchanged
    }
    Container empty(96, 0, 100, 40);
    send(f_000df484, empty, event(UiEventKind::Down, 16, 0));
    // Children without width take no touches instead of dividing by zero.
    Container flat(96, 2, 0, 40);
    send(f_000df484, flat, event(UiEventKind::Down, 16, 0));
    EXPECT_TRUE(flat.kids[0]->events.empty());
}

TEST_F(ButtonRows, WidthAndDrawingAdvance) {
    Container row(96, 3, 120, 40);
    EXPECT_EQ(lo32(f_000df44c(row.addr(), 0, 0, 0, sp())), 360u);
    Container empty(96, 0, 120, 40);
    EXPECT_EQ(lo32(f_000df44c(empty.addr(), 0, 0, 0, sp())), 0u);

    Container drawn(96, 3, 100, 40);
    f_000dc900(drawn.addr(), 1, 2, fbits(10), StackArgs(sp(), {fbits(20), 0, 0}).sp);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(drawn.kids[i]->draws.size(), 1u);
        EXPECT_EQ(drawn.kids[i]->draws[0],
                  (std::pair<float, float>{10.0f + 100 * i, 20.0f}));  // 100.5 truncated
        EXPECT_EQ(drawn.kids[i]->size.got[2], 100.0f);  // measured in the child's own parent size
    }
    Container group(92, 3, 100, 30);
    f_000dc848(group.addr(), 1, 2, fbits(10), StackArgs(sp(), {fbits(20), 0, 0}).sp);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(group.kids[i]->draws.at(0), (std::pair<float, float>{10.0f, 20.0f + 30 * i}));
}

TEST_F(ButtonRows, RadioGroupKeepsExactlyOneChildOn) {
    Container group(92, 3, 100, 30);
    auto& k = group.kids;
    k[1]->button().state = ButtonState::On;
    // Tapping child 2 turns it on: every other child goes idle.
    k[2]->state_after_up = ButtonState::On;
    send(f_000e0480, group, event(UiEventKind::Down, 5, 75));
    ASSERT_EQ(k[2]->events.size(), 1u);
    EXPECT_EQ(k[2]->events[0].y, 15);
    EXPECT_EQ(k[2]->events[0].x, 5);
    send(f_000e0480, group, event(UiEventKind::Up, 5, 75));
    EXPECT_EQ(k[1]->button().state, ButtonState::Idle);
    EXPECT_EQ(k[0]->button().state, ButtonState::Idle);
    EXPECT_EQ(k[2]->button().state, ButtonState::On);
    // Tapping the selected child (the press arms switching it off): it stays on.
    k[2]->button().state = ButtonState::Disarming;
    k[2]->state_after_up = ButtonState::Idle;
    send(f_000e0480, group, event(UiEventKind::Up, 5, 75));
    EXPECT_EQ(k[2]->button().state, ButtonState::On);
    // A move over a disarming child puts it back on.
    k[0]->button().state = ButtonState::Disarming;
    send(f_000e0480, group, event(UiEventKind::Move, 5, 10));
    EXPECT_EQ(k[0]->button().state, ButtonState::On);
    // Ticks and touches below the last child reach nobody.
    const size_t before = k[0]->events.size();
    send(f_000e0480, group, event(UiEventKind::Tick, 5, 10));
    send(f_000e0480, group, event(UiEventKind::Down, 5, 90));
    EXPECT_EQ(k[0]->events.size(), before);
}

TEST_F(ButtonRows, RadioGroupIgnoresReleasesWhileTheFlagIsClear) {
    g_radio_takes_release = 0;
    Container group(92, 2, 100, 30);
    group.kids[0]->button().state = ButtonState::On;
    group.kids[1]->button().state = ButtonState::Arming;
    group.kids[1]->state_after_up = ButtonState::On;
    send(f_000e0480, group, event(UiEventKind::Up, 5, 40));
    EXPECT_TRUE(group.kids[1]->events.empty());
    EXPECT_EQ(group.kids[1]->button().state, ButtonState::Arming);
    EXPECT_EQ(group.kids[0]->button().state, ButtonState::On);
}

}  // namespace
