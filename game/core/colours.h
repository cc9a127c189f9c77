// The predefined colour table (stored colours: bytes red, green, blue, alpha in memory).
#pragma once

#include "guest.h"

constexpr u32 PREDEFINED_COLOURS = 18;
extern u32 g_predefined_colours[PREDEFINED_COLOURS];
