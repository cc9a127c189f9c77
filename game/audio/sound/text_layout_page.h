// The play state's data-defined text layout page (`TextLayoutPage`): localised labels placed in a
// reference coordinate system from a level document and drawn into a render texture, which the
// level's sign textures then show. Labels are owned through shared entries of 12 bytes.
#pragma once

#include <cstddef>

#include "game/camera/resources/render_texture.h"
#include "game/core/sync_types.h"
#include "game/system/text/wstring.h"

struct TextLayoutItem {
    WString key;
    float x1, y1;  // y stored as F - value
    float x2, y2;
    float anchorX, anchorY;  // in reference units
    float size;
    s32 horizontal;  // 0, 1 or 2
    s32 vertical;    // 0, 2 or 3
};
static_assert(offsetof(TextLayoutItem, x1) == 20 && offsetof(TextLayoutItem, anchorX) == 36);
static_assert(offsetof(TextLayoutItem, size) == 44 && offsetof(TextLayoutItem, vertical) == 52);
static_assert(sizeof(TextLayoutItem) == 56);

struct TextLayoutPage {
    RenderTexture base;  // its width and height are the reference size
    u32 labelsBegin;     // SharedSlot entries {item, control block, unused}
    u32 labelsEnd;
    u32 labelsCap;
};
static_assert(offsetof(TextLayoutPage, labelsBegin) == 24);
static_assert(sizeof(TextLayoutPage) == 36);

// Page table slots: the render-to-texture slots (destructors, render, the labels' 2D drawing),
// then the clear.
constexpr u32 TEXT_PAGE_SLOT_CLEAR = 4;

extern u32 vt_TextLayoutPage[];
extern u32 vt_TextLayoutItemBlock[];
