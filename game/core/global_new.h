// Global new and delete over the one global heap, and the allocation-flag lookup whose tables
// the network client fills.
#pragma once

#include "guest.h"

// Entries of 8 bytes whose first word the lookup answers, with the index of the current entry.
constexpr u32 ALLOC_FLAG_TABLE_ENTRIES = 16;
extern u32 g_alloc_flag_table[2 * ALLOC_FLAG_TABLE_ENTRIES];
extern u32 g_alloc_flag_index;
extern u32 g_alloc_debug_flag_table[2 * ALLOC_FLAG_TABLE_ENTRIES];
extern u32 g_alloc_debug_flag_index;
