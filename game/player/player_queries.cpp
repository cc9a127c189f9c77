// The player's queries on its state, control locks, slots and flag word for the controls, the
// HUD, the screens and the creature behaviour; its small commands (camera variant, weapon
// visibility, rest vectors); and the small operations that only its tables reach.
#include <cstdint>

#include "game/camera/animation_layout.h"
#include "game/gamedata/profile_support.h"
#include "game/player/player_support.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/body_adapter.h"
#include "guest_data.h"
#include "protos.h"

using pl::P;

namespace {

// Control-lock bits.
constexpr u32 kLockMove = 0x01, kLockLook = 0x02, kLockSlotA = 0x04, kLockSlotB = 0x08;
constexpr u32 kLockInteract = 0x10, kLockLockQuery = 0x20, kLockAction = 0x40, kLockWeapon = 0x80;

// State sets as masks of state numbers 0 to 31; a state above 31 is in none of them.
constexpr u32 set_of(std::initializer_list<int> states) {
    u32 m = 0;
    for (int s : states) m |= 1u << s;
    return m;
}
constexpr u32 kNoMove = set_of({1, 2, 8, 9, 10, 11, 13, 14, 15, 16, 17, 25, 26, 27, 29, 30, 31});
constexpr u32 kNoLook = set_of({1, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 25, 26, 27, 29, 30, 31});
constexpr u32 kInteract = set_of({0, 6, 8, 11, 15, 16, 17, 18});
constexpr u32 kMoverBlocked = set_of({9, 10, 11, 25, 26});
constexpr u32 kSceneBlocked = set_of({19, 20, 21, 22, 23, 24, 25, 26, 27, 29, 30, 31});
constexpr u32 kRaiseBlocked = set_of({1, 15, 16, 17, 19, 20, 21, 22, 23, 24, 27, 29, 30, 31});
constexpr u32 kInactive = set_of({1, 9, 10, 27, 29, 30, 31});

bool in(u32 set, s32 state) { return state >= 0 && state < 32 && (set >> state) & 1u; }
bool locked(const Player& p, u32 bit) { return (p.controlLocks & bit) != 0; }
bool alive(u32 self, u32 sp) { return (lo32(vcall(self, EntitySlot::IsAlive, 0, 0, 0, sp)) & 0xFF) != 0; }
bool obtained(u32 weapon) { return weapon && ref<u8>(weapon + WEAPON_COMPLETED); }
uint64_t yes_no(bool b) { return ret(b ? 1 : 0); }

// The rest value of the move and look vectors; the look value of the look service.
constexpr float kRestVector = 0.0f;
// A body moving faster than this (a squared speed) counts as moving.
constexpr float kMovingSpeed2 = 0.01f;
// The answer of the kind query no caller names.
constexpr u32 kKindAnswer = 34;
constexpr u32 kInterfaceOffset = offsetof(Player, interfaceVtable);
constexpr u32 kFourthTableOffset = offsetof(Entity, intervalEventVtable);

float alt_view(const Player& p, u32 field, u32 sp) {
    return pl::tuning_float(TUNING_ALT_VIEW + TUNING_ALT_VIEW_STRIDE * (p.cameraVariant ? 1 : 0) + field, sp);
}

}  // namespace

// Level mode test (level mode object, mode).
GUEST_FN(f_00186d64) { return yes_no(s32(lo32(vcall(r0, LEVEL_MODE_QUERY, 0, 0, 0, sp))) == s32(r1)); }

// State and lock queries (player).
GUEST_FN(f_00186de0) { return yes_no(P(r0).state == 26); }
GUEST_FN(f_00186df4) { return yes_no(!locked(P(r0), kLockLockQuery)); }
GUEST_FN(f_00186e08) { return yes_no(!locked(P(r0), kLockMove) && !in(kNoMove, P(r0).state)); }
GUEST_FN(f_00186eac) { return yes_no(!locked(P(r0), kLockLook) && !in(kNoLook, P(r0).state)); }
GUEST_FN(f_00186f50) { return yes_no(!locked(P(r0), kLockAction) && P(r0).state != 5); }
GUEST_FN(f_00186f70) {
    const Player& p = P(r0);
    return yes_no(!locked(p, kLockLook) && (p.state == 0 || p.state == 6));
}
GUEST_FN(f_00186f98) {
    const Player& p = P(r0);
    return yes_no(p.abilityFlag && !locked(p, kLockLook) && (p.state == 0 || p.state == 6));
}
GUEST_FN(f_00186fd0) {
    const Player& p = P(r0);
    return yes_no(!locked(p, kLockInteract) && in(kInteract, p.state) && alive(r0, sp));
}
GUEST_FN(f_001870ec) {
    const Player& p = P(r0);
    return yes_no((p.moverMode == 2 || p.moverMode == 3) && !in(kMoverBlocked, p.state));
}
GUEST_FN(f_00187134) {
    const Player& p = P(r0);
    return yes_no((p.state == 0 || p.state == 3) && !locked(p, kLockWeapon));
}
GUEST_FN(f_00187160) { return yes_no(!in(kSceneBlocked, P(r0).state)); }
GUEST_FN(f_001871cc) { return yes_no(P(r0).state == 5 || P(r0).cameFromState5); }
GUEST_FN(f_00187300) { return yes_no(!alive(r0, sp) || P(r0).state == 7 || P(r0).state == 11); }
GUEST_FN(f_00187514) { return yes_no(P(r0).state == 20); }
GUEST_FN(f_00189034) { return yes_no(alive(r0, sp) && !in(kInactive, P(r0).state)); }

// Held (player, strict): by a creature; strictly only a hold of mode 2 counts in state 10.
GUEST_FN(f_0018744c) {
    const Player& p = P(r0);
    if (p.state == 9) return ret(1);
    return yes_no(p.state == 10 && (!r1 || p.holdMode == 2));
}

// Holds (player, entity): the entity is in one of the eight holder slots.
GUEST_FN(f_0018749c) {
    for (const SharedSlot& h : P(r0).holders)
        if (h.ptr.obj == r1) return ret(1);
    return ret(0);
}

// Moving (entity): the squared speed of its body is above the threshold.
GUEST_FN(f_001871ec) {
    const u32 body = ref<Entity>(r0).body.ptr.obj;
    if (!body) return ret(0);
    GuestVector v{};
    body_linear_velocity(body, gaddr(&v));
    return yes_no(v.v[0] * v.v[0] + v.v[1] * v.v[1] + v.v[2] * v.v[2] > kMovingSpeed2);
}

// Current weapon usable (player) under lock bit 0x04 or 0x08.
GUEST_FN(f_0018704c) { return yes_no(!locked(P(r0), kLockSlotA) && obtained(pl::current_weapon(P(r0)))); }
GUEST_FN(f_0018708c) { return yes_no(!locked(P(r0), kLockSlotB) && obtained(pl::current_weapon(P(r0)))); }

// May raise a weapon (player): the tests in their order; the alive query is asked first.
GUEST_FN(f_00188eb0) {
    const Player& p = P(r0);
    if (!alive(r0, sp) || p.aimMode || p.state == 9 || p.state == 10) return ret(0);
    bool any = false;
    for (u32 i = 0; i < PLAYER_TOOL_SLOT && !any; i++) any = obtained(p.slots[i]);
    return yes_no(any && !in(kRaiseBlocked, p.state) && !locked(p, kLockWeapon));
}

// Ammunition total (player, slot): the inventory's count of the weapon's ammunition item plus
// the rounds in the weapon.
GUEST_FN(f_00188894) {
    const Player& p = P(r0);
    const u32 weapon = r1 < PLAYER_WEAPON_SLOTS ? p.slots[r1] : 0;
    if (!weapon) return ret(0);
    const u32 key = lo32(vcall(weapon, WeaponSlot::GetAmmoItemId, 0, 0, 0, sp));
    const u32 inventory = p.inventory.ptr.obj;
    const u32 stored = inventory ? lo32(f_0009acc4(inventory, key, 0, 0, sp)) : 0;
    return ret(stored + lo32(vcall(weapon, WeaponSlot::GetAmmo, 0, 0, 0, sp)));
}

// Flag word (player, mask): any bit set; clear bits.
GUEST_FN(f_00187560) { return yes_no((P(r0).playerFlags & r1) != 0); }
GUEST_FN(f_00187584) {
    P(r0).playerFlags &= ~r1;
    return ret(r0);
}

// Camera variant (player, variant): the camera target of the current view for the new variant.
GUEST_FN(f_00187c40) {
    Player& p = P(r0);
    p.cameraVariant = u8(r1);
    if (p.alternateView)
        pl::camera_target(p, alt_view(p, TUNING_ALT_VIEW_FOV, sp), alt_view(p, TUNING_ALT_VIEW_ENTER, sp),
                          sp);
    else
        pl::camera_target(p, pl::default_fov(p, sp), alt_view(p, TUNING_ALT_VIEW_LEAVE, sp), sp);
    return ret(r0);
}

// Weapon visibility (player, hidden): the current weapon's model root and model node.
GUEST_FN(f_00187708) {
    Player& p = P(r0);
    p.weaponHidden = u8(r1);
    const u32 weapon = pl::current_weapon(p);
    if (!weapon) return ret(r0);
    const u32 enable = p.weaponHidden ? 0 : 1;
    if (const u32 root = lo32(vcall(weapon, WeaponSlot::GetModelRoot, 0, 0, 0, sp)))
        f_003674c0(root, enable, 0, 0, sp);
    if (const u32 holder = ref<Entity>(weapon).model.ptr.obj)
        if (const u32 node = ref<ModelHolder>(holder).node) f_003674c0(node, enable, 0, 0, sp);
    return ret(r0);
}

// Move vector B at rest (player).
GUEST_FN(f_0018729c) {
    P(r0).moveB = {kRestVector, kRestVector, kRestVector, kRestVector};
    return ret(r0);
}

// Look service (player, ignored, value): the look operation with the rest vector.
GUEST_FN(f_00188e78) {
    Vec4 rest{kRestVector, kRestVector, kRestVector, kRestVector};
    vcall(r0, PlayerOp::Look, gaddr(&rest), r2, 0, sp);
    return ret(r0);
}

// Boolean member (document cursor, key) of a data-document node; false when there is none.
GUEST_FN(f_00187674) {
    const DocCursor& c = ref<DocCursor>(r0);
    if (!c.document || c.node == -1) return ret(0);
    return yes_no(ps::read_bool(c, r1, false, sp));
}

// Operations only the player's tables reach.
GUEST_FN(f_00186db4) { return ret(1); }
GUEST_FN(f_0018750c) { return ret(kKindAnswer); }
GUEST_FN(f_00186dbc) { return ret(r0 - kInterfaceOffset); }
GUEST_FN(f_001872bc) { return ret(r0 - kFourthTableOffset); }
GUEST_FN(f_001872c8) { return ret(r0 - kFourthTableOffset); }
GUEST_FN(f_001872d4) { return ret(r0 - kFourthTableOffset); }
GUEST_FN(f_00187594) { return ret(load32(r0)); }
GUEST_FN(f_001872b8) { return ret(r0); }
GUEST_FN(f_0018754c) { return ret(r0); }
GUEST_FN(f_0018759c) { return ret(r0); }
GUEST_FN(f_001875a0) { return ret(r0); }
GUEST_FN(f_001875a4) { return ret(r0); }

namespace {

// A six-word range record of the player's code unit: two zero words, two open upper limits, two
// zero words. No code of the game reads it.
s32 g_player_range_record[6];

}  // namespace

// Static initialiser: the range record at its start values.
GUEST_FN(f_00187608) {
    const s32 start[6] = {0, 0, INT32_MAX, INT32_MAX, 0, 0};
    for (int i = 0; i < 6; i++) g_player_range_record[i] = start[i];
    return ret(r0);
}
GUEST_INIT(f_00187608);
