// Scripted input: the grammar of each script variable and the players that act on the entries
// of the current frame.
#include "scripted_input.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "front/controller.h"
#include "front/front_sdl.h"
#include "front/input.h"
#include "front/pc_input.h"
#include "front/touch.h"
#include "game_clock.h"
#include "settings.h"

namespace {

// Walks a list: entries separated by ','. `parse` reads one entry at p and sets the count of
// characters consumed; the walk stops at the end, at an entry that does not parse, or (unless
// `lenient`) at an entry followed by anything but ',' or the end. A lenient walk skips one ','
// when there is one and otherwise parses on from the character after the entry. When the walk
// stops before the end, `bad` (if given) is set to the start of the item (the text from one ','
// to the next) where it stopped; otherwise to null.
template <class T, class Parse>
std::vector<T> walk(const char* text, bool lenient, Parse parse, const char** bad = nullptr) {
    std::vector<T> out;
    if (bad) *bad = nullptr;
    if (!text) return out;
    const char* p = text;
    const char* item = text;
    // Each turn of the loop either stops or moves p forward by at least one character, because a
    // reader that consumed nothing ends the walk; that is what guarantees it finishes. Null or
    // empty text gives an empty list with no bad item.
    while (*p) {
        T e{};
        int used = 0;
        // `used` starts at 0 and a reader sets it through `%n`, which sscanf reaches only after
        // the fields before it have matched.
        if (!parse(p, e, used) || used <= 0) {
            if (bad) *bad = item;
            break;
        }
        // Entries read before a stop are kept, so a broken script still plays its beginning. With
        // "5:9x,10:12" read strictly as from:to pairs, 5:9 is stored first, then the 'x' stops the
        // walk and `bad` points at the start of "5:9x".
        out.push_back(e);
        p += used;
        if (*p == ',') {
            // A ',' at the very end of the text leaves p on the terminator, so the loop ends
            // normally and nothing is reported.
            item = ++p;
        } else if (*p && !lenient) {
            if (bad) *bad = item;
            break;
        }
    }
    return out;
}

// Half-open span: 10:12 covers frames 10 and 11, and a span with from == to covers none.
bool in_span(int n, int from, int to) { return from <= n && n < to; }

// `tag_fmt` is used as the printf format, so it has to contain exactly one `%s`, for SDL's error
// text. SDL copies the event into its queue, so callers can pass a local one.
void push_or_report(SDL_Event& e, const char* tag_fmt) {
    if (SDL_PushEvent(&e) < 0) std::fprintf(stderr, tag_fmt, SDL_GetError());
}

// The entries of variable `name`, parsed again only when its text changes (a long run's scripts
// hold thousands of entries, played every frame).
template <class T, std::vector<T> (*Parse)(const char*)>
const std::vector<T>& entries(const char* name) {
    // These statics exist once per pair of T and Parse, not once per `name`. Two variables sharing
    // one parser would overwrite each other's entries and be parsed again at each switch, so give
    // each variable its own parse function.
    static std::string last;
    static bool set = false;
    static std::vector<T> parsed;
    const char* text = setting_text(name, nullptr);
    // `set` tells an unset variable from one set to empty text, which `last` alone could not. The
    // comparison is by content, so text rewritten in the same buffer is noticed too.
    if (set != (text != nullptr) || (text && last != text)) {
        set = text != nullptr;
        last = text ? text : "";
        parsed = Parse(text);
    }
    // The reference is to the shared static list; a later call that finds changed text replaces
    // its contents.
    return parsed;
}

// One entry of each variable (C sscanf semantics; `n` is the count of characters consumed).
bool read_key_holds(const char* p, KeyHold& e, int& n) {
    // The name runs to the next ',' and may contain spaces, as in "5:8:Left Shift". At most 31
    // characters are taken, so `name` needs room for 32; a longer name leaves characters behind,
    // which stops a strict walk at this entry. `%n` is not counted in sscanf's result, hence 3 and
    // not 4.
    return std::sscanf(p, "%d:%d:%31[^,]%n", &e.from, &e.to, e.name, &n) == 3;
}
bool read_mouse_look(const char* p, MouseLook& e, int& n) {
    // `%d` accepts a sign and skips white space before the number, so "5:8:-3:0" is a move to the
    // left.
    return std::sscanf(p, "%d:%d:%d:%d%n", &e.from, &e.to, &e.dx, &e.dy, &n) == 4;
}
bool read_touch_gestures(const char* p, TouchGesture& e, int& n) {
    return std::sscanf(p, "%d:%d:%d:%d:%d:%d:%d%n", &e.start, &e.end, &e.finger, &e.x0, &e.y0, &e.x1, &e.y1,
                       &n) == 7;
}
bool read_mouse_drags(const char* p, MouseDrag& e, int& n) {
    return std::sscanf(p, "%d:%d:%d:%d:%d:%d%n", &e.from, &e.to, &e.x0, &e.y0, &e.x1, &e.y1, &n) == 6;
}
bool read_pad_axes(const char* p, PadAxes& e, int& n) {
    return std::sscanf(p, "%d:%d:%d:%d:%d:%d%n", &e.from, &e.to, &e.lx, &e.ly, &e.rx, &e.ry, &n) == 6;
}
bool read_pad_buttons(const char* p, PadButton& e, int& n) {
    // Same shape as a key hold, with room needed for 47 characters and the terminator.
    return std::sscanf(p, "%d:%d:%47[^,]%n", &e.from, &e.to, e.name, &n) == 3;
}
bool read_pad_swipes(const char* p, PadSwipe& e, int& n) {
    return std::sscanf(p, "%d:%d%n", &e.frame, &e.direction, &n) == 2;
}
bool read_pad_triggers(const char* p, PadTriggers& e, int& n) {
    return std::sscanf(p, "%d:%d:%d:%d%n", &e.from, &e.to, &e.l2, &e.r2, &n) == 4;
}
bool read_keys(const char* p, ScriptKey& e, int& n) {
    return std::sscanf(p, "%d:%d:%d%n", &e.frame, &e.key, &e.extra, &n) == 3;
}
bool read_clicks(const char* p, ScriptClick& e, int& n) {
    return std::sscanf(p, "%d:%d:%d%n", &e.frame, &e.x, &e.y, &n) == 3;
}
bool read_focus_losses(const char* p, FocusLoss& e, int& n) {
    return std::sscanf(p, "%d:%d%n", &e.from, &e.to, &n) == 2;
}
bool read_mouse_events(const char* p, MouseEvent& e, int& n) {
    return std::sscanf(p, "%d:%d:%d:%d:%d%n", &e.frame, &e.button, &e.state, &e.x, &e.y, &n) == 5;
}
bool read_window_sizes(const char* p, WindowSize& e, int& n) {
    return std::sscanf(p, "%d:%d:%d%n", &e.frame, &e.width, &e.height, &n) == 3;
}
bool read_frame_steps(const char* p, FrameStep& e, int& n) {
    return std::sscanf(p, "%d:%d:%d%n", &e.from, &e.to, &e.ms, &n) == 3;
}

}  // namespace

std::vector<KeyHold> parse_key_holds(const char* text) { return walk<KeyHold>(text, false, read_key_holds); }

std::vector<MouseLook> parse_mouse_look(const char* text) {
    return walk<MouseLook>(text, false, read_mouse_look);
}

std::vector<TouchGesture> parse_touch_gestures(const char* text) {
    return walk<TouchGesture>(text, false, read_touch_gestures);
}

std::vector<MouseDrag> parse_mouse_drags(const char* text) {
    return walk<MouseDrag>(text, false, read_mouse_drags);
}

std::vector<PadAxes> parse_pad_axes(const char* text) { return walk<PadAxes>(text, false, read_pad_axes); }

std::vector<PadButton> parse_pad_buttons(const char* text) {
    return walk<PadButton>(text, false, read_pad_buttons);
}

std::vector<PadSwipe> parse_pad_swipes(const char* text) {
    return walk<PadSwipe>(text, false, read_pad_swipes);
}

std::vector<PadTriggers> parse_pad_triggers(const char* text) {
    return walk<PadTriggers>(text, false, read_pad_triggers);
}

// Lenient, so a ',' may be missing: in "10:4:0 20:5:0" the walk goes on from the space, which `%d`
// skips, and both entries are read. A strict walk would stop after the first.
std::vector<ScriptKey> parse_keys(const char* text) { return walk<ScriptKey>(text, true, read_keys); }

std::vector<ScriptClick> parse_clicks(const char* text) { return walk<ScriptClick>(text, true, read_clicks); }

std::vector<FocusLoss> parse_focus_losses(const char* text) {
    return walk<FocusLoss>(text, false, read_focus_losses);
}

std::vector<MouseEvent> parse_mouse_events(const char* text) {
    return walk<MouseEvent>(text, false, read_mouse_events);
}

std::vector<WindowSize> parse_window_sizes(const char* text) {
    return walk<WindowSize>(text, false, read_window_sizes);
}

std::vector<FrameStep> parse_frame_steps(const char* text) {
    return walk<FrameStep>(text, false, read_frame_steps);
}

// Clamped before narrowing, since a plain cast of 40000 would wrap to a negative value; here it
// becomes 32767. Float holds whole numbers of this size exactly, so values already in range come
// through unchanged.
int16_t script_axis_value(int v) { return int16_t(std::clamp(float(v), -32768.0f, 32767.0f)); }

// Linear interpolation from a0 at frame `from` to a1 at frame `to`, with `from` != `to` required
// because the span is the divisor. For frames 10 to 14 and positions 100 to 200, frame 11 gives
// 100 + 100 * 1 / 4 = 125. At n == to the result is exactly a1. The 64-bit arithmetic keeps the
// product from overflowing an int.
int drag_position(int from, int to, int a0, int a1, int n) {
    return int(int64_t(a0) + (int64_t(a1) - a0) * (int64_t(n) - from) / (int64_t(to) - from));
}

// "5:8:W" queues a key-down in frame 5 and a key-up in frame 8, with nothing in between and no
// repeats. The frames are matched by equality, so the caller has to play each n once: a skipped
// frame 8 would leave the key down.
void script_key_holds(int n) {
    for (const KeyHold& h : (entries<KeyHold, parse_key_holds>("CV_KEY_HOLDS"))) {
        SDL_Scancode sc = SDL_GetScancodeFromName(h.name);
        if (h.from <= 0 || h.from > h.to || sc == SDL_SCANCODE_UNKNOWN) continue;
        // A key held for no frame (from == to) is pressed and let go in the same frame.
        for (const bool down : {true, false}) {
            if (n != (down ? h.from : h.to)) continue;
            SDL_Event e{};
            e.key.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.scancode = sc;
            // The keycode is looked up from the scancode through the current keyboard layout, so
            // handlers that read either field see a consistent key.
            e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
            push_or_report(e, "[INPUT_SCRIPT_ERROR] %s\n");
            std::fprintf(stderr, "[INPUT_SCRIPT] frame=%d key=%s down=%d\n", n, h.name, down ? 1 : 0);
        }
    }
}

// Queues one relative move per frame of the span, so dx and dy are amounts per frame: "5:8:4:0"
// moves 4 in each of frames 5, 6 and 7, 12 in total. The absolute x and y stay 0.
void script_mouse_look(int n) {
    for (const MouseLook& m : (entries<MouseLook, parse_mouse_look>("CV_MOUSE_LOOK"))) {
        if (!in_span(n, m.from, m.to)) continue;
        SDL_Event e{};
        e.motion.type = SDL_MOUSEMOTION;
        e.motion.xrel = m.dx;
        e.motion.yrel = m.dy;
        SDL_PushEvent(&e);
        if (n == m.from)
            std::fprintf(stderr, "[INPUT_SCRIPT] mouse look frame=%d dx=%d dy=%d\n", n, m.dx, m.dy);
    }
}

void script_touch_gestures(int n) {
    for (const TouchGesture& g : (entries<TouchGesture, parse_touch_gestures>("CV_TOUCH_GESTURES"))) {
        if (!touch_enabled()) break;
        // Unlike the half-open spans, `end` is included here, because that frame carries the
        // finger-up. Requiring start < end also keeps the divisions below from dividing by zero.
        if (g.start <= 0 || g.start >= g.end || n < g.start || n > g.end || g.finger < 0) continue;
        SDL_Event e{};
        e.tfinger.type = n == g.start ? SDL_FINGERDOWN : n == g.end ? SDL_FINGERUP : SDL_FINGERMOTION;
        e.tfinger.touchId = 771;
        // Widened before the addition so that a large finger number cannot overflow an int.
        // Different finger numbers give different ids, which lets gestures overlap in time.
        e.tfinger.fingerId = int64_t(g.finger) + 100;
        // SDL finger positions are fractions of the window, so the interpolated pixel position is
        // divided by the width. From x 100 to 300 over frames 10 to 20, frame 15 gives 200 * 5 /
        // 10 + 100 = 200, which is 0.25 when g_w is 800.
        e.tfinger.x =
            (float(g.x1 - g.x0) * float(n - g.start) / float(g.end - g.start) + float(g.x0)) / float(g_w);
        e.tfinger.y =
            (float(g.y1 - g.y0) * float(n - g.start) / float(g.end - g.start) + float(g.y0)) / float(g_h);
        e.tfinger.pressure = 1.0f;
        push_or_report(e, "[LINUX_TOUCH_ERROR] failed script event: %s\n");
        if (n == g.start || n == g.end)
            std::fprintf(stderr, "[LINUX_TOUCH_SCRIPT] frame=%d finger=%d kind=%d from=%d,%d to=%d,%d\n", n,
                         g.finger, n == g.start ? 0 : 2, g.x0, g.y0, g.x1, g.y1);
    }
}

void script_mouse_drags(int n) {
    for (const MouseDrag& d : (entries<MouseDrag, parse_mouse_drags>("CV_MOUSE_DRAGS"))) {
        // `to` is included because the button is released there; from < to is what drag_position
        // needs for its divisor.
        if (d.from <= 0 || d.from >= d.to || n < d.from || n > d.to) continue;
        int x = drag_position(d.from, d.to, d.x0, d.x1, n);
        int y = drag_position(d.from, d.to, d.y0, d.y1, n);
        SDL_Event e{};
        if (n == d.from || n == d.to) {
            bool down = n == d.from;
            std::fprintf(stderr, "[INPUT_SCRIPT] frame=%d mouse_down=%d x=%d y=%d\n", n, down ? 1 : 0, x, y);
            e.button.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.button.x = x;
            e.button.y = y;
        } else {
            e.motion.type = SDL_MOUSEMOTION;
            // The motion event states that the left button is held, so a handler that looks at the
            // event's button mask sees a drag and not a plain hover.
            e.motion.state = SDL_BUTTON_LMASK;
            e.motion.x = x;
            e.motion.y = y;
        }
        push_or_report(e, "[INPUT_SCRIPT_ERROR] %s\n");
    }
}

void script_mouse_events(int n) {
    for (const MouseEvent& m : (entries<MouseEvent, parse_mouse_events>("CV_MOUSE_EVENTS"))) {
        // Button 0 stands for a move, and 1 to 5 are SDL's own button numbers, 1 being the left
        // one.
        if (m.frame != n || m.button < 0 || m.button > 5) continue;
        SDL_Event e{};
        if (m.button == 0) {
            e.motion.type = SDL_MOUSEMOTION;
            // For a move, `state` is passed on as SDL's mask of held buttons; for a button event
            // it merely means down when not zero.
            e.motion.state = Uint32(m.state);
            e.motion.x = m.x;
            e.motion.y = m.y;
        } else {
            const bool down = m.state != 0;
            e.button.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            e.button.button = Uint8(m.button);
            e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
            // Each press is marked as a single click, so two quick scripted presses do not arrive
            // with a click count of 2.
            e.button.clicks = 1;
            e.button.x = m.x;
            e.button.y = m.y;
        }
        push_or_report(e, "[INPUT_SCRIPT_ERROR] %s\n");
    }
}

// Returns false and leaves width and height untouched when no usable entry names this frame. If
// several do, the last one in the text wins.
bool script_window_size(int n, int& width, int& height) {
    bool found = false;
    for (const WindowSize& s : (entries<WindowSize, parse_window_sizes>("CV_WINDOW_SIZES"))) {
        if (s.frame != n || s.width <= 0 || s.height <= 0) continue;
        width = s.width, height = s.height, found = true;
    }
    return found;
}

bool script_frame_step(int n, uint32_t& ms) {
    bool found = false;
    for (const FrameStep& s : (entries<FrameStep, parse_frame_steps>("CV_FRAME_STEPS"))) {
        // A step outside 0 to MAX_STEP_MS is skipped, not clamped, so the caller's `ms` stays as
        // it was unless another entry covers the frame. With overlapping spans the later entry
        // wins, so a short exception can follow a long general one.
        if (!in_span(n, s.from, s.to) || s.ms < 0 || s.ms > int(game_clock::MAX_STEP_MS)) continue;
        ms = uint32_t(s.ms), found = true;
    }
    return found;
}

namespace {

void controller_axes(int n) {
    // The axes are written in each played frame, starting from centre, so a stick returns to rest
    // in the first frame that no entry covers. Overlapping entries are not merged: the last one
    // sets all four values, including its zeros.
    int v[4] = {0, 0, 0, 0};
    for (const PadAxes& a : (entries<PadAxes, parse_pad_axes>("CV_CONTROLLER_AXES"))) {
        if (!in_span(n, a.from, a.to)) continue;
        v[0] = a.lx, v[1] = a.ly, v[2] = a.rx, v[3] = a.ry;
        if (n == a.from)
            std::fprintf(stderr, "[INPUT_SCRIPT] controller frame=%d left=%d,%d right=%d,%d\n", n, a.lx, a.ly,
                         a.rx, a.ry);
    }
    for (int i = 0; i < 4; i++) SDL_JoystickSetVirtualAxis(test_pad, i, script_axis_value(v[i]));
}

void controller_buttons(int n) {
    // Rebuilt from nothing each frame, so a button is released by no longer being covered.
    // Different buttons can be held together, and overlapping entries for one button keep it down.
    bool down[PAD_BUTTONS] = {};
    for (const PadButton& b : (entries<PadButton, parse_pad_buttons>("CV_CONTROLLER_BUTTONS"))) {
        SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(b.name);
        if (button == SDL_CONTROLLER_BUTTON_INVALID || !in_span(n, b.from, b.to)) continue;
        // The bound protects `down` from button numbers this pad does not have. The same number
        // then serves as the index of the virtual joystick's button.
        if (button < PAD_BUTTONS) down[button] = true;
        if (n == b.from) std::fprintf(stderr, "[INPUT_SCRIPT] button=%s down at frame=%d\n", b.name, n);
    }
    for (int i = 0; i < PAD_BUTTONS; i++) SDL_JoystickSetVirtualButton(test_pad, i, down[i] ? 1 : 0);
}

// Only the sign of the direction counts: a negative one becomes -1, and anything else, 0 included,
// becomes 1.
void controller_swipes(int n) {
    for (const PadSwipe& s : (entries<PadSwipe, parse_pad_swipes>("CV_PAD_SWIPES")))
        if (s.frame == n) pad_begin_swipe(s.direction < 0 ? -1 : 1, "CI-physical-gesture-path");
}

void controller_triggers(int n) {
    // The resting value is the bottom of the axis range, not 0 as for the sticks: on a full-range
    // axis 0 is the middle, which would read as a trigger pulled halfway.
    int l2 = -32768, r2 = -32768;
    for (const PadTriggers& t : (entries<PadTriggers, parse_pad_triggers>("CV_CONTROLLER_TRIGGERS"))) {
        if (!in_span(n, t.from, t.to)) continue;
        l2 = t.l2, r2 = t.r2;
        if (n == t.from)
            std::fprintf(stderr, "[INPUT_SCRIPT] triggers L2=%d R2=%d frame=%d\n", t.l2, t.r2, n);
    }
    SDL_JoystickSetVirtualAxis(test_pad, 4, script_axis_value(l2));
    SDL_JoystickSetVirtualAxis(test_pad, 5, script_axis_value(r2));
    // SDL passes on the virtual pad's values when joysticks are updated. This call therefore comes
    // after the sticks, buttons and triggers have all been set, and script_controller has to keep
    // this player last.
    SDL_JoystickUpdate();
}

}  // namespace

void script_controller(int n) {
    // The controller players use test_pad without checking it, so this test has to come before
    // them.
    if (!test_pad) return;
    controller_axes(n);
    controller_buttons(n);
    controller_swipes(n);
    controller_triggers(n);
}

// Within one frame the events are queued in the order of these calls, keys first and mouse events
// last, whatever the order in which the variables were set.
void script_play_window(int n) {
    script_key_holds(n);
    script_mouse_look(n);
    script_touch_gestures(n);
    script_mouse_drags(n);
    script_mouse_events(n);
    script_controller(n);
}

namespace {

// CV_DRAGS shares the grammar of CV_MOUSE_DRAGS; a parser of its own keeps its parsed entries
// apart from theirs.
std::vector<MouseDrag> parse_drags(const char* text) { return parse_mouse_drags(text); }

}  // namespace

// These entries go straight to the host functions instead of through SDL's event queue.
void script_play_keys_clicks(int n) {
    for (const ScriptKey& k : (entries<ScriptKey, parse_keys>("CV_KEYS"))) {
        if (n == k.frame) host_key(1, k.key, k.extra);
        // The release comes two frames after the press: a key at frame 10 is let go in frame 12,
        // so the run has to last at least that long for the tap to complete.
        if (n == k.frame + 2) host_key(0, k.key, k.extra);
    }
    for (const ScriptClick& c : (entries<ScriptClick, parse_clicks>("CV_CLICKS"))) {
        // Pointer action 0 puts the finger down and 2 lifts it. Both calls give the same position,
        // so a click involves no movement.
        if (n == c.frame) host_pointer_id(0, pc_finger(PC_TAP_FINGER, 0), float(c.x), float(c.y));
        if (n == c.frame + 2) host_pointer_id(2, pc_finger(PC_TAP_FINGER, 2), float(c.x), float(c.y));
    }
    // A finger put down at `from`, moved a step toward the end point in every frame between,
    // lifted there at `to`.
    for (const MouseDrag& d : (entries<MouseDrag, parse_drags>("CV_DRAGS"))) {
        if (d.from <= 0 || d.from >= d.to || n < d.from || n > d.to) continue;
        const int action = n == d.from ? 0 : n == d.to ? 2 : 1;
        host_pointer_id(action, pc_finger(PC_DRAG_FINGER, action),
                        float(drag_position(d.from, d.to, d.x0, d.x1, n)),
                        float(drag_position(d.from, d.to, d.y0, d.y1, n)));
    }
}

// Returns -1 in a frame where focus is lost, 1 where it comes back and 0 otherwise. The last
// matching entry decides: in "5:8,8:12" frame 8 first gives 1 and then -1, so focus stays lost
// across the two spans.
int script_focus_change(int n) {
    int change = 0;
    for (const FocusLoss& f : entries<FocusLoss, parse_focus_losses>("CV_FOCUS_LOSS")) {
        if (f.from <= 0 || f.to <= f.from) continue;
        if (n == f.from) change = -1;
        if (n == f.to) change = 1;
    }
    if (change) std::fprintf(stderr, "[INPUT_SCRIPT] frame=%d focus=%s\n", n, change < 0 ? "lost" : "gained");
    return change;
}

namespace {

// Where a strict walk of a variable's text stops short of its end (see `walk`): entries
// separated by ',' and nothing else; null when it does not stop.
template <class T, bool (*Read)(const char*, T&, int&)>
const char* stop_item(const char* text) {
    // The parsed entries are dropped; what matters is the position, which points into `text`
    // itself so that a caller can subtract to get an offset.
    const char* bad = nullptr;
    walk<T>(text, false, Read, &bad);
    return bad;
}

// The start of the first entry of `text` whose name SDL does not know (`known` says), or null;
// `first` is where each item begins (after the separating ',').
template <class T, bool (*Read)(const char*, T&, int&), bool (*Known)(const char* name)>
const char* unknown_name_item(const char* text) {
    // `item` is moved on by one ',' per entry, which keeps it level with the walk because a strict
    // list has one ',' between entries and a name cannot contain one. For "1:5:W,6:9:Foo" the
    // result points at offset 6.
    const char* item = text;
    for (const T& e : walk<T>(text, false, Read)) {
        if (!Known(e.name)) return item;
        item = std::strchr(item, ',');
        // After the last entry there is no ',' left; the empty string keeps `item` from being null
        // as the loop ends.
        item = item ? item + 1 : "";
    }
    return nullptr;
}

// The same lookup as in script_key_holds, so a name accepted here is one the player can press.
bool known_key(const char* name) { return SDL_GetScancodeFromName(name) != SDL_SCANCODE_UNKNOWN; }
bool known_button(const char* name) {
    return SDL_GameControllerGetButtonFromString(name) != SDL_CONTROLLER_BUTTON_INVALID;
}

// One row per script variable. `stop` and `unknown` both return a pointer into the text they are
// given, or null when they find nothing; `unknown` stays null for variables whose fields are all
// numbers.
struct ScriptGrammar {
    const char* name;
    const char* entry;  // the fields of one entry, as the user writes them
    const char* (*stop)(const char* text);
    const char* (*unknown)(const char* text) = nullptr;  // an entry naming what SDL does not know
    const char* names = "";                              // what such a name must be
};

// Checking, the entry forms and the list of names all come from this table, so a new variable
// needs a row here as well as a player, with the same spelling of its name in both. The checks are
// strict even for CV_KEYS and CV_CLICKS, whose players also accept entries without a ','.
constexpr ScriptGrammar SCRIPT_GRAMMARS[] = {
    {"CV_KEY_HOLDS", "from:to:key-name", stop_item<KeyHold, read_key_holds>,
     unknown_name_item<KeyHold, read_key_holds, known_key>, "a key name of SDL's, e.g. W, Left Shift, F10"},
    {"CV_MOUSE_LOOK", "from:to:dx:dy", stop_item<MouseLook, read_mouse_look>},
    {"CV_TOUCH_GESTURES", "start:end:finger:x0:y0:x1:y1", stop_item<TouchGesture, read_touch_gestures>},
    {"CV_MOUSE_DRAGS", "from:to:x0:y0:x1:y1", stop_item<MouseDrag, read_mouse_drags>},
    {"CV_CONTROLLER_AXES", "from:to:lx:ly:rx:ry", stop_item<PadAxes, read_pad_axes>},
    {"CV_CONTROLLER_BUTTONS", "from:to:button-name", stop_item<PadButton, read_pad_buttons>,
     unknown_name_item<PadButton, read_pad_buttons, known_button>,
     "a controller button name of SDL's, e.g. a, b, x, y, start, dpup, leftshoulder"},
    {"CV_PAD_SWIPES", "frame:direction", stop_item<PadSwipe, read_pad_swipes>},
    {"CV_CONTROLLER_TRIGGERS", "from:to:l2:r2", stop_item<PadTriggers, read_pad_triggers>},
    {"CV_KEYS", "frame:key-code:extra", stop_item<ScriptKey, read_keys>},
    {"CV_CLICKS", "frame:x:y", stop_item<ScriptClick, read_clicks>},
    {"CV_DRAGS", "from:to:x0:y0:x1:y1", stop_item<MouseDrag, read_mouse_drags>},
    {"CV_FOCUS_LOSS", "from:to", stop_item<FocusLoss, read_focus_losses>},
    {"CV_MOUSE_EVENTS", "frame:button:state:x:y", stop_item<MouseEvent, read_mouse_events>},
    {"CV_WINDOW_SIZES", "frame:width:height", stop_item<WindowSize, read_window_sizes>},
    {"CV_FRAME_STEPS", "from:to:ms", stop_item<FrameStep, read_frame_steps>},
};

std::string item_at(const char* p) { return std::string(p, std::strcspn(p, ",")); }

}  // namespace

bool script_frame_count(const char* text, int& frames) {
    // Unset or empty text means one frame and counts as success. The value is also 1 after a
    // failure, so the caller has to look at the result to tell them apart.
    frames = 1;
    if (!text || !*text) return true;
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(text, &end, 10);
    // The first character must be a digit because strtol would also take " 5", "+5" or "-3". "12x"
    // fails on the leftover text, and a number too large fails through errno or, where long is
    // wider than int, the INT_MAX test. "0" is accepted.
    if (errno != 0 || *end != '\0' || !std::isdigit(static_cast<unsigned char>(*text)) || n > INT_MAX)
        return false;
    frames = int(n);
    return true;
}

const char* script_entry_form(const char* name) {
    for (const ScriptGrammar& g : SCRIPT_GRAMMARS)
        if (std::strcmp(g.name, name) == 0) return g.entry;
    return nullptr;
}

std::string script_text_error(const char* name, const char* text) {
    size_t at = 0;
    return script_text_error(name, text, at);
}

// An empty result means no error was found, which is also the answer for a name not in the table.
// `at` is meaningful only with a message, as it is 0 otherwise.
std::string script_text_error(const char* name, const char* text, size_t& at) {
    at = 0;
    for (const ScriptGrammar& g : SCRIPT_GRAMMARS) {
        if (std::strcmp(g.name, name) != 0) continue;
        // The grammar is checked before the names, because the name check walks the text too and
        // would silently end at a broken entry. For CV_KEY_HOLDS, "5:9:W,oops" gives offset 6 and
        // quotes "oops".
        if (const char* bad = g.stop(text)) {
            at = size_t(bad - text);
            return "cannot read the entry \"" + item_at(bad) + "\" (each entry is " + g.entry +
                   ", entries separated by ',')";
        }
        if (const char* bad = g.unknown ? g.unknown(text) : nullptr) {
            at = size_t(bad - text);
            return "cannot read the entry \"" + item_at(bad) + "\" (its name is not " + g.names + ")";
        }
        return "";
    }
    return "";
}

// The pointers refer to string literals in the table, so they stay valid after the vector is gone.
// The order is that of the table.
std::vector<const char*> script_names() {
    std::vector<const char*> out;
    for (const ScriptGrammar& g : SCRIPT_GRAMMARS) out.push_back(g.name);
    return out;
}
