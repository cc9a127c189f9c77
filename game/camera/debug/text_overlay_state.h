// The screen text overlay (`TextOverlayState`): an application state that draws the text lines
// queued in its entry vector once, with a small font of its own, and then forgets them. Writers
// append 40-byte entries directly into the vector (room for TEXT_OVERLAY_CAPACITY is reserved);
// the one overlay is published through g_text_overlay.
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "game/render/renderer2d_types.h"
#include "game/system/text/wstring.h"

struct TextOverlayEntry {
    WString text;
    float x, y;
    s32 horizontal;  // alignment codes of the 2D renderer
    s32 vertical;
    u32 colour;  // ARGB
};
static_assert(sizeof(TextOverlayEntry) == 40);

struct TextOverlayState {
    OrthoCameraState base;  // +0: application state with its 2D camera at +20
    ObjectVector entries;   // +24: TextOverlayEntry records
    SharedSlot font;        // +40
};
static_assert(offsetof(TextOverlayState, entries) == 24 && offsetof(TextOverlayState, font) == 40);
static_assert(sizeof(TextOverlayState) == 52);

constexpr u32 TEXT_OVERLAY_CAPACITY = 128;
// The table slot of the overlay's draw (state, Renderer2D), after the application-state slots.
constexpr u32 TEXT_OVERLAY_SLOT_DRAW_TEXT = 8;

// The overlay in use, or 0.
extern u32 g_text_overlay;
extern u32 vt_TextOverlayState[];
