// Per-frame culling: the three switch bytes the culler reads every time, and the walk from the
// zone that holds a viewpoint (the part of the per-frame update after the viewpoint is known).
#pragma once

#include "game/camera/culling/culling_layout.h"

// Follow dynamic entities from zone to zone; show entities in walked zones; run the debug hook.
extern u8 g_cull_entity_tracking;
extern u8 g_cull_entity_culling;
extern u8 g_cull_zone_debug;

// Finds the zone that holds the viewpoint (from the current zone) and, when there is one, walks
// the view volume of the camera the holder points at from it, then shows what of the unzoned
// records it meets.
void zone_culler_walk(u32 culler, u32 camera_holder, const Vec4& viewpoint, u32 sp);
