// The interlude (184 bytes): a 2D camera state shown after the player was lost. It fades a
// layout in from black, holds while one text element scrolls through, fades to black and then
// hands back to the play state or, without one, to the front-end menu.
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "game/shell/state_types.h"
#include "game/ui_controllers/screen_layout.h"
#include "guest.h"

constexpr u32 INTERLUDE_STATE_SIZE = 184;

enum InterludeMode : s32 { INTERLUDE_FADING_IN = 0, INTERLUDE_HOLDING = 1, INTERLUDE_FADING_OUT = 2 };

struct InterludeState {
    AppState base;
    u32 baseCamera;  // +20 the camera state's counted camera
    s32 mode;        // +24 InterludeMode
    s32 modeTime;    // +28 milliseconds in the current mode
    s32 duration;    // +32 of the current mode
    u8 firstDraw;    // +36 set until the first 2D pass has built the screen
    u8 pad[3];
    Screen screen;       // +40
    SharedSlot element;  // +168 the animated text element of the layout
    u32 camera;          // +180 counted 2D camera sized to the display
};
static_assert(offsetof(InterludeState, mode) == 24 && offsetof(InterludeState, firstDraw) == 36 &&
              offsetof(InterludeState, screen) == 40 && offsetof(InterludeState, element) == 168 &&
              offsetof(InterludeState, camera) == 180 && sizeof(InterludeState) == INTERLUDE_STATE_SIZE);

constexpr s32 INTERLUDE_FADE_MS = 1000;
constexpr s32 INTERLUDE_HOLD_MS = 10000;

extern const char16_t kInterludeStateName[];
// The layout, its two named elements and the object file of the interlude's pictures, shared
// with the writers of the stand-in assets.
extern const char16_t kInterludeLayoutKey[];
extern const char16_t kInterludeScrollElement[];
extern const char16_t kInterludeBandElement[];
extern const char16_t kInterludeObjectFile[];
extern u32 vt_InterludeState[];
// The alpha of the black overlay for the mode and its time: falling from full to none while fading
// in, rising from none to full while fading out, none while holding. 0 draws no overlay.
float interlude_fade_alpha(const InterludeState& s);
