// The tables of the platform object's base class and of the platform class.
#pragma once

#include "guest.h"

extern u32 vt_PlatformBase[];
extern u32 vt_Platform[];
