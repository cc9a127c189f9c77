// The scope token (one word: its class) and the world's six-word static record.
#pragma once

#include "guest.h"

struct ScopeToken {
    u32 vtable;
};
static_assert(sizeof(ScopeToken) == 4);

// Set by its initialiser to 0, 0, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0.
extern s32 g_extent_record[6];
