// Level collision entities (types 2 to 5): the static collision geometry of a level, made by the
// world's scene set-up from the scene's meshes of fixed node names. The type decides the
// collision group (1, 2, 4 or 8), so that other entities choose through their masks which of the
// four they collide with; the scene set-up stores a sub-kind, answered as the ground value.
#include "game/entities/entity_support.h"
#include "game/player/level/level_entity_layout.h"
#include "game/world/world_constants.h"
#include "guest_data.h"
#include "protos.h"

using ent::E;

// Slot 6 (contact query) answers true; slot 47 (ground value) answers the sub-kind; 62 and 63
// hear of the contacts of the physics world (nothing to do).
GUEST_TABLE(vt_LevelCollision, f_00185188, f_0018521c, f_00137b98, f_001850ac, f_00137b98, f_00137b98,
            f_001850d8, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_001850e8, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98,
            f_00137b98, f_00137bcc, f_0017dfdc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98,
            f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_001850e0, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc,
            f_00178004, f_00178004, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98,
            f_00137bcc, f_0017f9a8, f_00137bcc, f_00137bcc);
GUEST_TABLE(vt_LevelCollisionMotionState, f_00185180, f_00185214, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_LevelCollisionPointEvents, f_00137bcc);
GUEST_TABLE(vt_LevelCollisionIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);
static_assert(sizeof(vt_LevelCollision) / 4 == EntitySlot::Count);
static_assert(EntitySlot::ContactQuery == 6 && EntitySlot::GroundValue == 47);

namespace {

LevelCollision& L(u32 e) { return ref<LevelCollision>(e); }

void store_vtables(u32 e) {
    ent::install_tables(e, vt_LevelCollision, vt_LevelCollisionMotionState, vt_LevelCollisionPointEvents,
                        vt_LevelCollisionIntervalEvents);
}

}  // namespace

// Constructor (entity, world, type id, 0) -> entity.
GUEST_FN(f_001851c4) {
    const u32 self = r0;
    f_0017d198(self, r1, r2, r3, sp);
    store_vtables(self);
    E(self).flags |= EF_NO_MODEL | EF_NO_UPDATE;
    return ret(self);
}

// Destructor and deleting destructor, with their entries through the second interface.
GUEST_FN(f_00185188) {
    store_vtables(r0);
    return f_00180648(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00185180) { return f_00185188(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_0018521c) { return ent::destroy_and_free(f_00185188, r0, sp); }
GUEST_FN(f_00185214) { return f_0018521c(r0 - 4, 0, 0, 0, sp); }

// Class test (entity, class id): the class's own id and the entity's.
GUEST_FN(f_001850ac) { return ret(r1 == world_k::MARKER_CLASS_ID || r1 == ENTITY_CLASS_ID ? 1 : 0); }

// Contact query: true.
GUEST_FN(f_001850d8) { return ret(1); }

// Sub-kind query (entity).
GUEST_FN(f_001850e0) { return ret(u32(L(r0).subKind)); }

// Reset (entity, placement object): the entity's reset, the type's group with the level mask,
// and no continuous collision.
GUEST_FN(f_001850e8) {
    const u32 self = r0;
    f_0017f5f8(self, r1, r2, r3, sp);
    Entity& e = E(self);
    const u32 type = e.typeId;
    if (type >= LEVEL_COLLISION_TYPE_FIRST && type <= LEVEL_COLLISION_TYPE_LAST) {
        e.collisionGroup = s32(LEVEL_COLLISION_GROUPS[type - LEVEL_COLLISION_TYPE_FIRST]);
        e.collisionMask = s32(LEVEL_COLLISION_MASK);
    }
    f_001780e0(self, 0, 0, 0, sp);
    return ret(self);
}
