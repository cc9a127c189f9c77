// The steps of the level environment's frame that work on the scene set-up's records, with the
// tuning values they need passed in.
#pragma once

#include "game/core/sync_types.h"
#include "guest.h"

// The game's switch for the per-frame area visibility pass (on by default).
extern u8 g_area_culling;

namespace world_env {

// Marker fades: shown markers count up to `duration` milliseconds, hidden ones down to 0; the
// ratio follows the fade time.
void fade_markers(const ObjectVector& markers, s32 dt, s32 duration);

// Facing points: the intensity falls from full at `inner` to zero at `outer` (distances to the
// camera `c`) and with the angle between the point's axis and the target's forward axis `f`;
// the side byte says whether the camera is behind the target's side axis `s`.
void light_facing_points(const ObjectVector& points, const float c[3], const float f[3], const float s[3],
                         float inner, float outer);

// Flickering nodes: a new random period when the current one has passed, and the brightness of
// the current period applied as alpha to each node's subtree.
void flicker(const ObjectVector& nodes, s32 dt, u32 sp);

// The squared fade distances of the proximity fades: (inner, outer) of the normal and of the
// near kind, and the far fade's start and end.
struct ProximityRamp {
    float inner, outer, nearInner, nearOuter, farStart, farEnd;
};
// Proximity fades: each mesh's alpha from its squared distance to the target's position `p`.
void fade_by_proximity(const ObjectVector& fades, const float p[3], const ProximityRamp& ramp, u32 sp);

// Scrolling textures: each texture's translation from the world time in milliseconds.
void scroll_textures(const ObjectVector& scrolls, s32 time, u32 sp);

}  // namespace world_env
