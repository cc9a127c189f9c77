// The drag tracker (slop, layout conversion, finger-cancel to the second receiver, report flag,
// pass-through), the swipe recogniser (length and direction limits) and the virtual stick
// (neutral zone, ranges, unit mode, easing, invert, up flag, jump re-centre, delta mode, lines).
#include <cmath>

#include "game/controls/touch/touch_layout.h"
#include "game/world/screen_scale.h"
#include "touch_test_util.h"

using namespace touchtest;

namespace {

constexpr s32 kSlop = 10;

void set_up(float scale = 1.0f) {
    ensure_environment();
    g_screen_scale.scale = scale;
    g_screen_scale.aspect = 1.0f;
    ref<s32>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + 472) = kSlop;
}

u32 send(u32 handler, s32 kind, s32 x, s32 y, s32 finger = 0, u32 flags = 0) {
    TouchPointEvent e{0, kind, x, y, finger, flags};
    return lo32(vcall(handler, HANDLER_HANDLE, gaddr(&e), 0, 0, sp())) & 0xFF;
}

struct Tracker {
    alignas(8) DragTracker t{};
    Receiver rx, second;
    Tracker() {
        f_00079c60(addr(), 0, 0, 0, sp());
        t.base.receiver = rx.addr();
        t.base.receiver2 = second.addr();
    }
    ~Tracker() { vcall(addr(), HANDLER_DESTROY, 0, 0, 0, sp()); }
    u32 addr() { return gaddr(&t); }
};

struct Stick {
    alignas(8) VirtualStick k{};
    Receiver rx;
    Stick() {
        f_0007cb44(addr(), 0, 0, 0, sp());
        k.base.receiver = rx.addr();
        k.stick = 5;
    }
    ~Stick() { vcall(addr(), HANDLER_DESTROY, 0, 0, 0, sp()); }
    u32 addr() { return gaddr(&k); }
    // Output of one update with the given offsets.
    Posted update(float x, float y) {
        rx.got.clear();
        f_0007c614(addr(), fbits(x), fbits(y), 0, sp());
        EXPECT_EQ(rx.got.size(), 1u);
        return rx.got.empty() ? Posted{} : rx.got[0];
    }
};

}  // namespace

TEST(DragTracker, FreshTrackerDetectsOnReleaseAndConsumesNothing) {
    set_up();
    Tracker d;
    EXPECT_EQ(std::vector<u8>({d.t.adopt, d.t.detect, d.t.passThrough, d.t.cancel}),
              std::vector<u8>({0, 0, 1, 1}));
    EXPECT_EQ(send(d.addr(), TOUCH_DOWN, 100, 100), 0u);
    EXPECT_EQ(send(d.addr(), TOUCH_MOVE, 150, 100), 0u);
    EXPECT_TRUE(d.rx.got.empty());  // no detection on moves
    EXPECT_EQ(send(d.addr(), TOUCH_UP, 160, 100), 0u);
    ASSERT_EQ(d.rx.kinds(), std::vector<s32>{TOUCH_DRAG});
    const Posted& p = d.rx.got[0];
    EXPECT_EQ(std::vector<s32>({p.word(8), p.word(12), p.word(16), p.word(20), p.word(24), p.word(28)}),
              std::vector<s32>({15, 100, 100, 160, 100, 0}));
    ASSERT_EQ(d.second.kinds(), std::vector<s32>{TOUCH_CANCEL});
    EXPECT_EQ(std::vector<s32>({d.second.got[0].word(8), d.second.got[0].word(16)}),
              std::vector<s32>({160, 0}));
}

TEST(DragTracker, SlopBoundaryReportFlagAndPassThrough) {
    set_up(2.0f);  // events in pixels, tracked in layout units (half)
    Tracker d;
    d.t.detect = 1;
    d.t.passThrough = 0;
    EXPECT_EQ(send(d.addr(), TOUCH_DOWN, 200, 200), 1u);
    EXPECT_EQ(d.t.slot[0].startX, 100);
    EXPECT_EQ(send(d.addr(), TOUCH_MOVE, 212, 216), 0u);  // 6, 8 units: exactly the slop
    EXPECT_TRUE(d.rx.got.empty());
    EXPECT_EQ(send(d.addr(), TOUCH_MOVE, 214, 216), 1u);  // 7, 8: beyond
    EXPECT_EQ(send(d.addr(), TOUCH_MOVE, 240, 200), 1u);
    EXPECT_EQ(d.rx.kinds(), (std::vector<s32>{TOUCH_DRAG, TOUCH_DRAG}));
    EXPECT_EQ(d.rx.got[1].word(12), 100);  // same start every time
    EXPECT_EQ(d.rx.got[1].word(20), 120);
    // Report off: the cancel still goes out, no drag, still consumed.
    d.rx.got.clear();
    d.second.got.clear();
    EXPECT_EQ(send(d.addr(), TOUCH_MOVE, 260, 200, 0, TOUCH_FLAG_SILENT), 1u);
    EXPECT_TRUE(d.rx.got.empty());
    EXPECT_EQ(d.second.got.size(), 1u);
    // Disabled: not consumed and nothing posted, but the cancel (which ignores the byte) is sent.
    d.t.base.enabled = 0;
    d.second.got.clear();
    EXPECT_EQ(send(d.addr(), TOUCH_UP, 280, 200), 0u);
    EXPECT_TRUE(d.rx.got.empty());
    EXPECT_EQ(d.second.got.size(), 1u);
    EXPECT_EQ(d.t.slot[0].held, 0);
}

TEST(DragTracker, FingersRegionAdoptCancelAndTicks) {
    set_up();
    Tracker d;
    FakeObject region{"region"};
    region.hook = [](u32 slot, u32 x, u32, u32, u32) -> u64 { return slot == 2 && s32(x) < 100 ? 1 : 0; };
    const SharedPtr empty = d.t.base.region.ptr;
    d.t.base.region.ptr = {region.addr(), 0};
    send(d.addr(), TOUCH_DOWN, 150, 0, 1);  // outside
    EXPECT_EQ(d.t.slot[1].held, 0);
    send(d.addr(), TOUCH_MOVE, 50, 0, 1);  // no adopting
    EXPECT_EQ(d.t.slot[1].held, 0);
    d.t.adopt = 1;
    send(d.addr(), TOUCH_MOVE, 150, 0, 1);  // adopting, but outside
    EXPECT_EQ(d.t.slot[1].held, 0);
    send(d.addr(), TOUCH_MOVE, 50, 0, 1);
    EXPECT_EQ(d.t.slot[1].held, 1);
    EXPECT_EQ(d.t.slot[1].startX, 50);
    TouchTickEvent t = tick(16);
    vcall(d.addr(), HANDLER_HANDLE, gaddr(&t), 0, 0, sp());
    vcall(d.addr(), HANDLER_HANDLE, gaddr(&t), 0, 0, sp());
    EXPECT_EQ(d.t.slot[1].time, 32);
    send(d.addr(), TOUCH_CANCEL, 0, 0, 1);
    EXPECT_EQ(d.t.slot[1].held, 0);
    for (s32 f : {12, -1}) {
        send(d.addr(), TOUCH_DOWN, 10, 10, f);
        send(d.addr(), TOUCH_UP, 90, 10, f);
    }
    EXPECT_TRUE(d.rx.got.empty());
    send(d.addr(), TOUCH_DOWN, 10, 10, 11);
    vcall(d.addr(), HANDLER_RESET, 0, 0, 0, sp());
    EXPECT_EQ(d.t.slot[11].held, 0);
    d.t.base.region.ptr = empty;
}

TEST(SwipeRecogniser, LengthLimitsDirectionThresholdAndRegion) {
    set_up();
    alignas(8) SwipeRecogniser w{};
    f_0007a5ec(gaddr(&w), 0, 0, 0, sp());
    EXPECT_EQ(std::vector<s32>({w.minLength, w.maxLength, w.value}), std::vector<s32>({0, -1, 13}));
    Receiver rx;
    w.base.receiver = rx.addr();
    w.value = 14;
    w.minLength = 30;
    w.maxLength = 50;
    w.dirX = 1.0f;
    w.dirY = 0.0f;
    w.dirZ = 0.0f;
    w.threshold = 0.6f;
    struct Case {
        s32 dx, dy;
        bool fires;
    } cases[] = {
        {30, 0, true},    // exactly the minimum
        {29, 0, false},   // too short
        {50, 0, true},    // exactly the maximum
        {51, 0, false},   // too long
        {20, 40, false},  // direction 0.45
        {40, 30, true},   // direction 0.8
        {-40, 0, false},  // the other way
    };
    for (const Case& c : cases) {
        rx.got.clear();
        TouchDragEvent e{0, TOUCH_DRAG, 15, 100, 100, 100 + c.dx, 100 + c.dy, 0};
        vcall(gaddr(&w), HANDLER_HANDLE, gaddr(&e), 0, 0, sp());
        EXPECT_EQ(rx.got.size(), c.fires ? 1u : 0u) << c.dx << "," << c.dy;
    }
    // A direction test exactly at the threshold fires; any length without a maximum.
    w.threshold = 1.0f;
    w.maxLength = -1;
    rx.got.clear();
    rx.consume = true;
    TouchDragEvent far{0, TOUCH_DRAG, 15, 0, 0, 5000, 0, 0};
    EXPECT_EQ(lo32(vcall(gaddr(&w), HANDLER_HANDLE, gaddr(&far), 0, 0, sp())) & 0xFF, 1u);
    ASSERT_EQ(rx.got.size(), 1u);
    EXPECT_EQ(rx.got[0].kind(), TOUCH_ACTION);
    EXPECT_EQ(rx.got[0].word(8), 14);
    // Other kinds, and drags starting outside the region, are ignored.
    FakeObject region{"region"};
    region.answers[2] = 0;
    const SharedPtr empty = w.base.region.ptr;
    w.base.region.ptr = {region.addr(), 0};
    rx.got.clear();
    vcall(gaddr(&w), HANDLER_HANDLE, gaddr(&far), 0, 0, sp());
    TouchPointEvent tap{0, TOUCH_TAP, 0, 0, 0, 0};
    w.base.region.ptr = empty;
    vcall(gaddr(&w), HANDLER_HANDLE, gaddr(&tap), 0, 0, sp());
    EXPECT_TRUE(rx.got.empty());
    vcall(gaddr(&w), HANDLER_DESTROY, 0, 0, 0, sp());
}

TEST(VirtualStick, UpdateTable) {
    set_up();
    struct Case {
        const char* name;
        s32 neutral, rangeX, rangeY, up;
        u8 unit, invert;
        float x, y;
        float outX, outY;
        u32 upFlag;
    } cases[] = {
        {"inside the neutral zone", 10, 0, 0, 0, 0, 0, 6, 7, 0, 0, 0},
        {"exactly the neutral radius", 10, 0, 0, 0, 0, 0, 6, 8, 6, 8, 0},
        {"ranges", 10, 110, 60, 0, 0, 0, 60, -35, 0.5f, -0.5f, 0},
        {"x of 0 with a range", 10, 110, 0, 0, 0, 0, 0, 40, 0.1f, 40, 0},
        {"unit mode", 0, 0, 0, 0, 1, 0, 3, -4, 0.6f, -0.8f, 0},
        {"unit mode at the origin", 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0},
        {"up flag at the threshold", 0, 0, 0, 50, 0, 0, 0, -50, 0, -50, 1},
        {"up flag short of it", 0, 0, 0, 50, 0, 0, 0, -49, 0, -49, 0},
        {"invert", 0, 0, 0, 0, 0, 1, 2, 3, 2, -3, 0},
    };
    for (const Case& c : cases) {
        Stick s;
        s.k.neutral = c.neutral;
        s.k.rangeX = c.rangeX;
        s.k.rangeY = c.rangeY;
        s.k.upThreshold = c.up;
        s.k.unitMode = c.unit;
        s.k.invert = c.invert;
        const Posted p = s.update(c.x, c.y);
        EXPECT_EQ(p.kind(), TOUCH_STICK) << c.name;
        EXPECT_EQ(p.word(8), 5) << c.name;
        EXPECT_FLOAT_EQ(p.fl(12), c.outX) << c.name;
        EXPECT_FLOAT_EQ(p.fl(16), c.outY) << c.name;
        EXPECT_EQ(u32(p.word(20)), c.upFlag) << c.name;
    }
    // Invert of a zero output is -0.0.
    Stick s;
    s.k.invert = 1;
    EXPECT_TRUE(std::signbit(s.update(0, 0).fl(16)));
    // Easing: curve 1 (reverse, 1 - |v|) at full weight keeps the sign of the input.
    Stick e;
    e.k.curve = 1;
    const Posted p = e.update(0.25f, -0.75f);
    EXPECT_FLOAT_EQ(p.fl(12), 0.75f);
    EXPECT_FLOAT_EQ(p.fl(16), -0.25f);
    EXPECT_FLOAT_EQ(e.update(0.0f, 0.0f).fl(12), 0.0f);
}

TEST(VirtualStick, TouchStreams) {
    set_up();
    {
        Stick s;
        FakeObject region{"region"};
        region.hook = [](u32 slot, u32 x, u32, u32, u32) -> u64 { return slot == 2 && s32(x) < 500 ? 1 : 0; };
        const SharedPtr empty = s.k.base.region.ptr;
        s.k.base.region.ptr = {region.addr(), 0};
        // Down outside: the origin moves, nothing tracked or posted.
        EXPECT_EQ(send(s.addr(), TOUCH_DOWN, 600, 50, 2), 0u);
        EXPECT_EQ(std::vector<s32>({s.k.originX, s.k.finger}), std::vector<s32>({600, -1}));
        EXPECT_TRUE(s.rx.got.empty());
        // Down inside: a centred event, consumed.
        EXPECT_EQ(send(s.addr(), TOUCH_DOWN, 100, 100, 2), 1u);
        EXPECT_EQ(send(s.addr(), TOUCH_DOWN, 200, 200, 3), 0u);  // one finger at a time
        EXPECT_EQ(send(s.addr(), TOUCH_MOVE, 250, 100, 3), 0u);  // not its finger
        // First move at the jump limit re-centres silently; the next reports from there.
        EXPECT_EQ(send(s.addr(), TOUCH_MOVE, 200, 100, 2), 0u);
        EXPECT_EQ(send(s.addr(), TOUCH_MOVE, 230, 90, 2), 1u);
        EXPECT_EQ(send(s.addr(), TOUCH_UP, 230, 90, 2), 1u);
        ASSERT_EQ(s.rx.got.size(), 3u);
        EXPECT_EQ(std::vector<float>(
                      {s.rx.got[0].fl(12), s.rx.got[1].fl(12), s.rx.got[1].fl(16), s.rx.got[2].fl(12)}),
                  std::vector<float>({0.0f, 30.0f, -10.0f, 0.0f}));
        EXPECT_EQ(s.k.finger, -1);
        s.k.base.region.ptr = empty;
    }
    {
        // Delta mode: each move reports the change since the last; the release posts nothing.
        Stick s;
        s.k.deltaMode = 1;
        s.k.passThrough = 1;
        EXPECT_EQ(send(s.addr(), TOUCH_DOWN, 100, 100), 0u);
        send(s.addr(), TOUCH_MOVE, 110, 100);
        send(s.addr(), TOUCH_MOVE, 115, 104);
        send(s.addr(), TOUCH_UP, 115, 104);
        ASSERT_EQ(s.rx.got.size(), 2u);
        EXPECT_EQ(std::vector<float>({s.rx.got[0].fl(12), s.rx.got[1].fl(12), s.rx.got[1].fl(16)}),
                  std::vector<float>({10.0f, 5.0f, 4.0f}));
    }
    {
        // Reset centres a tracked stick; a disabled stick ignores everything.
        Stick s;
        send(s.addr(), TOUCH_DOWN, 100, 100, 4);
        s.rx.got.clear();
        vcall(s.addr(), HANDLER_RESET, 0, 0, 0, sp());
        EXPECT_EQ(s.rx.got.size(), 1u);
        EXPECT_EQ(s.k.finger, -1);
        s.k.base.enabled = 0;
        EXPECT_EQ(send(s.addr(), TOUCH_DOWN, 300, 300, 1), 0u);
        EXPECT_EQ(s.k.originX, 100);
    }
}

TEST(VirtualStick, OriginPullAtTheTopAndBottomLines) {
    set_up();
    Stick s;
    s.k.topLine = 100;
    s.k.upThreshold = 50;
    s.k.bottomLine = 400;
    s.k.neutral = 30;
    struct Case {
        s32 oy, y, expected;
    };
    // Above the top line and closer than U: pulled to y + U; below the bottom line and closer
    // than D: pulled to y - D; otherwise the origin stays, also for a finger on a line or on the
    // origin itself.
    for (const Case& c : {Case{120, 90, 140}, Case{160, 90, 160}, Case{120, 110, 120}, Case{400, 410, 380},
                          Case{370, 410, 370}, Case{405, 380, 405}, Case{120, 100, 120}, Case{390, 400, 390},
                          Case{90, 90, 90}, Case{410, 410, 410}}) {
        s.k.originY = c.oy;
        f_0007c594(s.addr(), 0, u32(c.y), 0, sp());
        EXPECT_EQ(s.k.originY, c.expected) << c.oy << " " << c.y;
    }
}
