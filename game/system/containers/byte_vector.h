// Guest layout of the byte vector: {begin, end, capacity end} of bytes from global new.
#pragma once

#include "guest.h"

// {begin, end, capacity end} of bytes from the global operator new.
struct ByteVector {
    u32 begin;
    u32 end;
    u32 cap;
};
static_assert(sizeof(ByteVector) == 12);
