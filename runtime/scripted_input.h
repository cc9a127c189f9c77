// Scripted input for unattended runs: lists of entries in environment variables, played every
// frame. Keyboard, mouse and finger scripts push SDL events; key and tap scripts call the
// input delivery directly; controller scripts drive the virtual controller.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// ---- entries of each variable (parsed again whenever its text changes) ----
struct KeyHold {  // CV_KEY_HOLDS "from:to:name" (from == to: pressed and let go in one frame)
    int from, to;
    char name[32];
};
struct MouseLook {  // CV_MOUSE_LOOK "from:to:dx:dy"
    int from, to, dx, dy;
};
struct TouchGesture {  // CV_TOUCH_GESTURES "start:end:finger:x0:y0:x1:y1"
    int start, end, finger, x0, y0, x1, y1;
};
struct MouseDrag {  // CV_MOUSE_DRAGS and CV_DRAGS "from:to:x0:y0:x1:y1"
    int from, to, x0, y0, x1, y1;
};
struct PadAxes {  // CV_CONTROLLER_AXES "from:to:lx:ly:rx:ry"
    int from, to, lx, ly, rx, ry;
};
struct PadButton {  // CV_CONTROLLER_BUTTONS "from:to:name"
    int from, to;
    char name[48];
};
struct PadSwipe {  // CV_PAD_SWIPES "frame:direction"
    int frame, direction;
};
struct PadTriggers {  // CV_CONTROLLER_TRIGGERS "from:to:l2:r2"
    int from, to, l2, r2;
};
struct ScriptKey {  // CV_KEYS "frame:key:extra"
    int frame, key, extra;
};
struct ScriptClick {  // CV_CLICKS "frame:x:y"
    int frame, x, y;
};
struct FocusLoss {  // CV_FOCUS_LOSS "from:to": the window loses focus at `from`, regains it at `to`
    int from, to;
};
// CV_MOUSE_EVENTS "frame:button:state:x:y", in the window's coordinates, played in their order:
// button 0 is a motion to (x, y) with `state` the buttons held (SDL's mask, 1 the left one), and
// button 1 to 5 (SDL's numbers: 1 left, 2 middle, 3 right) is pressed (state 1) or let go (0).
struct MouseEvent {
    int frame, button, state, x, y;
};
struct WindowSize {  // CV_WINDOW_SIZES "frame:width:height": the window's new size at the frame
    int frame, width, height;
};
struct FrameStep {  // CV_FRAME_STEPS "from:to:ms": the game clock's step of the frames from..to-1
    int from, to, ms;
};

// Each parser returns the entries a walk of the text reaches (null text: none).
std::vector<KeyHold> parse_key_holds(const char* text);
std::vector<MouseLook> parse_mouse_look(const char* text);
std::vector<TouchGesture> parse_touch_gestures(const char* text);
std::vector<MouseDrag> parse_mouse_drags(const char* text);
std::vector<PadAxes> parse_pad_axes(const char* text);
std::vector<PadButton> parse_pad_buttons(const char* text);
std::vector<PadSwipe> parse_pad_swipes(const char* text);
std::vector<PadTriggers> parse_pad_triggers(const char* text);
std::vector<ScriptKey> parse_keys(const char* text);
std::vector<ScriptClick> parse_clicks(const char* text);
std::vector<FocusLoss> parse_focus_losses(const char* text);
std::vector<MouseEvent> parse_mouse_events(const char* text);
std::vector<WindowSize> parse_window_sizes(const char* text);
std::vector<FrameStep> parse_frame_steps(const char* text);

// Axis value as the virtual controller takes it: through a float, clamped, truncated.
int16_t script_axis_value(int v);
// Position of a drag at frame n (64-bit arithmetic, truncated toward zero).
int drag_position(int from, int to, int a0, int a1, int n);

// ---- players, for frame n (1 for the first frame) ----
// Window-only scripts, in order: key holds, mouse look, touch gestures, mouse drags, mouse events,
// then the virtual controller's axes, buttons, swipes and triggers.
void script_play_window(int n);
// CV_KEYS, CV_CLICKS and CV_DRAGS (a finger on the touch screen), every drawn frame.
void script_play_keys_clicks(int n);
// CV_FOCUS_LOSS at frame n: -1 when the focus goes, +1 when it comes back, else 0 (an entry
// with to <= from or from <= 0 is skipped).
int script_focus_change(int n);

void script_key_holds(int n);
void script_mouse_look(int n);
void script_touch_gestures(int n);
void script_mouse_drags(int n);
void script_controller(int n);
void script_mouse_events(int n);
// CV_WINDOW_SIZES: the window's size from frame n on, when an entry names frame n (the last one
// that does); false otherwise.
bool script_window_size(int n, int& width, int& height);
// CV_FRAME_STEPS: the game clock's step of frame n, when an entry covers it (the last one that
// does, 0 to MAX_STEP_MS); false otherwise.
bool script_frame_step(int n, uint32_t& ms);

// The frames a run plays (CV_FRAMES): 1 when unset or empty, 0 to run until the window is
// closed. False when the text is not a whole number from 0 to INT_MAX.
bool script_frame_count(const char* text, int& frames);

// ---- start-up check ----
// What is wrong with `text` as the value of script variable `name`: the entry where a strict
// walk stops (entries separated by ',' and nothing else), or the first entry naming a key or a
// controller button that SDL does not know; empty when the text reads whole.
std::string script_text_error(const char* name, const char* text);
// The same, and where in `text` the entry it names begins (0 when the text reads whole).
std::string script_text_error(const char* name, const char* text, size_t& at);
// The names of the script variables, in the order the settings table lists them.
std::vector<const char*> script_names();
// The fields of one entry of script variable `name` as the user writes them ("frame:x:y"); null
// for a name that is no script variable.
const char* script_entry_form(const char* name);
