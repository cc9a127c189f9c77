// The hint panel: the in-game controller's overlay that slides a hint in, runs a demonstration
// chosen by the hint's mode name and slides it out after a time or once the player has done what
// the hint asks. Its layout, the names it finds in the layouts and the values of its animations;
// the stand-in asset pack writes the hint layouts with these names.
#pragma once

#include <cstddef>

#include "game/ui_controllers/hud_panels.h"
#include "game/ui_controllers/screen_layout.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"

// A key tween: a float animated through timed keys (60 bytes, kept opaque here).
struct HintTrack {
    u32 words[15];
};
static_assert(sizeof(HintTrack) == 60);

namespace HintPhase {
enum : s32 { Hidden = 0, Opening = 1, Shown = 2, Closing = 3 };
}

struct HintPanel {
    Screen screen;        // +0
    s32 heldTime;         // +128
    s32 closeTime;        // +132
    s32 phase;            // +136
    s32 shownTime;        // +140
    WString modeName;     // +144
    WString layoutName;   // +164
    WString textKey1;     // +184
    WString textKey2;     // +204
    SharedSlot root;      // +224
    u8 drawn;             // +236
    FadeTween fade;       // +240
    SharedSlot content;   // +264
    SharedSlot slide[2];  // +276
    SharedSlot fader[2];  // +300
    SharedSlot ready[2];  // +324
    HintTrack common[4];  // +348
    struct {
        SharedSlot box, a, b, c;
        HintTrack track[3];
    } m0;  // +588
    struct {
        SharedSlot box, a, b, c;
        HintTrack track[6];
        SharedSlot markerBox;
        SharedSlot marker[4];
        HintTrack markerTrack[5];  // tracks 7 to 11
    } m1;                          // +816
    struct {
        SharedSlot box, inner, a, b;
        HintTrack track[2];
        u8 swap;
    } m3;  // +1584
    struct {
        SharedSlot box, a, b;
    } m2;             // +1756
    HintTrack pulse;  // +1792
    struct {
        SharedSlot a, b;
    } m4;  // +1852
    struct {
        SharedSlot box;
        HintTrack track[2];
    } m5;  // +1876
    struct {
        SharedSlot box, a, b, c;
        HintTrack tap[5];
        u32 sequence;
    } m6;               // +2008
    SharedSlot m78[9];  // +2360 a, b (shared with mode 8), c, d, e, f, g, h, i
    struct {
        SharedSlot box, a, b, c;
        HintTrack track[3];
    } m9;  // +2468
};
// The fields in their order, every element reference in 12 bytes and every track in 60, fill
// the in-game controller's 2696 bytes for its tip screen.
static_assert(offsetof(HintPanel, heldTime) == 128 && offsetof(HintPanel, modeName) == 144 &&
              offsetof(HintPanel, root) == 224 && offsetof(HintPanel, drawn) == 236 &&
              offsetof(HintPanel, fade) == 240 && offsetof(HintPanel, content) == 264 &&
              offsetof(HintPanel, common) == 348 && offsetof(HintPanel, m0) == 588 &&
              offsetof(HintPanel, m1) == 816 && offsetof(HintPanel, m3) == 1584 &&
              offsetof(HintPanel, m2) == 1756 && offsetof(HintPanel, pulse) == 1792 &&
              offsetof(HintPanel, m4) == 1852 && offsetof(HintPanel, m5) == 1876 &&
              offsetof(HintPanel, m6) == 2008 && offsetof(HintPanel, m78) == 2360 &&
              offsetof(HintPanel, m9) == 2468);
static_assert(sizeof(HintPanel) == 2696);

extern u32 vt_HintPanel[];

namespace hint {

// Player flag bits.
namespace Flag {
enum : u32 {
    Swipe = 1,
    Jump = 4,
    Bounce = 8,
    Swing = 16,
    Attack = 32,
    TapSpots = 64,
    Tap = 128,
    Look = 256,
    Item = 512,
    WeaponDone = 1024,
    WeaponStep = 2048,
    DoubleTap = 4096,
    Menu = 8192,
    Map = 16384
};
}

// The mode names, by mode number; a name outside the list runs the default mode.
inline constexpr const char16_t* kModes[14] = {
    u"hint_swipe",  u"hint_move", u"hint_jump",   u"hint_swing", u"hint_attack",
    u"hint_bounce", u"hint_tap",  u"hint_weapon", u"hint_aim",   u"hint_double_tap",
    u"hint_look",   u"hint_item", u"hint_map",    u"hint_menu"};
// A shown hint of this mode is not restarted by another show.
inline constexpr const char16_t* kRepeatGuardMode = kModes[1];
// The text the panel's strings start with.
inline constexpr char16_t kInitialText[] = u"";
// The layout whose whole root is the content; other layouts keep it in a named container.
inline constexpr char16_t kFullLayout[] = u"hint_full";
inline constexpr char16_t kContentBox[] = u"hint_content";
inline constexpr char16_t kText1[] = u"text_hint_1";
inline constexpr char16_t kText2[] = u"text_hint_2";
// The common elements: four containers and the element of each, then the ready elements.
inline constexpr const char16_t* kCommonBoxes[4] = {u"box_slide_1", u"box_slide_2", u"box_fade_1",
                                                    u"box_fade_2"};
inline constexpr const char16_t* kCommonItems[4] = {u"slide_1", u"slide_2", u"fade_1", u"fade_2"};
inline constexpr const char16_t* kReady[2] = {u"ready_1", u"ready_2"};

// Times (ms).
inline constexpr s32 kOpenMs = 400;
inline constexpr s32 kCloseMs = 600;

// Fade ends, common keys and ready opacities.
inline constexpr float kRest = 0.0f;  // the fade of a new panel and the tracks' start values
inline constexpr float kO1 = 0.0f, kO2 = 1.0f;
inline constexpr float kC4 = 1.0f, kC5 = 0.0f;
// The slides' offsets are layout shifts, in widths of the parent: one width puts a slide just
// outside its parent.
inline constexpr float kSlideA = 1.0f, kZ = 0.0f, kS = 1.0f;
inline constexpr float kC1 = 1.0f, kC2 = 0.0f, kC3 = 1.0f;
inline constexpr float kReadyOff = 0.0f, kReadyOn = 1.0f;

// Container and element names of the modes (box first, then a, b, c, ...).
inline constexpr const char16_t* kMode0[4] = {u"m0_box", u"m0_a", u"m0_b", u"m0_c"};
inline constexpr const char16_t* kMode1[4] = {u"m1_box", u"m1_a", u"m1_b", u"m1_c"};
inline constexpr const char16_t* kMode1Markers[5] = {u"m1_markers", u"m1_marker_1", u"m1_marker_2",
                                                     u"m1_marker_3", u"m1_marker_4"};
// Mode 3: the box, the inner box, the second box, then a and b under the second box.
inline constexpr const char16_t* kMode3[5] = {u"m3_box", u"m3_inner", u"m3_pair", u"m3_a", u"m3_b"};
inline constexpr const char16_t* kMode2[3] = {u"m2_box", u"m2_a", u"m2_b"};
inline constexpr const char16_t* kMode4[2] = {u"m4_a", u"m4_b"};
inline constexpr char16_t kMode5Box[] = u"m5_box";
inline constexpr const char16_t* kMode6[4] = {u"m6_box", u"m6_a", u"m6_b", u"m6_c"};
// Modes 7 and 8: the box with a and b, then e and f under the root; the second layout with its
// boxes A (c, d) and C (g, h, i).
inline constexpr const char16_t* kMode7[5] = {u"m7_box", u"m7_a", u"m7_b", u"m7_e", u"m7_f"};
inline constexpr char16_t kMode7Layout[] = u"hud_controls";
inline constexpr const char16_t* kMode7Second[7] = {u"controls_a", u"controls_c", u"control_c", u"control_d",
                                                    u"control_g",  u"control_h",  u"control_i"};
inline constexpr const char16_t* kMode9[4] = {u"m9_box", u"m9_a", u"m9_b", u"m9_c"};

// Mode values (the letters name the values of each mode's keys).
namespace mode0 {
inline constexpr float m1 = 0.0f, m2 = 1.0f, m3 = 0.0f, m4 = 2.0f, m5 = 1.0f;
inline constexpr float k1 = 0.002f, k2 = 40.0f, k3 = 20.0f;
}  // namespace mode0
namespace mode1 {
inline constexpr float f1 = 0.0f, f2 = 120.0f, f3 = -120.0f, f4 = 80.0f, f5 = -80.0f, f6 = 0.0f, f7 = 1.0f,
                       f8 = 2.0f, f9 = 1.0f, p1 = 0.0f, p2 = 1.0f;
}
namespace mode2 {
inline constexpr float q1 = 0.0f, q2 = 1.0f, k = 1.0f;
}
namespace mode3 {
inline constexpr float u1 = 0.0f, u2 = 1.0f, u3 = 1.0f;
inline constexpr double d1 = 0.39269908169872414, d2 = 1.0;  // a swing of up to pi/8
}  // namespace mode3
namespace mode4 {
inline constexpr float y1 = 0.0f, y2 = 1.0f, k = 1.0f;
}
namespace mode5 {
inline constexpr float w1 = 0.0f, w2 = -60.0f, w3 = -20.0f, w4 = 1.0f;
}
namespace mode6 {
inline constexpr float e1 = 1.0f, e2 = 0.8f, e3 = 0.0f, e4 = 0.5f, e5 = 1.5f, e6 = 1.0f;
inline constexpr float g0 = 0.0f, g1 = -100.0f, g2 = 60.0f, g3 = 100.0f, g4 = 60.0f, g5 = -60.0f, g6 = -60.0f;
inline constexpr s32 kTapMs = 1400;
}  // namespace mode6
namespace mode7 {
inline constexpr float t1 = 0.0f, t2 = 1.0f, t3 = 0.0f, k = 1.0f;
// The highlight's amber (ARGB 0xFFFFD040) as elements hold their colour: in the 2D renderer's
// order, red in the lowest byte.
inline constexpr u32 kColour = 0xFF40D0FFu;
}  // namespace mode7
namespace mode8 {
inline constexpr float j1 = 0.2f, j2 = 1.0f;
}
namespace mode9 {
inline constexpr float x1 = 0.0f, x2 = 1.0f, x3 = 1.5f, x4 = 0.5f;
}

// ---- operations the panel's units share ----

// Every element reference of the panel, in field order.
template <typename Visit>
void for_each_ref(HintPanel& h, Visit visit) {
    for (SharedSlot& r : h.slide) visit(r.ptr);
    for (SharedSlot& r : h.fader) visit(r.ptr);
    for (SharedSlot& r : h.ready) visit(r.ptr);
    for (SharedSlot* r :
         {&h.m0.box, &h.m0.a, &h.m0.b, &h.m0.c, &h.m1.box, &h.m1.a, &h.m1.b, &h.m1.c, &h.m1.markerBox})
        visit(r->ptr);
    for (SharedSlot& r : h.m1.marker) visit(r.ptr);
    for (SharedSlot* r : {&h.m3.box, &h.m3.inner, &h.m3.a, &h.m3.b, &h.m2.box, &h.m2.a, &h.m2.b, &h.m4.a,
                          &h.m4.b, &h.m5.box, &h.m6.box, &h.m6.a, &h.m6.b, &h.m6.c})
        visit(r->ptr);
    for (SharedSlot& r : h.m78) visit(r.ptr);
    for (SharedSlot* r : {&h.m9.box, &h.m9.a, &h.m9.b, &h.m9.c}) visit(r->ptr);
}

// Every track with the value it starts from.
template <typename Visit>
void for_each_track(HintPanel& h, Visit visit) {
    for (HintTrack& t : h.common) visit(t);
    for (HintTrack& t : h.m0.track) visit(t);
    for (HintTrack& t : h.m1.track) visit(t);
    for (HintTrack& t : h.m1.markerTrack) visit(t);
    for (HintTrack& t : h.m3.track) visit(t);
    visit(h.pulse);
    for (HintTrack& t : h.m5.track) visit(t);
    for (HintTrack& t : h.m6.tap) visit(t);
    for (HintTrack& t : h.m9.track) visit(t);
}

HintPanel& panel(u32 a);
// slot := the element of `name` under `list` (any type), replaced only when it differs; an empty
// reference when the list is null or has no such element.
void find(SharedPtr& slot, u32 list, const char16_t* name, u32 sp);
// The same for a container.
void find_box(SharedPtr& slot, u32 list, const char16_t* name, u32 sp);
// The child list of a container reference, or 0.
u32 child_list(const SharedPtr& box);
// The element setters of the panel (visual elements only).
void set_opacity(u32 p, SharedPtr& e, float v, u32 sp);
void set_colour(u32 p, SharedPtr& e, u32 argb, u32 sp);
// The scale pair, the rotation and the offsets of every layout item of an element.
void set_pair(const SharedPtr& e, float v);
void set_rotation(const SharedPtr& e, float v);
void set_offsets(const SharedPtr& e, float x, float y, u32 sp);
// Offsets of layout items 0 and 1 only (an element with fewer than two is left alone).
void set_first_two_offsets(const SharedPtr& e, float x, float y);
// Opacity of a container's child list and its visual descendants.
void set_list_opacity(const SharedPtr& box, float v, u32 sp);
// The same operations on the panel's members.
inline void find(SharedSlot& slot, u32 list, const char16_t* name, u32 sp) { find(slot.ptr, list, name, sp); }
inline void find_box(SharedSlot& slot, u32 list, const char16_t* name, u32 sp) {
    find_box(slot.ptr, list, name, sp);
}
inline u32 child_list(const SharedSlot& box) { return child_list(box.ptr); }
inline void set_opacity(u32 p, SharedSlot& e, float v, u32 sp) { set_opacity(p, e.ptr, v, sp); }
inline void set_colour(u32 p, SharedSlot& e, u32 argb, u32 sp) { set_colour(p, e.ptr, argb, sp); }
inline void set_pair(const SharedSlot& e, float v) { set_pair(e.ptr, v); }
inline void set_rotation(const SharedSlot& e, float v) { set_rotation(e.ptr, v); }
inline void set_offsets(const SharedSlot& e, float x, float y, u32 sp) { set_offsets(e.ptr, x, y, sp); }
inline void set_first_two_offsets(const SharedSlot& e, float x, float y) {
    set_first_two_offsets(e.ptr, x, y);
}
inline void set_list_opacity(const SharedSlot& box, float v, u32 sp) { set_list_opacity(box.ptr, v, sp); }

// Tracks: reset, a key (time, value, curve), start, advance by a step, value, finished, restart.
void reset(HintTrack& t, u32 sp);
void key(HintTrack& t, s32 time, float value, u32 sp, s32 curve = 0);
void start(HintTrack& t, u32 sp);
void advance(HintTrack& t, s32 step, u32 sp);
float value(HintTrack& t, u32 sp);
bool finished(HintTrack& t, u32 sp);
void restart(HintTrack& t, u32 sp);

bool flag_set(u32 p, u32 bits, u32 sp);
// The player entity is moving (false outside play).
bool player_moving(u32 sp);
// The hint time of the tuning record (ms).
s32 tuning_hint_time(u32 sp);
void clear_flags(u32 p, u32 bits, u32 sp);

// The phase handling of every mode update: the fade moves first (its opacity reaches the whole
// layout, so the mode's own element values are set after it), then the ready opacity and the
// phase change; `extra_done` tells whether the mode's own opening tracks have finished.
bool fade_step(u32 p, s32 step, u32 sp);
void open_decision(u32 p, bool faded, bool extra_done, u32 sp);
void close_decision(u32 p, bool faded, u32 sp);
void opening(u32 p, s32 step, bool extra_done, u32 sp);
void closing(u32 p, s32 step, u32 sp);
void start_closing(u32 p, u32 sp);
// The held time in phase 2: grows while `holding`, else restarts at 0; past the close time the
// panel starts closing.
void hold_rule(u32 p, s32 step, bool holding, u32 sp);

}  // namespace hint
