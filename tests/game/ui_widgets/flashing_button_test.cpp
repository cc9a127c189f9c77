// The flashing button: the short and long blinks played by ticks, the fade of visual elements and
// of container subtrees, the stop that restores the look, the end callback called once, and the
// picking events claimed inside the hit area.
#include "widget_test_util.h"

using namespace wtest;

namespace {

std::vector<u32>& ended() {
    static std::vector<u32> v;
    return v;
}
uint64_t on_end(u32 storage, u32, u32, u32, u32) {
    ended().push_back(storage);
    return 0;
}

// A flashing button in memory: SetVisual recorded, a hit test over (0, 0)-(100, 50).
struct Flashing {
    alignas(8) u8 bytes[320] = {};
    SharedPtr element{};
    std::vector<s32> looks;
    u32 callback_table[2] = {};

    static Flashing& of(u32 r0) { return *reinterpret_cast<Flashing*>(ptr<u8>(r0)); }
    static uint64_t set_visual(u32 r0, u32 on, u32, u32, u32) {
        of(r0).looks.push_back(s32(on));
        return ret(r0);
    }
    static uint64_t hit(u32, u32 x, u32 y, u32, u32) {
        return ret(s32(x) >= 0 && s32(x) < 100 && s32(y) >= 0 && s32(y) < 50);
    }
    static uint64_t nothing(u32 r0, u32, u32, u32, u32) { return ret(r0); }

    explicit Flashing(SharedPtr e) : element(e) {
        static u32 table[14];
        static u32 built_for = ~0u;
        if (built_for != ktest::load_generation()) {
            for (u32& s : table) s = ktest::stub_of("flash_nothing", nothing);
            table[WidgetSlot::SetVisual] = ktest::stub_of("flash_visual", set_visual);
            table[WidgetSlot::HitTest] = ktest::stub_of("flash_hit", hit);
            table[WidgetSlot::CanToggle] = ktest::stub_of("flash_hit", hit);
            built_for = ktest::load_generation();
        }
        b().base.vtable = gaddr(table);
        b().base.enabled = 1;
        b().base.last_on = 1;
        b().pointer = -1;
        b().min_press_time = 200;
        b().state = ButtonState::Idle;
        ref<SharedPtr>(addr() + 188) = element;
        f_0005788c(addr() + 216, 0, 0, 0, sp());  // the blink track, as the constructor makes it
        callback_table[1] = ktest::stub_of("flash_end", on_end);
    }
    ~Flashing() { uitest::release(element); }
    ButtonWidget& b() { return *reinterpret_cast<ButtonWidget*>(bytes); }
    u32 addr() { return gaddr(bytes); }
    bool blinking() { return ref<u8>(addr() + 212); }
    u32 send(s32 kind, s32 x = 0, s32 y = 0) {
        UiInputEvent e{0, kind, x, y, 0, 0};
        return lo32(f_000e01d8(addr(), gaddr(&e), 0, 0, sp()));
    }
    // A plain callable: the manager word with bit 0 set and the invoker in its table's entry 1.
    CallbackHolder callback() { return {gaddr(callback_table) | 1, {0x51, 0x52, 0x53}}; }
};

float fade(u32 visual) { return ref<UiVisualElement>(visual).opacity; }

class FlashingButton : public testing::Test {
protected:
    void SetUp() override {
        environment();
        ended().clear();
    }
};

TEST_F(FlashingButton, ShortBlinkPlaysItsTrackThenStopsWithoutCallback) {
    Flashing f(uitest::make(uitest::Kind::Visual));
    ref<u8>(f.element.obj + 84) = 0;
    ref<CallbackHolder>(f.addr() + 276) = f.callback();  // installed before: the short start clears it
    f_000de980(f.addr(), 0, 0, 0, sp());
    EXPECT_TRUE(f.blinking());
    EXPECT_EQ(ref<u8>(f.element.obj + 84), 1);
    EXPECT_EQ(fade(f.element.obj), 1.0f);
    EXPECT_EQ(ref<u32>(f.addr() + 276), 0u);
    float lowest = 1.0f;
    int ticks = 0;
    while (f.blinking() && ticks < 20) {
        f.send(UiEventKind::Tick, 50);
        lowest = std::min(lowest, fade(f.element.obj));
        ++ticks;
    }
    EXPECT_FALSE(f.blinking());
    EXPECT_LT(lowest, 1.0f);  // the dimmed keys were reached
    EXPECT_GE(ticks * 50, 500);
    EXPECT_LT(ticks * 50, 1000);  // the track moves on one tick after each key's end
    EXPECT_EQ(fade(f.element.obj), 1.0f);
    EXPECT_EQ(f.looks, (std::vector<s32>{1}));  // the recorded look again
    EXPECT_TRUE(ended().empty());
    EXPECT_EQ(ref<u8>(f.element.obj + 84), 1);
}

TEST_F(FlashingButton, LongBlinkCallsItsCallbackOnce) {
    Flashing f(uitest::make(uitest::Kind::Visual));
    CallbackHolder cb = f.callback();
    f_000debc4(f.addr(), gaddr(&cb), 0, 0, sp());
    int ticks = 0;
    while (f.blinking() && ticks < 40) {
        f.send(UiEventKind::Tick, 50);
        ++ticks;
    }
    EXPECT_GE(ticks * 50, 1000);
    ASSERT_EQ(ended().size(), 1u);
    EXPECT_EQ(ended()[0], f.addr() + 280);
    for (int i = 0; i < 5; ++i) f.send(UiEventKind::Tick, 50);
    EXPECT_EQ(ended().size(), 1u);
    // The button's own tick handling ran on every tick, also on the stopping one.
    EXPECT_EQ(f.b().time_in_state, 50 * (ticks + 5));
}

TEST_F(FlashingButton, StopFromOutsideCallsNoCallback) {
    Flashing f(uitest::make(uitest::Kind::Visual));
    CallbackHolder cb = f.callback();
    f_000debc4(f.addr(), gaddr(&cb), 0, 0, sp());
    f.send(UiEventKind::Tick, 150);
    f_000de800(f.addr(), 0, 0, 0, sp());
    EXPECT_FALSE(f.blinking());
    EXPECT_EQ(fade(f.element.obj), 1.0f);
    for (int i = 0; i < 30; ++i) f.send(UiEventKind::Tick, 50);
    EXPECT_TRUE(ended().empty());
}

TEST_F(FlashingButton, ContainersFadeTheirSubtreeAndOtherElementsKeepTheirFade) {
    SharedPtr layout = uitest::new_layout();
    const u32 inner = uitest::add(layout, uitest::Kind::Visual, u"inner");
    Flashing box(uitest::container(layout));
    uitest::release(layout);
    f_000de980(box.addr(), 0, 0, 0, sp());
    float lowest = 1.0f;
    for (int i = 0; i < 4; ++i) {
        box.send(UiEventKind::Tick, 50);
        lowest = std::min(lowest, fade(inner));
    }
    EXPECT_LT(lowest, 1.0f);

    Flashing plain(uitest::make(uitest::Kind::Plain));
    ref<u8>(plain.element.obj + 84) = 0;
    const std::vector<u8> before(ptr<u8>(plain.element.obj), ptr<u8>(plain.element.obj) + UI_ELEMENT_SIZE);
    f_000de980(plain.addr(), 0, 0, 0, sp());
    for (int i = 0; i < 4; ++i) plain.send(UiEventKind::Tick, 50);
    std::vector<u8> after(ptr<u8>(plain.element.obj), ptr<u8>(plain.element.obj) + UI_ELEMENT_SIZE);
    EXPECT_EQ(after[84], 1);
    after[84] = 0;
    EXPECT_EQ(after, before);  // only made visible
}

TEST_F(FlashingButton, PickingEventsAreClaimedInsideTheHitArea) {
    Flashing f(uitest::make(uitest::Kind::Visual));
    struct Case {
        s32 kind, x, y;
        u8 enabled;
        u32 want;
    };
    for (const Case& c : std::vector<Case>{{1001, 10, 10, 1, 1},
                                           {1003, 99, 49, 1, 1},
                                           {1001, 150, 10, 1, 0},
                                           {1001, 10, 10, 0, 0},
                                           {1002, 10, 10, 1, 0}}) {
        f.b().base.enabled = c.enabled;
        EXPECT_EQ(f.send(c.kind, c.x, c.y), c.want) << c.kind << " " << c.x;
        EXPECT_EQ(f.b().state, ButtonState::Idle);
    }
    // A press is still the button's own.
    f.b().base.enabled = 1;
    EXPECT_EQ(f.send(UiEventKind::Down, 10, 10), 1u);
    EXPECT_EQ(f.b().state, ButtonState::Pressed);
}

}  // namespace
