// The layout the weapon entities (types 51 to 56) share: the Weapon base object after the entity
// base, the slots the weapon adds to the entity's table, the class ids, and the few fields of
// the hit record and scene node that weapon code reads.
//
// Slot numbers that callers elsewhere fix: 121 the ammunition id, 125 and 126 the camera view of
// the weapon-aim rig, 142 the upgrades-complete query, 143 the stat text; the aim origin and
// direction follow the ammunition id. The rest follow the base class's order.
#pragma once

#include <cstddef>

#include "game/camera/animation_layout.h"
#include "game/creatures/projectiles/projectile_layout.h"
#include "game/entities/entity_layout.h"
#include "guest.h"

struct Weapon {
    Entity base;
    u8 completedFlag;  // +372 the player owns the weapon
    u8 beamShownFlag;  // +373 raised to aim
    u8 pad0[2];
    s32 ammo;                 // +376
    TimeCounter pulseTimer;   // +380 short cue
    u32 animNode;             // +396 counted node used for clip playback
    u32 digitMeshes[3];       // +400 counted
    u32 digitAppearances[3];  // +412 counted
    u32 digitTextures[3];     // +424 counted
    u32 typeNode;             // +436 not counted
    u32 beamMesh;             // +440 counted
    u32 beamPositions;        // +444 counted VertexArray of 40 vertices
    u32 emitterNodes[5];      // +448 counted
    u8 emitterFlags[5];       // +468
    u8 pad1[3];
    u32 extraReference;       // +476 counted, released at destruction
    TimeCounter secondTimer;  // +480
    Vec4 cachedPoint;         // +496
    u32 unused[5];            // +512 no operation reads these words
    // +532 upgrade levels by stat kind 0..10; the upgrade screens count eleven, the weapon's own
    // operations read kinds 1 to 8, and the constructor clears all (the last is its "last word").
    s32 levels[11];
};
static_assert(offsetof(Weapon, completedFlag) == 372 && offsetof(Weapon, beamShownFlag) == 373 &&
              offsetof(Weapon, ammo) == 376 && offsetof(Weapon, pulseTimer) == 380);
static_assert(offsetof(Weapon, animNode) == 396 && offsetof(Weapon, digitMeshes) == 400 &&
              offsetof(Weapon, digitTextures) == 424 && offsetof(Weapon, typeNode) == 436);
static_assert(offsetof(Weapon, beamMesh) == 440 && offsetof(Weapon, emitterNodes) == 448 &&
              offsetof(Weapon, emitterFlags) == 468 && offsetof(Weapon, extraReference) == 476);
static_assert(offsetof(Weapon, secondTimer) == 480 && offsetof(Weapon, cachedPoint) == 496 &&
              offsetof(Weapon, levels) == 532);
static_assert(sizeof(Weapon) == 576);

constexpr u32 WEAPON_SIZE = sizeof(Weapon);
constexpr u32 WEAPON_EMITTERS = 5;
constexpr u32 WEAPON_DIGITS = 3;
constexpr u32 WEAPON_LEVELS = 11;

// Fields other families read by offset.
constexpr u32 WEAPON_AVAILABLE = offsetof(Weapon, completedFlag);
constexpr u32 WEAPON_MODE_TYPE51 = 636;  // beam orientation byte of type 51

// Class id answered by the weapon classes' IsA.
constexpr u32 WEAPON_CLASS_ID = 882080;

// The entity's clip-finished operation (two words); the weapon base answers it with nothing.
constexpr u32 WEAPON_ENTITY_SLOT_CLIP_FINISHED = 42;

// Slots the weapon adds after the entity's 90. Slots 114 to 120 hold the operations the player
// names for itself (player_support.h).
namespace WeaponSlot {
enum : u32 {
    // The entity's clip-for-event slot: (kind) -> the name of the clip the player plays in one of
    // its states with this weapon in hand (0 to 16; no name for the kinds the type has no clip of).
    NameTable = 43,
    BeginReload = 90,
    Raise,
    Lower,
    InterruptAction,
    ForwardedAction,  // the trigger (pressed, mode) -> 0 fired, 1 alternative, 2 can reload, 3 none
    FinishAction,
    UsePrimaryRates,
    HasAmmo,
    CanReload,
    IsAltMode,
    SetAltMode,
    GetAimFieldOfView,
    GetAimVector,
    GetBeamVectorA,
    GetBeamVectorB,
    GetBeamWidth,
    SetAmmo,
    IsAmmoLow,
    GetAmmoCapacity,
    GetAmmo,
    GetIntStat,
    GetFloatStatA,
    GetFloatStatB,
    GetBeamLength,  // 113
    GetAmmoItemId = 121,
    AimOrigin,
    UsesAimCamera,
    AimDirection,
    SuppliesCameraView,  // 125 (time step, word) -> byte
    CameraView,          // 126 (eye out, target out, up out; stack: variant)
    GetMuzzleOffset,
    PrepareFrame,
    OnFrame,
    GetModelRoot,
    ApplyPulse,
    OnImpactEntity,
    OnImpactWorld,
    OnImpactCreature,
    OnHitDelivered,
    AimAtPoint,  // 136
    Open137,     // no caller; the base's answer 0
    Fire,        // (pressed, mode)
    ModeToggle,
    HoldTime,   // milliseconds
    TypeQuery,  // meaning per type
    UpgradesComplete,
    StatText,  // 143 (result WString, weapon, kind, extra)
    Count,
};
}  // namespace WeaponSlot
static_assert(WeaponSlot::GetBeamLength == 113 && WeaponSlot::AimAtPoint == 136 &&
              WeaponSlot::UpgradesComplete == 142 && WeaponSlot::Count == 144);

// The hit record a weapon fills and hands on: the fields weapon code reads.
constexpr u32 HIT_RECORD_SIZE = 112;
constexpr u32 HIT_RECORD_TARGET = 8;      // struck ragdoll body, or 0
constexpr u32 HIT_RECORD_PART_AXIS = 68;  // three floats after the impulse vector
constexpr u32 HIT_RECORD_FLAGS = 104;
constexpr u32 HIT_FLAG_REFUSED = 0x10000;  // a switch refused the hit
// The struck body's part flags and the bit that turns off the orientation bonus.
constexpr u32 RAGDOLL_BODY_PART_FLAGS = 84;
constexpr u32 PART_FLAG_NO_BONUS = 0x2;

// The node byte that marks a clip the weapon itself plays on its animation node.
constexpr u32 NODE_CLIP_LOCK = 301;

// Projectiles the weapons launch are asked with the projectile class's own id
// (PROJECTILE_CLASS_ID); this field carries the number of the shot that launched them (-1 for
// none).
constexpr u32 PROJECTILE_SHOT_ID = offsetof(Projectile, shotId);
