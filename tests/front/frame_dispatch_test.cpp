// Frame loop event dispatch: the key table, keys with their own handling, focus, the mouse as a
// finger or as mouse look, direct touch and quitting.
#include <climits>
#include <optional>
#include <string>

#include "frame_loop.h"
#include "game_clock.h"
#include "input_fixture.h"
#include "jvm/jmethods.h"
#include "scripted_input.h"

namespace {

using fronttest::ScopedEnv;

class DispatchTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        frame_dispatch_reset_for_tests();
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
        host_pointer_id(1, 0, 0, 0);  // fetch the ids now
        host_key(0, 0, 0);
        forget();
    }
    void TearDown() override {
        SDL_Quit();
        InputTest::TearDown();
    }
    bool key(Uint32 type, SDL_Scancode sc, int repeat = 0) {
        SDL_Event e{};
        e.key.type = type;
        e.key.keysym.scancode = sc;
        e.key.repeat = Uint8(repeat);
        return frame_dispatch(e, in);
    }
    void window(SDL_WindowEventID id) {
        SDL_Event e{};
        e.window.type = SDL_WINDOWEVENT;
        e.window.event = Uint8(id);
        frame_dispatch(e, in);
    }
    void button(Uint32 type, int b, int x, int y, Uint32 which = 0) {
        SDL_Event e{};
        e.button.type = type;
        e.button.button = Uint8(b);
        e.button.x = x;
        e.button.y = y;
        e.button.which = which;
        frame_dispatch(e, in);
    }
    void motion(int x, int y, int xrel, int yrel, Uint32 state, Uint32 which = 0) {
        SDL_Event e{};
        e.motion.type = SDL_MOUSEMOTION;
        e.motion.x = x, e.motion.y = y, e.motion.xrel = xrel, e.motion.yrel = yrel;
        e.motion.state = state;
        e.motion.which = which;
        frame_dispatch(e, in);
    }
    // A frame played (updated and drawn), as the frame loop counts it.
    static void played() { g_frame_counter = g_frame_counter + 1; }
    FrameInput in;
    ScopedEnv video{"SDL_VIDEODRIVER", "dummy"};
};

TEST(KeyTable, ScancodesToAndroidKeys) {
    struct {
        int scancode, key, extra;
    } rows[] = {{8, 23, 0},   {40, 23, 0}, {9, 100, 0}, {19, 108, 0}, {20, 4, 1},
                {41, 4, 1},   {42, 4, 1},  {21, 99, 0}, {27, 103, 0}, {29, 102, 0},
                {43, 109, 0}, {79, 22, 0}, {80, 21, 0}, {81, 20, 0},  {82, 19, 0}};
    for (auto& r : rows) {
        int key = -1, extra = -1;
        ASSERT_TRUE(key_table_lookup(r.scancode, &key, &extra)) << r.scancode;
        EXPECT_EQ(key, r.key) << r.scancode;
        EXPECT_EQ(extra, r.extra) << r.scancode;
    }
    for (int sc : {4, 7, 22, 26, 58, 225, 10, 0, 44, 512}) {
        int key, extra;
        EXPECT_FALSE(key_table_lookup(sc, &key, &extra)) << sc;
    }
}

TEST(ShotPeriod, ZeroOrTextMeansOff) {
    struct {
        const char* setting;
        int period;
    } cases[] = {{nullptr, 0}, {"0", 0}, {"abc", 0}, {"", 0}, {"-5", 0}, {"10", 10}, {"7x", 7}};
    for (auto& c : cases) EXPECT_EQ(shot_period(c.setting), c.period) << (c.setting ? c.setting : "unset");
}

// The periodic screenshots' files: in /tmp unless CV_SHOT_DIR names a folder, none for 0 or for a
// path that would not fit.
TEST(ShotPeriod, PeriodicFilesInTheFolderOrNoneForZero) {
    const std::string long_dir = "/" + std::string(PATH_MAX, 'd');
    struct {
        std::optional<std::string> dir;  // nullopt: unset
        int frame;
        std::string file;  // empty: none
    } cases[] = {
        {std::nullopt, 500, "/tmp/f00500.ppm"},
        {"", 7, "/tmp/f00007.ppm"},
        {"/shots", 123456, "/shots/f123456.ppm"},
        {"0", 500, ""},
        {"./0", 3, "./0/f00003.ppm"},
        {long_dir, 1, ""},
    };
    for (const auto& c : cases) {
        ScopedEnv dir("CV_SHOT_DIR", c.dir);
        // The long folder's name is not printed whole.
        const std::string got = periodic_shot_file(c.frame);
        EXPECT_TRUE(got == c.file) << "CV_SHOT_DIR " << (c.dir ? "\"" + c.dir->substr(0, 20) + "\"" : "unset")
                                   << ": \"" << got.substr(0, 60) << "\" (" << got.size()
                                   << " characters), wanted \"" << c.file << "\"";
    }
}

TEST_F(DispatchTest, KeysRepeatsAndMovementFlags) {
    key(SDL_KEYDOWN, SDL_SCANCODE_E);
    key(SDL_KEYDOWN, SDL_SCANCODE_E, 1);  // auto-repeat
    key(SDL_KEYDOWN, SDL_SCANCODE_E, 2);
    key(SDL_KEYUP, SDL_SCANCODE_E);
    key(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE);
    key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT);
    key(SDL_KEYDOWN, SDL_SCANCODE_G);  // not in the table
    key(SDL_KEYDOWN, SDL_SCANCODE_W);
    key(SDL_KEYDOWN, SDL_SCANCODE_D);
    key(SDL_KEYUP, SDL_SCANCODE_W);
    EXPECT_EQ(reclib::events(),
              (Events{{"key+", 23, 0, 0, false}, {"key-", 23, 0, 0, false}, {"key+", 4, 1, 0, false}}));
    EXPECT_EQ(pc_w + pc_a + pc_s, 0);
    EXPECT_EQ(pc_d, 1);
}

TEST_F(DispatchTest, EscapeWhileCapturedReleasesTheCaptureFirst) {
    pc_capture = 1;
    testing::internal::CaptureStderr();
    key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
    key(SDL_KEYUP, SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[PC_INPUT] mouse look off (F1 toggles)\n");
    EXPECT_EQ(pc_capture, 0);
    EXPECT_EQ(reclib::events(), (Events{{"key+", 4, 1, 0, false}, {"key-", 4, 1, 0, false}}));
}

TEST_F(DispatchTest, MouseIsAFingerUnlessCaptured) {
    g_sx = 2, g_sy = 1.5f;
    button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 50);
    motion(110, 60, 10, 10, SDL_BUTTON_LMASK);
    motion(120, 70, 10, 10, 0);  // no button held: nothing
    button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1, 1);
    played();
    button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 130, 80);
    EXPECT_EQ(reclib::events(),
              (Events{{"down", 0, 200, 75, false}, {"move", 0, 220, 90, false}, {"up", 0, 260, 120, false}}));
    forget();
    pc_capture = 1;
    motion(0, 0, 5, -3, 0);
    motion(0, 0, 7, 1, 0);
    button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 1);
    button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1, 1);
    button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1, 1);
    EXPECT_EQ(in.look_dx, 12.0f);
    EXPECT_EQ(in.look_dy, -2.0f);
    EXPECT_EQ(reclib::events(),
              (Events{{"key+", 103, 0, 0, false}, {"key+", 102, 0, 0, false}, {"key-", 103, 0, 0, false}}));
    EXPECT_EQ(pc_aim, 1);
}

// A click of the free mouse pressed and released between two frames (a touchpad's tap) reaches the
// game as a finger held for a frame: its release waits until a frame has been played, and goes
// with the next frame's first event or its device input, before anything else of the mouse. A
// click held over a frame is released at once. Each row: the mouse's buttons in the frame, then
// what the game has seen by the frame's end and by the next frame's start.
TEST_F(DispatchTest, AClickWithinOneFrameIsReleasedInTheNextFrame) {
    constexpr Uint32 D = SDL_MOUSEBUTTONDOWN, U = SDL_MOUSEBUTTONUP;
    struct Row {
        const char* what;
        std::vector<Uint32> clicks;  // left button events at (100, 50), in one frame
        bool next_by_event;          // the next frame begins with an event (else its device input)
        Events in_frame, next;
    } rows[] = {
        {"a click within the frame",
         {D, U},
         true,
         {{"down", 0, 100, 50, false}},
         {{"up", 0, 100, 50, false}}},
        {"a click within the frame, none in the next",
         {D, U},
         false,
         {{"down", 0, 100, 50, false}},
         {{"up", 0, 100, 50, false}}},
        {"two clicks within the frame",
         {D, U, D, U},
         true,
         {{"down", 0, 100, 50, false}, {"up", 0, 100, 50, false}, {"down", 0, 100, 50, false}},
         {{"up", 0, 100, 50, false}}},
        {"a press only", {D}, true, {{"down", 0, 100, 50, false}}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        frame_dispatch_reset_for_tests();
        pc_reset_for_tests();
        forget();
        for (const Uint32 type : r.clicks) button(type, SDL_BUTTON_LEFT, 100, 50);
        EXPECT_EQ(reclib::events(), r.in_frame);
        forget();
        played();
        if (r.next_by_event)
            motion(100, 50, 0, 0, 0);  // a motion without a button held: nothing of its own
        else
            frame_device_input(in);
        EXPECT_EQ(reclib::events(), r.next);
        forget();
        if (r.clicks.size() == 1) {  // the press's release over a frame later: at once
            button(U, SDL_BUTTON_LEFT, 100, 50);
            EXPECT_EQ(reclib::events(), (Events{{"up", 0, 100, 50, false}}));
        }
    }
}

// The mouse captured while its finger is down (F1 pressed with the button held, or play resuming
// under the mouse look while it is held): the frame's device input lifts the finger where it was
// dragged to, and the button's release, which goes to the mouse look, ends no finger; the next
// click of the free mouse takes finger 0 again.
TEST_F(DispatchTest, TheMouseCapturedWhileItsFingerIsDownLiftsTheFinger) {
    button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 900, 400);
    motion(920, 410, 20, 10, SDL_BUTTON_LMASK);
    pc_capture = 1;  // as F1 or the return to play takes it
    frame_device_input(in);
    played();
    button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 920, 410);
    EXPECT_EQ(reclib::events(), (Events{{"down", 0, 900, 400, false},
                                        {"move", 0, 920, 410, false},
                                        {"up", 0, 920, 410, false},
                                        {"key-", 103, 0, 0, false}}));
    forget();
    pc_capture = 0;
    button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 920, 410);  // a release of no press: nothing
    button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 100);
    played();
    button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 100, 100);
    EXPECT_EQ(reclib::events(), (Events{{"down", 0, 100, 100, false}, {"up", 0, 100, 100, false}}));
}

// The free mouse's events that belong to the mouse look's clicks reach the game as no finger: the
// release of a fire click held when a page let the mouse go, and the clicks that go on; the first
// click after a pause of the clicks is a finger again.
TEST_F(DispatchTest, TheMouseLooksClicksReachNoPageAsFingers) {
    game_clock::set_step_ms(16);
    const auto frames = [](int n) {
        for (int i = 0; i < n; i++) game_clock::frame();
    };
    pc_look_on = pc_capture = 1;
    button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 1);
    pc_follow_play(false);  // a page comes: the mouse is let go
    ASSERT_EQ(pc_capture, 0);
    forget();
    played();
    button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 900, 600);
    frames(8);
    button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 900, 600);
    motion(910, 600, 10, 0, SDL_BUTTON_LMASK);
    played();
    button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 910, 600);
    EXPECT_EQ(reclib::events(), Events{}) << "fire clicks are no fingers on the page";
    frames(40);
    button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 900, 600);
    played();
    button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 900, 600);
    EXPECT_EQ(reclib::events(), (Events{{"down", 0, 900, 600, false}, {"up", 0, 900, 600, false}}))
        << "a click after a pause is a finger";
    game_clock::set_step_ms(0);
}

// The mouse's finger, the scripted tap's (CV_CLICKS) and the scripted drag's (CV_DRAGS) never
// share an id with the movement finger: the one that goes down second takes the next free id (the
// look finger's 2 is never taken), as a touch screen numbers a second finger, and keeps it until it
// is lifted; alone, each has its own (the other finger 0, the movement finger 0 or the one
// CV_PC_MOVE_FINGER gives). A click or a scripted tap on the fire button while a movement key is
// held is then a second finger, not a jump of the movement finger.
TEST_F(DispatchTest, TheMouseAndTheScriptedFingersAreNumberedBesideTheMovementFinger) {
    const float cx = 0.25f * 1280, cy = 0.6944444f * 720;
    auto walk = [](bool on) { pc_frame(0, on ? 1.0f : 0.0f, 0, 0, false); };
    // A finger's press, its frame between and its release: the mouse's by SDL events, the scripted
    // ones by their scripts' frames 10 to 12, and what each reaches the game as.
    struct Finger {
        const char* what;
        const char* clicks;  // CV_CLICKS
        const char* drags;   // CV_DRAGS
        std::vector<std::array<float, 2>> seen;
    };
    const Finger fingers[] = {
        {"the mouse", nullptr, nullptr, {{900, 400}, {910, 400}, {910, 400}}},
        {"a scripted tap", "10:900:400", nullptr, {{900, 400}, {900, 400}}},
        {"a scripted drag", nullptr, "10:12:900:400:910:400", {{900, 400}, {905, 400}, {910, 400}}},
    };
    struct Case {
        const char* what;
        const char* move_finger;  // CV_PC_MOVE_FINGER
        bool walk_first;
        int finger, move;
    } cases[] = {
        {"while walking", nullptr, true, 1, 0},
        {"held as the walk begins", nullptr, false, 0, 1},
        {"while walking with movement finger 1", "1", true, 0, 1},
        {"held as the walk with movement finger 1 begins", "1", false, 0, 1},
    };
    for (const Finger& f : fingers)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(f.what) + " " + c.what);
            ScopedEnv finger("CV_PC_MOVE_FINGER",
                             c.move_finger ? std::optional<std::string>(c.move_finger) : std::nullopt);
            ScopedEnv clicks("CV_CLICKS", f.clicks ? std::optional<std::string>(f.clicks) : std::nullopt);
            ScopedEnv drags("CV_DRAGS", f.drags ? std::optional<std::string>(f.drags) : std::nullopt);
            const bool mouse = !f.clicks && !f.drags;
            forget();
            if (c.walk_first) walk(true);
            if (mouse)
                button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 900, 400);
            else
                script_play_keys_clicks(10);
            if (!c.walk_first) walk(true);
            if (mouse)
                motion(910, 400, 10, 0, SDL_BUTTON_LMASK);
            else
                script_play_keys_clicks(11);
            walk(true);
            played();
            if (mouse)
                button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 910, 400);
            else
                script_play_keys_clicks(12);
            walk(false);
            Events want;
            for (size_t i = 0; i < f.seen.size(); i++)
                want.push_back({i == 0                   ? "down"
                                : i + 1 == f.seen.size() ? "up"
                                                         : "move",
                                c.finger, f.seen[i][0], f.seen[i][1], false});
            const Event down{"down", c.move, cx, cy, false};
            Events seen_finger, seen_move;
            for (const Event& e : reclib::events()) (e.x >= 900 ? seen_finger : seen_move).push_back(e);
            EXPECT_EQ(seen_finger, want);
            ASSERT_EQ(seen_move.size(), 3u);
            EXPECT_EQ(seen_move[0], down);
            EXPECT_EQ(seen_move[1].id, c.move);
            EXPECT_EQ(seen_move[2].what, "up");
            EXPECT_EQ(seen_move[2].id, c.move);
        }
    // Alone, the mouse is finger 0 again once the movement finger is lifted, and so is a scripted
    // tap.
    forget();
    button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 900, 400);
    played();
    button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 900, 400);
    {
        ScopedEnv clicks("CV_CLICKS", "10:800:300");
        for (int n = 10; n <= 12; n++) script_play_keys_clicks(n);
    }
    EXPECT_EQ(reclib::events(), (Events{{"down", 0, 900, 400, false},
                                        {"up", 0, 900, 400, false},
                                        {"down", 0, 800, 300, false},
                                        {"up", 0, 800, 300, false}}));
}

TEST_F(DispatchTest, FocusLossPausesAndReleasesEverything) {
    ScopedEnv verbose("CV_VERBOSE", "1");
    cv_lifecycle_ready = 1;
    host_lifecycle(1);
    pad_cross = 1;
    pad_cross_x = 5, pad_cross_y = 6;
    forget();
    testing::internal::CaptureStderr();
    window(SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_EQ(pad_focused, 0);
    EXPECT_EQ(
        reclib::names(),
        (std::vector<std::string>{"KeyboardAndroid_NativeOnKeyUp", "TouchSurfaceAndroid_NativeOnPointerEvent",
                                  "MainActivity_NativeOnPause", "TouchSurfaceAndroid_NativeOnPointerEvent"}));
    EXPECT_EQ(reclib::events().back(), (Event{"up", 0, 0, 0, false}));
    forget();
    window(SDL_WINDOWEVENT_FOCUS_GAINED);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[APP_LIFECYCLE] pause\n[APP_LIFECYCLE] resume\n");
    EXPECT_EQ(pad_focused, 1);
    EXPECT_EQ(reclib::names(), (std::vector<std::string>{"MainActivity_NativeOnResume"}));
}

// A focus loss lifts every finger held, the mouse's by the number it was given: 1 when it went
// down beside the movement finger 0, 0 beside a movement finger numbered 1, 0 alone.
TEST_F(DispatchTest, FocusLossLiftsTheMouseFingerByItsOwnNumber) {
    const float cx = 0.25f * 1280, cy = 0.6944444f * 720;  // the movement pad's centre
    const struct {
        const char* what;
        const char* move_finger;  // CV_PC_MOVE_FINGER
        bool walking;
        Events ups;
    } cases[] = {
        {"beside the movement finger", nullptr, true, {{"up", 0, cx, cy, false}, {"up", 1, 0, 0, false}}},
        {"beside movement finger 1", "1", true, {{"up", 1, cx, cy, false}, {"up", 0, 0, 0, false}}},
        {"alone", nullptr, false, {{"up", 0, 0, 0, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv finger("CV_PC_MOVE_FINGER",
                         c.move_finger ? std::optional<std::string>(c.move_finger) : std::nullopt);
        testing::internal::CaptureStderr();
        forget();
        if (c.walking) pc_frame(0, 1.0f, 0, 0, false);
        button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 900, 400);
        forget();
        window(SDL_WINDOWEVENT_FOCUS_LOST);
        Events ups;
        for (const Event& e : reclib::events())
            if (e.what == "up") ups.push_back(e);
        EXPECT_EQ(ups, c.ups);
        window(SDL_WINDOWEVENT_FOCUS_GAINED);
        pc_frame(0, 0, 0, 0, false);
        testing::internal::GetCapturedStderr();
    }
}

TEST_F(DispatchTest, DirectTouchTakesFingersAndDropsTouchMadeMouseEvents) {
    touch_reset_for_tests(1);
    SDL_Event f{};
    f.tfinger.type = SDL_FINGERDOWN;
    f.tfinger.touchId = 3;
    f.tfinger.fingerId = 9;
    f.tfinger.x = 0.5f;
    f.tfinger.y = 0.5f;
    frame_dispatch(f, in);
    button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 10, SDL_TOUCH_MOUSEID);  // made from the touch
    button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 10);                     // a real mouse: pointer 12
    EXPECT_EQ(reclib::events(), (Events{{"down", 0, 640, 360, false}, {"down", 12, 10, 10, false}}));
    // The finger moves and lifts.
    forget();
    SDL_Event moved = f, lifted = f;
    moved.tfinger.type = SDL_FINGERMOTION;
    moved.tfinger.x = 0.25f;
    lifted.tfinger.type = SDL_FINGERUP;
    lifted.tfinger.x = 0.25f;
    frame_dispatch(moved, in);
    frame_dispatch(lifted, in);
    EXPECT_EQ(reclib::events(), (Events{{"move", 0, 320, 360, false}, {"up", 0, 320, 360, false}}));
    frame_dispatch(f, in);
    forget();
    window(SDL_WINDOWEVENT_FOCUS_LOST);  // slots released instead of pointer 0
    EXPECT_EQ(reclib::events(), (Events{{"up", 0, 640, 360, false}}));

    // Without direct touch finger events are dropped.
    touch_reset_for_tests(0);
    forget();
    frame_dispatch(f, in);
    EXPECT_TRUE(reclib::calls.empty());
}

// The window's close ends the loop as the quit event does, also with the mouse captured for the
// mouse look (its held fire button released with the rest).
TEST_F(DispatchTest, TheWindowsCloseEndsTheLoopWithTheMouseCaptured) {
    for (const bool quit_event : {true, false}) {
        SCOPED_TRACE(quit_event ? "quit" : "close");
        pc_look_on = 1, pc_capture = 1;
        pc_mouse_button(SDL_BUTTON_LEFT, true);
        forget();
        SDL_Event e{};
        if (quit_event) {
            e.type = SDL_QUIT;
        } else {
            e.window.type = SDL_WINDOWEVENT;
            e.window.event = SDL_WINDOWEVENT_CLOSE;
        }
        EXPECT_FALSE(frame_dispatch(e, in));
        EXPECT_EQ(reclib::events(), (Events{{"key-", 103, 0, 0, false}}));
    }
    SDL_Event other{};
    other.window.type = SDL_WINDOWEVENT;
    other.window.event = SDL_WINDOWEVENT_MOVED;
    EXPECT_TRUE(frame_dispatch(other, in));
    EXPECT_FALSE(in.exposed);
    // A window whose contents were lost asks for them to be drawn again.
    other.window.event = SDL_WINDOWEVENT_EXPOSED;
    EXPECT_TRUE(frame_dispatch(other, in));
    EXPECT_TRUE(in.exposed);
}

TEST_F(DispatchTest, QuitEndsTheLoopAndReleasesHeldInput) {
    touch_reset_for_tests(1);
    cv_touch_event(0, 1, 1, 0.25f, 0.25f);
    pad_buttons[SDL_CONTROLLER_BUTTON_DPAD_UP] = 1;
    forget();
    SDL_Event q{};
    q.type = SDL_QUIT;
    EXPECT_FALSE(frame_dispatch(q, in));
    EXPECT_EQ(reclib::events(), (Events{{"up", 0, 320, 180, false}, {"key-", 19, 0, 0, false}}));
    EXPECT_TRUE(key(SDL_KEYDOWN, SDL_SCANCODE_UP));
}

}  // namespace
