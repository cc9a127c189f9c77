// The play state (6088 bytes): the state that holds the running level's world. The world is set
// last by Enter on the level loader's thread and read by the game and drawing threads only once
// the loader has finished.
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "guest.h"

constexpr u32 PLAY_STATE_SIZE = 6088;
constexpr u32 PLAY_STATE_WORLD = 88;            // SharedPtr to the GameWorld (+88 object, +92 block)
constexpr u32 PLAY_STATE_RESOURCE_CACHE = 100;  // named-resource cache, up to +243
constexpr u32 PLAY_STATE_CONTROLLER = 608;
constexpr u32 PLAY_STATE_MODE = 5792;  // the in-game controller's mode word
constexpr u32 PLAY_STATE_SOUND_PAGE = 5988;

namespace PlayStateSlot {
enum : u32 { Tick = 5, Enter = 7 };
}

namespace PlayStateField {
enum : u32 {
    TouchTracker = 244,  // its word +8 is the tracker's owner
    ModeTime = 5796,
    LevelName = 5800,
    PauseRequest = 5820,
    HudScreen = 5824,
    HudTexture = 5928,
    Reveal = 5952,
    Overlays = 5956,  // 12-byte entries {SharedPtr, unused word}
    ResultOverlay = 5972,
    Tint = 5984,
    EffectPool = 6028,
    Plain = 6044,
};
}

extern u32 vt_PlayState[];
extern const char16_t kPlayStateName[];
// Names of the result layouts and their elements, shared with the writers of the stand-in assets.
extern const char16_t kResultLayout[];
extern const char16_t kResultMenuLayout[];
extern const char16_t kResultButtonA[];
extern const char16_t kResultButtonB[];
extern const char16_t kResultOverlay[];
