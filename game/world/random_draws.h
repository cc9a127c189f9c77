// The state words of the game's random draws.
#pragma once

#include "guest.h"

// The shared random record: six words nobody reads, then the state of the integer draw and of
// the two direction draws.
struct RandomRecord {
    s32 words[6];
    u32 state;  // +24
};
static_assert(sizeof(RandomRecord) == 28);

extern RandomRecord g_random_record;
// The state of the bounded, probability and symmetric float draws.
extern u32 g_float_draw_state;
