// The weapons' ray callback record and the collision filter their shot rays use.
#pragma once

#include "game/entities/entity_layout.h"
#include "game/world/physics/physics_records.h"
#include "guest.h"

// Shot rays and aiming beams test only the collision objects whose group bits meet this filter,
// the one projectiles use too.
constexpr s32 WEAPON_RAY_GROUP = 1024;
constexpr s32 WEAPON_RAY_MASK = 0xF937;

// A closest-hit ray callback that passes through two ignored objects (the second the player's
// own body).
struct WeaponRayCallbackRecord {
    RayResultRecord ray;
    u32 ignoredObjectA;
    u32 ignoredObjectB;
};
static_assert(sizeof(WeaponRayCallbackRecord) == 96);

// The struck entity's query that answers true when it handles an impact itself.
constexpr u32 WEAPON_OFFER_SLOT = EntitySlot::ContactQuery;

namespace wpn {

// Builds a weapon ray callback in caller storage: start fraction, filter and the player's body
// ignored.
void build_ray_callback(u32 storage, u32 weapon, u32 sp);

}  // namespace wpn
