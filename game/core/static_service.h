// Process-wide words of the small runtime services.
#pragma once

#include "game/core/types.h"

// Compared by the application shell to tell two display states apart.
extern u32 g_display_state_word0;
extern u32 g_display_state_word1;
// Written by f_0036fc54: the default limits record.
extern u32 g_bounds_record[6];
// Address of the second diagnostic category text enabled by f_0036fc84 (0 = the default).
extern u32 g_diag_category_var;
// Address of the StaticServiceObject (constructed by f_0036fa90).
u32 static_service_object_addr();
