// The game application's per-frame state shared with its start-up sequence: the start-pending
// flag and the first-frame countdown, and the frame-length rule of the per-frame update.
#pragma once

#include "game/shell/asset_names.h"
#include "guest.h"
#include "runtime/device_names.h"

// Set by the start-up sequence; the first frame with a zero countdown runs the one-time block
// and clears it.
extern u8 g_app_start_pending;
// Frames to let pass before the first-frame block; each pending frame counts it down.
extern s32 g_app_first_frame_countdown;

// The device name on which the game opens on the front-end menu rather than in the first level
// is kFrontEndDevice (runtime/device_names.h).

// The longest frame handed to the states, in milliseconds.
constexpr s32 APP_MAX_FRAME_MS = 100;

// Elapsed milliseconds of a frame from the clock readings (low words, signed): 1 when the clock
// stood still or went back, else at most APP_MAX_FRAME_MS.
s32 app_frame_elapsed_ms(u64 now, u64 last);

// The UI resource document the first frame loads, and the base directory of the font files the
// document names (the asset layout's font folder).
inline constexpr const char16_t* kUiResourceDocument = assetnames::kUiDocument;
inline constexpr const char16_t* kUiFontDirectory = assetnames::kFontDir;
