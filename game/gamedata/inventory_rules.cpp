// The item rules: stack capacities, pack counts and stack limits of the ammunition types from
// the tuning record by the current save slot's mode, prices, the conditions of buying and of
// being listed in the shop, and the stack constructor that applies them.
#include "game/core/sync_types.h"
#include "game/gamedata/inventory_keys.h"
#include "game/gamedata/inventory_layout.h"
#include "game/gamedata/level_helpers.h"
#include "game/world/game_world_layout.h"
#include "protos.h"

namespace {

// The fixed price factor and the price multipliers of types 7, 8, 9, 10 and 14.
constexpr float kFixedPriceFactor = 1.0f;
float multiplier(s32 type) {
    switch (type) {
        case 7:
            return 100.0f;
        case 8:
            return 150.0f;
        case 9:
            return 250.0f;
        case 10:
            return 400.0f;
        default:
            return 1000.0f;  // the counted item
    }
}

bool in(s32 type, s32 lo, s32 hi) { return type >= lo && type <= hi; }
bool ammo(s32 type) { return in(type, Item::FirstAmmo, Item::LastAmmo); }

u32 tuning(u32 sp) { return lo32(f_0022f7b8(0, 0, 0, 0, sp)); }

// The current save slot's mode: the slot entry holds the slot object.
s32 mode_code(u32 sp) {
    const u32 store = lo32(f_001bb50c(0, 0, 0, 0, sp));
    const u32 entry = lo32(f_001b7b30(store, 0, 0, 0, sp));
    return s32(lo32(f_001afbcc(ref<SharedSlot>(entry).ptr.obj, 0, 0, 0, sp)));
}

// The tuning integer of an ammunition type in one group (order 7, 8, 10, 9).
s32 ammo_value(s32 type, u32 group, u32 sp) {
    static constexpr u32 kColumn[4] = {0, 1, 3, 2};
    return ref<s32>(tuning(sp) + TUNING_ITEM_GROUPS + 16 * group + 4 * kColumn[type - Item::FirstAmmo]);
}

// The group of a mode-dependent value: modes 1 and 3, mode 2, any other mode.
u32 by_mode(u32 other, u32 mode2, u32 mode13, u32 sp) {
    const s32 mode = mode_code(sp);
    return mode == 1 || mode == 3 ? mode13 : mode == 2 ? mode2 : other;
}

u32 player_of(u32 world) { return ref<SharedSlot>(world + WORLD_TARGET).ptr.obj; }
u32 weapon_in(u32 player, u32 slot) { return ref<u32>(player + PLAYER_ITEM_WEAPON_SLOTS + 4 * slot); }
bool owned(u32 player, u32 slot, u32 sp) { return lo32(f_00187354(player, slot, 0, 0, sp)) & 0xFF; }

}  // namespace

// Capacity of one stack (type): ammunition by mode; 1 for the other types.
GUEST_FN(f_0009d644) {
    const s32 t = s32(r0);
    if (!ammo(t)) return ret(1);
    return ret(u32(ammo_value(
        t, by_mode(ItemGroup::CapacityOther, ItemGroup::CapacityMode2, ItemGroup::CapacityMode13, sp), sp)));
}

// Pack count (type): ammunition by mode; -1 for upgrades; 1 for the rest.
GUEST_FN(f_0009d76c) {
    const s32 t = s32(r0);
    if (ammo(t))
        return ret(u32(ammo_value(
            t, by_mode(ItemGroup::PackOther, ItemGroup::PackMode2, ItemGroup::PackMode13, sp), sp)));
    if (in(t, Item::FirstUpgrade, Item::LastUpgrade)) return ret(u32(-1));
    return ret(1);
}

// Base stack limit (type); -1 for types that are not ammunition.
GUEST_FN(f_0009d5e8) {
    return ret(ammo(s32(r0)) ? u32(ammo_value(s32(r0), ItemGroup::BaseLimit, sp)) : u32(-1));
}

// Extra stacks per weapon level (type); 0 for types that are not ammunition.
GUEST_FN(f_0009d58c) {
    return ret(ammo(s32(r0)) ? u32(ammo_value(s32(r0), ItemGroup::ExtraPerLevel, sp)) : 0);
}

// Unit price (type, selector): the tuning price factor with a selector, the fixed one without.
GUEST_FN(f_0009d458) {
    const s32 t = s32(r0);
    switch (t) {
        case 7:
        case 8:
        case 9:
        case 10:
        case Item::Counted: {
            const float factor = r1 ? ref<float>(tuning(sp) + TUNING_PRICE_FACTOR) : kFixedPriceFactor;
            return ret(u32(arm_f2iz(factor * multiplier(t))));
        }
        case Item::Single:
            return ret(50000);
        case 16:
            return ret(30000);
        case 17:
            return ret(60000);
        case 18:
            return ret(90000);
        default:
            return ret(0);
    }
}

// Value of a stack (stack, selector): count x unit price.
GUEST_FN(f_0009d570) {
    const auto& s = ref<ItemStack>(r0);
    return ret(u32(s.count * s32(lo32(f_0009d458(u32(s.type), r1, 0, 0, sp)))));
}

// Purchase price (type, selector): a pack's price, or the unit price for types without packs.
GUEST_FN(f_0009d8fc) {
    const s32 pack = s32(lo32(f_0009d76c(r0, 0, 0, 0, sp)));
    const s32 unit = s32(lo32(f_0009d458(r0, r1, 0, 0, sp)));
    return ret(u32(pack > 0 ? pack * unit : unit));
}

// Can buy (type, game world): the money covers the price, and the item is not one the player
// already has or cannot use yet.
GUEST_FN(f_0009da4c) {
    const s32 t = s32(r0);
    const s32 price = s32(lo32(f_0009d8fc(r0, 0, 0, 0, sp)));
    const u32 player = player_of(r1);
    const u32 inventory = ref<SharedSlot>(player + PLAYER_INVENTORY).ptr.obj;
    if (ref<Inventory>(inventory).money < price) return ret(0);
    static constexpr u32 kWeaponSlot[4] = {0, 2, 1, 3};
    if (r0 > 18) return ret(1);
    if (in(t, 0, 3)) return ret(!owned(player, kWeaponSlot[t], sp));
    if (in(t, Item::FirstMoney, Item::LastMoney) || t == Item::Single) return ret(0);
    if (in(t, Item::FirstUpgrade, Item::LastUpgrade))
        return ret(ref<s32>(player + PLAYER_UPGRADE_STAGE) == t - Item::FirstUpgrade);
    return ret(1);
}

// Listed in the shop (type, game world).
GUEST_FN(f_0009d30c) {
    const s32 t = s32(r0);
    const u32 player = player_of(r1);
    if (in(t, Item::FirstUpgrade, Item::LastUpgrade)) {
        const s32 stage = ref<s32>(player + PLAYER_UPGRADE_STAGE);
        return ret(stage >= 0 && stage <= t - Item::FirstUpgrade);
    }
    if (in(t, 4, 6) || in(t, Item::FirstMoney, Item::LastMoney) || t == Item::Single) return ret(0);
    for (u32 slot = 0; slot < PLAYER_ITEM_WEAPONS; slot++) {
        const u32 weapon = weapon_in(player, slot);
        if (weapon && s32(lo32(vcall(weapon, WeaponSlot::GetAmmoItemId, 0, 0, 0, sp))) == t)
            return ret(owned(player, slot, sp));
    }
    return ret(1);
}

// Stack constructor (stack, type, count; 0 = the type's pack count).
GUEST_FN(f_0009ecfc) {
    auto& s = ref<ItemStack>(r0);
    const s32 t = s32(r1);
    s.vtable = gaddr(vt_ItemStack);
    s.type = t;
    s.count = r2 ? s32(r2) : s32(lo32(f_0009d76c(r1, 0, 0, 0, sp)));
    s.capacity = 1;  // weapons, equipment, upgrades and unknown types hold one
    if (ammo(t)) {
        s.capacity = s32(lo32(f_0009d644(r1, 0, 0, 0, sp)));
    } else if (in(t, Item::FirstMoney, Item::LastMoney)) {
        const u32 k = u32(t - Item::FirstMoney);
        const u32 record = tuning(sp);
        s32 amount = ref<s32>(record + TUNING_MONEY_BASE + 4 * k) +
                     s32(lo32(f_00230b70(0, 3, 0, 0, sp))) * ref<s32>(record + TUNING_MONEY_STEP + 4 * k);
        const u32 store = lo32(f_001bb50c(0, 0, 0, 0, sp));
        WString key{};
        gd::make_string(key, inventorykeys::kMoneyBonusFlags[k], sp);
        const bool bonus = lo32(f_001b9924(store, gaddr(&key), 0, 0, sp)) & 0xFF;
        gd::free_string(key, sp);
        if (bonus) amount = arm_f2iz(float(u32(amount)) * ref<float>(tuning(sp) + TUNING_MONEY_FACTOR));
        s.capacity = s.count = amount;
    }
    return ret(r0);
}
