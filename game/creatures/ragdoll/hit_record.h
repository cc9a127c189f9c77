// The hit record: the one value that describes a hit (who caused it, what rated it, what was
// struck, where, which way, how hard to push, how much damage, how to treat it). Producers fill
// it with the default initialiser and then one kind initialiser; consumers read it and add to it.
#pragma once

#include <cstddef>

#include "guest.h"

struct HitRecord {
    u32 source;          // +0 entity that caused the hit
    u32 weapon;          // +4 object whose DamageForHit rates the hit, or 0
    u32 hit_object;      // +8 physics object struck (a RagdollBody for ragdoll hits)
    s32 part;            // +12 struck part of the receiver's rig, -1 none
    s32 body_index;      // +16 struck body of the rig, -1 none
    float point[4];      // +20
    float direction[4];  // +36
    float push[4];       // +52 push direction for a struck ragdoll body
    float part_axis[4];  // +68 axis of the struck body (the ragdoll hit step writes it)
    s32 event_type;      // +84 hit kind 0..9
    float radius;        // +88 area radius of kinds 4 and 5
    u32 param;           // +92 strength parameter of kind 5
    float push_scale;    // +96
    float amount;        // +100 damage
    u32 flags;           // +104 HIT_FLAG_* and the receivers' own bits
    s32 hit_id;          // +108 attack identifier, -1 none
};
static_assert(offsetof(HitRecord, hit_object) == 8 && offsetof(HitRecord, part) == 12 &&
              offsetof(HitRecord, body_index) == 16 && offsetof(HitRecord, point) == 20 &&
              offsetof(HitRecord, direction) == 36 && offsetof(HitRecord, push) == 52 &&
              offsetof(HitRecord, part_axis) == 68 && offsetof(HitRecord, event_type) == 84);
static_assert(offsetof(HitRecord, radius) == 88 && offsetof(HitRecord, param) == 92 &&
              offsetof(HitRecord, push_scale) == 96 && offsetof(HitRecord, amount) == 100 &&
              offsetof(HitRecord, flags) == 104 && offsetof(HitRecord, hit_id) == 108);
static_assert(sizeof(HitRecord) == 112);

// Hit kinds.
enum : s32 {
    HIT_KIND_DEFAULT = 0,
    HIT_KIND_PLAIN = 1,
    HIT_KIND_IMPACT = 2,
    HIT_KIND_PART_STRIKE = 3,
    HIT_KIND_EXPLOSION = 4,
    HIT_KIND_AREA_EFFECT = 5,
    HIT_KIND_PLAYER_ATTACK = 6,
    HIT_KIND_PLAYER = 7,
    HIT_KIND_FLAGGED = 8,
    HIT_KIND_PLAYER_SPECIAL = 9,
};

// Flag bits with a meaning to the ragdoll hit step.
constexpr u32 HIT_FLAG_AMOUNT_FROM_PART = 0x1;  // amount is the struck part's health
constexpr u32 HIT_FLAG_PAST_ABSORB = 0x800;     // go on with the part even when the owner absorbed it
constexpr u32 HIT_FLAG_PUSH_BODY = 0x4000;      // push the struck body
// Initial flags of the kinds that have some.
constexpr u32 HIT_FLAGS_PART_STRIKE = 0x1;
constexpr u32 HIT_FLAGS_EXPLOSION = 0xE6;
constexpr u32 HIT_FLAGS_AREA_EFFECT = 0xC82;
constexpr u32 HIT_FLAGS_ZERO_ATTACK = 0x3;
constexpr u32 HIT_FLAG_FLAGGED = 0x80;
constexpr u32 HIT_FLAGS_PLAYER_SPECIAL = 0x800;

// The values the initialisers write where no parameter gives them.
namespace hit_defaults {
constexpr float fill = 0.0f;  // every vector float, radius, push_scale and amount of a default record
constexpr float plain_radius = 0.5f, plain_push = 1.0f;            // kind 1 (both initialisers)
constexpr float impact_radius_amount = 10.0f, impact_push = 4.0f;  // kind 2
constexpr float part_strike_radius_amount = 25.0f;                 // kind 3
constexpr float area_effect_push_amount = 20.0f;                   // kind 5
constexpr float attack_push = 3.0f, attack_zero_amount = 15.0f;    // kind 6
constexpr float player_radius = 1.0f, player_push = 2.0f;          // kind 7
constexpr float flagged_radius = 0.5f, flagged_push = 0.0f;        // kind 8
constexpr float special_radius = 1.0f, special_push = 2.0f;        // kind 9
}  // namespace hit_defaults
