// Scripted input for unattended runs: lists of entries in environment variables, played every
// frame. Keyboard, mouse and finger scripts push SDL events; key and tap scripts call the
// input delivery directly; controller scripts drive the virtual controller.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// ---- entries of each variable (parsed again whenever its text changes) ----
struct KeyHold {  // CV_KEY_HOLDS "from:to:name"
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

// Axis value as the virtual controller takes it: through a float, clamped, truncated.
int16_t script_axis_value(int v);
// Position of a drag at frame n (64-bit arithmetic, truncated toward zero).
int drag_position(int from, int to, int a0, int a1, int n);

// ---- players, for frame n (1 for the first frame) ----
// Window-only scripts, in order: key holds, mouse look, touch gestures, mouse drags, then the
// virtual controller's axes, buttons, swipes and triggers.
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

// The frames a run plays (CV_FRAMES): 1 when unset or empty, 0 to run until the window is
// closed. False when the text is not a whole number from 0 to INT_MAX.
bool script_frame_count(const char* text, int& frames);

// ---- start-up check ----
// What is wrong with `text` as the value of script variable `name`: the entry where a strict
// walk stops (entries separated by ',' and nothing else), or the first entry naming a key or a
// controller button that SDL does not know; empty when the text reads whole.
std::string script_text_error(const char* name, const char* text);
// The fields of one entry of script variable `name` as the user writes them ("frame:x:y"); null
// for a name that is no script variable.
const char* script_entry_form(const char* name);
