// Guest layouts of the system layer's vectors of 4-byte elements and its listener lists.
#pragma once

#include <cstddef>

#include "game/system/text/string_types.h"
#include "guest.h"

// Dynamic array of 4-byte elements.
struct WordVector {
    u32 begin;
    u32 end;
    u32 cap;
    AllocatorRef alloc;
};
static_assert(sizeof(WordVector) == 20);

// A vector of listener pointers that tolerates removal while it is walked.
struct SysListenerList {
    u32 vtable;
    WordVector entries;
    s32 pending;  // removed entries left as nulls
};
static_assert(offsetof(SysListenerList, entries) == 4 && offsetof(SysListenerList, pending) == 24);
static_assert(sizeof(SysListenerList) == 28);

extern u32 vt_SysListenerList[];
