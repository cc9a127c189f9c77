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
