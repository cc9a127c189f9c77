// The entity factory: a numeric type id becomes a newly constructed entity object of the id's
// class, allocated from the default allocator. The table holds every id's size and constructor.
#include "game/entities/entity_support.h"
#include "protos.h"

namespace {

using Constructor = fn_t;

// One table entry per type id, read only by the create function below. The rows are positional:
// the index is the id itself, so row 0 exists only as a placeholder and inserting or removing a
// row in the middle would shift every later id onto the wrong class.
struct Row {
    // Bytes requested for the object before its constructor runs. Several ids share a constructor,
    // such as 2 to 5 with f_001851c4 at 376 bytes, and their rows carry the same size, so a change
    // of that size has to reach each of them.
    u32 size;
    Constructor construct;
    // Set for ids 57 to 64 only; their constructor receives 0 where the others receive the id.
    bool passesZero;  // the projectile constructors write their own id
};

// Sizes the table (114 rows, counting row 0) and takes part in the range check. Raising it without
// adding rows leaves the new ones zero-filled, and their null constructor makes the create
// function return 0.
constexpr u32 kLastId = 113;

// Row of a type id 1..113; a null constructor marks an id without a class.
constexpr Row kRows[kLastId + 1] = {
    /* 0 */ {0, nullptr, false},
    /* 1 */ {1512, f_0018c768, false},
    /* 2 */ {376, f_001851c4, false},
    /* 3 */ {376, f_001851c4, false},
    /* 4 */ {376, f_001851c4, false},
    /* 5 */ {376, f_001851c4, false},
    /* 6 */ {372, f_0019f9a8, false},
    /* 7 */ {564, f_0013520c, false},
    /* 8 */ {484, f_0012714c, false},
    /* 9 */ {680, f_00133e48, false},
    /* 10 */ {484, f_0012c7fc, false},
    /* 11 */ {1140, f_00121598, false},
    /* 12 */ {652, f_00128694, false},
    /* 13 */ {516, f_0012bd14, false},
    /* 14 */ {652, f_00128694, false},
    /* 15 */ {516, f_0012bd14, false},
    /* 16 */ {504, f_00120604, false},
    /* 17 */ {552, f_001327a0, false},
    /* 18 */ {560, f_001332d8, false},
    /* 19 */ {484, f_0012d19c, false},
    /* 20 */ {500, f_0011ff58, false},
    /* 21 */ {372, f_0019f9a8, false},
    /* 22 */ {648, f_00131708, false},
    /* 23 */ {0, nullptr, false},
    /* 24 */ {896, f_00162344, false},
    /* 25 */ {536, f_00166db8, false},
    /* 26 */ {536, f_00166db8, false},
    /* 27 */ {440, f_00168908, false},
    /* 28 */ {440, f_00168908, false},
    /* 29 */ {456, f_0016b50c, false},
    /* 30 */ {456, f_0016b50c, false},
    /* 31 */ {460, f_0016efe4, false},
    /* 32 */ {460, f_0016efe4, false},
    /* 33 */ {440, f_00173078, false},
    /* 34 */ {440, f_001707b0, false},
    /* 35 */ {440, f_001707b0, false},
    /* 36 */ {440, f_001707b0, false},
    /* 37 */ {484, f_0019dd84, false},
    /* 38 */ {376, f_00136fe4, false},
    /* 39 */ {376, f_00136fe4, false},
    /* 40 */ {384, f_00136c84, false},
    /* 41 */ {376, f_00136fe4, false},
    /* 42 */ {376, f_00136fe4, false},
    /* 43 */ {376, f_00136fe4, false},
    /* 44 */ {376, f_00136fe4, false},
    /* 45 */ {376, f_00136fe4, false},
    /* 46 */ {376, f_00136fe4, false},
    /* 47 */ {376, f_00136fe4, false},
    /* 48 */ {376, f_00136fe4, false},
    /* 49 */ {376, f_00136fe4, false},
    /* 50 */ {376, f_00136fe4, false},
    /* 51 */ {640, f_001f5e68, false},
    /* 52 */ {768, f_001f822c, false},
    /* 53 */ {664, f_001f1d40, false},
    /* 54 */ {588, f_001f359c, false},
    /* 55 */ {644, f_001fb280, false},
    /* 56 */ {644, f_001fb280, false},
    /* 57 */ {500, f_0017787c, true},
    /* 58 */ {468, f_001776fc, true},
    /* 59 */ {468, f_00175638, true},
    /* 60 */ {468, f_00175e90, true},
    /* 61 */ {508, f_001769d8, true},
    /* 62 */ {468, f_00177460, true},
    /* 63 */ {468, f_00177460, true},
    /* 64 */ {468, f_00175078, true},
    /* 65 */ {472, f_00174b60, false},
    /* 66 */ {472, f_00174b60, false},
    /* 67 */ {616, f_0012d5f8, false},
    /* 68 */ {836, f_000a1850, false},
    /* 69 */ {1044, f_0008eac8, false},
    /* 70 */ {584, f_0016a164, false},
    /* 71 */ {456, f_0019fff4, false},
    /* 72 */ {568, f_0013074c, false},
    /* 73 */ {568, f_0013074c, false},
    /* 74 */ {380, f_00130da0, false},
    /* 75 */ {572, f_001256d4, false},
    /* 76 */ {400, f_001853ac, false},
    /* 77 */ {400, f_001853ac, false},
    /* 78 */ {400, f_001853ac, false},
    /* 79 */ {400, f_001853ac, false},
    /* 80 */ {400, f_001853ac, false},
    /* 81 */ {400, f_001853ac, false},
    /* 82 */ {400, f_001853ac, false},
    /* 83 */ {392, f_001c3384, false},
    /* 84 */ {388, f_001c3ae8, false},
    /* 85 */ {468, f_001c3d5c, false},
    /* 86 */ {428, f_001c4854, false},
    /* 87 */ {388, f_001c4c4c, false},
    /* 88 */ {392, f_001c5728, false},
    /* 89 */ {372, f_001c37a8, false},
    /* 90 */ {372, f_001c37a8, false},
    /* 91 */ {428, f_001bed3c, false},
    /* 92 */ {436, f_001bf5bc, false},
    /* 93 */ {432, f_001bfb80, false},
    /* 94 */ {548, f_001bfe74, false},
    /* 95 */ {384, f_001c0ab0, false},
    /* 96 */ {384, f_001c0d20, false},
    /* 97 */ {428, f_001c0fb4, false},
    /* 98 */ {436, f_001c130c, false},
    /* 99 */ {372, f_001c1830, false},
    /* 100 */ {388, f_001c1eec, false},
    /* 101 */ {388, f_001c1eec, false},
    /* 102 */ {376, f_001c25fc, false},
    /* 103 */ {420, f_0010f138, false},
    /* 104 */ {376, f_00110740, false},
    /* 105 */ {1004, f_00110ea0, false},
    /* 106 */ {384, f_0011151c, false},
    /* 107 */ {380, f_00136aac, false},
    /* 108 */ {380, f_00136aac, false},
    /* 109 */ {392, f_00136534, false},
    /* 110 */ {392, f_00136534, false},
    /* 111 */ {0, nullptr, false},
    /* 112 */ {764, f_00184818, false},
    /* 113 */ {400, f_001c711c, false},
};

}  // namespace

// Create (world, type id) -> the new entity, or 0 for an id without a class or when the
// allocation fails (no constructor runs then).
GUEST_FN(f_00179264) {
    const u32 world = r0;
    const u32 id = r1;
    // The subtraction is unsigned, so id 0 wraps to 0xFFFFFFFF and is refused along with the large
    // ids. Ids 1 to 112 pass the first test; 113 gives 112, fails it, and is let in by the second,
    // while 114 fails both. The literal 112 is tied to kLastId: with kLastId at 114 and 112
    // unchanged, id 113 would be refused.
    if (id - 1 >= 112 && id != kLastId) return ret(0);
    const Row& row = kRows[id];
    // Ids 23 and 111 are in range but stop here, ahead of the allocation, so their size of 0 is
    // never requested.
    if (!row.construct) return ret(0);
    const u32 allocator = lo32(f_00206c44(0, 0, 0, 0, sp));
    const u32 object = gallocator_aligned(allocator, row.size, 0, 0, 4, 0, sp);
    if (!object) return ret(0);
    // For ids that share a constructor, the third argument is what tells it which one was asked
    // for: id 3 passes 3, while id 57 passes 0.
    row.construct(object, world, row.passesZero ? 0 : id, 0, sp);
    // The constructor's own result is ignored; the caller gets the allocated address.
    return ret(object);
}
