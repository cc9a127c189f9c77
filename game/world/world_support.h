// Helpers the game world's units share: the tuning record's fields, the world's plain pointer
// vectors and the lists of counted 12-byte entries, strings from literals and shared pointers.
#pragma once

#include "game/camera/utility_support.h"
#include "game/core/sync_types.h"
#include "game/entities/entity_layout.h"
#include "game/world/game_world_layout.h"
#include "guest.h"
#include "protos.h"

namespace world {

inline GameWorld& at(u32 w) { return ref<GameWorld>(w); }
inline Entity& entity(u32 e) { return ref<Entity>(e); }

// ---- the tuning record ----
inline u32 tuning(u32 sp) { return lo32(f_0022f7b8(0, 0, 0, 0, sp)); }
inline float tuning_float(u32 offset, u32 sp) { return ref<float>(tuning(sp) + offset); }
inline s32 tuning_int(u32 offset, u32 sp) { return ref<s32>(tuning(sp) + offset); }
inline u32 tuning_word(u32 offset, u32 sp) { return ref<u32>(tuning(sp) + offset); }

// ---- vectors of plain 4-byte pointers ----
inline u32 ptr_count(const ObjectVector& v) { return (v.end - v.begin) / 4; }
inline u32 ptr_at(const ObjectVector& v, u32 i) { return ref<u32>(v.begin + 4 * i); }
// Appends `p`, growing the storage (global new) to twice its size, at least `min_grow` entries.
// False when the storage cannot grow.
bool ptr_push(ObjectVector& v, u32 p, u32 sp, u32 min_grow = 1);
// Removes the first element equal to `p` (the following ones move down); false when absent.
bool ptr_erase_first(ObjectVector& v, u32 p);
// Frees the storage and zeroes the vector.
void ptr_free(ObjectVector& v, u32 sp);
inline void vector_zero(ObjectVector& v) { v.begin = v.end = v.cap_end = 0; }

// Destroys every timed event (name storage freed, handle released) and empties the vector; its
// storage is freed too when `free_storage` is set.
void timed_events_clear(ObjectVector& v, bool free_storage, u32 sp);

// ---- the level registry ----
constexpr u32 LEVEL_REGISTRY_RECORDS = 4;  // the registry's vector of 12-byte entries
constexpr u32 LEVEL_RECORD_KIND = 100;     // a record's level kind (WString)
// The record of the level named by the string at `name` in `registry`, or 0 when it has none.
u32 level_record(u32 registry, u32 name, u32 sp);

// ---- progress ----
// The world's save slot holds progress of its level: the level mode keeps progress (its kind,
// slot 4, is not the unsaved one) and the slot's game state is the progress state.
bool has_progress(const GameWorld& g, u32 sp);
// The world's level was read: its level data document loaded with elements at the last level
// start (a world without level data counts as read). No progress is saved from a level that was
// not.
bool level_was_read(const GameWorld& g);

// ---- shared pointers of the world ----
// A new owner of a polymorphic object: the last release calls the object's deleting destructor.
inline SharedPtr owning(u32 obj, u32 sp) { return cu::shared_plain(obj, sp); }
inline void make_empty(SharedSlot& s, u32 sp) { cu::shared_empty(s.ptr, sp); }
// An empty handle written to a caller's result slot.
inline void empty_handle(u32 out, u32 sp) { cu::shared_empty(ref<SharedPtr>(out), sp); }
// A counted copy written to a caller's result slot.
inline void copy_handle(u32 out, const SharedPtr& src) { shared_copy(ref<SharedPtr>(out), src); }

}  // namespace world
