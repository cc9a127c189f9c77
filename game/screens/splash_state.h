// The splash state (44 bytes): a 2D camera state that draws one picture centred on the display.
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "game/shell/state_types.h"
#include "guest.h"

struct SplashState {
    AppState base;
    u32 baseCamera;     // +20 the camera state's counted camera
    u32 camera;         // +24 counted 2D camera sized to the display
    SharedSlot object;  // +28 the loaded object that holds the picture
    u32 background;     // +40 counted background: colour and depth clearing
};
static_assert(offsetof(SplashState, camera) == 24 && offsetof(SplashState, object) == 28 &&
              offsetof(SplashState, background) == 40 && sizeof(SplashState) == 44);

extern const char16_t kSplashStateName[];
// The object file and the name of its picture, shared with the writers of the stand-in assets.
extern const char16_t kSplashObjectName[];
extern const char16_t kSplashPictureName[];
extern u32 vt_SplashState[];
extern u32 vt_SplashEmptyBlock[];
