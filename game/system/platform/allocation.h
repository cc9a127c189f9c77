// The block header of the header allocation, which small objects of the system layer use to
// remember the allocator that made them.
#pragma once

#include "guest.h"

// The header of blocks from the header allocation: word 0 the Allocator that made the block,
// word 1 unused, the object at word 2.
constexpr u32 ALLOC_HEADER = 8;
