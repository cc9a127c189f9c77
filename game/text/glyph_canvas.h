// The process-wide glyph work canvases as the face code sees them: the owner word and the lock
// (the canvases themselves and the painter belong to the glyph painter's module).
#pragma once

#include "game/core/sync_types.h"
#include "guest.h"

namespace textengine {

struct GlyphCanvasSet {
    u8 canvases[72];  // coverage, colour and sum WorkCanvases, 24 bytes each
    u32 owner;        // face whose painted glyph lives in the canvases, 0 when none
    u32 word76;
    RecursiveLock lock;
};
static_assert(sizeof(GlyphCanvasSet) == 96);

// The one canvas set (its lock made ready on first use).
GlyphCanvasSet& glyph_canvases();

}  // namespace textengine

// Live glyph painter parameter blocks; the last one going away releases the canvases.
extern s32 g_live_painter_blocks;
