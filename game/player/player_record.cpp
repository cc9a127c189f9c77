// The player's record in the save document: its transform, one child per weapon with the
// weapon's ammunition and flags, its levels, flags and health, and its inventory.
#include <cstddef>

#include "game/docs/types.h"
#include "game/gamedata/profile_support.h"
#include "game/player/player_save_keys.h"
#include "game/player/player_support.h"
#include "game/world/game_world_layout.h"
#include "protos.h"

using pl::P;

namespace {

struct TypePair {
    u32 type;
    u32 extra;
};

// An unsigned member: the member's own type when it can hold the number, else unsigned 32-bit.
void write_unsigned(const DocCursor& node, const char16_t* key, u32 value, u32 sp) {
    if (!ps::valid(node)) return;
    ps::Key k(key, sp);
    TypePair t{};
    f_0009b35c(gaddr(&t), gaddr(&node), k.addr(), 0, sp);
    if (const u32 at = lo32(f_0033bc80(gaddr(&node), k.addr(), gaddr(&t), 0, sp)))
        f_003443d4(node.document, at, gaddr(&t), gaddr(&value), sp);
}

// The node under a key, made (and referenced there) when the member is missing or no node.
DocCursor node_under(const DocCursor& parent, u32 key, u32 sp) {
    DocCursor c = ps::child(parent, key, sp);
    if (ps::valid(c)) return c;
    c = ps::new_node(parent.document, sp);
    ps::write_node_ref(parent, key, c, sp);
    return ps::child(parent, key, sp);
}
DocCursor node_under(const DocCursor& parent, const char16_t* key, u32 sp) {
    ps::Key k(key, sp);
    return node_under(parent, k.addr(), sp);
}

bool answer(u32 object, u32 slot, u32 sp) { return lo32(vcall(object, slot, 0, 0, 0, sp)) & 0xFF; }

}  // namespace

// Write the record (player, node cursor).
GUEST_FN(f_0018d320) {
    using namespace player_keys;
    const u32 self = r0;
    const DocCursor node = ref<DocCursor>(r1);
    const Player& p = P(self);
    if (!ps::valid(node)) return ret(self);
    // Outside the levels that are never saved, the current slot's in-use flag is read first (the
    // answer is not needed here).
    if (const u32 mode = ref<GameWorld>(p.entity.world).levelMode.ptr.obj)
        if (lo32(vcall(mode, LEVEL_MODE_QUERY, 0, 0, 0, sp)) != 3)
            if (const u32 store = lo32(f_001bb50c(0, 0, 0, 0, sp)))
                f_001b95fc(store, lo32(f_001b78f4(store, 0, 0, 0, sp)), 0, 0, sp);
    {
        ps::Key k(kTransform, sp);
        f_001adca4(gaddr(&node), k.addr(), self + offsetof(Entity, graphicsTransform), 0, sp);
    }
    const DocCursor weapons = node_under(node, kWeapons, sp);
    for (u32 i = 0; i < PLAYER_WEAPON_SLOTS; i++) {
        const u32 weapon = p.slots[i];
        if (!weapon) continue;
        WString name{};
        ps::make_text(name, u"", sp);
        vcall(weapon, WeaponUse::SaveName, gaddr(&name), 0, 0, sp);
        const DocCursor child = node_under(weapons, gaddr(&name), sp);
        ps::free_text(name, sp);
        write_unsigned(child, kWeaponAmmo, lo32(vcall(weapon, WeaponSlot::GetAmmo, 0, 0, 0, sp)), sp);
        ps::write_bool(child, kWeaponReady, ref<u8>(weapon + WEAPON_COMPLETED), sp);
        ps::write_bool(child, kWeaponAltMode, answer(weapon, WeaponSlot::IsAltMode, sp) ? 1 : 0, sp);
        ps::write_bool(child, kWeaponCurrent, s32(i) == p.currentSlot ? 1 : 0, sp);
    }
    write_unsigned(node, kModelLevel, u32(p.modelLevel), sp);
    write_unsigned(node, kHealthLevel, p.healthUpgradeLevel, sp);
    write_unsigned(node, kSecondLevel, p.secondUpgradeLevel, sp);
    ps::write_bool(node, kMoverFlag, p.moverFlag, sp);
    ps::write_bool(node, kAbilityFlag, p.abilityFlag, sp);
    ps::write_float(node, kHealth, p.health, sp);
    const DocCursor inventory = node_under(node, kInventory, sp);
    if (const u32 inv = p.inventory.ptr.obj) f_0009c0b0(inv, gaddr(&inventory), 0, 0, sp);
    ps::write_int(node, kFlags, s32(p.playerFlags), sp);
    return ret(self);
}
