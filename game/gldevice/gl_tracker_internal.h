// Tables and helpers the state tracker's files share.
#pragma once

#include "game/gldevice/gl_tracker.h"

extern const float kIdentity[16];
extern const u32 kTrackerCaps[TRACKER_CAPS];
extern const u32 kTexEnvTargets[2];
extern const u32 kTexEnvParams[TEXENV_SLOTS];
extern const u32 kTexParamNames[TEX_PARAMS];

GlStateTracker& tracker_at(u32 a);
void tracker_free_texture(u32 tracker, u32 rec, u32 sp);
