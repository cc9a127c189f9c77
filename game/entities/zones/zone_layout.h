// The trigger zone (376 bytes) and the classes built on it: an invisible entity that watches
// whether the player stands inside a box or sphere taken from its placement and runs its enter
// and exit actions (slots 90 and 91) as the player crosses the boundary.
#pragma once

#include <cstddef>

#include "game/entities/entity_layout.h"

// The zone's class id; the classes derived from it are numbered from it.
constexpr u32 TRIGGER_ZONE_CLASS_ID = 882004;
constexpr u32 DAMAGE_ZONE_CLASS_ID = TRIGGER_ZONE_CLASS_ID - 1;
constexpr u32 FALLOFF_ZONE_CLASS_ID = TRIGGER_ZONE_CLASS_ID - 2;
constexpr u32 TRIGGER_ZONE_PRIMARY_SLOTS = 92;
constexpr u32 TRIGGER_ZONE_SIZE = 376;

namespace ZoneSlot {
enum : u32 {
    Enter = 90,  // (this)
    Exit = 91,   // (this)
};
}

// Placement fields the zone reads.
constexpr u32 ZONE_PLACEMENT_MESSAGE = 136;  // message record of the types 46 and 47, or 0
constexpr u32 ZONE_PLACEMENT_TRACK = 236;    // record whose first member is the music track name
constexpr u32 ZONE_PLACEMENT_EVENT = 248;    // first event text: the zone starts disabled
constexpr u32 ZONE_PLACEMENT_RADIUS = 324;   // f32 sphere radius
constexpr u32 ZONE_PLACEMENT_BOX = 328;      // {min[3], pad, max[3]} or 0
constexpr u32 ZONE_PLACEMENT_DAMAGE = 312;   // type 40: {interval, amount} or 0

struct TriggerZone {
    Entity base;
    u8 enabled;  // +372 the update tests the player only while set
    u8 inside;   // +373 the player was inside at the last update
    u8 pad[2];
};
static_assert(offsetof(TriggerZone, enabled) == 372 && offsetof(TriggerZone, inside) == 373 &&
              sizeof(TriggerZone) == TRIGGER_ZONE_SIZE);

// The fade overlay (types 109 and 110, 392 bytes): two quads in front of the camera faded by one
// progress value. The world finds its type-109 overlay by this class id.
constexpr u32 FADE_OVERLAY_CLASS_ID = 882003;

struct FadeOverlay {
    Entity base;
    u32 first;   // +372 counted quad
    u32 second;  // +376 counted quad
    u32 dark;    // +380 RGB of the dark shade
    u32 light;   // +384 RGB of the light shade
    u32 owner;   // +388 the entity driving the overlay, or 0
};
static_assert(offsetof(FadeOverlay, first) == 372 && offsetof(FadeOverlay, owner) == 388 &&
              sizeof(FadeOverlay) == 392);

// The falloff zones (types 107 and 108, 380 bytes).
struct FalloffZone {
    TriggerZone zone;
    u32 overlay;  // +376 type 108: the driven type-110 overlay, owned by the world
};
static_assert(offsetof(FalloffZone, overlay) == 376 && sizeof(FalloffZone) == 380);

// The damage zone (type 40, 384 bytes).
struct DamageZone {
    TriggerZone zone;
    s32 countdown;   // +376 time left until the next hit
    u32 suppressed;  // +380 hits only while 0
};
static_assert(offsetof(DamageZone, countdown) == 376 && sizeof(DamageZone) == 384);
