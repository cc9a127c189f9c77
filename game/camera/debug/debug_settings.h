// The process-wide record of development switches and values (`DebugSettings`): its layout, the
// offsets its readers use, and the table slot the shell calls at shutdown.
#pragma once

#include <cstddef>

#include "game/core/types.h"

struct DebugSettings {
    StaticObject base;     // +0 vtable, +4/+8 static-object list links
    u8 switches[36];       // +12 .. +47: byte switches (see the offsets below)
    u32 modeWord;          // +48: a float's bits, set by the mode setter
    u8 switches52[12];     // +52 .. +63
    u32 value64;           // +64
    u32 value68;           // +68
    u8 switches72[4];      // +72 .. +75
    u32 words76[17];       // +76 .. +143; +104 the count the world keeps
    u8 switches144[15];    // +144 .. +158
    u8 startOverride;      // +159: a start position is waiting for the level loader
    u32 startPosition[4];  // +160: the waiting start position (four floats)
    u32 heldObject;        // +176: counted object held by the record
    u32 ownedBuffer;       // +180: game-heap buffer owned by the record
    u32 word184;
    u32 word188;
};
static_assert(sizeof(DebugSettings) == 192);
static_assert(offsetof(DebugSettings, modeWord) == 48 && offsetof(DebugSettings, value64) == 64);
static_assert(offsetof(DebugSettings, words76) == 76 && offsetof(DebugSettings, switches144) == 144);
static_assert(offsetof(DebugSettings, startOverride) == 159 && offsetof(DebugSettings, startPosition) == 160);
static_assert(offsetof(DebugSettings, heldObject) == 176 && offsetof(DebugSettings, ownedBuffer) == 180);

// Byte offsets of the fields other units read or write.
constexpr u32 DEBUG_PROFILER_SHOWN = 12;   // the profiler display
constexpr u32 DEBUG_PROFILER_DETAIL = 13;  // the profiler display
constexpr u32 DEBUG_PROFILER_EXTRA = 47;   // the profiler display
constexpr u32 DEBUG_RENDER_FIRST = 18;     // +18, +19, +20 and +23: render path and behaviour
constexpr u32 DEBUG_RENDER_SWITCH = 36;    // render path
constexpr u32 DEBUG_PLAYER_SWITCH = 54;    // player
constexpr u32 DEBUG_WORLD_COUNT = 104;     // the count the world writes
constexpr u32 DEBUG_STATIC_PHYSICS = 156;  // static physics set-up
constexpr u32 DEBUG_PHYSICS_SHAPES = 157;  // +157 and +158: physics shapes

// Table slots: 0 destructor, 1 deleting destructor, 2 release of the held object (the shell's
// shutdown calls it).
constexpr u32 DEBUG_SLOT_RELEASE_HELD = 2;
extern u32 vt_DebugSettings[];
