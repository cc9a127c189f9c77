// Scripted input: the grammar of every script variable and what the players push or deliver
// frame by frame (SDL's event queue, the virtual controller, the recorded natives).
#include "scripted_input.h"

#include <climits>
#include <string>
#include <vector>

#include "input_fixture.h"
#include "settings.h"

namespace {

using fronttest::ScopedEnv;
using Rows = std::vector<std::vector<int>>;

// ---- grammar ----

template <class T, class F>
Rows rows(const std::vector<T>& entries, F fields) {
    // Every parser returns its own struct type, so each entry is flattened to its integer fields.
    // One table can then hold the cases of all the numeric lists, and a failed comparison prints
    // plain numbers.
    Rows out;
    for (const T& e : entries) out.push_back(fields(e));
    return out;
}

// This and the wrappers below are plain functions with one signature, because the table in
// NumericLists stores them as function pointers. The order of the fields in the inner vector is
// the order in which the script text writes them.
Rows keys(const char* t) {
    return rows(parse_keys(t), [](const ScriptKey& e) { return std::vector<int>{e.frame, e.key, e.extra}; });
}
Rows clicks(const char* t) {
    return rows(parse_clicks(t), [](const ScriptClick& e) { return std::vector<int>{e.frame, e.x, e.y}; });
}
Rows looks(const char* t) {
    return rows(parse_mouse_look(t), [](const MouseLook& e) {
        return std::vector<int>{e.from, e.to, e.dx, e.dy};
    });
}
Rows gestures(const char* t) {
    return rows(parse_touch_gestures(t), [](const TouchGesture& e) {
        return std::vector<int>{e.start, e.end, e.finger, e.x0, e.y0, e.x1, e.y1};
    });
}
Rows drags(const char* t) {
    return rows(parse_mouse_drags(t),
                [](const MouseDrag& e) { return std::vector<int>{e.from, e.to, e.x0, e.y0, e.x1, e.y1}; });
}
// The stick values are passed on as parsed. 40000 stays 40000 here, and the cut to the 16-bit
// range belongs to script_axis_value.
Rows axes(const char* t) {
    return rows(parse_pad_axes(t),
                [](const PadAxes& e) { return std::vector<int>{e.from, e.to, e.lx, e.ly, e.rx, e.ry}; });
}
Rows swipes(const char* t) {
    return rows(parse_pad_swipes(t), [](const PadSwipe& e) {
        return std::vector<int>{e.frame, e.direction};
    });
}
Rows triggers(const char* t) {
    return rows(parse_pad_triggers(t), [](const PadTriggers& e) {
        return std::vector<int>{e.from, e.to, e.l2, e.r2};
    });
}

Rows focus_losses(const char* t) {
    return rows(parse_focus_losses(t), [](const FocusLoss& e) { return std::vector<int>{e.from, e.to}; });
}
Rows mouse_events(const char* t) {
    return rows(parse_mouse_events(t), [](const MouseEvent& e) {
        return std::vector<int>{e.frame, e.button, e.state, e.x, e.y};
    });
}
Rows window_sizes(const char* t) {
    return rows(parse_window_sizes(t), [](const WindowSize& e) {
        return std::vector<int>{e.frame, e.width, e.height};
    });
}
Rows frame_steps(const char* t) {
    return rows(parse_frame_steps(t), [](const FrameStep& e) {
        return std::vector<int>{e.from, e.to, e.ms};
    });
}

// The parsers are lenient: the walk stops at the first entry it can't read and keeps what came
// before it. So "7:640:360x9:1:2" still yields its first click, while "10:4,20:23:0" yields
// nothing, because the short entry comes first. Frames and values are not range-checked at this
// stage: frame -1 and axis value 40000 come through unchanged, and it is the players that skip or
// clamp them.
TEST(ScriptGrammar, NumericLists) {
    struct {
        Rows (*parse)(const char*);
        const char* text;
        Rows want;
    } cases[] = {
        {keys, nullptr, {}},
        {keys, "", {}},
        {keys, "10:4:1", {{10, 4, 1}}},
        {keys, "10:4:1,20:23:0", {{10, 4, 1}, {20, 23, 0}}},
        {keys, "10:4:1 20:23:0", {{10, 4, 1}, {20, 23, 0}}},  // no ',' needed between key entries
        {keys, "10:4:1;20:23:0", {{10, 4, 1}}},               // ';' does not parse as a number
        {keys, "10:4", {}},                                   // two fields: nothing, walk over
        {keys, "10:4,20:23:0", {}},
        {keys, "10:4:1,,20:23:0", {{10, 4, 1}}},
        {keys, "-1:4:1,", {{-1, 4, 1}}},
        {clicks, "7:640:360,9:1:2", {{7, 640, 360}, {9, 1, 2}}},
        {clicks, "7:640:360x9:1:2", {{7, 640, 360}}},
        {clicks, "7:640", {}},
        {looks, "1:4:10:0", {{1, 4, 10, 0}}},
        {looks, "1:4:10:0,5:6:-3:7", {{1, 4, 10, 0}, {5, 6, -3, 7}}},
        {looks, "1:4:10:0 5:6:-3:7", {{1, 4, 10, 0}}},  // other lists need the ','
        {looks, "1:4:10:0x,5:6:-3:7", {{1, 4, 10, 0}}},
        {looks, "1:4:10", {}},
        {looks, "one:4:10:0", {}},
        {gestures, "5:7:0:0:0:100:100", {{5, 7, 0, 0, 0, 100, 100}}},
        {gestures, "5:7:0:0:0:100", {}},
        {drags, "10:14:100:100:200:100,1:2:3:4:5:6", {{10, 14, 100, 100, 200, 100}, {1, 2, 3, 4, 5, 6}}},
        {drags, "10:14:100:100:200", {}},
        {axes, "1:100:40000:0:0:-5", {{1, 100, 40000, 0, 0, -5}}},
        {axes, "1:100:40000:0:0", {}},
        {swipes, "50:-3,60:1", {{50, -3}, {60, 1}}},
        {swipes, "50", {}},
        {triggers, "1:5:32767:-32768", {{1, 5, 32767, -32768}}},
        {triggers, "1:5:32767", {}},
        {focus_losses, "100:160,300:301", {{100, 160}, {300, 301}}},
        {focus_losses, "100:160 300:301", {{100, 160}}},
        {focus_losses, "100", {}},
        {mouse_events,
         "5:1:1:10:20,5:0:1:12:20,6:1:0:12:20",
         {{5, 1, 1, 10, 20}, {5, 0, 1, 12, 20}, {6, 1, 0, 12, 20}}},
        {mouse_events, "5:1:1:10", {}},
        {window_sizes, "40:1024:768,90:640:480", {{40, 1024, 768}, {90, 640, 480}}},
        {window_sizes, "40:1024", {}},
        {frame_steps, "1:3:17,3:4:0", {{1, 3, 17}, {3, 4, 0}}},
        {frame_steps, "1:3", {}},
    };
    for (auto& c : cases) EXPECT_EQ(c.parse(c.text), c.want) << (c.text ? c.text : "(null)");
}

// A name runs up to the next comma, so it may hold a space, as "Left Shift" does. An entry with an
// empty name or with one number missing gives no entry at all.
TEST(ScriptGrammar, NamedLists) {
    std::vector<KeyHold> h = parse_key_holds("10:20:W,30:40:Left Shift,50:60:A");
    ASSERT_EQ(h.size(), 3u);
    EXPECT_STREQ(h[1].name, "Left Shift");
    EXPECT_EQ(h[2].from, 50);
    EXPECT_TRUE(parse_key_holds("10:20:").empty());
    EXPECT_TRUE(parse_key_holds("10:W").empty());
    // A name longer than 31 characters is cut, and the walk ends after that entry.
    std::string longname = "10:20:" + std::string(40, 'K') + ",30:40:A";
    // Of the 40 letters 31 are kept. The next character is then another K where a comma is
    // expected, so the walk stops and 30:40:A is never reached.
    h = parse_key_holds(longname.c_str());
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(std::string(h[0].name), std::string(31, 'K'));

    std::vector<PadButton> b = parse_pad_buttons("3:6:a,3:6:x");
    ASSERT_EQ(b.size(), 2u);
    EXPECT_STREQ(b[1].name, "x");
    // Button names have a larger limit than key names: 47 of the 50 letters survive. The entry
    // after it is lost for the same reason as with the long key name.
    std::string longbutton = "1:2:" + std::string(50, 'b') + ",3:4:a";
    b = parse_pad_buttons(longbutton.c_str());
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(std::string(b[0].name).size(), 47u);
}

// The start-up check names the entry where a strict reading stops (entries separated by ','
// only), or the first entry naming a key or button SDL does not know; texts read whole pass.
TEST(ScriptGrammar, AnEntryThatDoesNotReadIsNamed) {
    // This check is stricter than the parsers on purpose of the cases here: "7:640:360x" gives a
    // click when parsed but is reported by the check, and two key entries that lack a field or
    // name an unknown key are reported instead of being dropped silently. One trailing comma is
    // accepted. CV_FRAMES holds a single number, so junk after it, a minus sign or a value too
    // large for an int makes the whole text the reported item.
    struct {
        const char* var;
        const char* text;
        const char* item;  // null: the text reads whole
    } cases[] = {
        {"CV_CLICKS", "7:640:360,9:abc:1,20:1:1", "9:abc:1"},
        {"CV_CLICKS", "7:640:360x", "7:640:360x"},  // junk after an entry of a lenient list
        {"CV_CLICKS", "7:640:360,", nullptr},
        {"CV_CLICKS", "7:640:360 9:1:1", "7:640:360 9:1:1"},  // a space is not a separator
        {"CV_KEYS", "10:4", "10:4"},
        {"CV_KEYS", "10:4:1,12:4:1", nullptr},
        {"CV_KEY_HOLDS", "10:20:W,10:W", "10:W"},
        {"CV_KEY_HOLDS", "10:20:W,30:40:Left Shift", nullptr},
        {"CV_KEY_HOLDS", "10:20:W,3:8:NoSuchKey", "3:8:NoSuchKey"},
        {"CV_CONTROLLER_BUTTONS", "3:6:a,3:6:x", nullptr},
        {"CV_CONTROLLER_BUTTONS", "3:6:a,1:9:nosuch", "1:9:nosuch"},
        {"CV_FOCUS_LOSS", "100:160 300:301", "100:160 300:301"},
        {"CV_DRAGS", "1:5:0:0:10", "1:5:0:0:10"},
        {"CV_PAD_SWIPES", "50:-3x,60:1", "50:-3x"},
        {"CV_CONTROLLER_AXES", "1:100:40000:0:0:0,,", ""},
        {"CV_MOUSE_LOOK", "", nullptr},
        {"CV_MOUSE_EVENTS", "5:1:1:10:20,5:1:0:10", "5:1:0:10"},
        {"CV_WINDOW_SIZES", "40:1024:768x", "40:1024:768x"},
        {"CV_FRAME_STEPS", "1:3:17,3:4", "3:4"},
        {"CV_FRAME_STEPS", "1:3:17,3:4:16", nullptr},
        {"CV_FRAMES", "abc", "abc"},
        {"CV_FRAMES", "12x", "12x"},
        {"CV_FRAMES", "-3", "-3"},
        {"CV_FRAMES", "99999999999", "99999999999"},
        {"CV_FRAMES", "0", nullptr},
        {"CV_FRAMES", "", nullptr},
    };
    for (auto& c : cases) {
        const std::string error = setting_value_error(c.var, c.text);
        // A null item means the text must pass, which the check signals with an empty error. The
        // continue also keeps the null pointer out of the string concatenation below.
        if (!c.item) {
            EXPECT_EQ(error, "") << c.var << "=" << c.text;
            continue;
        }
        // rfind with start position 0 can match only at the very beginning, so this is a test for
        // a prefix. The reason in brackets that follows the entry is left open, and its wording
        // can change without breaking the test.
        EXPECT_EQ(error.rfind(std::string("cannot read the entry \"") + c.item + "\" (", 0), 0u)
            << c.var << "=" << c.text << ": " << error;
    }
}

// The frames of a run: one when unset or empty, the number read whole otherwise.
TEST(ScriptGrammar, TheFrameCountIsReadWhole) {
    // Nothing but digits is accepted: a leading space, a plus sign and a trailing space all fail.
    // 2147483647 is the largest int and passes, one more is refused instead of wrapping to a
    // negative count.
    struct {
        const char* text;
        bool read;
        int frames;
    } cases[] = {{nullptr, true, 1},
                 {"", true, 1},
                 {"0", true, 0},
                 {"250", true, 250},
                 {"2147483647", true, INT_MAX},
                 {"2147483648", false, 1},
                 {" 5", false, 1},
                 {"+5", false, 1},
                 {"5 ", false, 1}};
    for (auto& c : cases) {
        // No row expects -7, so a call that reports success without storing a count is caught.
        int frames = -7;
        EXPECT_EQ(script_frame_count(c.text, frames), c.read) << (c.text ? c.text : "(unset)");
        // After a refused text the count is not compared, so the 1 in those rows promises nothing
        // about what frames then holds.
        if (c.read) EXPECT_EQ(frames, c.frames) << (c.text ? c.text : "(unset)");
    }
}

TEST(ScriptGrammar, AxisValuesAndDragPositions) {
    // Values outside the int16_t range saturate at its ends and do not wrap. A plain cast would
    // commonly turn 40000 into -25536, a push in the opposite direction. The rows sit on both
    // sides of each limit to catch a bound that is off by one.
    struct {
        int in;
        int16_t out;
    } values[] = {{0, 0},           {100, 100},        {40000, 32767},   {-40000, -32768},
                  {INT_MAX, 32767}, {INT_MIN, -32768}, {32766, 32766},   {32767, 32767},
                  {32768, 32767},   {-32767, -32767},  {-32768, -32768}, {-32769, -32768}};
    for (auto& v : values) EXPECT_EQ(script_axis_value(v.in), v.out) << v.in;
    // The position is linear between the two frames: frame 11 is 1 of 4 steps from 10 to 14, so
    // 100 + 100 * 1 / 4 = 125. Below, 1 of 3 steps towards -100 is -33.3 and gives -33. In the
    // last case the distance is 4000000000, more than a 32-bit int holds, so the product must be
    // formed in a wider type.
    EXPECT_EQ(drag_position(10, 14, 100, 200, 11), 125);
    EXPECT_EQ(drag_position(10, 13, 0, -100, 11), -33);             // truncated toward zero
    EXPECT_EQ(drag_position(1, 3, -2000000000, 2000000000, 2), 0);  // no 32-bit overflow
}

// ---- players ----

class ScriptPlay : public InputTest {
protected:
    // The fixture's members are built before SetUp runs, so SDL_VIDEODRIVER already says dummy
    // when SDL_Init picks its driver. No display is needed for these tests.
    void SetUp() override {
        InputTest::SetUp();
        // The dummy video driver gives SDL its default key map (scancode to key code).
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
        // Starting SDL can queue events of its own. They are dropped here because the tests
        // compare the complete content of the queue.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        // SDL goes down first, while the base fixture and the environment members are still in
        // place; the members are destroyed only after TearDown returns.
        SDL_Quit();
        InputTest::TearDown();
    }
    // Empties the queue and returns the events in the order they were pushed. The tests call it
    // after every played frame, which is how an event gets tied to its frame.
    std::vector<SDL_Event> pending() {
        std::vector<SDL_Event> out;
        SDL_Event e;
        while (SDL_PollEvent(&e)) out.push_back(e);
        return out;
    }
    // This must stay a member and not move into a test body, where it would be set only after
    // SetUp had already started SDL.
    ScopedEnv video{"SDL_VIDEODRIVER", "dummy"};
    // Takes the window, key and pointer scripts out of the environment, so that a variable set in
    // the shell that starts the tests can't add input. A test then sets just the scripts it needs
    // with a ScopedEnv of its own.
    ScopedEnv clear[8] = {{"CV_KEY_HOLDS", std::nullopt},      {"CV_MOUSE_LOOK", std::nullopt},
                          {"CV_TOUCH_GESTURES", std::nullopt}, {"CV_MOUSE_DRAGS", std::nullopt},
                          {"CV_KEYS", std::nullopt},           {"CV_CLICKS", std::nullopt},
                          {"CV_DRAGS", std::nullopt},          {"CV_MOUSE_EVENTS", std::nullopt}};
};

// A key held from one frame to another is pressed at the first and let go at the second; one held
// for no frame (from == to) is pressed and let go in that frame, in that order; an entry from
// frame 0 or ending before it begins, or naming no key, is none.
TEST_F(ScriptPlay, KeyHoldsPushDownAndUp) {
    // W is the ordinary hold and S the hold of no length. A starts at frame 0, D ends before it
    // begins and NoSuchKey is unknown to SDL, so none of these three may leave an event or a log
    // line.
    ScopedEnv e("CV_KEY_HOLDS", "10:20:W,0:5:A,5:5:S,7:6:D,3:8:NoSuchKey");
    testing::internal::CaptureStderr();
    std::vector<std::pair<int, SDL_Event>> got;
    // The loop runs past frame 20, the last end in the script, so a late or repeated release would
    // show up as an extra event.
    for (int n = 1; n <= 25; n++) {
        script_play_window(n);
        for (const SDL_Event& ev : pending()) got.push_back({n, ev});
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[INPUT_SCRIPT] frame=5 key=S down=1\n[INPUT_SCRIPT] frame=5 key=S down=0\n"
              "[INPUT_SCRIPT] frame=10 key=W down=1\n[INPUT_SCRIPT] frame=20 key=W down=0\n");
    // Two events for S and two for W. The frames between 10 and 20 add none, so a held key
    // produces no stream of repeated presses.
    ASSERT_EQ(got.size(), 4u);
    for (int i : {0, 1}) {
        EXPECT_EQ(got[size_t(i)].first, 5);
        EXPECT_EQ(got[size_t(i)].second.key.keysym.scancode, SDL_SCANCODE_S);
        EXPECT_EQ(got[size_t(i)].second.type, i == 0 ? SDL_KEYDOWN : SDL_KEYUP);
    }
    // With the S pair removed, index 0 is the press of W and index 1 its release.
    got.erase(got.begin(), got.begin() + 2);
    EXPECT_EQ(got[0].first, 10);
    EXPECT_EQ(got[0].second.type, SDL_KEYDOWN);
    EXPECT_EQ(got[0].second.key.state, SDL_PRESSED);
    EXPECT_EQ(got[0].second.key.keysym.scancode, SDL_SCANCODE_W);
    // The script names the key and the event carries both its scancode and its key code. The key
    // code relies on the key map that SDL gets from the dummy driver.
    EXPECT_EQ(got[0].second.key.keysym.sym, SDLK_w);
    EXPECT_EQ(got[0].second.key.repeat, 0);
    EXPECT_EQ(got[1].first, 20);
    EXPECT_EQ(got[1].second.type, SDL_KEYUP);
    EXPECT_EQ(got[1].second.key.state, SDL_RELEASED);
}

TEST_F(ScriptPlay, MouseLookAndDrags) {
    // The look covers frames 1 to 3, as its end frame 4 is exclusive, and sends its full 10,0 in
    // each of them instead of spreading it over the range. The drag includes its end: frame 14 is
    // where the button is let go.
    ScopedEnv look("CV_MOUSE_LOOK", "1:4:10:0");
    ScopedEnv drag("CV_MOUSE_DRAGS", "10:14:100:100:200:100");
    testing::internal::CaptureStderr();
    std::vector<std::string> got;
    for (int n = 1; n <= 15; n++) {
        script_play_window(n);
        for (const SDL_Event& ev : pending()) {
            char b[96];
            // Whatever is not a motion is written as a button event, so an unexpected event type
            // also becomes a line and breaks the comparison below.
            if (ev.type == SDL_MOUSEMOTION)
                std::snprintf(b, sizeof b, "%d motion %d,%d rel %d,%d state %u which %u", n, ev.motion.x,
                              ev.motion.y, ev.motion.xrel, ev.motion.yrel, ev.motion.state, ev.motion.which);
            else
                std::snprintf(b, sizeof b, "%d button %s %d %d,%d state %d", n,
                              ev.type == SDL_MOUSEBUTTONDOWN ? "down" : "up", ev.button.button, ev.button.x,
                              ev.button.y, ev.button.state);
            got.push_back(b);
        }
    }
    // The log marks the start of the look and the two ends of the drag. The motions in between are
    // not logged, so they can be checked only through the queue.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[INPUT_SCRIPT] mouse look frame=1 dx=10 dy=0\n"
              "[INPUT_SCRIPT] frame=10 mouse_down=1 x=100 y=100\n"
              "[INPUT_SCRIPT] frame=14 mouse_down=0 x=200 y=100\n");
    // A look carries just relative movement and leaves the position at 0,0, while a drag carries
    // just positions and leaves the relative part at 0. The drag's x follows from 100 + 100 * 1 /
    // 4 = 125 in frame 11. State 1 in a motion is SDL's mask for the left button, whereas in a
    // button event it means pressed.
    EXPECT_EQ(got,
              (std::vector<std::string>{
                  "1 motion 0,0 rel 10,0 state 0 which 0", "2 motion 0,0 rel 10,0 state 0 which 0",
                  "3 motion 0,0 rel 10,0 state 0 which 0", "10 button down 1 100,100 state 1",
                  "11 motion 125,100 rel 0,0 state 1 which 0", "12 motion 150,100 rel 0,0 state 1 which 0",
                  "13 motion 175,100 rel 0,0 state 1 which 0", "14 button up 1 200,100 state 0"}));
}

// Mouse events are pushed in their frame, in the order of the list: a press, a motion with the
// buttons held and a release in one frame come in that order; a button beyond SDL's five is none.
TEST_F(ScriptPlay, MouseEventsArePushedInTheirOrder) {
    // Fields are frame, button, state, x and y, and button 0 stands for a motion. In frame 6 the
    // valid buttons 3 and 5 are mixed with 9 and 6, which shows that a skipped entry does not stop
    // the ones after it.
    ScopedEnv m("CV_MOUSE_EVENTS",
                "4:1:1:100:50,4:0:1:110:52,4:1:0:110:52,6:3:1:7:8,6:9:1:0:0,6:5:1:3:4,6:6:1:0:0,7:3:0:7:8");
    std::vector<std::string> got;
    for (int n = 1; n <= 8; n++) {
        script_play_window(n);
        for (const SDL_Event& ev : pending()) {
            char b[96];
            if (ev.type == SDL_MOUSEMOTION)
                std::snprintf(b, sizeof b, "%d motion %d,%d state %u", n, ev.motion.x, ev.motion.y,
                              ev.motion.state);
            else
                std::snprintf(b, sizeof b, "%d %s %d %d,%d state %d", n,
                              ev.type == SDL_MOUSEBUTTONDOWN ? "down" : "up", ev.button.button, ev.button.x,
                              ev.button.y, ev.button.state);
            got.push_back(b);
        }
    }
    EXPECT_EQ(got, (std::vector<std::string>{"4 down 1 100,50 state 1", "4 motion 110,52 state 1",
                                             "4 up 1 110,52 state 0", "6 down 3 7,8 state 1",
                                             "6 down 5 3,4 state 1", "7 up 3 7,8 state 0"}));
}

// A recording's window sizes and clock steps: the entry of the frame (the last one naming it) or
// covering it; frames outside every entry, and sizes or steps out of range, have none.
TEST(ScriptSchedules, WindowSizesAndFrameSteps) {
    // Frame 40 is named twice, and 800x600 wins as the later entry. A width of 0 or a height of -1
    // makes an entry count as absent, so frames 50 and 60 report no size.
    ScopedEnv sizes("CV_WINDOW_SIZES", "40:1024:768,40:800:600,50:0:600,60:640:-1");
    // A step covers its first frame up to but not including its end, so 1:3:17 serves frames 1 and
    // 2. Frame 3 lies in both 3:4:0 and 3:5:16 and takes 16 from the later one. The entry with
    // 1001 ms and the one that ends before it begins give nothing.
    ScopedEnv steps("CV_FRAME_STEPS", "1:3:17,3:4:0,3:5:16,6:7:1001,8:7:5");
    struct Size {
        int frame;
        bool found;
        int w, h;
    } size_cases[] = {
        {39, false, 0, 0}, {40, true, 800, 600}, {41, false, 0, 0}, {50, false, 0, 0}, {60, false, 0, 0}};
    for (const Size& c : size_cases) {
        int w = 0, h = 0;
        EXPECT_EQ(script_window_size(c.frame, w, h), c.found) << c.frame;
        if (c.found) EXPECT_EQ(std::make_pair(w, h), std::make_pair(c.w, c.h)) << c.frame;
    }
    struct Step {
        int frame;
        bool found;
        uint32_t ms;
    } step_cases[] = {{0, false, 0}, {1, true, 17}, {2, true, 17}, {3, true, 16}, {4, true, 16},
                      {5, false, 0}, {6, false, 0}, {7, false, 0}, {8, false, 0}};
    for (const Step& c : step_cases) {
        // No entry uses 99, so a step that is reported as found but never stored can't pass by
        // chance.
        uint32_t ms = 99;
        EXPECT_EQ(script_frame_step(c.frame, ms), c.found) << c.frame;
        if (c.found) EXPECT_EQ(ms, c.ms) << c.frame;
    }
}

TEST_F(ScriptPlay, TouchGesturesOnlyWithDirectTouch) {
    // Only the first gesture can play: the second starts and ends in the same frame, and the third
    // has finger -1.
    ScopedEnv g("CV_TOUCH_GESTURES", "5:7:0:0:0:100:100,9:9:1:0:0:1:1,5:6:-1:0:0:1:1");
    // The script gives pixels but SDL finger events carry fractions of the window, so the size has
    // to be set before anything is played. Different width and height reveal a swapped axis: the
    // same 100 becomes 0.5 across and 1.0 down.
    g_w = 200, g_h = 100;
    for (int n = 5; n <= 7; n++) script_play_window(n);
    EXPECT_TRUE(pending().empty());  // direct touch is off

    // Direct touch is switched on by hand and the same frames are played again. That works because
    // the player goes by the frame number it is given, so an earlier pass over frames 5 to 7 does
    // not use the gesture up.
    touch_reset_for_tests(1);
    testing::internal::CaptureStderr();
    std::vector<SDL_Event> got;
    for (int n = 4; n <= 10; n++) {
        script_play_window(n);
        for (const SDL_Event& ev : pending()) got.push_back(ev);
    }
    // Kind 0 is the finger going down and kind 2 its lift; the motion in frame 6 writes no line.
    // Both lines show the two ends of the whole gesture, not the position in that frame.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[LINUX_TOUCH_SCRIPT] frame=5 finger=0 kind=0 from=0,0 to=100,100\n"
              "[LINUX_TOUCH_SCRIPT] frame=7 finger=0 kind=2 from=0,0 to=100,100\n");
    ASSERT_EQ(got.size(), 3u);
    const Uint32 types[] = {SDL_FINGERDOWN, SDL_FINGERMOTION, SDL_FINGERUP};
    // Frame 6 is halfway, at pixel 50,50, which is 50 / 200 = 0.25 and 50 / 100 = 0.5. These
    // fractions are exact in binary, so comparing floats for equality is sound here.
    const float xs[] = {0, 0.25f, 0.5f}, ys[] = {0, 0.5f, 1.0f};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(got[i].type, types[i]);
        EXPECT_EQ(got[i].tfinger.touchId, 771);
        EXPECT_EQ(got[i].tfinger.fingerId, 100);
        EXPECT_EQ(got[i].tfinger.x, xs[i]);
        EXPECT_EQ(got[i].tfinger.y, ys[i]);
        EXPECT_EQ(got[i].tfinger.pressure, 1.0f);
        EXPECT_EQ(got[i].tfinger.dx, 0.0f);
    }
}

TEST_F(ScriptPlay, KeysAndClicksLastTwoFrames) {
    ScopedEnv k("CV_KEYS", "10:4:1,11:23:0");
    ScopedEnv c("CV_CLICKS", "7:640:360");
    // The first use of the key and pointer natives also fetches their ids. Doing that now and then
    // calling forget keeps those calls out of the recording.
    host_key(0, 0, 0);
    host_pointer_id(1, 0, 0, 0);
    forget();
    std::vector<std::pair<int, Event>> got;
    for (int n = 1; n <= 15; n++) {
        // The recording keeps growing over the whole run. The count taken before the frame
        // separates what this frame added from what was there already.
        size_t before = reclib::events().size();
        script_play_keys_clicks(n);
        Events ev = reclib::events();
        for (size_t i = before; i < ev.size(); i++) got.push_back({n, ev[i]});
    }
    // Each press is undone two frames later: the click of frame 7 lifts in 9, the keys of 10 and
    // 11 in 12 and 13. The two keys overlap, so the release must belong to its own entry and not
    // just to the latest press. The third script field of a key comes back unchanged in both of
    // its events.
    std::vector<std::pair<int, Event>> want = {
        {7, {"down", 0, 640, 360, false}}, {9, {"up", 0, 640, 360, false}}, {10, {"key+", 4, 1, 0, false}},
        {11, {"key+", 23, 0, 0, false}},   {12, {"key-", 4, 1, 0, false}},  {13, {"key-", 23, 0, 0, false}},
    };
    EXPECT_EQ(got, want);

    forget();
    // The well-formed entry 11:23:0 is lost as well, since it stands behind the broken one. The
    // click still plays, because CV_CLICKS is read on its own and has not changed.
    ScopedEnv bad("CV_KEYS", "10:4,11:23:0");  // two fields: the walk ends at once
    for (int n = 1; n <= 15; n++) script_play_keys_clicks(n);
    EXPECT_EQ(reclib::events(), (Events{{"down", 0, 640, 360, false}, {"up", 0, 640, 360, false}}));
}

// A scripted drag puts finger 0 down at its first frame, moves it along the line in the frames
// between and lifts it at the end point; entries that end before they start or start before the
// first frame are skipped. A mouse drag script of the same text pushes no finger of its own.
TEST_F(ScriptPlay, DragsMoveAFingerFromDownToUp) {
    // Of the three entries only the first plays. 9:9 shows that a drag of no length is skipped
    // too, unlike a key hold of no length, which still gives a press and a release.
    ScopedEnv d("CV_DRAGS", "3:7:100:240:300:200,9:9:1:1:2:2,0:2:5:5:6:6");
    ScopedEnv m("CV_MOUSE_DRAGS", "3:7:1:1:2:2");
    forget();
    for (int n = 1; n <= 12; n++) script_play_keys_clicks(n);
    // Four steps lead from frame 3 to frame 7, so x grows by 200 / 4 = 50 and y falls by 40 / 4 =
    // 10 per frame. The lift carries the end point itself, with no separate move to it.
    EXPECT_EQ(reclib::events(), (Events{{"down", 0, 100, 240, false},
                                        {"move", 0, 150, 230, false},
                                        {"move", 0, 200, 220, false},
                                        {"move", 0, 250, 210, false},
                                        {"up", 0, 300, 200, false}}));
}

// A focus loss is reported at its first frame and its end; entries that end before they start are
// skipped. A changed script is read anew.
TEST_F(ScriptPlay, FocusLossesChangeAtTheirEnds) {
    // The result is -1 when focus goes, 1 when it returns and 0 in all other frames. 0:3 is
    // dropped as a whole, so no return is reported at frame 3 without a loss before it, and 12:12
    // reports neither.
    ScopedEnv f("CV_FOCUS_LOSS", "5:8,0:3,12:12,20:22");
    std::vector<std::pair<int, int>> got;
    for (int n = 1; n <= 25; n++)
        if (int c = script_focus_change(n)) got.push_back({n, c});
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{5, -1}, {8, 1}, {20, -1}, {22, 1}}));

    // Frame 5 began a loss in the first script and now gives 0, which proves that the entries
    // parsed from the old text are not kept. With the variable unset, frame 2 falls silent too.
    ScopedEnv g("CV_FOCUS_LOSS", "2:3");
    EXPECT_EQ(script_focus_change(2), -1);
    EXPECT_EQ(script_focus_change(5), 0);
    ScopedEnv none("CV_FOCUS_LOSS", std::nullopt);
    EXPECT_EQ(script_focus_change(2), 0);
}

// The virtual controller, driven by the controller scripts.
class ScriptController : public ScriptPlay {
protected:
    // The base SetUp has to come first, as it starts SDL with the dummy driver. The virtual
    // joystick gets 6 axes, 21 buttons and no hats. Attaching returns a device index, which is
    // then used to open the handle that the tests read from.
    void SetUp() override {
        ScriptPlay::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 21, 0);
        ASSERT_GE(index, 0) << SDL_GetError();
        test_pad = SDL_JoystickOpen(index);
        ASSERT_TRUE(test_pad) << SDL_GetError();
    }
    // The handle is closed before the base TearDown calls SDL_Quit, and the shared pointer is
    // cleared so that nothing later uses a closed joystick.
    void TearDown() override {
        SDL_JoystickClose(test_pad);
        test_pad = nullptr;
        ScriptPlay::TearDown();
    }
    // The values are read back through SDL, so the tests see what arrived at the joystick and not
    // what the script asked for. Axes 0 to 3 are the left and right stick as x, y pairs, 4 and 5
    // the triggers L2 and R2.
    int axis(int i) { return SDL_JoystickGetAxis(test_pad, i); }
    bool button(int i) { return SDL_JoystickGetButton(test_pad, i) != 0; }
    ScopedEnv clear_pad[4] = {{"CV_CONTROLLER_AXES", std::nullopt},
                              {"CV_CONTROLLER_BUTTONS", std::nullopt},
                              {"CV_PAD_SWIPES", std::nullopt},
                              {"CV_CONTROLLER_TRIGGERS", std::nullopt}};
};

TEST_F(ScriptController, AxesButtonsAndTriggersFollowTheScripts) {
    // The two axis entries overlap in frame 2, and the unknown button is active from the first
    // frame on, so it would disturb every step below if it had any effect.
    ScopedEnv a("CV_CONTROLLER_AXES", "1:100:40000:0:0:0,2:3:-5:6:-7:8");
    ScopedEnv b("CV_CONTROLLER_BUTTONS", "3:6:a,3:6:x,1:9:nosuch");
    ScopedEnv t("CV_CONTROLLER_TRIGGERS", "2:4:32767:100");
    testing::internal::CaptureStderr();
    script_controller(1);
    EXPECT_EQ(axis(0), 32767);
    // A trigger axis rests at the low end of its range and not at 0. With no trigger entry for the
    // frame, the player has to write -32768, as 0 would read as half pulled.
    EXPECT_EQ(axis(4), -32768);  // released triggers
    EXPECT_FALSE(button(SDL_CONTROLLER_BUTTON_A));
    script_controller(2);  // the later entry wins
    EXPECT_EQ(axis(0), -5);
    EXPECT_EQ(axis(3), 8);
    EXPECT_EQ(axis(4), 32767);
    EXPECT_EQ(axis(5), 100);
    // The hold 3:6 covers frames 3, 4 and 5; frame 6 is already the release.
    for (int n = 3; n <= 5; n++) {
        script_controller(n);
        EXPECT_TRUE(button(SDL_CONTROLLER_BUTTON_A) && button(SDL_CONTROLLER_BUTTON_X)) << n;
        EXPECT_FALSE(button(SDL_CONTROLLER_BUTTON_B));
    }
    script_controller(6);
    EXPECT_FALSE(button(SDL_CONTROLLER_BUTTON_A));
    // The entry 2:3 is over, so the sticks fall back to the longer one that still runs, while the
    // triggers have no entry left and return to rest.
    EXPECT_EQ(axis(0), 32767);
    EXPECT_EQ(axis(5), -32768);
    // 100 is the exclusive end of the last axis entry, so the stick must be centred again and not
    // stay at its last value.
    script_controller(100);
    EXPECT_EQ(axis(0), 0);
    // The log shows the script's own 40000, before the cut to 32767. A line appears when an entry
    // starts, not in the frames it goes on, and letting a button go writes none.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[INPUT_SCRIPT] controller frame=1 left=40000,0 right=0,0\n"
              "[INPUT_SCRIPT] controller frame=2 left=-5,6 right=-7,8\n"
              "[INPUT_SCRIPT] triggers L2=32767 R2=100 frame=2\n"
              "[INPUT_SCRIPT] button=a down at frame=3\n"
              "[INPUT_SCRIPT] button=x down at frame=3\n");
}

TEST_F(ScriptController, SwipesStartOnTheirFrame) {
    // Just the sign of the direction counts: -3 becomes -1. The second entry comes due two frames
    // later, while the first swipe is still in progress, so it has to wait in pad_swipe_next and
    // must not restart the running one.
    ScopedEnv s("CV_PAD_SWIPES", "50:-3,52:0");
    script_controller(49);
    EXPECT_EQ(pad_swipe_phase, 0);
    script_controller(50);
    EXPECT_EQ(pad_swipe_phase, 1);
    EXPECT_EQ(pad_swipe_direction, -1);
    script_controller(52);
    EXPECT_EQ(pad_swipe_next, 1);  // queued behind the running one
}

}  // namespace
