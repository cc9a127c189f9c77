// The projectile entity (468 bytes for the base): an Entity that is also a physics action, so that
// the physics world runs its flight step once per simulation sub-step; its flight and hit state;
// and the operations it adds after the Entity's slots.
#pragma once

#include <cstddef>

#include "game/entities/entity_layout.h"

struct Projectile {
    Entity base;
    u32 actionVtable;     // +372 the physics action interface
    float range;          // +376 0: unlimited
    float speed;          // +380 units per second
    float radius;         // +384 of the sweep sphere
    float damage;         // +388 amount of own-damage hits
    s32 lifetimeMs;       // +392
    float distance;       // +396 flown so far
    s32 spinPhaseMs;      // +400
    u8 syncBody;          // +404 1: the entity takes its body's transform after each step
    u8 pad[3];            //
    float drift[3];       // +408 velocity accumulated from the acceleration
    float spare;          // +420
    s32 rehitIntervalMs;  // +424
    s32 hitTimersMs[4];   // +428
    u32 hitList[4];       // +444 user tags of bodies already hit, 0 = free
    u32 linkedObject;     // +460 counted engine object, or 0
    s32 shotId;           // +464 -1: none
};
static_assert(offsetof(Projectile, actionVtable) == 372 && offsetof(Projectile, range) == 376 &&
              offsetof(Projectile, lifetimeMs) == 392 && offsetof(Projectile, syncBody) == 404);
static_assert(offsetof(Projectile, drift) == 408 && offsetof(Projectile, rehitIntervalMs) == 424 &&
              offsetof(Projectile, hitList) == 444 && offsetof(Projectile, shotId) == 464);
static_assert(sizeof(Projectile) == 468);

constexpr u32 PROJECTILE_ACTION_OFFSET = offsetof(Projectile, actionVtable);
constexpr u32 PROJECTILE_CLASS_ID = 882100;
constexpr s32 PROJECTILE_LIFETIME_MS = 10000;
constexpr u32 PROJECTILE_FLAGS = 0x1200;
constexpr u32 IMPACT_EFFECT_TYPE = 76;

namespace ProjectileSlot {
enum : u32 {
    UpdateProjectile = EntitySlot::Count,  // 90: (dtMs, lifetimeMs)
    UpdateVisual,                          // (0, dt scaled)
    Collide,                               // (from, to): 4-float positions
    Unused93,
    Unused94,
    KeepsFlyingAfterHit,     // 95: () -> bool
    KeepsFlyingAfterImpact,  // () -> bool
    CarriesOwnDamage,        // () -> bool
    OnHit,                   // (tag, point, normal)
    HitEntity,               // (entity, point, normal)
    HitStatic,               // 100: (point, normal)
    HitRagdollBody,          // (body, point, normal)
    GetAcceleration,         // (out 4 floats)
    Count,
};
}  // namespace ProjectileSlot

// Operations of a hit receiver that a projectile asks.
namespace ReceiverSlot {
enum : u32 {
    IsProjectileSurface = 72,  // (this, point, normal) -> bool
    AcceptsDirectDamage = 73,  // (this, point) -> bool
    IgnoresProjectile = 75,    // (this, point) -> bool
    IsProjectileAnchor = 76,   // (this, point, normal) -> bool
};
}  // namespace ReceiverSlot

// Type 57, the explosive shell: the timers of its pulsing model.
#include "game/camera/animation_layout.h"
struct ExplosiveShell {
    Projectile base;
    TimeCounter scaleTimer;  // +468
    TimeCounter glowTimer;   // +484
};
static_assert(offsetof(ExplosiveShell, scaleTimer) == 468 && sizeof(ExplosiveShell) == 500);

// Type 61, the sticky grenade: the fuse, the beep voice and its timer.
struct StickyGrenade {
    Projectile base;
    u8 armed;  // +468 stuck, the fuse runs
    u8 pad0[3];
    float fuseSeconds;     // +472
    SharedSlot beepVoice;  // +476 SoundHandle
    u8 zeroGravityLatch;   // +488
    u8 pad1[3];
    TimeCounter beepTimer;  // +492
};
static_assert(offsetof(StickyGrenade, fuseSeconds) == 472 && offsetof(StickyGrenade, beepVoice) == 476 &&
              offsetof(StickyGrenade, zeroGravityLatch) == 488 && offsetof(StickyGrenade, beepTimer) == 492);
static_assert(sizeof(StickyGrenade) == 508);
