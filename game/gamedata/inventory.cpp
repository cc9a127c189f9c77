// The player's inventory: stacks of items kept sorted by type, merged up to their capacities
// and limited in number, money items and counted items taken into their balances, removals by
// amount and by row, and the tests of the item type classes.
#include <cstring>

#include "game/gamedata/inventory_layout.h"
#include "game/gamedata/level_helpers.h"
#include "game/gamedata/profile_layout.h"
#include "guest_data.h"
#include "protos.h"

namespace {

Inventory& inv_at(u32 a) { return ref<Inventory>(a); }
ItemStack& stack_at(u32 a) { return ref<ItemStack>(a); }

u32 stack_count(const Inventory& inv) { return (inv.stacks.end - inv.stacks.begin) / sizeof(ItemStack); }
u32 stack_addr(const Inventory& inv, u32 i) { return inv.stacks.begin + i * sizeof(ItemStack); }

bool in(s32 type, s32 lo, s32 hi) { return type >= lo && type <= hi; }

u32 unlock_table(u32 sp) { return lo32(f_001bb50c(0, 0, 0, 0, sp)) + offsetof(ProfileStore, unlocks); }

u32 stacks_of_type(const Inventory& inv, s32 type) {
    u32 n = 0;
    for (u32 i = 0; i < stack_count(inv); i++) n += stack_at(stack_addr(inv, i)).type == type;
    return n;
}

}  // namespace

// Appends a copy of a stack; a full list doubles (one stack when empty).
void inventory_append(Inventory& inv, const ItemStack& s, u32 sp) {
    ObjectVector& v = inv.stacks;
    if (v.end == v.cap_end) {
        const u32 n = stack_count(inv);
        gd::reserve(v, n ? 2 * n : 1, sizeof(ItemStack), sp);
        if (v.end == v.cap_end) return;
    }
    ref<ItemStack>(v.end) = {gaddr(vt_ItemStack), s.type, s.count, s.capacity};
    v.end += sizeof(ItemStack);
}

namespace {

void swap_data(ItemStack& a, ItemStack& b) {
    const ItemStack t = a;
    a.type = b.type;
    a.count = b.count;
    a.capacity = b.capacity;
    b.type = t.type;
    b.count = t.count;
    b.capacity = t.capacity;
}

}  // namespace

// The inventory's table: destructors, the stack count, then the list-row texts.
GUEST_TABLE(vt_Inventory, f_0009ad10, f_0009b588, f_0009ad74, f_0009b748, f_0009b834, f_0009b920, f_000a4ecc,
            f_0009ba0c, f_0009bae0, f_0009bee4, f_0009bc9c, f_0009ad88, f_0009adb4);
GUEST_TABLE(vt_InventoryBase, f_000a09e8, f_000a09f0, f_000a09ec, f_000a09ec, f_000a09ec, f_000a09ec,
            f_000a09ec, f_000a09ec, f_000a09ec, f_000a09ec, f_000a09ec, f_000a09ec);
// A stack has nothing to destroy: the base class's empty destructor serves it.
GUEST_TABLE(vt_ItemStack, f_000a09e8, f_000a09f0);

// Base class: constructor, destructor (nothing), deleting destructor, an empty operation.
GUEST_FN(f_000a09d0) {
    ref<u32>(r0) = gaddr(vt_InventoryBase);
    return ret(r0);
}
GUEST_FN(f_000a09e8) { return ret(r0); }
GUEST_FN(f_000a09f0) {
    gd::free_block(r0, sp);
    return ret(r0);
}
GUEST_FN(f_000a09ec) { return ret(r0); }

// Constructor: no stacks, no counted items, 5000 money.
GUEST_FN(f_0009ac7c) {
    f_000a09d0(r0, 0, 0, 0, sp);
    auto& inv = inv_at(r0);
    inv.vtable = gaddr(vt_Inventory);
    inv.stacks.begin = inv.stacks.end = inv.stacks.cap_end = 0;
    inv.countedTotal = 0;
    inv.money = INVENTORY_START_MONEY;
    return ret(r0);
}

GUEST_FN(f_0009ad10) {
    auto& inv = inv_at(r0);
    inv.vtable = gaddr(vt_Inventory);
    for (u32 i = 0; i < stack_count(inv); i++) vcall(stack_addr(inv, i), 0, 0, 0, 0, sp);
    gd::free_list(inv.stacks, sp);
    return f_000a09e8(r0, 0, 0, 0, sp);
}

GUEST_FN(f_0009b588) {
    f_0009ad10(r0, 0, 0, 0, sp);
    gd::free_block(r0, sp);
    return ret(r0);
}

GUEST_FN(f_0009ad74) { return ret(stack_count(inv_at(r0))); }

// Sum of the counts of the type's stacks (inventory, type).
GUEST_FN(f_0009acc4) {
    const auto& inv = inv_at(r0);
    s32 sum = 0;
    for (u32 i = 0; i < stack_count(inv); i++)
        if (stack_at(stack_addr(inv, i)).type == s32(r1)) sum += stack_at(stack_addr(inv, i)).count;
    return ret(u32(sum));
}

// Spend (inventory, amount): the money goes down and the spending total of the progress
// counters up.
GUEST_FN(f_0009ac54) {
    inv_at(r0).money -= s32(r1);
    f_001fce68(unlock_table(sp), r1, 0, 0, sp);
    return 0;
}

// Can take (inventory, stack, player).
GUEST_FN(f_0009b160) {
    const auto& inv = inv_at(r0);
    const auto& in_stack = stack_at(r1);
    const s32 t = in_stack.type;
    if (in(t, 0, 6) || in(t, Item::FirstMoney, Item::Single)) return ret(1);
    s32 room = 0;
    for (u32 i = 0; i < stack_count(inv); i++)
        if (lo32(f_0009d23c(stack_addr(inv, i), r1, 0, 0, sp)) & 0xFF)
            room += lo32(f_0009d2c0(stack_addr(inv, i), 0, 0, 0, sp));
    if (in_stack.count - room <= 0 || room > 0) return ret(1);
    const s32 limit = s32(lo32(f_00187b58(r2, u32(t), 0, 0, sp)));
    if (limit > 0 && s32(stacks_of_type(inv, t)) >= limit) return ret(0);
    if (stack_count(inv) > INVENTORY_MAX_STACKS - 1) return ret(0);
    return ret(1);
}

// Take (inventory, stack, player): money and counted items into their balances; other items
// merged into the stacks of their type, the rest as a new stack when the limits allow. The
// incoming stack keeps what could not be placed.
GUEST_FN(f_0009afc4) {
    auto& inv = inv_at(r0);
    auto& in_stack = stack_at(r1);
    const s32 t = in_stack.type;
    if (in(t, Item::FirstMoney, Item::LastMoney)) {
        inv.money += in_stack.count;
        in_stack.count = 0;
        return 0;
    }
    if (t == Item::Counted) {
        inv.countedTotal += in_stack.count;
        in_stack.count = 0;
        f_001fcea0(unlock_table(sp), 0, 0, 0, sp);
        return 0;
    }
    u32 same = 0;
    for (u32 i = 0; i < stack_count(inv); i++) {
        const u32 s = stack_addr(inv, i);
        same += stack_at(s).type == t;
        if ((lo32(f_0009d23c(s, r1, 0, 0, sp)) & 0xFF) && (lo32(f_0009d268(s, r1, 0, 0, sp)) & 0xFF))
            return 0;
    }
    if (in_stack.count != 0) {
        const s32 limit = s32(lo32(f_00187b58(r2, u32(t), 0, 0, sp)));
        if ((limit <= 0 || s32(same) < limit) && stack_count(inv) <= INVENTORY_MAX_STACKS - 1) {
            inventory_append(inv, in_stack, sp);
            in_stack.count = 0;
        }
    }
    f_0009ade0(r0, 0, 0, 0, sp);
    return 0;
}

// Remove up to `amount` items of a type (inventory, type, amount): the number removed.
GUEST_FN(f_0009af14) {
    auto& inv = inv_at(r0);
    const s32 amount = s32(r2);
    s32 removed = 0;
    while (removed != amount) {
        u32 first = 0;
        u32 index = 0;
        for (u32 i = 0; i < stack_count(inv); i++)
            if (stack_at(stack_addr(inv, i)).type == s32(r1)) {
                first = stack_addr(inv, i);
                index = i;
                break;
            }
        if (!first) break;
        const s32 wanted = amount - removed;
        if (wanted < stack_at(first).count) {
            f_0009d2b0(first, u32(wanted), 0, 0, sp);
            return ret(u32(amount));
        }
        removed += stack_at(first).count;
        f_0009ae98(r0, index, 0, 0, sp);
    }
    return ret(u32(removed));
}

// Remove at a row (inventory, index): a stack row removes the stack; a row at or past the end is
// the counted-item row and takes one counted item, when there is one (the count never goes below
// zero: a stale row selected after the last counted item went would otherwise show -1).
GUEST_FN(f_0009ae98) {
    auto& inv = inv_at(r0);
    const u32 n = stack_count(inv);
    if (r1 >= n) {
        if (inv.countedTotal > 0) inv.countedTotal -= 1;
        return 0;
    }
    for (u32 i = r1; i + 1 < n; i++) {
        auto& to = stack_at(stack_addr(inv, i));
        const auto& from = stack_at(stack_addr(inv, i + 1));
        to.type = from.type;
        to.count = from.count;
        to.capacity = from.capacity;
    }
    inv.stacks.end -= sizeof(ItemStack);
    vcall(inv.stacks.end, 0, 0, 0, 0, sp);
    f_0009ade0(r0, 0, 0, 0, sp);
    return 0;
}

// Sort (inventory): passes of neighbour swaps by ascending type until one swaps nothing; stacks of
// one type keep their order.
GUEST_FN(f_0009ade0) {
    auto& inv = inv_at(r0);
    const u32 n = stack_count(inv);
    if (n < 2) return 0;
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (u32 i = 0; i + 1 < n; i++) {
            auto& a = stack_at(stack_addr(inv, i));
            auto& b = stack_at(stack_addr(inv, i + 1));
            if (a.type > b.type) {
                swap_data(a, b);
                swapped = true;
            }
        }
    }
    return 0;
}

// ---- stacks ----

// Default stack: no type, nothing in it, capacity 1.
GUEST_FN(f_0009d1d0) {
    ref<ItemStack>(r0) = {gaddr(vt_ItemStack), Item::None, 0, 1};
    return ret(r0);
}

// Mergeable (stack, incoming): the same type and room left (unsigned comparison).
GUEST_FN(f_0009d23c) {
    const auto& s = stack_at(r0);
    return ret(s.type == stack_at(r1).type && u32(s.count) < u32(s.capacity) ? 1 : 0);
}

// Merge (stack, incoming): true when the incoming stack was emptied.
GUEST_FN(f_0009d268) {
    auto& s = stack_at(r0);
    auto& incoming = stack_at(r1);
    const u32 room = u32(s.capacity - s.count), n = u32(incoming.count);
    if (n <= room) {
        s.count += s32(n);
        incoming.count = 0;
        return ret(1);
    }
    s.count = s.capacity;
    incoming.count -= s32(room);
    return ret(0);
}

GUEST_FN(f_0009d2b0) {
    stack_at(r0).count -= s32(r1);
    return 0;
}
GUEST_FN(f_0009d2c0) { return ret(u32(stack_at(r0).capacity - stack_at(r0).count)); }

// Item type classes: weapons and equipment (by type, by stack), not those, ammunition, money,
// upgrades.
GUEST_FN(f_0009d2d0) { return ret(in(s32(r0), 0, 6)); }
GUEST_FN(f_0009ddc8) { return ret(in(stack_at(r0).type, 0, 6)); }
GUEST_FN(f_0009de08) { return ret(!in(s32(r0), 0, 6)); }
GUEST_FN(f_0009d210) { return ret(in(stack_at(r0).type, Item::FirstAmmo, Item::LastAmmo)); }
GUEST_FN(f_0009d1f8) { return ret(in(stack_at(r0).type, Item::FirstMoney, Item::LastMoney)); }
GUEST_FN(f_0009d228) { return ret(in(s32(r0), Item::FirstUpgrade, Item::LastUpgrade)); }
