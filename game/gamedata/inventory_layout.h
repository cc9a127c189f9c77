// The player's inventory: item stacks held by value in type order, the counted-item total and
// the money; the item type codes and their classes; the item type name registry (a hash map from
// name to type); and the fields of the tuning record and of the player that the item rules read.
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "game/player/player_layout.h"
#include "game/system/text/wstring.h"
#include "guest.h"

// Item type codes: 0-3 weapon items, 4-6 other equipment, 7-10 ammunition, 11-13 money items, 14
// the counted item, 15 the single item, 16-18 upgrade items.
namespace Item {
enum : s32 {
    None = -1,
    FirstAmmo = 7,
    LastAmmo = 10,
    FirstMoney = 11,
    LastMoney = 13,
    Counted = 14,
    Single = 15,
    FirstUpgrade = 16,
    LastUpgrade = 18,
};
}

struct ItemStack {
    u32 vtable;  // destructor
    s32 type;
    s32 count;
    s32 capacity;
};
static_assert(sizeof(ItemStack) == 16);

struct Inventory {
    u32 vtable;
    ObjectVector stacks;  // +4 ItemStack by value, ascending type
    s32 countedTotal;     // +20 counted items (type 14) held
    s32 money;            // +24
};
static_assert(offsetof(Inventory, countedTotal) == 20 && offsetof(Inventory, money) == 24);
static_assert(sizeof(Inventory) == 28);

constexpr s32 INVENTORY_START_MONEY = 5000;
constexpr u32 INVENTORY_MAX_STACKS = 99;

// The inventory's operations after its destructors, in slot order: the stack count and the texts
// of the inventory and shop list rows. The order is that of every list source the store's item
// list reads (three fixed texts, availability, title, description, two more texts, the kind and
// the detail name), so that the inventory is the source of the sell list.
namespace InventorySlot {
enum : u32 {
    Destructor,
    DeletingDestructor,
    RowCount,
    HeaderText,
    EmptyText,
    FooterText,
    RowAvailable,  // every row can be sold
    RowName,
    RowDescription,
    RowCountText,
    RowPriceText,  // (row, price selector)
    RowSecondString,
    RowFirstString,
    Count,
};
}

// The item type name registry: a hash map from name to item type with a prime bucket policy.
struct ItemTypeNode {
    WString name;
    s32 type;
    u32 next;
};
static_assert(sizeof(ItemTypeNode) == 28);

struct ItemTypeRegistry {
    u32 buckets;  // bucket heads, then a sentinel word of all one bits
    u32 bucketCount;
    u32 elementCount;
    float maxLoadFactor;
    float growthFactor;
    u32 nextResize;
};
static_assert(sizeof(ItemTypeRegistry) == 24);

// The tuning record's item block: eight groups of four integers in ammunition order 7, 8, 10, 9
// (capacities for the other modes, mode 2, modes 1 and 3; base stack limits; extra stacks per
// weapon level; pack counts for the other modes, mode 2, modes 1 and 3), the price factor, the
// base amounts and amount steps of money items 11 to 13. Elsewhere: the money factor.
constexpr u32 TUNING_MONEY_FACTOR = 20;
constexpr u32 TUNING_ITEM_GROUPS = 3024;
constexpr u32 TUNING_PRICE_FACTOR = 3152;
constexpr u32 TUNING_MONEY_BASE = 3156;
constexpr u32 TUNING_MONEY_STEP = 3168;
namespace ItemGroup {
enum : u32 {
    CapacityOther,
    CapacityMode2,
    CapacityMode13,
    BaseLimit,
    ExtraPerLevel,
    PackOther,
    PackMode2,
    PackMode13
};
}

// The player's fields the item rules read: its weapon slots (0-3 are weapons), its upgrade stage
// (the model level) and its inventory.
constexpr u32 PLAYER_ITEM_WEAPONS = 4;
constexpr u32 PLAYER_ITEM_WEAPON_SLOTS = offsetof(Player, slots);
constexpr u32 PLAYER_UPGRADE_STAGE = offsetof(Player, modelLevel);
constexpr u32 PLAYER_INVENTORY = offsetof(Player, inventory);

// Host-resident tables of the inventory unit.
extern u32 vt_Inventory[InventorySlot::Count];
extern u32 vt_ItemStack[2];

// The type of a registered item name, without adding the name when it is not registered (the
// registry is built first); false for a name it does not hold.
bool item_type_of(const WString& name, s32& type, u32 sp);
// Appends a copy of a stack to the inventory's list (which doubles when full).
void inventory_append(Inventory& inv, const ItemStack& stack, u32 sp);
