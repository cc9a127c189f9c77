// Helpers the entity family shares: typed access to an entity, the allocators it uses, the
// control blocks of its shared members (empty ones, and owning ones for the model holder, the
// rigid body and any object deleted through its own deleting destructor), and the transform
// arithmetic of the physics layout.
#pragma once

#include <cstddef>

#include "game/camera/animation_layout.h"
#include "game/camera/utility_support.h"
#include "game/entities/entity_layout.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/physics_records.h"
#include "guest.h"

// The boolean member of a placed entity's saved record that marks it gone for good (destroyed
// or collected): the world does not spawn it again.
constexpr char16_t ENTITY_GONE_KEY[] = u"gone";

// The entity base's primary table: every class holds its entries where it has no operation of its
// own.
extern u32 vt_Entity[];

namespace ent {

inline Entity& E(u32 e) { return ref<Entity>(e); }

// Whether the entity's class has an operation of its own in a primary slot, rather than the one
// it inherits from the entity base.
inline bool overrides(u32 e, u32 slot) { return ref<u32>(E(e).vtable + 4 * slot) != vt_Entity[slot]; }

// The default allocator and its aligned allocate with alignment 4 (no name, no flags).
inline u32 allocator(u32 sp) { return cu::default_allocator(sp); }
inline u32 alloc_object(u32 size, u32 sp) { return cu::alloc_object(size, sp); }
inline void free_object(u32 block, u32 sp) {
    if (block) gallocator_free(allocator(sp), block, 0, sp);
}

// ---- control blocks of the entity members ----

// Tables of the control blocks made here: 0 destroy, 1 delete, 2 dispose. The empty kind
// disposes of nothing; the holder kind destroys a ModelHolder and gives its block back to the
// default allocator; the body kind destroys a rigid body of the physics library and frees its
// aligned memory; the plain kind deletes its object through the object's slot 1.
u32 empty_block_table();
u32 holder_block_table();
u32 body_block_table();
u32 object_block_table();

// {0, a fresh 16-byte block}; the block word is 0 when the heap is exhausted.
void shared_empty(SharedPtr& p, u32 sp);
// {obj, a fresh 20-byte block of `table` that disposes of obj}; {obj, 0} when no block was made.
SharedPtr shared_owning(u32 obj, u32 table, u32 sp);
// A constructed model holder in an owning reference; no object when it could not be allocated.
SharedPtr new_holder(u32 sp);
// Replaces `member` by `value` (which the member takes over) and releases the old value.
void shared_replace(SharedPtr& member, const SharedPtr& value, u32 sp);

// ---- transforms (physics layout: three basis rows, then the origin) ----

GuestTransform identity();
// a · b: b first, then a.
GuestTransform product(const GuestTransform& a, const GuestTransform& b);
// Rigid inverse: transposed basis, origin = -(transposed basis × origin).
GuestTransform inverse(const GuestTransform& t);

// ---- headings ----

// Signed heading of a point from a transform's local z axis toward its local x side, wrapped
// into one turn centred on 0; 0 for a point at the origin or along the local y axis.
float heading(u32 transform, u32 point, u32 sp);
// The same from an entity's body transform.
float entity_heading(u32 e, u32 point, u32 sp);

// The entity's position (its GetPosition, copied).
GuestVector position(u32 e, u32 sp);
// Two WStrings hold the same units.
bool same_text(u32 a, u32 b);
// The entity a body's owner record names, or 0: a kind-0 record names it directly, a ragdoll
// part's record (kind 1) through the part's owner word; other records name none.
u32 tag_owner(u32 tag);

// A float of the tuning record at a byte offset.
float tuning(u32 offset, u32 sp);

// The entity, or 0 when it is 0 or removed from its world.
u32 live(u32 entity);

}  // namespace ent

namespace ent {

// ---- saved flags of the persistent record ----

// Stores a boolean under a key of the entity's persistent record, creating the record when
// absent; a member that already holds a scalar keeps its type.
void save_flag(u32 e, const char16_t* key, bool value, u32 sp);
// Whether the entity has a persistent record (none is created).
bool has_record(u32 e, u32 sp);
// The boolean under a key of the record (none is created); `fallback` without record or member.
bool saved_flag(u32 e, const char16_t* key, bool fallback, u32 sp);
// Whether the record exists and has a member under the key; `value` then gets the member read
// as a boolean (false when it is not one).
bool saved_member(u32 e, const char16_t* key, bool& value, u32 sp);

}  // namespace ent

namespace ent {

// ---- class tables ----

// Installs a class's four tables (primary, motion state, point events, interval events).
inline void install_tables(u32 e, const u32* primary, const u32* motion, const u32* point,
                           const u32* interval) {
    Entity& x = ref<Entity>(e);
    x.vtable = gaddr(primary);
    x.motionStateVtable = gaddr(motion);
    x.pointEventVtable = gaddr(point);
    x.intervalEventVtable = gaddr(interval);
}
// A deleting destructor's steps: the class's destructor, then the block goes back to the global
// heap. Answers the object.
uint64_t destroy_and_free(fn_t destructor, u32 obj, u32 sp);

}  // namespace ent
