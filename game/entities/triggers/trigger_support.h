// Steps the trigger classes share: their record, the player, name tests, control locks, the
// finish (marked gone, removed) and the use callback they bind on interactables.
#pragma once

#include "game/core/sync_types.h"
#include "game/entities/triggers/trigger_layout.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/physics_records.h"
#include "guest.h"

namespace trig {

// The record a placement word points at, or 0 without placement or record.
u32 placement_record(u32 e, u32 offset);
// The trigger record (placement +196), or 0.
inline u32 record(u32 e) { return placement_record(e, PLACEMENT_TRIGGER_RECORD); }
inline TriggerRecord& rec(u32 record) { return ref<TriggerRecord>(record); }
// Reports once per entity that its record is missing, at its build: the trigger stays inert.
void report_missing(u32 e, const char* what);
// The world's target entity (the player), or 0.
u32 player(u32 e, u32 sp);
// Sets or clears control-lock bits on the player; nothing without a player.
void lock_controls(u32 player, u32 bits, bool on, u32 sp);
// Hands a named action to the player; nothing without a player.
void player_action(u32 player, u32 name, u32 sp);
// A WString equals a literal.
bool is(u32 text, const char16_t* literal, u32 sp);
// A named event's name equals a record's name (+0).
bool names(u32 record, u32 name, u32 sp);
// Sets or clears entity flag bits.
void flags(u32 e, u32 bits, bool on, u32 sp);
// Marks the entity gone in its saved record and removes it from the world.
void finish(u32 e, u32 sp);
// Sets or clears world state-mask bits.
void world_bits(u32 e, u32 bits, bool on, u32 sp);
// Gives an interactable a use callback through its slot 90: a plain holder of {member, 0, self}
// under `descriptor` (the kind's {manager, invoker} table); an empty holder when member is 0.
void bind_use(u32 interactable, u32 descriptor, u32 member, u32 self, u32 sp);
// Position of the first occurrence of a literal's units in a text, or -1.
s32 find(u32 text, u32 literal, u32 units);
// The entity's body transform (rotation rows and origin); the identity without a body.
GuestTransform body_pose(u32 e);

inline u32 list_size(const ObjectVector& v) { return (v.end - v.begin) / sizeof(SharedSlot); }
// Calls `f` (entity) -> keep going for every non-null entity of the world list, re-reading the
// list for each entry (the calls may change it).
template <typename F>
void each_world_entity(u32 self, F f) {
    const u32 world = ref<Entity>(self).world;
    if (!world) return;
    for (u32 i = 0;; i++) {
        const ObjectVector& list = ref<GameWorld>(world).allEntities;
        if (i >= list_size(list)) return;
        const u32 e = ref<SharedSlot>(list.begin + i * sizeof(SharedSlot)).ptr.obj;
        if (e && !f(e)) return;
    }
}
// The entity's placement links it to a trigger record (by the record's name).
bool linked(u32 e, u32 record, u32 sp);
// The entity answers true through its interactable slot.
bool interactable(u32 e, u32 sp);
// Takes the use callback off every linked interactable.
void unbind_linked(u32 self, u32 record, u32 sp);

}  // namespace trig
