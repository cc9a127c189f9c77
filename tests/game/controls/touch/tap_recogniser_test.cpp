// The tap recogniser: scripted touch streams and the gestures they post, finger index limits,
// the tap slop and double-tap radius (with the touch radii patch), take-over of waiting taps,
// silent touches, reset and the region test of the handler base.
#include <cstdlib>
#include <string>

#include "game/camera/utility_support.h"
#include "runtime/front/screen_size.h"
#include "touch_test_util.h"

using namespace touchtest;

namespace {

// Durations in tick units. A touch held for kHold is no longer a tap, and one held for kLong
// becomes a long press.
constexpr s32 kHold = 200, kLong = 500, kDoubleWindow = 300, kMultiWindow = 150;

// Writes the thresholds into the tuning object that f_0022f7b8 returns. Tests call this before
// running a script, because others store a different radius or slop there.
void set_tuning(s32 radius = 30, s32 slop = 10) {
    const u32 t = lo32(f_0022f7b8(0, 0, 0, 0, sp()));
    ref<s32>(t + 468) = radius;
    ref<s32>(t + 472) = slop;
    ref<s32>(t + 476) = kHold;
    ref<s32>(t + 480) = kLong;
    ref<s32>(t + 484) = kDoubleWindow;
    ref<s32>(t + 488) = kMultiWindow;
}

// One step of a script: a raw event or a tick.
struct Step {
    // For TOUCH_TICK the x field holds the elapsed time instead of a coordinate, as wait() fills
    // it.
    s32 kind;
    s32 x = 0, y = 0, finger = 0;
    u32 flags = 0;
};
Step down(s32 x, s32 y, s32 f = 0, u32 flags = 0) { return {TOUCH_DOWN, x, y, f, flags}; }
Step move(s32 x, s32 y, s32 f = 0) { return {TOUCH_MOVE, x, y, f}; }
Step up(s32 x, s32 y, s32 f = 0) { return {TOUCH_UP, x, y, f}; }
Step cancel(s32 f = 0) { return {TOUCH_CANCEL, 0, 0, f}; }
Step wait(s32 dt) { return {TOUCH_TICK, dt}; }

// Owns one recogniser in raw storage, built by f_0007b49c and destroyed through its own table. The
// 364 bytes are a 28-byte header followed by twelve 28-byte finger records: 28 + 12 * 28.
struct Rig {
    alignas(8) u8 obj[364] = {};
    Receiver rx;
    Rig() {
        ensure_environment();
        f_0007b49c(addr(), 0, 0, 0, sp());
        ref<TouchHandler>(addr()).receiver = rx.addr();
    }
    ~Rig() { vcall(addr(), HANDLER_DESTROY, 0, 0, 0, sp()); }
    u32 addr() { return gaddr(obj); }
    // Address of a field in finger i's record; record 1, offset 16 is byte 28 + 28 + 16 = 72. The
    // tests read the double-tap wait at 16, the multi-finger wait at 20, the second-tap flag at 24
    // and the reporting flag at 25.
    u32 rec(s32 i, u32 offset) { return addr() + 28 + 28 * u32(i) + offset; }
    // Feeds the steps in order through the handler's table. The low byte of the answer must be 0
    // for every event, so the recogniser never claims one, even when it posts a gesture.
    void run(const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            if (s.kind == TOUCH_TICK) {
                TouchTickEvent e = tick(s.x);
                EXPECT_EQ(lo32(vcall(addr(), HANDLER_HANDLE, gaddr(&e), 0, 0, sp())) & 0xFF, 0u);
            } else {
                TouchPointEvent e{0, s.kind, s.x, s.y, s.finger, s.flags};
                EXPECT_EQ(lo32(vcall(addr(), HANDLER_HANDLE, gaddr(&e), 0, 0, sp())) & 0xFF, 0u);
            }
        }
    }
    // "kind:finger" of every posted event.
    std::string posted() {
        // Each entry ends with a space, the last one too, so expected strings need that trailing
        // space.
        std::string out;
        for (const Posted& p : rx.got)
            out += std::to_string(p.kind()) + ":" + std::to_string(p.word(16)) + " ";
        return out;
    }
};

// Sets the scaling switch and the drawable height for one scope, then removes the variable and
// puts the height back. A null setting means unset, which is a different case from an empty
// string.
struct ScopedEnv {
    ScopedEnv(const char* v, u32 height) : saved_h(cv_touch_output_h) {
        if (v)
            setenv("CV_REANIMATED_TOUCH", v, 1);
        else
            unsetenv("CV_REANIMATED_TOUCH");
        cv_touch_output_h = height;
    }
    ~ScopedEnv() {
        unsetenv("CV_REANIMATED_TOUCH");
        cv_touch_output_h = saved_h;
    }
    u32 saved_h;
};

}  // namespace

TEST(TapRecogniser, ScriptedStreamsPostTheirGestures) {
    ensure_environment();
    set_tuning();
    // By the cases, 1001 is a tap, 1002 a single tap, 1003 a long press, 1004 a double tap and
    // 1005 a two-finger tap. A tap is posted at release and its single tap once 300 units pass
    // without a second touch, so wait(299) is too short and one more unit posts it. Slop is a
    // straight-line distance: (6, 8) is exactly 10 and keeps the tap, while (6, 9) is about 10.8
    // and cancels it.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        // The receiver's answer to a posted event; a consumed tap starts no wait for a single tap.
        bool consume;
        const char* expected;
    } cases[] = {
        {"tap then single tap",
         {down(100, 100), wait(50), up(100, 100), wait(299), wait(1)},
         false,
         "1001:0 1002:0 "},
        {"consumed tap has no single tap", {down(100, 100), up(100, 100), wait(400)}, true, "1001:0 "},
        {"double tap",
         {down(100, 100), up(100, 100), wait(100), down(110, 100, 1), up(110, 100, 1), wait(400)},
         false,
         "1001:0 1001:1 1004:1 "},
        {"second touch at the radius makes a two-finger tap",
         {down(100, 100), up(100, 100), wait(100), down(130, 100, 1), up(130, 100, 1)},
         false,
         "1001:0 1005:1 "},
        {"long press once, and no tap at release",
         {down(100, 100), wait(499), wait(1), wait(100), up(100, 100), wait(400)},
         false,
         "1003:0 "},
        {"hold at the tap limit is no tap",
         {down(100, 100), wait(kHold), up(100, 100), wait(400)},
         false,
         ""},
        {"two-finger tap beside a waiting tap",
         {down(100, 100), up(100, 100), wait(50), down(500, 500, 3), up(500, 500, 3), wait(300)},
         false,
         "1001:0 1005:3 1002:0 "},
        {"release beside a finger still down waits for the multi-finger window",
         {down(100, 100), down(500, 500, 1), up(100, 100), wait(149), wait(1)},
         false,
         "1001:0 "},
        {"silent touch reports nothing",
         {down(100, 100, 0, TOUCH_FLAG_SILENT), up(100, 100), wait(400)},
         false,
         ""},
        {"cancel ends the touch", {down(100, 100), cancel(), up(100, 100), wait(400)}, false, ""},
        {"finger indices outside 0..11 are ignored",
         {down(1, 1, 12), up(1, 1, 12), down(1, 1, -1), up(1, 1, -1), wait(400)},
         false,
         ""},
        {"move of exactly the slop keeps the tap",
         {down(100, 100), move(106, 108), up(106, 108)},
         false,
         "1001:0 "},
        {"move beyond the slop cancels",
         {down(100, 100), move(106, 109), up(106, 109), wait(400)},
         false,
         ""},
    };
    for (const Case& c : cases) {
        // A new recogniser for each case, so that a tap still waiting in one script cannot pair
        // with a touch in the next.
        Rig rig;
        rig.rx.consume = c.consume;
        rig.run(c.steps);
        EXPECT_EQ(rig.posted(), c.expected) << c.name;
    }
}

TEST(TapRecogniser, GestureEventsCarryPositionsAndClass) {
    ensure_environment();
    set_tuning();
    Rig rig;
    // The second touch lands about 350 pixels from the waiting tap, far outside the radius of 30,
    // so it makes a two-finger tap and not a double tap.
    rig.run({down(100, 120), up(100, 120), wait(10), down(400, 300, 2), up(400, 300, 2)});
    ASSERT_EQ(rig.rx.got.size(), 2u);
    const Posted& tap = rig.rx.got[0];
    EXPECT_EQ(tap.word(8), 100);
    EXPECT_EQ(tap.word(12), 120);
    EXPECT_EQ(tap.word(20), 0);
    // A two-finger tap holds its own position and finger at 8, 12 and 16, then those of the
    // waiting tap at 24, 28 and 32.
    const Posted& two = rig.rx.got[1];
    EXPECT_EQ(two.kind(), TOUCH_TWO_FINGER_TAP);
    EXPECT_EQ(
        std::vector<s32>({two.word(8), two.word(12), two.word(16), two.word(24), two.word(28), two.word(32)}),
        std::vector<s32>({400, 300, 2, 100, 120, 0}));
    EXPECT_NE(two.words[0], tap.words[0]);  // each kind has its own class
}

TEST(TapRecogniser, WaitingTapsAreTakenOverByTheNearestLowerIndexFirst) {
    ensure_environment();
    // Both records wait 30 pixels from the query point. The radius itself is outside the reach, so
    // the default of 30 would find neither.
    set_tuning(40);
    Rig rig;
    // Records 0 and 1 released beside other fingers, waiting at equal distance from (100, 100).
    rig.run({down(70, 100, 0), down(130, 100, 1), up(70, 100, 0), down(500, 500, 2), up(130, 100, 1)});
    EXPECT_EQ(ref<s32>(rig.rec(1, 16)), kDoubleWindow);
    // f_0007aefc returns the index of the nearest waiting record, or -1 if none is within the
    // radius. On equal distance the lower index wins.
    EXPECT_EQ(s32(lo32(f_0007aefc(rig.addr(), 100, 100, 0, sp()))), 0);
    // A silent touch is still tracked and takes over record 0's wait.
    rig.run({down(100, 100, 5, TOUCH_FLAG_SILENT)});
    // Taking over a tap clears both of its waits, so record 0 can post nothing later. Record 1
    // keeps its full waits, as no tick has run.
    EXPECT_EQ(ref<s32>(rig.rec(0, 16)), 0);
    EXPECT_EQ(ref<s32>(rig.rec(0, 20)), 0);
    EXPECT_EQ(ref<s32>(rig.rec(1, 16)), kDoubleWindow);
    EXPECT_EQ(ref<s32>(rig.rec(1, 20)), kMultiWindow);
    EXPECT_EQ(ref<u8>(rig.rec(5, 24)), 1);  // second tap
    EXPECT_EQ(ref<u8>(rig.rec(5, 25)), 0);  // reports nothing
    EXPECT_EQ(s32(lo32(f_0007aefc(rig.addr(), 100, 100, 0, sp()))), 1);
    EXPECT_TRUE(rig.rx.got.empty());
}

TEST(TapRecogniser, ResetForgetsTouchesAndWaits) {
    ensure_environment();
    set_tuning();
    Rig rig;
    // Leaves three different states behind: finger 0 waits after a tap, finger 1 is still down,
    // and finger 2 waits after a release beside finger 1.
    rig.run({down(10, 10, 0), up(10, 10, 0), down(50, 50, 1), down(300, 300, 2), up(300, 300, 2)});
    EXPECT_EQ(s32(lo32(f_0007adb0(rig.addr(), 0, 0, 0, sp()))), 1);
    vcall(rig.addr(), HANDLER_RESET, 0, 0, 0, sp());
    EXPECT_EQ(s32(lo32(f_0007adb0(rig.addr(), 0, 0, 0, sp()))), 0);
    for (s32 i = 0; i < 3; i++) {
        EXPECT_EQ(ref<s32>(rig.rec(i, 16)), 0) << i;
        EXPECT_EQ(ref<s32>(rig.rec(i, 20)), 0) << i;
        EXPECT_EQ(ref<u8>(rig.rec(i, 25)), 1) << i;
    }
    EXPECT_EQ(ref<s32>(rig.rec(2, 4)), 300);  // positions stay
    rig.rx.got.clear();
    // One tick longer than every window and the long-press limit, so any wait or hold that
    // survived the reset would post here.
    rig.run({wait(1000)});
    EXPECT_EQ(rig.posted(), "");
}

TEST(TapRecogniser, DisabledOrReceiverlessPostsNothingAndStartsTheWait) {
    ensure_environment();
    set_tuning();
    Rig rig;
    // With the handler disabled the tap reaches nobody and so is not consumed, which is why the
    // double-tap wait still starts.
    ref<TouchHandler>(rig.addr()).enabled = 0;
    rig.run({down(10, 10), up(10, 10)});
    EXPECT_TRUE(rig.rx.got.empty());
    EXPECT_EQ(ref<s32>(rig.rec(0, 16)), kDoubleWindow);
}

TEST(TapRecogniser, RegionLimitsWhereTouchesStart) {
    ensure_environment();
    set_tuning();
    Rig rig;
    FakeObject region{"region"};
    // Slot 2 answers whether a point is inside, here x below 200. Finger 0 starts at 300 and is
    // never tracked, so its release posts nothing either.
    region.hook = [](u32 slot, u32 x, u32, u32, u32) -> u64 { return slot == 2 && s32(x) < 200 ? 1 : 0; };
    TouchHandler& h = ref<TouchHandler>(rig.addr());
    // The original pointer is put back before the test ends. Locals are destroyed in reverse
    // order, so the fake region is gone by the time the rig's destructor runs.
    const SharedPtr empty = h.region.ptr;
    h.region.ptr = {region.addr(), 0};
    rig.run({down(300, 10, 0), up(300, 10, 0), down(100, 10, 1), up(100, 10, 1)});
    EXPECT_EQ(rig.posted(), "1001:1 ");
    EXPECT_EQ(lo32(f_0007cbf0(rig.addr(), 250, 0, 0, sp())) & 0xFF, 0u);
    h.region.ptr = empty;
    EXPECT_EQ(lo32(f_0007cbf0(rig.addr(), 250, 0, 0, sp())) & 0xFF, 1u);
}

// The expected values fit a factor of height / 480 held between 1 and 3, with the result rounded:
// 1080 gives 2.25, so 30 becomes 68 and 10 becomes 23; 2160 would give 4.5 but stops at 3; 360
// stays at 1. An unset, empty or "0" setting turns scaling off.
TEST(TouchScale, FactorFollowsTheDrawableHeightWhenEnabled) {
    ensure_environment();
    struct Case {
        const char* setting;
        u32 height;
        s32 radius, slop;  // patched tuning values 30 and 10
    } cases[] = {
        {nullptr, 1080, 30, 10}, {"", 1080, 30, 10}, {"0", 1080, 30, 10}, {"1", 1080, 68, 23},
        {"1", 360, 30, 10},      {"1", 240, 30, 10}, {"1", 2160, 90, 30}, {"yes", 720, 45, 15},
    };
    for (const Case& c : cases) {
        ScopedEnv env(c.setting, c.height);
        set_tuning();
        Rig rig;
        const std::string name =
            std::string(c.setting ? c.setting : "(unset)") + "@" + std::to_string(c.height);
        // Slop: a move along x of exactly the patched slop keeps the tap, one more pixel cancels.
        rig.run({down(100, 100), move(100 + c.slop, 100), up(100 + c.slop, 100)});
        EXPECT_EQ(rig.posted(), "1001:0 ") << name;
        // Finger 1 works far away from finger 0's waiting tap, so it cannot take it over. The
        // posted string staying the same shows that this touch added nothing.
        rig.run({down(1000, 1000, 1), move(1001 + c.slop, 1000, 1), up(1001 + c.slop, 1000, 1)});
        EXPECT_EQ(rig.posted(), "1001:0 ") << name;
        // Radius: a waiting record just inside is found, one at the radius is not.
        EXPECT_EQ(s32(lo32(f_0007aefc(rig.addr(), 100 + c.radius - 1, 100, 0, sp()))), 0) << name;
        // The distance counts from where the touch went down, not from where the move ended; from
        // the moved position this point would still be within reach.
        EXPECT_EQ(s32(lo32(f_0007aefc(rig.addr(), 100 + c.radius, 100, 0, sp()))), -1) << name;
    }
    // Other tuned values are used as they are.
    ScopedEnv env("1", 1080);
    // With scaling applied, a slop of 12 would grow to 27 and the move of 13 would still be a tap.
    // It cancels, so 12 was used unscaled, and likewise the radius ends at exactly 40.
    set_tuning(40, 12);
    Rig rig;
    rig.run({down(100, 100), move(113, 100), up(113, 100)});
    EXPECT_EQ(rig.posted(), "");
    rig.run({down(100, 100, 1), up(100, 100, 1)});
    EXPECT_EQ(s32(lo32(f_0007aefc(rig.addr(), 139, 100, 0, sp()))), 1);
    EXPECT_EQ(s32(lo32(f_0007aefc(rig.addr(), 140, 100, 0, sp()))), -1);
}
