// Guest layout of the start-up notice screen state: a full-screen state over the 2D-camera state
// base that shows one layout with one localised text, fading in from black.
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "game/shell/fade_types.h"
#include "game/shell/state_types.h"
#include "guest.h"

constexpr u32 SCREEN_CONTROLLER_SIZE = 164;
constexpr u32 SCREEN_CONTROLLER_CONTENT = 116;  // SharedPtr to the shown layout
constexpr u32 SCREEN_CONTROLLER_OWNER = 132;

struct ScreenStateBase {
    AppState base;
    u32 camera;  // counted camera of the base
};
static_assert(sizeof(ScreenStateBase) == 24);

struct NoticeScreenState {
    ScreenStateBase base;
    s32 fadeMode;  // 0 fading in, 1 shown
    s32 elapsed;   // ms in the current mode
    s32 duration;  // ms of the current mode; 0: none
    u8 controller[SCREEN_CONTROLLER_SIZE];
    u8 firstDraw;  // 1 until the layout is loaded
    u8 pad[3];
    u32 camera;  // counted full-screen 2D camera, made on the first draw
};
static_assert(offsetof(NoticeScreenState, controller) == 36 && offsetof(NoticeScreenState, firstDraw) == 200);
static_assert(offsetof(NoticeScreenState, camera) == 204 && sizeof(NoticeScreenState) == 208);

constexpr s32 NOTICE_FADING_IN = 0;
constexpr s32 NOTICE_SHOWN = 1;
constexpr s32 NOTICE_FADE_IN_MS = 1000;
constexpr s32 NOTICE_SHOWN_MS = 5000;

constexpr u32 NOTICE_SLOT_SCREEN_DRAW = 9;  // (Renderer2D)
constexpr u32 DRAWING_SLOT_CAMERA_2D = 18;  // the drawing object takes the camera of the 2D drawing

// Byte of a fade panel that its signal operations set.
constexpr u32 FADE_PANEL_SIGNALLED = offsetof(FadePanel, signalled);

extern u32 vt_NoticeScreenState[];
// The state's name given to its base.
extern const char16_t kNoticeScreenName[];

// The black overlay's alpha during the fade-in: the full opacity at its start, 0 at its end;
// NaN while no fade-in has started (zero duration).
float notice_fade_alpha(const NoticeScreenState& s);
// The end of the fade-in starts the shown period; nothing else changes the mode.
void notice_fade_step(NoticeScreenState& s);
