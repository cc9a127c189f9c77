// Game controller: stick and button mapping, triggers, the interact tap, swipes and release.
#include <cmath>

#include "frame_loop.h"
#include "input_fixture.h"

namespace {

// Drives pad_update with hand-built samples, so the tests on this fixture need no SDL device; what
// the game would receive is read back from reclib::events(). Presses and releases come from the
// difference between one frame() and the next, so the order and number of frames matter in every
// expected list.
class PadTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        host_pointer_id(1, 0, 0, 0);  // fetch the ids now
        host_key(0, 0, 0);
        // Drops what the two calls above recorded, so that a test's exact event list starts with
        // its own first event.
        forget();
    }
    // One frame with the given triggers and held buttons.
    PadSticks frame(bool l2, bool r2, std::initializer_list<int> held = {}, int16_t lx = 0) {
        PadSample s{};
        s.axes[0] = lx;
        // A released trigger rests at -32768. The zeroed sample would leave it at 0, half pulled,
        // so both are written on every frame.
        s.axes[4] = l2 ? 32767 : -32768;
        s.axes[5] = r2 ? 32767 : -32768;
        // Only the buttons listed count as held: one left out of the next call is seen as released
        // there.
        for (int b : held) s.buttons[b] = 1;
        PadSticks st{};
        pad_update(s, &st);
        return st;
    }
    const float sx = 0.19f * 1280;  // swipe finger column
};

// The zone is measured on the stick's length, not per axis, and the rest is stretched so that
// output starts from 0 at its edge: 16384 gives 0.5, then (0.5 - 0.18) / 0.82 = 0.390. A full
// diagonal has length 1.41 and is cut to 1, or 0.707 on each axis.
TEST(PadStick, RadialNeutralZoneRescaled) {
    struct {
        int16_t x, y;
        float ox, oy;
    } cases[] = {
        {0, 0, 0, 0},
        {5000, 0, 0, 0},  // 0.153: inside the zone
        {5898, 0, 0, 0},  // 0.17999: still inside
        {32767, 0, (32767 / 32768.0f - 0.18f) / 0.82f, 0},
        {-32768, 0, -1, 0},
        {0, 16384, 0, (0.5f - 0.18f) / 0.82f},
        {32767, 32767, 0.70710678f, 0.70710678f},  // beyond full deflection: unit length
        {-32768, -32768, -0.70710678f, -0.70710678f},
    };
    for (auto& c : cases) {
        float x, y;
        pad_stick(c.x, c.y, &x, &y);
        // The tolerance is tight enough to tell 32767 from full deflection: it gives 0.99996,
        // which is 0.00004 short of the 1 that -32768 reaches.
        EXPECT_NEAR(x, c.ox, 1e-5) << c.x << "," << c.y;
        EXPECT_NEAR(y, c.oy, 1e-5) << c.x << "," << c.y;
    }
}

TEST(PadButtons, MapButtonTable) {
    // Indexed by SDL button number; 0 means that the button sends no key through this table. A is
    // 0 here because its key 23 is sent along with the interact tap instead.
    const int keys[PAD_BUTTONS] = {0, 0, 99, 100, 109, 0, 4, 0, 0, 0, 0, 19, 20, 21, 22, 0, 0, 0, 0, 0, 0};
    for (int b = 0; b < PAD_BUTTONS; b++) {
        // Starts at a value that is never expected, so a lookup that leaves extra unwritten fails,
        // for unmapped buttons too.
        int extra = 9;
        EXPECT_EQ(map_button(b, &extra), keys[b]) << b;
        EXPECT_EQ(extra, b == 6 ? 1 : 0) << b;
    }
    int extra = 9;
    EXPECT_EQ(map_button(-1, &extra), 0);
    EXPECT_EQ(extra, 0);
}

TEST_F(PadTest, TriggersAimFireAndStomp) {
    frame(true, false);
    frame(true, true);
    EXPECT_EQ(reclib::events(), (Events{{"key+", 102, 0, 0, false}, {"key+", 103, 0, 0, false}}));
    forget();
    // The fire key belongs to the aim: it goes up with L2 although R2 is still pulled.
    frame(false, true);  // L2 released first: both keys up, and R2 alone starts a downward swipe
    EXPECT_EQ(reclib::events(), (Events{{"key-", 102, 0, 0, false},
                                        {"key-", 103, 0, 0, false},
                                        {"down", 4, sx, 0.13f * 720, false}}));
    EXPECT_EQ(pad_swipe_direction, 1);
}

TEST_F(PadTest, UpwardSwipeWaitsForL2AndRunsFourFrames) {
    frame(true, false, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER});
    EXPECT_EQ(pad_swipe_phase, 0);  // R1 with L2 held starts nothing
    forget();
    // The first pass also lets L2 go, hence the key- before the finger; R1 has been down all along
    // and needs no new press. Passes one to four put the finger down at 280.8, move it to 187.2,
    // then 93.6, and lift it. The fifth adds nothing, so a button kept down does not repeat the
    // swipe.
    for (int i = 0; i < 5; i++) frame(false, false, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER});
    float top = 0.13f * 720, bottom = 0.39f * 720;
    EXPECT_EQ(reclib::events(), (Events{{"key-", 102, 0, 0, false},
                                        {"down", 4, sx, bottom, false},
                                        {"move", 4, sx, bottom + (top - bottom) * 0.5f, false},
                                        {"move", 4, sx, top, false},
                                        {"up", 4, sx, top, false}}));
}

TEST_F(PadTest, SwipeRequestsDuringASwipeAreQueuedNewestWins) {
    // Only records the request; the finger goes down in the next pad_update.
    pad_begin_swipe(-1, "test");
    frame(false, false);  // finger down
    pad_begin_swipe(+1, "second");
    pad_begin_swipe(-1, "third");  // replaces the queued one
    frame(false, false);
    frame(false, false);
    frame(false, false);  // lifts, then the queued swipe starts
    // Phase 1 is a swipe requested with its finger not yet down. The queued request has moved into
    // that place, leaving the queue empty.
    EXPECT_EQ(pad_swipe_phase, 1);
    EXPECT_EQ(pad_swipe_next, 0);
    forget();
    frame(false, false);
    // The start height tells the direction: an upward swipe begins at 280.8, while the replaced
    // downward one would have begun at 93.6.
    EXPECT_EQ(reclib::events(), (Events{{"down", 4, sx, 0.39f * 720, false}}));  // upward: the third
}

TEST_F(PadTest, InteractTapsTheCentreAndOnlyMappedButtonsSendKeys) {
    frame(false, false, {SDL_CONTROLLER_BUTTON_A});
    frame(false, false,
          {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_LEFTSHOULDER});
    // Half the new width would be 320, so a lift worked out afresh would miss the 640 where the
    // finger is.
    g_w = 640;  // the lift stays where the finger went down
    frame(false, false, {SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_BUTTON_START});
    frame(false, false);
    EXPECT_EQ(reclib::events(), (Events{{"key+", 23, 0, 0, false},
                                        {"down", 3, 640, 360, false},
                                        {"key-", 23, 0, 0, false},
                                        {"up", 3, 640, 360, false},
                                        {"key+", 4, 1, 0, false},
                                        {"key+", 21, 0, 0, false},
                                        {"key-", 4, 1, 0, false},
                                        {"key-", 21, 0, 0, false}}));
}

TEST_F(PadTest, ReleaseLetsGoOfEverythingHeld) {
    pc_capture = 0;
    frame(true, true, {SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_Y});
    pad_begin_swipe(-1, "test");
    frame(true, true, {SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_Y});
    pad_begin_swipe(+1, "queued");
    forget();
    // The expected order is fixed: table buttons by rising number (Y, then Start), the two
    // triggers, the interact key and its finger, and last the swipe finger, at the height it had
    // reached.
    pad_release();
    EXPECT_EQ(reclib::events(), (Events{{"key-", 100, 0, 0, false},
                                        {"key-", 4, 1, 0, false},
                                        {"key-", 102, 0, 0, false},
                                        {"key-", 103, 0, 0, false},
                                        {"key-", 23, 0, 0, false},
                                        {"up", 3, 640, 360, false},
                                        {"up", 4, sx, 0.39f * 720, false}}));
    // The queued swipe is dropped with the running one, so no later frame can start it.
    EXPECT_EQ(pad_swipe_phase + pad_swipe_next + pad_aim + pad_fire + pad_cross, 0);
    forget();
    pad_release();
    EXPECT_TRUE(reclib::calls.empty());

    // A swipe that has only been requested has no finger down to lift.
    pad_begin_swipe(-1, "test");
    pad_release();
    EXPECT_TRUE(reclib::calls.empty());
}

TEST_F(PadTest, TouchPadStrokesStartSwipes) {
    fronttest::ScopedEnv diag("CV_INPUT_DIAG", "1");
    struct {
        float x0, y0, x1, y1;
        int direction;  // 0: none
        const char* line;
    } cases[] = {
        {0.5f, 0.8f, 0.6f, 0.5f, -1, "[PAD_TOUCH] dx=0.100 dy=-0.300 recognised=1\n"},
        {0.5f, 0.8f, 0.8f, 0.5f, 0, "[PAD_TOUCH] dx=0.300 dy=-0.300 recognised=0\n"},
        {0.5f, 0.2f, 0.5f, 0.5f, 1, "[PAD_TOUCH] dx=0.000 dy=0.300 recognised=1\n"},
        {0.5f, 0.5f, 0.5f, 0.6f, 0, "[PAD_TOUCH] dx=0.000 dy=0.100 recognised=0\n"},
    };
    for (auto& c : cases) {
        // A recognised stroke leaves the phase at 1, which would fail the next row that expects
        // none.
        pad_reset_for_tests();
        pad_touchpad_event(0, 0, 1, c.x0, c.y0);
        // If this finger replaced the tracked start, the first row would report dx=0.600 dy=0.500
        // instead.
        pad_touchpad_event(0, 0, 2, 0.0f, 0.0f);  // a second finger is not tracked
        pad_touchpad_event(1, 0, 1, 0.9f, 0.9f);  // motion is ignored
        pad_touchpad_event(2, 0, 2, 0.9f, 0.9f);
        testing::internal::CaptureStderr();
        pad_touchpad_event(2, 0, 1, c.x1, c.y1);
        std::string err = testing::internal::GetCapturedStderr();
        // No frame has run since the lift, so a recognised stroke is still only a request. y grows
        // downwards, so a negative dy is an upward swipe, -1.
        EXPECT_EQ(pad_swipe_phase, c.direction ? 1 : 0);
        if (c.direction) {
            EXPECT_EQ(pad_swipe_direction, c.direction);
        }
        // Searched for rather than compared whole, as starting a swipe logs a line of its own
        // while CV_INPUT_DIAG is set.
        EXPECT_NE(err.find(c.line), std::string::npos) << err;
    }
}

TEST_F(PadTest, DiagnosticLines) {
    fronttest::ScopedEnv diag("CV_INPUT_DIAG", "1");
    testing::internal::CaptureStderr();
    frame(true, false, {SDL_CONTROLLER_BUTTON_X}, 32767);
    // With the frame above this makes 121 alike frames: the aim and key lines appear once, on the
    // change, while the axes line is repeated periodically and appears twice.
    for (int i = 0; i < 120; i++) frame(true, false, {SDL_CONTROLLER_BUTTON_X}, 32767);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "[PAD_ACTION] aim-L2=1\n"
              "[PAD_KEY] button=2 key=99 down=1\n"
              "[CONTROLLER_AXES] left=1.000,0.000 right=0.000,0.000 touch=0 finger=0\n"
              "[CONTROLLER_AXES] left=1.000,0.000 right=0.000,0.000 touch=0 finger=0\n");
    testing::internal::CaptureStderr();
    pad_begin_swipe(1, "R2-without-L2");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[PAD_SWIPE] stomp-down from R2-without-L2; top-left touchscreen; no right-stick action\n");
}

}  // namespace

namespace {

// A virtual controller plugged in and out through SDL, its events dispatched by the frame loop.
class PadDevice : public PadTest {
protected:
    void SetUp() override {
        PadTest::SetUp();
        ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    }
    void TearDown() override {
        // The controller must be closed while SDL is still running, so this comes before SDL_Quit.
        if (pad) SDL_GameControllerClose(pad);
        pad_reset_for_tests();
        SDL_Quit();
        PadTest::TearDown();
    }
    void dispatch_pending() {
        SDL_Event e;
        // Thrown away after the loop: the tests look at the pad's state and the recorded calls,
        // not at the look input gathered here.
        FrameInput in;
        while (SDL_PollEvent(&e)) frame_dispatch(e, in);
    }
};

TEST_F(PadDevice, UnpluggingReleasesHeldButtonsThenReportsTheLoss) {
    // Returns a device index, which is what the detach below takes; pad_id holds the instance id,
    // which differs for each device attached.
    int first = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 21, 0);
    ASSERT_GE(first, 0) << SDL_GetError();
    testing::internal::CaptureStderr();
    dispatch_pending();  // the device-added event opens it
    ASSERT_TRUE(pad);
    int32_t first_id = pad_id;
    int second = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 21, 0);
    ASSERT_GE(second, 0) << SDL_GetError();
    dispatch_pending();  // one controller at a time
    EXPECT_EQ(pad_id, first_id);
    // Set directly, as if an earlier frame had seen the press, so the expected list has a key-
    // with no key+ before it.
    pad_buttons[SDL_CONTROLLER_BUTTON_START] = 1;  // held when unplugged

    SDL_JoystickDetachVirtual(first);
    dispatch_pending();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(reclib::events(), (Events{{"key-", 4, 1, 0, false}}));
    size_t connected = err.find("[CONTROLLER] connected: ");
    size_t lost = err.find("[CONTROLLER] disconnected\n");
    ASSERT_NE(connected, std::string::npos) << err;
    ASSERT_NE(lost, std::string::npos) << err;
    // The search starts at the disconnect line, so the first controller's own connect message
    // cannot satisfy it.
    EXPECT_NE(err.find("[CONTROLLER] connected: ", lost), std::string::npos)
        << "the second takes over: " << err;
    EXPECT_NE(pad_id, first_id);
    EXPECT_TRUE(pad);
}

}  // namespace
