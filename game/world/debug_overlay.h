// The debug overlay: an application state drawing diagnostic lines in the top-left corner (the
// application's text, the physics profile tree, the statistics block and one counter).
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "guest.h"

struct DebugOverlayState {
    u32 vtable;       // +0
    u32 words[3];     // +4 .. +12 state base
    u32 name;         // +16 the state's name
    u32 camera;       // +20 counted 2D camera of the base
    SharedSlot font;  // +24
};
static_assert(offsetof(DebugOverlayState, camera) == 20 && offsetof(DebugOverlayState, font) == 24);
static_assert(sizeof(DebugOverlayState) == 36);

namespace overlay_k {

constexpr float FONT_SIZE = 8.0f;
constexpr float START_Y = 2.0f;
constexpr float LINE_HEIGHT = 10.0f;  // profiler lines and single lines
constexpr float STAT_LINE_HEIGHT = 9.0f;
constexpr u32 TEXT_COLOUR = 0xFFFFFF40u;  // ARGB
constexpr s32 MAX_PROFILE_DEPTH = 10;
constexpr char16_t STATE_NAME[] = u"debug overlay";
constexpr char16_t INDENT_START[] = u"";
constexpr char16_t INDENT_UNIT[] = u"  ";
// Indentation, zone name, total milliseconds, calls.
constexpr char16_t PROFILE_FORMAT[] = u"%s%hs %.2f ms x%d";
constexpr char16_t COUNTER_FORMAT[] = u"events %d";

}  // namespace overlay_k

// The overlay state's table.
extern u32 vt_DebugOverlayState[];

// The counter the overlay shows on its last line while it is non-zero.
extern s32 g_overlay_counter;
