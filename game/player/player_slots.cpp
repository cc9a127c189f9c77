// The player's weapon slots: selecting a slot (its weapon model into the hand, the markers onto
// the weapon), items granted without a pick-up, the inventory rebuild from the profile's pending
// entries with the optional model parts, the grant of everything, and the weapon reset.
#include <string>

#include "game/camera/utility_support.h"
#include "game/gamedata/inventory_layout.h"
#include "game/gamedata/profile_support.h"
#include "game/player/player_support.h"
#include "game/world/game_world_layout.h"
#include "protos.h"

using pl::P;

namespace {

constexpr char16_t kHandNode[] = u"hand_weapon";
// Pending grants: the profile's entries whose flag is set and whose name has the prefix; the
// count comes from the first of the substrings the name holds.
constexpr char16_t kPendingFlag[] = u"granted";
constexpr char16_t kPendingPrefix[] = u"bonus_";
constexpr struct {
    const char16_t* part;
    s32 count;
} kPendingCounts[] = {{u"_x20", 20}, {u"_x15", 15}, {u"_x10", 10}, {u"_x5", 5},
                      {u"_x2", 2},   {u"_pair", 2}, {u"_x1", 1}};
// The optional model parts and the profile flags that show them.
constexpr struct {
    const char16_t* submesh;
    const char16_t* flag;
} kOptionalParts[] = {
    {u"part_scarf", u"show_scarf"}, {u"part_badge", u"show_badge"}, {u"part_lamp", u"show_lamp"}};
constexpr s32 kGrantAllCount = 100;
constexpr s32 kGrantAllOnce[] = {8, 9, 10, 7, 6, 5, 4, 2, 1, 3, 0, 15};

bool yes(uint64_t r) { return (lo32(r) & 0xFF) != 0; }
bool completed(u32 weapon) { return ref<u8>(weapon + WEAPON_COMPLETED) != 0; }

u32 weapon_node(u32 weapon) {
    const u32 holder = ref<Entity>(weapon).model.ptr.obj;
    return holder ? ref<ModelHolder>(holder).node : 0;
}
void show(u32 node, bool on, u32 sp) {
    if (node) f_003674c0(node, on ? 1 : 0, 0, 0, sp);
}
void detach(u32 node, u32 sp) {
    if (node) f_000590c4(node, 0, 0, 0, sp);
}

u32 hand_node(const Player& p, u32 sp) {
    const u32 holder = p.entity.model.ptr.obj;
    if (!holder) return 0;
    cu::LocalText name(kHandNode, sp);
    return lo32(f_00059cf8(holder, name.addr(), 1, 0, sp));
}

void fill_ammo(u32 weapon, u32 sp) {
    const u32 capacity = lo32(vcall(weapon, WeaponSlot::GetAmmoCapacity, 1, 0, 0, sp));
    vcall(weapon, WeaponSlot::SetAmmo, capacity, 0, 0, sp);
}

void grant_kind(u32 self, s32 kind, u32 sp) {
    PlayerItem item{};
    f_0009ecfc(gaddr(&item), u32(kind), 0, 0, sp);
    f_001938f4(self, gaddr(&item), 0, 0, sp);
}

std::u16string text(const WString& s) {
    const u32 n = cu::wstr_units(s);
    return n ? std::u16string(ptr<char16_t>(s.begin), ptr<char16_t>(s.begin) + n) : std::u16string();
}

s32 pending_count(const std::u16string& name) {
    for (const auto& c : kPendingCounts)
        if (name.find(c.part) != std::u16string::npos) return c.count;
    return 0;
}

void pending_grants(u32 self, const Player& p, u32 sp) {
    const u32 store = lo32(f_001bb50c(0, 0, 0, 0, sp));
    const u32 slot = ref<GameWorld>(p.entity.world).saveSlot.ptr.obj;
    if (!store || !slot) return;
    const s32 n = s32(lo32(f_001b6b4c(store, 0, 0, 0, sp)));
    for (s32 i = 0; i < n; i++) {
        WString name{};
        f_001b6918(gaddr(&name), store, u32(i), 0, sp);
        DocCursor entry{0, -1, -1, 0};
        f_001b6724(gaddr(&entry), store, gaddr(&name), 0, sp);
        const std::u16string s = text(name);
        const bool eligible = ps::read_bool(entry, kPendingFlag, false, sp) &&
                              s.rfind(kPendingPrefix, 0) == 0 &&
                              !yes(f_001ae0d4(slot, gaddr(&name), 0, 0, sp));
        if (eligible) {
            for (s32 k = pending_count(s); k > 0; k--) grant_kind(self, ITEM_KIND_COUNTED, sp);
            f_001adb34(slot, gaddr(&name), 0, 0, sp);
        }
        cu::wstr_free(name, sp);
    }
}

void optional_parts(const Player& p, u32 sp) {
    const u32 holder = p.entity.model.ptr.obj;
    const u32 store = lo32(f_001bb50c(0, 0, 0, 0, sp));
    if (!holder) return;
    for (const auto& part : kOptionalParts) {
        cu::LocalText name(part.submesh, sp);
        const u32 submesh = lo32(f_00059e34(holder, name.addr(), 0, 0, sp));
        if (!submesh) continue;
        cu::LocalText key(part.flag, sp);
        const bool on = store && yes(f_001b9924(store, key.addr(), 0, 0, sp));
        f_0036abd8(submesh, on ? 1 : 0, 0, 0, sp);
    }
}

}  // namespace

// Slot selection (player, index): the old weapon leaves the hand, the new one takes it.
GUEST_FN(f_0018be4c) {
    const u32 self = r0;
    const u32 index = r1;
    Player& p = P(self);
    const u32 hand = hand_node(p, sp);
    if (p.currentSlot >= 0 && p.currentSlot < s32(PLAYER_TOOL_SLOT))
        if (const u32 old = p.slots[p.currentSlot]) {
            const u32 root = lo32(vcall(old, WeaponSlot::GetModelRoot, 0, 0, 0, sp));
            if (root && hand) f_00362528(hand, root, 0, 0, sp);
            show(weapon_node(old), false, sp);
        }
    p.currentSlot = s32(index);
    const u32 w = index < PLAYER_TOOL_SLOT ? p.slots[index] : 0;
    if (w) {
        const bool visible = !p.weaponHidden;
        const u32 root = lo32(vcall(w, WeaponSlot::GetModelRoot, 0, 0, 0, sp));
        if (root && hand) {
            detach(root, sp);
            f_0036280c(hand, root, 0, 0, sp);
            show(root, visible, sp);
        }
        show(weapon_node(w), visible, sp);
        detach(p.reloadMarkerNode, sp);
        const u32 type_node = ref<Weapon>(w).typeNode;
        if (type_node) {
            if (p.reloadMarkerNode) f_0036280c(type_node, p.reloadMarkerNode, 0, 0, sp);
            if (p.aimMarkerNode) {
                detach(p.aimMarkerNode, sp);
                f_0036280c(type_node, p.aimMarkerNode, 0, 0, sp);
            }
        } else {
            detach(p.aimMarkerNode, sp);
        }
        f_001888dc(self, 0, 0, 0, sp);
    }
    vcall(self, PlayerEntityOp::SlotChanged, 0, 0, 0, sp);
    return ret(self);
}

// Item grant (player, item) -> true when the player took the item.
GUEST_FN(f_001938f4) {
    const u32 self = r0, item = r1;
    Player& p = P(self);
    PlayerItem& it = ref<PlayerItem>(item);
    const s32 kind = it.kind;
    if (kind == ITEM_KIND_UNLOCKING) pl::unlock_for_item(sp);
    if (kind >= 0 && kind <= ITEM_KIND_ABILITY) {
        if (kind <= ITEM_KIND_WEAPON_LAST) {
            const u32 slot = ITEM_KIND_SLOT[kind];
            const u32 w = slot < PLAYER_WEAPON_SLOTS ? p.slots[slot] : 0;
            if (w && !completed(w)) {
                ref<u8>(w + WEAPON_COMPLETED) = 1;
                fill_ammo(w, sp);
                if (slot != PLAYER_TOOL_SLOT) f_0018be4c(self, slot, 0, 0, sp);
            }
            if (pl::all_weapons_completed(p)) pl::unlock_for_all_weapons(sp);
        } else {
            (kind == ITEM_KIND_MOVER ? p.moverFlag : p.abilityFlag) = 1;
        }
        f_0009d2b0(item, u32(it.amount), 0, 0, sp);
        return ret(1);
    }
    const u32 inventory = p.inventory.ptr.obj;
    if (!inventory) return ret(0);
    PlayerItem copy = it;
    if (!yes(f_0009b160(inventory, gaddr(&copy), self, 0, sp))) return ret(0);
    f_0009afc4(inventory, item, self, 0, sp);
    if (kind == ITEM_KIND_COUNTED) pl::counted_item_hint(p, self, sp);
    return ret(1);
}

// Inventory rebuild (player): the pending grants of the profile, then the optional parts.
GUEST_FN(f_00193c80) {
    const Player& p = P(r0);
    pending_grants(r0, p, sp);
    optional_parts(p, sp);
    return ret(r0);
}

// Grant-all (player): a hundred of each counted kind, then every other item once.
GUEST_FN(f_00194624) {
    for (const s32 kind : {ITEM_KIND_COUNTED, ITEM_KIND_COUNTED - 1})
        for (s32 i = 0; i < kGrantAllCount; i++) grant_kind(r0, kind, sp);
    for (const s32 kind : kGrantAllOnce) grant_kind(r0, kind, sp);
    return ret(r0);
}

// Weapon reset (player): every weapon back to not obtained and empty, no slot selected.
GUEST_FN(f_0018c06c) {
    const u32 self = r0;
    Player& p = P(self);
    for (const u32 w : p.slots) {
        if (!w) continue;
        ref<u8>(w + WEAPON_COMPLETED) = 0;
        vcall(w, WeaponSlot::SetAmmo, 0, 0, 0, sp);
    }
    p.moverFlag = 0;
    f_0018be4c(self, u32(PLAYER_NO_SLOT), 0, 0, sp);
    // The counted total never goes below zero.
    if (const u32 inventory = p.inventory.ptr.obj) {
        Inventory& inv = ref<Inventory>(inventory);
        if (inv.countedTotal > 0) inv.countedTotal--;
    }
    return ret(self);
}
