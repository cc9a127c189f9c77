// The static-object list's tables and the unit's time constants.
#pragma once

#include "game/core/types.h"

extern u32 vt_StaticObject[3];
extern u32 vt_StaticObjectBase2[3];
extern u32 vt_SharedMemberStatic[3];
// TimeZero, TimeInfinite and a second zero TimeValue of this unit.
extern u32 g_static_unit_time[6];
