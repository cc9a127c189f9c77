// The loading state (116 bytes over the 2D camera state).
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "game/shell/state_types.h"
#include "game/system/text/wstring.h"
#include "guest.h"

struct LoadingState {
    AppState base;
    u32 baseCamera;       // +20
    SharedSlot listener;  // +24 the loading screen's loading listener
    s32 phase;            // +36 0 created, 1 waiting, 2 loader finished, 3 scene pass done
    s32 time;             // +40 milliseconds since the last phase change
    u8 passDone;          // +44
    u8 pad45[3];
    u32 play;                // +48 the play state (not owned)
    SharedSlot loader;       // +52 the level loader
    WString previousLevel;   // +64
    WString requestedLevel;  // +84
    SharedSlot slot;         // +104 the current save slot
};
static_assert(offsetof(LoadingState, listener) == 24 && offsetof(LoadingState, phase) == 36 &&
              offsetof(LoadingState, play) == 48 && offsetof(LoadingState, loader) == 52 &&
              offsetof(LoadingState, previousLevel) == 64 && offsetof(LoadingState, requestedLevel) == 84 &&
              offsetof(LoadingState, slot) == 104 && sizeof(LoadingState) == 116);

extern u32 vt_LoadingState[];
extern const char16_t kLoadingStateName[];
