// Recorded input: the events of a run written as script entries frame by frame, read back into
// the environment by the reader of a recording, and the reader's answer to damaged files.
#include "input_recording.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "front/pc_input.h"
#include "front/touch.h"
#include "front_test_util.h"
#include "game_clock.h"
#include "scripted_input.h"
#include "test_support.h"

namespace {

using fronttest::ScopedEnv;

SDL_Event key(bool down, SDL_Scancode sc, int repeat = 0) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = sc;
    e.key.repeat = Uint8(repeat);
    return e;
}
SDL_Event button(bool down, int which, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = Uint8(which);
    e.button.x = x, e.button.y = y;
    return e;
}
SDL_Event motion(int x, int y, Uint32 state, int dx = 0, int dy = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x, e.motion.y = y, e.motion.state = state, e.motion.xrel = dx, e.motion.yrel = dy;
    return e;
}
SDL_Event window(Uint8 event, int a = 0, int b = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    e.window.data1 = a, e.window.data2 = b;
    return e;
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "(unset)";
}

// Every variable a recording may set, unset for the test and put back after it.
struct CleanEnv {
    ScopedEnv vars[20] = {{"CV_KEY_HOLDS", std::nullopt},
                          {"CV_MOUSE_LOOK", std::nullopt},
                          {"CV_MOUSE_EVENTS", std::nullopt},
                          {"CV_FOCUS_LOSS", std::nullopt},
                          {"CV_WINDOW_SIZES", std::nullopt},
                          {"CV_FRAME_STEPS", std::nullopt},
                          {"CV_KEYS", std::nullopt},
                          {"CV_CLICKS", std::nullopt},
                          {"CV_DRAGS", std::nullopt},
                          {"CV_MOUSE_DRAGS", std::nullopt},
                          {"CV_TOUCH_GESTURES", std::nullopt},
                          {"CV_CONTROLLER_AXES", std::nullopt},
                          {"CV_CONTROLLER_BUTTONS", std::nullopt},
                          {"CV_PAD_SWIPES", std::nullopt},
                          {"CV_CONTROLLER_TRIGGERS", std::nullopt},
                          {"CV_DEVICE", std::nullopt},
                          {"CV_WIDTH", std::nullopt},
                          {"CV_HEIGHT", std::nullopt},
                          {"CV_FRAMES", std::nullopt},
                          {"CV_TOUCHSCREEN", std::nullopt}};
};

class Recording : public testing::Test {
protected:
    void SetUp() override {
        record_reset_for_tests();
        pc_reset_for_tests();
        game_clock::set_step_ms(16);
    }
    void TearDown() override {
        record_reset_for_tests();
        pc_reset_for_tests();
        game_clock::set_step_ms(0);
    }
    // Frames `from` to `to`, each begun on the clock, with the events of `events` at their frames.
    void frames(int from, int to, const std::vector<std::pair<int, SDL_Event>>& events) {
        for (int n = from; n <= to; n++) {
            game_clock::frame();
            record_frame(n);
            for (const auto& [at, e] : events)
                if (at == n) record_event(n, e);
        }
    }
    std::string write(const std::string& text) {
        const std::string path = dir.file("road.txt");
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    cvtest::TempDir dir;
    CleanEnv clean;
};

// A run's keys, mouse, mouse look, focus and window size come back from its recording as the
// script entries that play them again: a key pressed and let go in one frame as a hold of no
// frame, a key repeat as nothing, a key or the focus still held at the end as going on past it,
// the free mouse's buttons and its drags with the left button as mouse events in their order,
// the captured mouse's motion summed per frame (equal frames joined into one entry), and each
// frame's clock step.
TEST_F(Recording, ARunsInputReadsBackAsTheScriptsThatPlayIt) {
    ScopedEnv out("CV_RECORD", dir.file("made.txt"));
    record_begin(1280, 720);
    frames(1, 20,
           {{3, key(true, SDL_SCANCODE_W)},
            {4, key(true, SDL_SCANCODE_W, 1)},
            {9, key(false, SDL_SCANCODE_W)},
            {10, key(true, SDL_SCANCODE_E)},
            {10, key(false, SDL_SCANCODE_E)},
            {11, button(true, 1, 100, 200)},
            {11, motion(101, 200, SDL_BUTTON_LMASK)},
            {12, motion(150, 210, 0)},  // no button held: nothing for the game
            {12, motion(120, 205, SDL_BUTTON_LMASK)},
            {12, button(false, 1, 120, 205)},
            {13, window(SDL_WINDOWEVENT_FOCUS_LOST)},
            {15, window(SDL_WINDOWEVENT_FOCUS_GAINED)},
            {16, window(SDL_WINDOWEVENT_SIZE_CHANGED, 1024, 600)},
            {18, key(true, SDL_SCANCODE_F1)}});
    pc_capture = 1;
    frames(21, 30,
           {{21, motion(0, 0, 0, 3, -1)},
            {21, motion(0, 0, 0, 2, 0)},
            {22, motion(0, 0, 0, 5, -1)},
            {23, motion(0, 0, 0, 4, 0)},
            {24, button(true, 3, 640, 360)},
            {26, window(SDL_WINDOWEVENT_FOCUS_LOST)}});
    const std::string text = record_text(30);
    ASSERT_EQ(replay_load(write(text).c_str()), "") << text;
    EXPECT_EQ(env("CV_WIDTH"), "1280");
    EXPECT_EQ(env("CV_HEIGHT"), "720");
    EXPECT_EQ(env("CV_FRAMES"), "30");
    EXPECT_EQ(env("CV_KEY_HOLDS"), "3:9:W,10:10:E,18:31:F1");
    EXPECT_EQ(env("CV_MOUSE_EVENTS"),
              "11:1:1:100:200,11:0:1:101:200,12:0:1:120:205,12:1:0:120:205,24:3:1:640:360");
    EXPECT_EQ(env("CV_MOUSE_LOOK"), "21:23:5:-1,23:24:4:0");
    EXPECT_EQ(env("CV_FOCUS_LOSS"), "13:15,26:31");
    EXPECT_EQ(env("CV_WINDOW_SIZES"), "16:1024:600");
    EXPECT_EQ(env("CV_FRAME_STEPS"), "1:31:16");
}

// What the game never takes as such is not recorded: with direct touch, the mouse events SDL makes
// from the fingers (the fingers are the touch screen's); a key repeat, also of a key whose press came
// before the recording began.
TEST_F(Recording, TheMouseOfTheFingersAndKeyRepeatsAreNotRecorded) {
    ScopedEnv out("CV_RECORD", dir.file("made.txt"));
    touch_reset_for_tests(1);
    record_begin(1280, 720);
    SDL_Event from_finger = button(true, 1, 10, 10), finger_motion = motion(12, 10, SDL_BUTTON_LMASK);
    from_finger.button.which = finger_motion.motion.which = SDL_TOUCH_MOUSEID;
    frames(1, 6,
           {{2, from_finger},
            {3, finger_motion},
            {4, button(true, 1, 20, 20)},
            {5, key(true, SDL_SCANCODE_W, 1)},
            {6, key(false, SDL_SCANCODE_W)}});
    const std::string text = record_text(6);
    touch_reset_for_tests(-1);  // decided again from the settings
    ASSERT_EQ(replay_load(write(text).c_str()), "") << text;
    EXPECT_EQ(env("CV_MOUSE_EVENTS"), "4:1:1:20:20");
    EXPECT_EQ(env("CV_KEY_HOLDS"), "(unset)");
}

// The recording keeps the step of each frame as the clock made it, the host's time followed from
// frame to frame (a run of equal steps in one entry), and the direct scripts the run was given as
// they were set.
TEST_F(Recording, EachFramesStepAndTheDirectScriptsAreKept) {
    ScopedEnv out("CV_RECORD", dir.file("made.txt"));
    ScopedEnv clicks("CV_CLICKS", "5:10:20");
    record_begin(640, 480);
    frames(1, 2, {});
    game_clock::set_frame_step(40);
    frames(3, 3, {});
    game_clock::set_frame_step(0);
    frames(4, 5, {});
    game_clock::set_frame_step(16);
    frames(6, 6, {});
    const std::string text = record_text(6);
    unsetenv("CV_CLICKS");
    ASSERT_EQ(replay_load(write(text).c_str()), "") << text;
    EXPECT_EQ(env("CV_FRAME_STEPS"), "1:3:16,3:4:40,4:6:0,6:7:16");
    EXPECT_EQ(env("CV_CLICKS"), "5:10:20");
}

// The file is written at the run's end, whole, to the file CV_RECORD names; a place it cannot be
// written says so and the run goes on.
TEST_F(Recording, TheRunsEndWritesTheFile) {
    const std::string path = dir.file("made.txt");
    {
        ScopedEnv out("CV_RECORD", path);
        record_begin(1280, 720);
        frames(1, 3, {{2, key(true, SDL_SCANCODE_A)}, {3, key(false, SDL_SCANCODE_A)}});
        testing::internal::CaptureStderr();
        EXPECT_TRUE(record_end(3));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "[RECORD] file=" + path + " frames=3\n");
    }
    EXPECT_EQ(cvtest::read_text(path), record_text(3));
    ScopedEnv out("CV_RECORD", dir.file("no/such/folder/made.txt"));
    record_begin(1280, 720);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(record_end(1));
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("[RECORD] cannot write ", 0), 0u);
}

// A setting the environment sets too: a script plays the file's entries and then the
// environment's; any other setting is the environment's, and a window size other than the
// recording's is said.
TEST_F(Recording, TheEnvironmentAddsToTheScriptsAndWinsOverTheRest) {
    ScopedEnv clicks("CV_CLICKS", "90:1:1");
    ScopedEnv frames_set("CV_FRAMES", "50");
    ScopedEnv width("CV_WIDTH", "1024");
    const std::string path = write("CV_CLICKS=10:2:2\nCV_FRAMES=400\nCV_WIDTH=1280\nCV_CLICKS=20:3:3\n");
    testing::internal::CaptureStderr();
    ASSERT_EQ(replay_load(path.c_str()), "");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(env("CV_CLICKS"), "10:2:2,20:3:3,90:1:1");
    EXPECT_EQ(env("CV_FRAMES"), "50");
    EXPECT_EQ(env("CV_WIDTH"), "1024");
    EXPECT_NE(said.find("[REPLAY] CV_WIDTH=1024 was recorded with CV_WIDTH=1280"), std::string::npos) << said;
    EXPECT_TRUE(replay_playing());
}

// A damaged or hand-edited recording is refused with the file, line and column of what does not
// read, and sets nothing.
TEST_F(Recording, ADamagedRecordingIsNamedByLineAndColumnAndSetsNothing) {
    struct {
        std::string text;
        const char* error;  // after "FILE:"
    } cases[] = {
        {"CV_FRAMES=10\nCV_KEY_HOLDS=3:9:W,12:x:A\n", "2:20: CV_KEY_HOLDS: cannot read the entry \"12:x:A\""},
        {"# a comment\n\nCV_MOUSE_EVENTS=4:1:1:10:20,5:1:0:10\n",
         "3:29: CV_MOUSE_EVENTS: cannot read the entry"},
        {"CV_KEY_HOLDS=3:9:NoSuchKey\n",
         "1:14: CV_KEY_HOLDS: cannot read the entry \"3:9:NoSuchKey\" (its name"},
        {"CV_FRAMES=ten\n", "1:11: CV_FRAMES: cannot read the entry \"ten\""},
        {"CV_WIDTH=0\n", "1:10: CV_WIDTH: cannot read \"0\""},
        {"CV_DEVICE=phone\n", "1:11: CV_DEVICE: cannot read \"phone\""},
        {"CV_GLLOG=/tmp/x\n", "1:1: CV_GLLOG: not a setting that a recording holds"},
        {"CV_FRAMES 10\n", "1:1: not a setting (each line is NAME=VALUE)"},
        {"  CV_FRAMES=10\n", "1:3: not a setting (each line is NAME=VALUE)"},
        {"=10\n", "1:1: not a setting (each line is NAME=VALUE)"},
        {"CV_FRAMES=\n", "1:11: CV_FRAMES: no value"},
        {"CV_FRAMES=10\r\nCV_KEYS=1:2\r\n", "2:9: CV_KEYS: cannot read the entry \"1:2\""},
        {std::string("CV_FRAMES=1\0\n", 13), "1:12: a NUL byte (a recording is text)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = write(c.text);
        const std::string error = replay_load(path.c_str());
        EXPECT_EQ(error.rfind(path + ":" + c.error, 0), 0u) << error;
        for (const char* name : {"CV_FRAMES", "CV_KEY_HOLDS", "CV_MOUSE_EVENTS", "CV_KEYS"})
            EXPECT_EQ(env(name), "(unset)") << name;
        EXPECT_FALSE(replay_playing());
    }
    const std::string missing = dir.file("none.txt");
    EXPECT_EQ(replay_load(missing.c_str()).rfind(missing + ": cannot read it", 0), 0u);
}

}  // namespace
