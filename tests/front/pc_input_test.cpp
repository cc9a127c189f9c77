// Keyboard and mouse play: the movement finger, the look finger in the four camera modes, mouse
// capture and the keys handled here.
#include <cmath>
#include <functional>

#include "game_clock.h"
#include "input_fixture.h"

namespace {

using fronttest::ScopedEnv;

class PcTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        // The game clock fixed, one step a frame, as a scripted run has it.
        game_clock::set_step_ms(kFrameMs);
        host_pointer_id(1, 0, 0, 0);  // fetch the ids now
        host_key(0, 0, 0);
        forget();
    }
    void TearDown() override {
        game_clock::set_step_ms(0);
        InputTest::TearDown();
    }
    // `n` frames: the game clock moves on a frame's step, then the frame's device step.
    static void frames(int n) {
        for (int i = 0; i < n; i++) {
            game_clock::frame();
            pc_frame(0, 0, 0, 0, false);
        }
    }
    static constexpr uint32_t kFrameMs = 16;
    // The look finger's origin.
    const float ox = 0.55f * 1280, oy = 0.5f * 720;
};

TEST(PcMaths, KeyboardVector) {
    struct {
        int w, a, s, d;
        float x, y;
    } cases[] = {
        {0, 0, 0, 0, 0, 0},
        {1, 0, 0, 0, 0, -1},
        {0, 0, 1, 0, 0, 1},
        {0, 1, 0, 0, -1, 0},
        {1, 0, 0, 1, 0.70710678f, -0.70710678f},
        {0, 1, 1, 0, -0.70710678f, 0.70710678f},
        {0, 1, 0, 1, 0, 0},
        {1, 1, 1, 1, 0, 0},
        {1, 1, 0, 1, 0, -1},
    };
    for (auto& c : cases) {
        float x, y;
        pc_keyboard_vector(c.w, c.a, c.s, c.d, &x, &y);
        EXPECT_NEAR(x, c.x, 1e-6) << c.w << c.a << c.s << c.d;
        EXPECT_NEAR(y, c.y, 1e-6) << c.w << c.a << c.s << c.d;
    }
}

TEST(PcMaths, LookStepIsScaledAndClamped) {
    g_w = 1000, g_h = 500, g_sx = 2, g_sy = 2;
    struct {
        float dx, dy, sx, sy;
    } cases[] = {
        {10, -10, 20, -20}, {2000, 0, 200, 0}, {-2000, 0, -200, 0}, {0, 1000, 0, 200}, {0, -1000, 0, -200},
    };
    for (auto& c : cases) {
        float sx, sy;
        pc_look_step(c.dx, c.dy, &sx, &sy);
        EXPECT_EQ(sx, c.sx);
        EXPECT_EQ(sy, c.sy);
    }
    float x, y;
    pc_drag_position(900, 50, 200, -200, &x, &y);
    EXPECT_FLOAT_EQ(x, 940);
    EXPECT_FLOAT_EQ(y, 30);
    g_sx = g_sy = 1;
}

TEST(PcMaths, ModeAndFingerSettings) {
    struct {
        const char* value;
        int mode;
    } modes[] = {{nullptr, CAM_DRAG},  {"drag", CAM_DRAG},         {"move-only", CAM_MOVE_ONLY},
                 {"pulse", CAM_PULSE}, {"touchpad", CAM_TOUCHPAD}, {"Pulse", CAM_DRAG},
                 {"", CAM_DRAG}};
    for (auto& m : modes) {
        ScopedEnv e("CV_CAMERA_MODE", m.value ? std::optional<std::string>(m.value) : std::nullopt);
        EXPECT_EQ(pc_camera_mode(), m.mode) << (m.value ? m.value : "unset");
    }
    EXPECT_STREQ(pc_camera_mode_name(CAM_MOVE_ONLY), "move-only");
    struct {
        const char* value;
        int finger;
    } fingers[] = {{nullptr, 0}, {"1", 1}, {"2", 0}, {"yes", 0}, {"10", 0}};
    for (auto& f : fingers) {
        ScopedEnv e("CV_PC_MOVE_FINGER", f.value ? std::optional<std::string>(f.value) : std::nullopt);
        EXPECT_EQ(pc_move_finger(), f.finger);
    }
}

TEST_F(PcTest, MovementFingerFollowsTheKeys) {
    pc_key_event(SDL_SCANCODE_W, true);
    pc_key_event(SDL_SCANCODE_D, true);
    float vx, vy;
    for (int i = 0; i < 2; i++) {
        pc_keyboard_vector(pc_w, pc_a, pc_s, pc_d, &vx, &vy);
        pc_frame(vx, vy, 0, 0, false);
    }
    pc_key_event(SDL_SCANCODE_W, false);
    pc_key_event(SDL_SCANCODE_D, false);
    pc_keyboard_vector(pc_w, pc_a, pc_s, pc_d, &vx, &vy);
    pc_frame(vx, vy, 0, 0, false);
    float cx = 0.25f * 1280, cy = 0.6944444f * 720;
    Events ev = reclib::events();
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[0], (Event{"down", 0, cx, cy, false}));
    EXPECT_EQ(ev[1].what, "move");
    EXPECT_NEAR(ev[1].x - cx, 40.0f * 0.70710678f, 1e-3);
    EXPECT_NEAR(ev[1].y - cy, -40.0f * 0.70710678f, 1e-3);
    EXPECT_EQ(ev[2], (Event{"up", 0, ev[1].x, ev[1].y, false}));  // lifted where it was
}

// A page that comes while a movement key is held from play (the loading screen's "Tap to start"
// after a level's end) takes no tap from it: the finger is lifted as the page comes, and the key's
// release afterwards touches nothing; a key pressed while the page shows taps it (down, then up at
// its release), and one pressed on the page and held walks on once play resumes.
TEST_F(PcTest, AMovementKeyHeldFromPlayTakesNoTapOnThePageThatComes) {
    const auto frame = [] {
        float vx, vy;
        pc_keyboard_vector(pc_w, pc_a, pc_s, pc_d, &vx, &vy);
        pc_frame(vx, vy, 0, 0, false);
    };
    pc_follow_play(true);
    pc_key_event(SDL_SCANCODE_W, true);
    frame();
    frame();
    forget();
    pc_follow_play(false);  // the page comes, W still held
    Events ev = reclib::events();
    ASSERT_EQ(ev.size(), 1u) << "the held finger is lifted as the page comes";
    EXPECT_EQ(ev[0].what, "up");
    forget();
    frame();
    pc_key_event(SDL_SCANCODE_W, false);
    frame();
    EXPECT_TRUE(reclib::events().empty()) << "the key held from play let go on the page";
    // Pressed on the page: a tap.
    pc_key_event(SDL_SCANCODE_D, true);
    frame();
    pc_key_event(SDL_SCANCODE_D, false);
    frame();
    ev = reclib::events();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].what, "down");
    EXPECT_EQ(ev[1].what, "up");
    // Pressed on the page and held into play: its finger goes down on the page and walks on.
    forget();
    pc_key_event(SDL_SCANCODE_S, true);
    frame();
    pc_follow_play(true);
    frame();
    ev = reclib::events();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].what, "down");
    EXPECT_EQ(ev[1].what, "move") << "a key pressed on the page holds its finger into play";
}

// A held movement key (or a full stick) pushes the movement finger past the game's 10-pixel
// neutral zone and short of its 70-pixel upward flick, and its first move stays short of the
// 100 pixels that the game takes for a new touch, on small and large screens alike: at 480
// pixels and more a share of the height alone would reach the flick, and from about 720 pixels
// of width a share of the width would reach the new touch.
TEST_F(PcTest, MovementPushStaysInsideTheWalkingRing) {
    const int heights[] = {240, 360, 480, 720, 1080, 1440};
    for (int h : heights) {
        front_set_drawable(h * 16 / 9, h, h * 16 / 9, h);
        float cx, cy, x, y;
        pc_move_target(0, 0, &cx, &cy);
        pc_move_target(0, -1, &x, &y);
        EXPECT_EQ(x, cx) << h;
        EXPECT_GT(cy - y, 10.0f) << h;
        EXPECT_LT(cy - y, 70.0f) << h;
        pc_move_target(0, 1, &x, &y);
        EXPECT_GT(y - cy, 10.0f) << h;
        EXPECT_LT(y - cy, 100.0f) << h;
        for (float side : {-1.0f, 1.0f}) {
            pc_move_target(side, 0, &x, &y);
            EXPECT_EQ(y, cy) << h;
            EXPECT_GT(std::fabs(x - cx), 10.0f) << h << " " << side;
            EXPECT_LT(std::fabs(x - cx), 100.0f) << h << " " << side;
            EXPECT_GT(x, 0.0f) << h;  // still on the screen's left part
        }
    }
}

// The distance the look finger was dragged over a run of events that starts with the finger at
// (x, y), and whether every event stayed inside the drag area.
struct Dragged {
    float x = 0, y = 0;
    bool inside = true;
};
void drag(Dragged& d, const Events& ev, float& x, float& y) {
    for (const auto& e : ev) {
        if (e.what == "move") d.x += e.x - x, d.y += e.y - y;
        x = e.x, y = e.y;
        d.inside = d.inside && e.x >= 0.06f * 1280 - 1e-3f && e.x <= 0.94f * 1280 + 1e-3f &&
                   e.y >= 0.06f * 720 - 1e-3f && e.y <= 0.94f * 720 + 1e-3f;
    }
}

// With the mouse captured the look finger drags the whole motion: put down at the origin, it
// engages the game's look stick with a short move (the stick drops a touch's first long move),
// then takes the rest; it stays down between motions, and where it would leave the drag area it
// is lifted and the rest goes on from the origin in the frames after.
TEST_F(PcTest, CapturedDragModeDragsTheWholeMotion) {
    pc_capture = 1;
    pc_frame(0, 0, 30, -4, false);
    pc_frame(0, 0, 0, 0, false);  // no motion: the finger stays down
    EXPECT_EQ(reclib::events(), (Events{{"down", 2, ox, oy, false},
                                        {"move", 2, ox + 8, oy - 4, false},
                                        {"move", 2, ox + 30, oy - 4, false}}));
    EXPECT_EQ(pc_look_active, 1);
    const float motions[][2] = {{2000, 0}, {-1500, 900}, {1, 1}, {100, 0}};
    for (const auto& m : motions) {
        forget();
        float x = pc_look_x, y = pc_look_y;
        Dragged d;
        pc_frame(0, 0, m[0], m[1], false);
        for (int i = 0; i < 40; i++) pc_frame(0, 0, 0, 0, false);
        drag(d, reclib::events(), x, y);
        EXPECT_NEAR(d.x, m[0], 1e-2) << m[0] << "," << m[1];
        EXPECT_NEAR(d.y, m[1], 1e-2) << m[0] << "," << m[1];
        EXPECT_TRUE(d.inside) << m[0] << "," << m[1];
    }
    pc_set_capture(0);  // ending the capture lifts it
    EXPECT_EQ(pc_look_active, 0);
}

// The controller's right stick without the capture drags the look finger while it is held: put
// down at the origin, the finger engages the game's look stick with a short move, then follows
// the stick's steps; where it would leave the drag area it is lifted and goes on from the origin,
// so a held stick keeps turning the view; it is lifted when the stick rests.
TEST_F(PcTest, StickDragModeKeepsDraggingWhileTheStickIsHeld) {
    const struct {
        float dx, dy;
        float share;  // of the stick's steps that the finger takes at least
    } holds[] = {{4, 0, 1}, {-4, 2, 1}, {-10, 5, 1}, {60, 0, 1}, {2000, 0, 0.5f}};
    for (const auto& h : holds) {
        forget();
        float x = pc_look_x, y = pc_look_y;
        Dragged d;
        constexpr int held = 400;
        for (int i = 0; i < held; i++) pc_frame(0, 0, h.dx, h.dy, true);
        pc_frame(0, 0, 0, 0, false);  // the stick rests: lifted
        const Events ev = reclib::events();
        drag(d, ev, x, y);
        float sx, sy;
        pc_look_step(h.dx, h.dy, &sx, &sy);
        SCOPED_TRACE(std::to_string(h.dx) + "," + std::to_string(h.dy));
        // All of it but at most the last two frames' steps, which the finger had not yet taken
        // (of steps too long for the drag area, a share).
        EXPECT_LE(std::fabs(d.x), std::fabs(sx) * float(held) + 1e-2f);
        EXPECT_GE(std::fabs(d.x), h.share * std::fabs(sx) * float(held - 2) - 1e-2f);
        EXPECT_TRUE(d.inside);
        ASSERT_FALSE(ev.empty());
        EXPECT_EQ(ev.front().what, "down");
        EXPECT_EQ(ev.back().what, "up");
        EXPECT_EQ(pc_look_active, 0);
        // The first move after every down is short: the game drops a touch's first long move.
        for (size_t i = 0; i + 1 < ev.size(); i++)
            if (ev[i].what == "down") {
                EXPECT_LE(std::fabs(ev[i + 1].x - ev[i].x), 8.0f);
                EXPECT_LE(std::fabs(ev[i + 1].y - ev[i].y), 8.0f);
            }
    }
}

TEST_F(PcTest, MoveOnlyPulseAndTouchpadModes) {
    pc_capture = 1;
    {
        ScopedEnv m("CV_CAMERA_MODE", "move-only");
        pc_frame(0, 0, 30, 0, false);
        pc_frame(0, 0, 30, 0, false);
        pc_frame(0, 0, 0, 0, false);
        EXPECT_EQ(reclib::events(),
                  (Events{{"move", 2, ox + 30, oy, false}, {"move", 2, ox + 30, oy, false}}));
        EXPECT_EQ(pc_look_active, 0);
    }
    const char* pulsed[] = {"pulse", "touchpad"};
    for (const char* mode : pulsed) {
        forget();
        ScopedEnv m("CV_CAMERA_MODE", mode);
        bool tp = std::string(mode) == "touchpad";
        pc_frame(0, 0, 30, 0, false);
        pc_frame(0, 0, 0, -40, false);
        pc_frame(0, 0, 0, 0, false);
        EXPECT_EQ(reclib::events(), (Events{{"down", 2, ox, oy, tp},
                                            {"move", 2, ox + 30, oy, tp},
                                            {"up", 2, ox + 30, oy, tp},
                                            {"down", 2, ox, oy, tp},
                                            {"move", 2, ox, oy - 40, tp},
                                            {"up", 2, ox, oy - 40, tp}}))
            << mode;
    }
}

TEST_F(PcTest, LookNeedsCaptureOrTheRightStick) {
    pc_frame(0, 0, 50, 0, false);
    EXPECT_TRUE(reclib::calls.empty());
    pc_frame(0, 0, 50, 0, true);
    EXPECT_EQ(reclib::events(), (Events{{"down", 2, ox, oy, false},
                                        {"move", 2, ox + 8, oy, false},
                                        {"move", 2, ox + 50, oy, false}}));
}

TEST_F(PcTest, CaptureKeysAndMouseButtons) {
    cvtest::RunResult r = fronttest::run_test_fresh("PcCapture.DISABLED_RefusedByAnSdlWithoutVideo");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;

    pc_capture = 1;
    pc_mouse_button(SDL_BUTTON_LEFT, true);
    pc_mouse_button(SDL_BUTTON_RIGHT, true);
    pc_mouse_button(SDL_BUTTON_MIDDLE, true);
    pc_frame(0, 0, 5, 0, false);  // look finger down
    forget();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(pc_key_event(SDL_SCANCODE_ESCAPE, true));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[PC_INPUT] mouse look off (F1 toggles)\n");
    EXPECT_EQ(pc_capture, 0);
    EXPECT_EQ(reclib::events(), (Events{{"up", 2, ox + 5, oy, false},
                                        {"key-", 103, 0, 0, false},
                                        {"key-", 102, 0, 0, false},
                                        {"key+", 4, 1, 0, false}}));
    EXPECT_FALSE(pc_key_event(SDL_SCANCODE_ESCAPE, false));  // the release goes through the key table
    EXPECT_TRUE(pc_key_event(SDL_SCANCODE_LSHIFT, true));
    EXPECT_FALSE(pc_key_event(SDL_SCANCODE_E, true));
}

// The select key (E or Return) while the mouse is captured: its key and a tap at the middle of
// the view, down as long as the key is held, so that the marker the player looks at is taken;
// without the capture the key table alone delivers the key. Letting the capture go lifts a held
// tap.
TEST_F(PcTest, TheSelectKeyTapsTheMiddleOfTheViewWhileTheMouseIsCaptured) {
    const float cx = 0.5f * 1280, cy = 0.5f * 720;
    for (const SDL_Scancode key : {SDL_SCANCODE_E, SDL_SCANCODE_RETURN}) {
        SCOPED_TRACE(SDL_GetScancodeName(key));
        frames(30);  // after the gap between the select key's taps
        pc_capture = 0;
        forget();
        EXPECT_FALSE(pc_key_event(key, true)) << "free mouse: the key table's key";
        EXPECT_FALSE(pc_key_event(key, false));
        EXPECT_TRUE(reclib::events().empty());

        pc_capture = 1;
        EXPECT_TRUE(pc_key_event(key, true));
        EXPECT_EQ(reclib::events(), (Events{{"key+", 23, 0, 0, false}, {"down", 3, cx, cy, false}}));
        forget();
        EXPECT_TRUE(pc_key_event(key, false));
        EXPECT_EQ(reclib::events(), (Events{{"key-", 23, 0, 0, false}, {"up", 3, cx, cy, false}}));
        forget();

        frames(30);  // the next press comes after the gap between the select key's taps
        EXPECT_TRUE(pc_key_event(key, true));
        forget();
        pc_release();
        EXPECT_EQ(reclib::events(), (Events{{"key-", 23, 0, 0, false}, {"up", 3, cx, cy, false}}));
        forget();
        pc_capture = 0;
        EXPECT_FALSE(pc_key_event(key, false)) << "its release goes through the key table";
        EXPECT_TRUE(reclib::events().empty());
    }
}

// The select key's taps are kept apart by more than the game's double-tap window (350 ms after
// a tap's release), so that two quick presses are never a double tap at the middle of the view
// (on the fire circle, the directed move): a press that comes sooner waits and taps once 400 ms
// have passed since the last tap's release; a press released while it waits is a tap of one
// frame then. Each row: when the second press comes after the first tap's release and how long
// it is held (ms), and the frames (counted from the press) at which its tap goes down and up.
TEST_F(PcTest, TheSelectKeysTapsAreKeptApartSoThatTwoPressesAreNoDoubleTap) {
    const float cx = 0.5f * 1280, cy = 0.5f * 720;
    const int gap = 400 / int(kFrameMs);  // 25 frames
    struct Row {
        const char* what;
        int after, held;  // frames
        int down, up;     // frames from the press
    } rows[] = {
        {"a press soon after, released before the gap passed", 6, 4, gap - 6, gap - 6 + 1},
        {"a press soon after, held past the gap", 6, 30, gap - 6, 30},
        {"a press right after the release", 0, 2, gap, gap + 1},
        {"a press after the gap", gap, 5, 0, 5},
        {"a press long after", 100, 5, 0, 5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        pc_reset_for_tests();
        pc_capture = 1;
        EXPECT_TRUE(pc_key_event(SDL_SCANCODE_E, true));
        frames(5);
        EXPECT_TRUE(pc_key_event(SDL_SCANCODE_E, false));
        frames(r.after);
        forget();
        int down = -1, up = -1;
        for (int f = 0; f <= 60; f++) {
            if (f == 0) EXPECT_TRUE(pc_key_event(SDL_SCANCODE_E, true));
            if (f == r.held) EXPECT_TRUE(pc_key_event(SDL_SCANCODE_E, false));
            for (const Event& e : reclib::events()) {
                if (e == Event{"down", 3, cx, cy, false}) down = f;
                if (e == Event{"up", 3, cx, cy, false}) up = f;
            }
            forget();
            frames(1);
        }
        EXPECT_EQ(down, r.down);
        EXPECT_EQ(up, r.up);
    }
    // A press that waits is forgotten when the capture ends, with no tap.
    pc_reset_for_tests();
    pc_capture = 1;
    pc_key_event(SDL_SCANCODE_E, true);
    pc_key_event(SDL_SCANCODE_E, false);
    pc_key_event(SDL_SCANCODE_E, true);
    forget();
    pc_release();
    frames(60);
    EXPECT_TRUE(reclib::events().empty());
}

// A click of the mouse look whose release comes once the mouse is free (a page let it go, or
// Escape) ends no finger; when a page let the mouse go amid the player's clicks, the clicks that
// go on without a pause of 500 ms on the game's clock are dropped with their drags and releases
// (fire clicks, not choices on the page), and the first one after such a pause is a finger's
// again. After Escape (the player's own leave) no click is dropped.
TEST_F(PcTest, ClicksMadeForTheMouseLookAreNoTapsOnThePageThatLetTheMouseGo) {
    cvtest::RunResult r = fronttest::run_test_fresh("PcTest.DISABLED_ClicksMadeForTheMouseLookAfterItLetsGo");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
}

// Run by ClicksMadeForTheMouseLookAreNoTapsOnThePageThatLetTheMouseGo in a fresh process.
TEST_F(PcTest, DISABLED_ClicksMadeForTheMouseLookAfterItLetsGo) {
    constexpr int L = SDL_BUTTON_LEFT, R = SDL_BUTTON_RIGHT;
    const int run = int(PC_CLICK_RUN_MS / kFrameMs) + 1;  // 32 frames: 512 ms
    struct Step {
        int frames;  // frames before the event
        int action;  // 0 press, 1 motion with the left held, 2 release
        int button;
        bool dropped;
    };
    struct Row {
        const char* what;
        bool held;       // the left button held when the page comes
        int since;       // frames since the last click of the mouse look
        bool by_escape;  // the mouse let go by Escape rather than a page
        std::vector<Step> after;
    } rows[] = {
        {"a held fire click's release", true, 0, false, {{2, 2, L, true}}},
        {"a held fire click's release after Escape", true, 0, true, {{2, 2, L, true}}},
        {"fire clicks going on",
         false,
         3,
         false,
         {{3, 0, L, true}, {0, 1, L, true}, {3, 2, L, true}, {8, 0, L, true}, {3, 2, L, true}}},
        {"fire clicks going on through a second",
         true,
         0,
         false,
         {{3, 2, L, true},
          {20, 0, L, true},
          {3, 2, L, true},
          {20, 0, L, true},
          {3, 2, L, true},
          {20, 0, L, true},
          {3, 2, L, true}}},
        {"a click after a pause",
         false,
         3,
         false,
         {{3, 0, L, true}, {3, 2, L, true}, {run, 0, L, false}, {0, 1, L, false}, {3, 2, L, false}}},
        {"a click long after the last fire click",
         false,
         run + 2,
         false,
         {{1, 0, L, false}, {3, 2, L, false}}},
        {"the right button's clicks too", false, 3, false, {{3, 0, R, true}, {3, 2, R, true}}},
        {"a click after Escape", false, 3, true, {{3, 0, L, false}, {3, 2, L, false}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        pc_reset_for_tests();
        pc_look_on = pc_capture = 1;
        pc_mouse_button(L, true);
        frames(2);
        if (!r.held) {
            pc_mouse_button(L, false);
            frames(r.since);
        }
        if (r.by_escape) {
            pc_key_event(SDL_SCANCODE_ESCAPE, true);
        } else {
            pc_follow_play(false);
        }
        ASSERT_EQ(pc_capture, 0);
        for (const Step& s : r.after) {
            frames(s.frames);
            EXPECT_EQ(pc_mouse_swallowed(s.action, s.button, s.action == 1), s.dropped)
                << "after " << s.frames << " frames: action " << s.action << " of button " << s.button;
        }
    }
}

// Run by TheMouseLookLetsTheMouseGoOffPlayAndAsksForItOnceWhenPlayResumes in a fresh process,
// where SDL has never had video.
TEST_F(PcTest, DISABLED_FollowsTheGameInAndOutOfPlay) {
    auto lines = [](const std::function<void()>& act) {
        testing::internal::CaptureStderr();
        act();
        return testing::internal::GetCapturedStderr();
    };
    // Captured in play with the fire button and the look finger held.
    pc_look_on = 1, pc_capture = 1;
    pc_mouse_button(SDL_BUTTON_LEFT, true);
    pc_frame(0, 0, 5, 0, false);
    forget();
    EXPECT_EQ(lines([] { pc_follow_play(false); }),
              "[PC_INPUT] mouse look waits for play: the mouse is free meanwhile (F1 turns it off)\n");
    EXPECT_EQ(pc_capture, 0);
    EXPECT_EQ(pc_look_on, 1);
    EXPECT_EQ(reclib::events(), (Events{{"up", 2, ox + 5, oy, false}, {"key-", 103, 0, 0, false}}));
    EXPECT_EQ(lines([] { pc_follow_play(false); }), "");

    // F1 on the page: the mouse look off, then on again, no capture asked for.
    EXPECT_EQ(lines([] { pc_key_event(SDL_SCANCODE_F1, true); }), "[PC_INPUT] mouse look off (F1 toggles)\n");
    EXPECT_EQ(pc_look_on, 0);
    EXPECT_EQ(lines([] { pc_key_event(SDL_SCANCODE_F1, true); }),
              "[PC_INPUT] mouse look on once play resumes (F1 toggles)\n");
    EXPECT_EQ(pc_look_on, 1);
    EXPECT_EQ(pc_capture, 0);

    // Play resumes without the window's focus: nothing yet; with it, one capture asked for.
    pad_focused = 0;
    EXPECT_EQ(lines([] { pc_follow_play(true); }), "");
    pad_focused = 1;
    EXPECT_EQ(lines([] { pc_follow_play(true); }).find("[PC_INPUT] mouse capture failed: "), 0u);
    EXPECT_EQ(pc_capture, 0);
    EXPECT_EQ(pc_look_on, 0);
    EXPECT_EQ(lines([] { pc_follow_play(true); }), "");

    // Escape in play lets the mouse go and keeps the mouse look on; while play goes on it stays
    // free (the back key's page comes with the game's next frame), and with the mouse look off
    // a page and the return to play ask for nothing.
    pc_look_on = 1, pc_capture = 1;
    EXPECT_EQ(lines([] { pc_key_event(SDL_SCANCODE_ESCAPE, true); }),
              "[PC_INPUT] mouse look waits for play: the mouse is free meanwhile (F1 turns it off)\n");
    EXPECT_EQ(lines([] { pc_follow_play(true); }), "");
    EXPECT_EQ(pc_look_on, 1);
    pc_look_on = 0;
    EXPECT_EQ(lines([] {
                  pc_follow_play(false);
                  pc_follow_play(true);
              }),
              "");
}

// Run by CaptureKeysAndMouseButtons in a fresh process, where SDL has never had video.
TEST(PcCapture, DISABLED_RefusedByAnSdlWithoutVideo) {
    testing::internal::CaptureStderr();
    pc_key_event(SDL_SCANCODE_F1, true);
    EXPECT_EQ(pc_capture, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("[PC_INPUT] mouse capture failed: "), 0u);
}

// The mouse look follows the game in and out of play: on a page the captured mouse is let go with
// every held button and finger, and the mouse look stays on; F1 on a page turns it off or on for
// the return to play, with no capture asked for; when play resumes the mouse is captured once,
// and only with the window's focus: here SDL has no video, so that capture is refused, which
// turns the mouse look off rather than asking again every frame.
TEST_F(PcTest, TheMouseLookLetsTheMouseGoOffPlayAndAsksForItOnceWhenPlayResumes) {
    cvtest::RunResult r = fronttest::run_test_fresh("PcTest.DISABLED_FollowsTheGameInAndOutOfPlay");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
}

TEST_F(PcTest, DiagnosticLines) {
    ScopedEnv diag("CV_INPUT_DIAG", "1");
    ScopedEnv m("CV_CAMERA_MODE", "touchpad");
    pc_capture = 1;
    testing::internal::CaptureStderr();
    pc_frame(0, 0, 10, 0, false);
    pc_frame(0, 0, 0, 0, false);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "[CAMERA_TOUCHPAD] event=0 finger=2 x=704.0 y=360.0 module=touchpad\n"
              "[CAMERA_EVENT] mode=touchpad action=0 x=704.00 y=360.00 downs=1 moves=0 ups=0\n"
              "[CAMERA_TOUCHPAD] event=1 finger=2 x=714.0 y=360.0 module=touchpad\n"
              "[CAMERA_TOUCHPAD] event=2 finger=2 x=714.0 y=360.0 module=touchpad\n"
              "[CAMERA_EVENT] mode=touchpad action=2 x=714.00 y=360.00 downs=1 moves=1 ups=1\n");
}

}  // namespace
