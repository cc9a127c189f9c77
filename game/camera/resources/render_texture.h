// The render-texture object: its size and its render target, and the slots its derived classes
// fill with their content.
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "guest.h"

struct RenderTexture {
    u32 vtable;
    s32 width;  // pixels
    s32 height;
    SharedSlot target;  // render target of the 3D render interface; its third word is reserved (0)
};
static_assert(offsetof(RenderTexture, target) == 12 && sizeof(RenderTexture) == 24);

// Slots of a render texture: destructors, then the content rendered while the target is bound
// (renderer holder) and the 2D content (2D renderer).
constexpr u32 RENDER_TEXTURE_SLOT_RENDER = 2;
constexpr u32 RENDER_TEXTURE_SLOT_DRAW_2D = 3;

extern u32 vt_RenderTexture[4];
extern u32 vt_RenderTextureSibling[4];
