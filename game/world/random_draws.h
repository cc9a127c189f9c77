// The shared random record of the gameplay code: six words of the unit's static record, then
// the state of the integer generator that the range draw advances.
#pragma once

#include "guest.h"

extern u32 g_random_record[7];

// Address of the generator state word (record +24).
inline u32 random_state_address() { return gaddr(&g_random_record[6]); }
