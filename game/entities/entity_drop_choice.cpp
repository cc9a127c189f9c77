// Which pickup a destroyed object or a dead creature leaves: a type-based candidate from fixed
// chances, a candidate weighted toward the ammunition of the player's emptiest weapons, and the
// final choice by the stored three-tier setting.
#include <cmath>

#include "game/entities/entity_support.h"
#include "game/player/player_layout.h"
#include "protos.h"

using ent::E;
using ent::tuning;

namespace {

constexpr u32 kNone = 0xFFFFFFFFu;
constexpr u32 kHealth = 11, kSmall = 12, kLarge = 13, kSpecial = 14;
constexpr u32 kNoDropMode = 3;
constexpr u32 kLevelModeSlot = 4;
constexpr u32 kWeaponSlots = 4;
constexpr u32 kPlayerSlots = 724;
constexpr u32 kPlayerInventory = 1328;

// Of the tuning record (floats).
constexpr u32 kFirstByTier = 3180;
constexpr u32 kSecondByTier = 3192;
constexpr u32 kMinWeight = 3204;
constexpr u32 kChanceLight = 3208;  // types 27, 33, 34, 35
constexpr u32 kChance31 = 3212;
constexpr u32 kChanceHeavy = 3216;  // types 28, 30, 36
constexpr u32 kChanceBreakA = 3220;
constexpr u32 kChanceBreakB = 3224;

constexpr float kOne = 1.0f;
constexpr float kZero = 0.0f;

float draw(u32 sp) { return asf(lo32(f_00230c80(0, 0, 0, 0, sp))); }
// A fresh draw below the chance at `offset`.
bool roll(u32 offset, u32 sp) { return draw(sp) < tuning(offset, sp); }

bool breakable(u32 type) { return type == 9 || type == 10; }

// The stored setting: 2 is tier 1, 1 and 3 are tier 2, anything else tier 0.
u32 tier(u32 e, u32 sp) {
    const s32 v = s32(lo32(f_001afbcc(ref<GameWorld>(E(e).world).saveSlot.ptr.obj, 0, 0, 0, sp)));
    if (v == 2) return 1;
    if (v == 1 || v == 3) return 2;
    return 0;
}

}  // namespace

// Type-based candidate (entity, a, b) -> 11, 12, 13 or -1.
GUEST_FN(f_001786c8) {
    const u32 self = r0;
    const u32 level = ref<GameWorld>(E(self).world).levelMode.ptr.obj;
    if (level && lo32(vcall(level, kLevelModeSlot, r1, r2, 0, sp)) == kNoDropMode) return ret(kNone);
    switch (E(self).typeId) {
        case 9:
        case 10:
            if (roll(kChanceBreakA, sp)) return ret(kHealth);
            return ret(roll(kChanceBreakB, sp) ? kSmall : kLarge);
        case 27:
        case 33:
        case 34:
        case 35:
            return ret(roll(kChanceLight, sp) ? kHealth : kSmall);
        case 28:
        case 30:
        case 36:
            return ret(roll(kChanceHeavy, sp) ? kSmall : kLarge);
        case 31:
            return ret(roll(kChance31, sp) ? kSmall : kLarge);
        default:
            return ret(kNone);
    }
}

// Weapon-weighted candidate (entity) -> an ammunition id; the type-based candidate when the
// player (or a player that is gone) has no available weapon.
GUEST_FN(f_00178854) {
    const u32 self = r0;
    const u32 player = lo32(f_00177ff8(self, 0, 0, 0, sp));
    u32 ids[kWeaponSlots], count = 0;
    float weights[kWeaponSlots], sum = kZero;
    for (u32 i = 0; player && i < kWeaponSlots; i++) {
        const u32 weapon = load32(player + kPlayerSlots + 4 * i);
        if (!weapon || !ref<u8>(weapon + WEAPON_AVAILABLE)) continue;
        const u32 id = lo32(vcall(weapon, WeaponSlot::GetAmmoItemId, 0, 0, 0, sp));
        const s32 have = s32(lo32(f_0009acc4(player + kPlayerInventory, id, 0, 0, sp)));
        const s32 capacity = s32(u32(lo32(f_00187b58(id, 0, 0, 0, sp))) * lo32(f_0009d644(id, 0, 0, 0, sp)));
        float weight = kOne - float(have) / float(capacity);
        const float least = tuning(kMinWeight, sp);
        if (!(weight >= least)) weight = least;
        ids[count] = id;
        weights[count++] = weight;
        sum += weight;
    }
    if (count == 0) return f_001786c8(self, 0, 0, 0, sp);
    float x = draw(sp) * sum;
    for (u32 i = 0; i < count; i++) {
        x -= weights[i];
        if (x <= 0.0f) return ret(ids[i]);
    }
    return ret(ids[count - 1]);
}

// Drop choice (entity, ...) -> the type id to spawn, or -1.
GUEST_FN(f_00178c14) {
    const u32 self = r0;
    const u32 type = E(self).typeId;
    u32 v = lo32(f_001786c8(self, r1, r2, 0, sp));
    const u32 t = tier(self, sp);
    const float first = tuning(kFirstByTier + 4 * t, sp), second = tuning(kSecondByTier + 4 * t, sp);
    u32 result = v;
    if (v == kNone || draw(sp) < second) {
        if (type == 25 || type == 26) return ret(kSpecial);
        if (breakable(type)) return f_00178854(self, 0, 0, 0, sp);
        v = lo32(f_00178854(self, 0, 0, 0, sp));
        if (v == kNone) return ret(kNone);
        result = v;
    }
    if (breakable(type)) return ret(result);
    return ret(draw(sp) < first ? result : kNone);
}
