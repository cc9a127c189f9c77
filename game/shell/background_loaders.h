// Layouts and shared values of the two background loaders: the start-up loader that the first
// frame starts, and the level loader a screen starts when a level is entered. Both are worker
// call channels whose thread runs the loader's body (table slot 0).
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "game/screens/play_state_layout.h"
#include "game/system/text/wstring.h"
#include "guest.h"

struct StartupLoader {
    WorkerCallChannel base;
    u8 done;
    u8 pad[3];
};
static_assert(offsetof(StartupLoader, done) == 48 && sizeof(StartupLoader) == 52);

struct LevelLoader {
    WorkerCallChannel base;
    u32 owner;  // the play state that asked for the level
    WString levelName;
    WString definitionName;
    SharedSlot context;
    u8 notified;  // the main thread has run the notify operation
    u8 done;
    u8 pad[2];
};
static_assert(offsetof(LevelLoader, owner) == 48 && offsetof(LevelLoader, levelName) == 52);
static_assert(offsetof(LevelLoader, definitionName) == 72 && offsetof(LevelLoader, context) == 92);
static_assert(offsetof(LevelLoader, notified) == 104 && offsetof(LevelLoader, done) == 105);
static_assert(sizeof(LevelLoader) == 108);

// Progress values: a loader is finished once its progress is above its threshold; the bodies end
// by setting the final progress.
constexpr float STARTUP_LOADER_THRESHOLD = 0.99f;
constexpr float LEVEL_LOADER_THRESHOLD = 0.99f;
constexpr float LOADER_FINAL_PROGRESS = 1.0f;

// The loaders' main-thread finish check: when the progress is above `threshold` (a NaN or an
// equal value is not), the progress becomes 1.0 and the done byte at `done_offset` is set.
// Answers whether the loader finished now.
bool loader_finish_when_above(u32 loader, u32 done_offset, float threshold, u32 sp);
// Whether a loader's done byte is set (read with acquire: what the loader published before it
// finished is visible once this answers true, on any thread).
bool loader_done(u32 loader, u32 done_offset);

extern u32 vt_StartupLoader[];
extern u32 vt_LevelLoader[];
