// The player's guide ribbon: an additively blended ribbon in the level's scene that runs from a
// point of the player's model down to the floor and on along the player's path.
#pragma once

#include <cstddef>

#include "game/camera/animation_layout.h"
#include "game/player/player_support.h"

struct GuideRibbon {
    SharedSlot holder;  // +0 SceneHolder; its node is the mesh's parent Group
    s8 active;          // +12 shown or fading
    u8 pad[3];
    s32 fadeTimer;     // +16 milliseconds left; not above 0 when no fade runs
    s32 segmentCount;  // +20 cross-sections computed from the start frame and the path
    s32 vertexCount;   // +24 two per cross-section
    u32 mesh;          // +28 counted Mesh
    u32 positions;     // +32 counted VertexArray
    Vec4 direction;    // +36 D
    Vec4 startPoint;   // +52 P0
    Vec4 rise;         // +68 r
    Vec4 up;           // +84 U
};
static_assert(offsetof(GuideRibbon, active) == GUIDE_RIBBON_ACTIVE && offsetof(GuideRibbon, mesh) == 28 &&
              offsetof(GuideRibbon, direction) == 36 && offsetof(GuideRibbon, up) == 84 &&
              sizeof(GuideRibbon) == 100);
