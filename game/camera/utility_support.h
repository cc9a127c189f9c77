// Helpers the animation, scene-graph and resource utilities share: allocation through the default
// allocator and the global heap, count-prefixed arrays, UTF-16 strings built from literals, and
// shared pointers with their control blocks (empty ones, and ones that own their object).
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "game/core/types.h"
#include "game/scene/scene_types.h"
#include "game/system/text/wstring.h"
#include "guest.h"
#include "protos.h"

// The table of this family's empty control blocks.
extern u32 vt_UtilityEmptyBlock[];

namespace cu {

// ---- allocation ----

inline u32 default_allocator(u32 sp) { return scene::default_allocator(sp); }
// A block for an object: the default allocator's aligned allocate (flags 0, alignment 4).
inline u32 alloc_object(u32 size, u32 sp) { return scene::allocate_object(size, sp); }
inline u32 global_new(u32 size, u32 sp) { return lo32(f_0027e7c4(size, 0, 0, 0, sp)); }
inline void global_delete(u32 block, u32 sp) { f_0027e660(block, 0, 0, 0, sp); }

// A count-prefixed array of `n` 4-byte elements from the default allocator's plain allocate:
// the first word of the block holds n, the elements follow it. Answers the first element (the
// block start + 4), or 0 when the block could not be made.
u32 counted_array(s32 n, u32 sp);
// Frees a count-prefixed array by its first element (0 is ignored).
void free_counted_array(u32 data, u32 sp);

// ---- the C maths library (the game's imports) ----

inline float c_sinf(float x, u32 sp) { return asf(lo32(imp_sinf(fbits(x), 0, 0, 0, sp))); }
inline float c_cosf(float x, u32 sp) { return asf(lo32(imp_cosf(fbits(x), 0, 0, 0, sp))); }
inline float c_expf(float x, u32 sp) { return asf(lo32(imp_expf(fbits(x), 0, 0, 0, sp))); }
inline float c_sqrtf(float x, u32 sp) { return asf(lo32(imp_sqrtf(fbits(x), 0, 0, 0, sp))); }
inline double c_cos(double x, u32 sp) {
    const u64 b = dbits(x);
    return asd(imp_cos(lo32(b), hi32(b), 0, 0, sp));
}

// ---- UTF-16 strings ----

// An empty string on the shared empty buffer with a new ContainerAllocator.
void wstr_empty(WString& s, u32 sp);
// A new string holding the NUL-terminated literal.
void wstr_literal(WString& s, const char16_t* text, u32 sp);
// A new string holding the units of another string.
void wstr_copy(WString& s, u32 source, u32 sp);
void wstr_free(WString& s, u32 sp);
// Replaces the contents of an existing string by those of `source`.
void wstr_assign(WString& s, u32 source, u32 sp);
// Equal length in units and equal units (no case folding).
bool wstr_equal(u32 a, u32 b, u32 sp);
// Unit by unit as unsigned 16-bit values, the shorter first on a common prefix: -1, 0 or 1.
s32 wstr_compare(u32 a, u32 b, u32 sp);
inline u32 wstr_units(const WString& s) { return wstring_length(s); }

// A string made from a literal for the time of one call.
struct LocalText {
    WString s{};
    u32 sp;
    LocalText(const char16_t* text, u32 sp_) : sp(sp_) { wstr_literal(s, text, sp); }
    ~LocalText() { wstr_free(s, sp); }
    LocalText(const LocalText&) = delete;
    LocalText& operator=(const LocalText&) = delete;
    u32 addr() { return gaddr(&s); }
};

// One diagnostic line on standard error, "[RESOURCE] key=name" (non-ASCII units shown as '?').
void report(const char* key, u32 name);

// ---- shared pointers ----

// Control block flag: the block disposes of its object itself (slot 2).
constexpr u8 BLOCK_DISPOSES = 0x80;
constexpr u8 BLOCK_SIZE_EMPTY = 16, BLOCK_SIZE_OWNING = 20;
constexpr u32 BLOCK_SLOT_DISPOSE = 2;

// The 20-byte form of a control block, which holds its object.
struct OwningBlock {
    u32 vtable;
    u32 use_count;
    u32 weak_count;
    u8 size;
    u8 flag;
    u16 pad;
    u32 object;
};
static_assert(sizeof(OwningBlock) == 20);

// Empty: no object, a fresh 16-byte block (use 1, weak 1, no dispose flag). The block pointer
// is 0 only when the heap is exhausted.
void shared_empty(SharedPtr& p, u32 sp);
// A new owner of `obj`: a 20-byte block with `vtable` whose dispose operation destroys the
// object. Without a block (heap exhausted) the pair is {obj, 0}; the caller decides.
SharedPtr shared_owning(u32 obj, u32 vtable, u32 sp);
// A new owner of a polymorphic `obj` through a 20-byte block without the dispose flag: the last
// release calls the object's deleting destructor.
SharedPtr shared_plain(u32 obj, u32 sp);
// Replaces `p` by a fresh empty pointer and releases what it held.
void shared_reset(SharedPtr& p, u32 sp);
// Drops one use of a handle to an owned object: the last use disposes of the object (through the
// block when it disposes, else through `destroy`), the last weak count frees the block.
void shared_release_with(SharedPtr& p, void (*destroy)(u32 object, u32 sp), u32 sp);
// `dst` becomes a copy of `src` (old share released) when the objects differ.
void shared_assign(SharedPtr& dst, const SharedPtr& src, u32 sp);
// Releases the handle at `addr` (a SharedPtr or the first two words of a SharedSlot).
inline void shared_release_at(u32 addr, u32 sp) { shared_release(ref<SharedPtr>(addr), sp); }

// ---- vectors of 12-byte shared slots ----

// Appends a copy of `p` (both counts up) at the end of a vector of SharedSlot entries, growing
// the storage (global new) to twice its size, or one entry when empty. False when it cannot grow.
bool slot_vector_push(ObjectVector& v, const SharedPtr& p, u32 sp);
// Grows the storage to exactly `n` entries when it holds fewer.
void slot_vector_reserve(ObjectVector& v, u32 n, u32 sp);
inline u32 slot_vector_size(const ObjectVector& v) { return (v.end - v.begin) / sizeof(SharedSlot); }
inline SharedSlot& slot_at(const ObjectVector& v, u32 i) {
    return ref<SharedSlot>(v.begin + i * sizeof(SharedSlot));
}
// Releases every entry and makes the vector empty (storage kept).
void slot_vector_clear(ObjectVector& v, u32 sp);
// Releases every entry and frees the storage.
void slot_vector_free(ObjectVector& v, u32 sp);

}  // namespace cu
