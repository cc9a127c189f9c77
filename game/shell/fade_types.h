// Guest layouts of the fading screen states: the fade overlay state base, the fade panels a
// splash sequence shows one after another, and the splash sequence state itself.
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "game/shell/state_types.h"
#include "game/system/text/wstring.h"
#include "guest.h"

// ---- fade overlay state ----

constexpr s32 FADE_IDLE = 0;
constexpr s32 FADE_IN = 1;        // from black to clear
constexpr s32 FADE_OUT = 2;       // from clear to black
constexpr s32 FADE_IN_DONE = 3;   // fadeInDone runs at the next tick
constexpr s32 FADE_OUT_DONE = 4;  // fadeOutDone runs at the next tick

struct FadeOverlayState {
    AppState base;
    u32 camera;  // counted 2D camera; 0 until the first display-size notification
    s32 mode;
    s32 elapsed;   // milliseconds since the fade started
    s32 duration;  // set by the start operation only
    CallbackHolder fadeInDone;
    CallbackHolder fadeOutDone;
};
static_assert(offsetof(FadeOverlayState, camera) == 20 && offsetof(FadeOverlayState, duration) == 32);
static_assert(offsetof(FadeOverlayState, fadeInDone) == 36 && offsetof(FadeOverlayState, fadeOutDone) == 52);
static_assert(sizeof(FadeOverlayState) == 68);

// Colour of the fade quad for a mode and a position in the fade: alpha in the top byte, black.
u32 fade_overlay_colour(s32 mode, s32 elapsed, s32 duration);

extern u32 vt_FadeOverlayState[];

// ---- fade panels ----

constexpr s32 PANEL_FADE_IN = 0;
constexpr s32 PANEL_HOLD = 1;
constexpr s32 PANEL_WAITING = 2;  // continue panel only: until the user proceeds
constexpr s32 PANEL_FADE_OUT = 3;
constexpr s32 PANEL_DONE = 4;

struct FadePanel {
    u32 vtable;
    SharedSlot layout;   // UI layout element
    SharedSlot texture;  // M3G object loaded by `name`
    WString name;
    s32 phase;
    s32 elapsed;  // milliseconds in the current phase
    float level;  // opacity of the layout
    s32 holdMs;
    u8 waitForSignal;
    u8 signalled;
    u8 pad[2];
};
static_assert(offsetof(FadePanel, layout) == 4 && offsetof(FadePanel, texture) == 16);
static_assert(offsetof(FadePanel, name) == 28 && offsetof(FadePanel, phase) == 48);
static_assert(offsetof(FadePanel, holdMs) == 60 && offsetof(FadePanel, signalled) == 65);
static_assert(sizeof(FadePanel) == 68);

// The pulsing label the continue panel draws while it waits for the user (the loading screen's
// prompt is the same record): its time at +12 and its pulse at +20.
struct PulseLabel {
    SharedSlot font;
    s32 counter;
    u32 colour;  // RGB in the low three bytes
    float pulse;
};
static_assert(offsetof(PulseLabel, counter) == 12 && offsetof(PulseLabel, colour) == 16);
static_assert(offsetof(PulseLabel, pulse) == 20 && sizeof(PulseLabel) == 24);

struct ContinuePanel {
    FadePanel panel;
    PulseLabel label;
};
static_assert(offsetof(ContinuePanel, label) == 68 && sizeof(ContinuePanel) == 92);

// Size every panel of a splash sequence is allocated with: a plain panel.
constexpr u32 FADE_PANEL_ALLOC_SIZE = 68;
static_assert(FADE_PANEL_ALLOC_SIZE == sizeof(FadePanel));

// Panel operations, by table entry.
constexpr u32 PANEL_SLOT_DESTROY = 0;
constexpr u32 PANEL_SLOT_DELETE = 1;
constexpr u32 PANEL_SLOT_DRAW = 2;        // (render context or 2D renderer)
constexpr u32 PANEL_SLOT_UPDATE = 3;      // (milliseconds)
constexpr u32 PANEL_SLOT_SET_SIGNAL = 4;  // (byte)
constexpr u32 PANEL_SLOT_PROCEED = 5;
constexpr u32 PANEL_SLOT_SIGNAL = 6;

// Gives a panel its resource name and the UI layout of `layout_key`.
void fade_panel_name_and_layout(u32 panel, const char16_t* name, const char16_t* layout_key, u32 sp);

// The flag byte the fade-out of a timed panel clears.
extern u8 g_fade_panel_flag;

extern u32 vt_FadePanel[];    // base panel
extern u32 vt_NoticePanel[];  // the single panel of the notice sequence
extern u32 vt_LogoPanel[];    // named logo panel
extern u32 vt_TimedPanel[];   // timed panel
extern u32 vt_ContinuePanel[];

// ---- splash sequence state ----

struct PanelVector {
    u32 begin;
    u32 end;
    u32 cap;
};

struct SplashSequenceState {
    AppState base;
    u32 baseCamera;  // counted camera of the screen-state base
    u32 second_vtable;
    PanelVector panels;  // 12-byte entries: SharedPtr to a FadePanel, then a spare word
    s32 current;
    u8 skipRequested;
    u8 pad[3];
    u32 screenCamera;  // counted 2D camera, made at the first draw
};
static_assert(offsetof(SplashSequenceState, second_vtable) == 24 &&
              offsetof(SplashSequenceState, panels) == 28);
static_assert(offsetof(SplashSequenceState, current) == 40 &&
              offsetof(SplashSequenceState, skipRequested) == 44);
static_assert(sizeof(SplashSequenceState) == 52);

constexpr u32 SPLASH_ENTRY_SIZE = 12;

// The state's own operations beyond those of the state base, by table entry.
constexpr u32 SPLASH_SLOT_DRAW_CONTENT = 9;
constexpr u32 SPLASH_SLOT_ON_ADDED = 11;
constexpr u32 SPLASH_SLOT_TOUCH_DOWN = 12;
constexpr u32 SPLASH_SLOT_ON_TICK = 13;

// What a splash sequence does once every panel is shown: the play state or the pending state
// goes on first, then the application takes the state off the stack.
constexpr u32 SPLASH_END_REMOVE = 0;
constexpr u32 SPLASH_END_PLAY = 1;
constexpr u32 SPLASH_END_PENDING = 2;
void splash_end_action(u32 state, u32 app, u32 kind, u32 sp);

// The five classes (primary tables) and the second interface they share: a loading listener
// whose first operation, loading finished, skips.
extern u32 vt_SplashInGameFirst[];  // in-game, first time: hands over to the pending state
extern u32 vt_SplashInGame[];       // in-game with the splash flag: continues the play state
extern u32 vt_SplashFrontEnd[];     // front end: logo, then a panel waiting for start-up
extern u32 vt_SplashNotice[];       // a single notice panel
extern u32 vt_SplashLogos[];        // logo and timed panel
extern u32 vt_SplashListener[];
