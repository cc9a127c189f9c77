// Storage for vectors of pointers: blocks of n pointers from the global operator new (the
// vector's allocator word is passed but not used).
#include "guest.h"
#include "protos.h"

namespace {
constexpr u32 kPointerBytes = 4;
constexpr u32 kMostPointers = 0xFFFFFFFFu / kPointerBytes;
}  // namespace

// Allocate (allocator, count): a block for `count` pointers, or 0 when it cannot be had.
GUEST_FN(f_001a1250) {
    if (r1 > kMostPointers) return ret(0);
    return f_0027e7c4(r1 * kPointerBytes, 0, 0, 0, sp);
}
