// Helpers of the inventory tests: an inventory in test storage, stacks made by hand or by the
// stack constructor, a game world whose target is a player record with weapons, and the save
// node of a document built in memory.
#pragma once

#include <string>
#include <vector>

#include "game/gamedata/inventory_layout.h"
#include "game/world/game_world_layout.h"
#include "gamedata_test_util.h"

namespace invtest {

using gdtest::sp;

struct TestInventory {
    alignas(8) Inventory inv{};
    TestInventory() { f_0009ac7c(addr(), 0, 0, 0, sp()); }
    ~TestInventory() { f_0009ad10(addr(), 0, 0, 0, sp()); }
    u32 addr() { return gaddr(&inv); }
    u32 count() const { return (inv.stacks.end - inv.stacks.begin) / sizeof(ItemStack); }
    ItemStack& at(u32 i) { return ref<ItemStack>(inv.stacks.begin + i * sizeof(ItemStack)); }
    void add(s32 type, s32 count, s32 capacity) { inventory_append(inv, stack(type, count, capacity), sp()); }
    static ItemStack stack(s32 type, s32 count, s32 capacity) {
        return {gaddr(vt_ItemStack), type, count, capacity};
    }
    // "type:count/capacity" per stack.
    std::vector<std::string> list() {
        std::vector<std::string> out;
        for (u32 i = 0; i < count(); i++)
            out.push_back(std::to_string(at(i).type) + ":" + std::to_string(at(i).count) + "/" +
                          std::to_string(at(i).capacity));
        return out;
    }
};

// A weapon of a test: its table answers the ammunition item type from slot 121.
struct TestWeapon {
    u32 vtable;
    s32 ammo;
    u8 body[364] = {};  // up to the obtained byte after the entity part (+372)
    u8 obtained = 0;
    static_assert(sizeof(u32) * 2 + sizeof body == 372);
    static u64 answer_ammo(u32 self, u32, u32, u32, u32) { return ret(u32(ref<TestWeapon>(self).ammo)); }
    static u64 nothing(u32 self, u32, u32, u32, u32) { return ret(self); }
    explicit TestWeapon(s32 type) : ammo(type) {
        static u32 table[WeaponSlot::Count];
        for (u32& s : table) s = ktest::stub_of("test_weapon_nothing", nothing);
        table[WeaponSlot::GetAmmoItemId] = ktest::stub_of("test_weapon_ammo", answer_ammo);
        vtable = gaddr(table);
    }
};

// A game world whose target is a player holding an inventory, an upgrade stage and weapons.
struct TestWorld {
    alignas(8) GameWorld world{};
    alignas(8) Player player{};
    TestInventory inventory;
    TestWorld() {
        world.target.ptr.obj = gaddr(&player);
        player.inventory.ptr.obj = inventory.addr();
    }
    u32 addr() { return gaddr(&world); }
    void stage(s32 s) { player.modelLevel = s; }
    void weapon(u32 slot, TestWeapon& w) { player.slots[slot] = gaddr(&w); }
};

}  // namespace invtest
