// The inventory in the save data: money, the counted-item total and an array of {item name,
// count} structures under the player's save node. Save data is outside input: on reading, names
// the registry does not know are skipped (and not added to it), counts are kept within the
// stack's capacity, and at most 99 stacks are taken; a stack of no type is not one.
#include <cstdio>
#include <string>

#include "game/docs/types.h"
#include "game/gamedata/inventory_keys.h"
#include "game/gamedata/inventory_layout.h"
#include "game/gamedata/level_helpers.h"
#include "protos.h"

using namespace inventorykeys;

namespace {

constexpr u32 CODE_S32 = 5, CODE_KEY = 13;

struct TypePair {
    u32 code, extra;
};

// One member write: the store type chosen by `choose`, the member got or inserted with it, the
// value stored by `store` (converted to the member's type).
void write(const DocCursor& c, const char16_t* key, fn_t choose, fn_t store, u32 value, u32 sp) {
    gd::Key k(key, sp);
    TypePair pair{};
    choose(gaddr(&pair), gaddr(&c), k.addr(), value, sp);
    const u32 slot = lo32(f_0033bc80(gaddr(&c), k.addr(), gaddr(&pair), 0, sp));
    store(c.document, slot, gaddr(&pair), value, sp);
}

// The element structure's definition, added to the document when it has none.
DocHandle stack_structure(u32 document, u32 sp) {
    gd::Key name(kStackStruct, sp);
    DocHandle h{};
    f_003372a0(gaddr(&h), document, name.addr(), 0, sp);
    if (h.index != -1) return h;
    f_00338dd8(gaddr(&h), document, name.addr(), 0, sp);
    const TypePair key_type{CODE_KEY, 0}, count_type{CODE_S32, 0};
    DocCursor member{};
    gd::Key item(kStackName, sp), count(kStackCount, sp);
    f_003436b0(gaddr(&member), gaddr(&h), item.addr(), gaddr(&key_type), sp);
    f_003436b0(gaddr(&member), gaddr(&h), count.addr(), gaddr(&count_type), sp);
    return h;
}

std::string narrow(const WString& s) {
    std::string out;
    for (u32 at = s.begin; at < s.end; at += 2) {
        const u16 u = ref<u16>(at);
        out.push_back(u >= 32 && u < 127 ? char(u) : '?');
    }
    return out;
}

void destroy_stacks(Inventory& inv, u32 sp) {
    for (u32 s = inv.stacks.begin; s < inv.stacks.end; s += sizeof(ItemStack)) vcall(s, 0, 0, 0, 0, sp);
    inv.stacks.end = inv.stacks.begin;
}

}  // namespace

// Write (inventory, save node cursor).
GUEST_FN(f_0009c0b0) {
    const auto& inv = ref<Inventory>(r0);
    const DocCursor node = ref<DocCursor>(r1);
    s32 money = inv.money, counted = inv.countedTotal;
    write(node, kMoney, f_0009b4cc, f_003442a4, gaddr(&money), sp);
    write(node, kCounted, f_0009b4cc, f_003442a4, gaddr(&counted), sp);

    const u32 n = (inv.stacks.end - inv.stacks.begin) / sizeof(ItemStack);
    DocValueRef list = gd::child_array(node, kStackList, sp);
    if (list.node == -1 || gd::element_count(list, sp) != n) {
        const DocHandle structure = stack_structure(node.document, sp);
        f_003396b4(gaddr(&list), node.document, gaddr(&structure), n, sp);
        write(node, kStackList, f_0009b288, f_003439d4, gaddr(&list), sp);
    }
    for (u32 i = 0; i < n; i++) {
        const auto& stack = ref<ItemStack>(inv.stacks.begin + i * sizeof(ItemStack));
        const DocCursor element = gd::element(list, i, sp);
        WString name{};
        f_000a0868(gaddr(&name), u32(stack.type), 0, 0, sp);
        write(element, kStackName, f_0009b418, f_00344c18, gaddr(&name), sp);
        gd::free_string(name, sp);
        u32 count = u32(stack.count);
        write(element, kStackCount, f_0009b35c, f_003443d4, gaddr(&count), sp);
    }
    return 0;
}

// Read (inventory, save node cursor): replaces the whole content.
GUEST_FN(f_0009c9d8) {
    auto& inv = ref<Inventory>(r0);
    const DocCursor node = ref<DocCursor>(r1);
    if (!gd::valid(node)) {
        inv.countedTotal = 0;
        inv.money = 0;
        destroy_stacks(inv, sp);
        return 0;
    }
    inv.money = gd::read_int(node, kMoney, 0, sp);
    inv.countedTotal = gd::read_int(node, kCounted, 0, sp);
    const DocValueRef list = gd::child_array(node, kStackList, sp);
    const u32 n = list.node == -1 ? 0 : gd::element_count(list, sp);
    destroy_stacks(inv, sp);

    u32 skipped = 0;
    std::string first_skipped;
    for (u32 i = 0; i < n; i++) {
        if ((inv.stacks.end - inv.stacks.begin) / sizeof(ItemStack) >= INVENTORY_MAX_STACKS) {
            skipped += n - i;
            break;
        }
        const DocCursor element = gd::element(list, i, sp);
        WString name{};
        gd::read_text(name, element, kStackName, sp);
        s32 type = 0;
        const bool known = item_type_of(name, type, sp) && type != Item::None;
        if (!known && !skipped++) first_skipped = narrow(name);
        gd::free_string(name, sp);
        if (!known) continue;
        const s32 count = gd::read_int(element, kStackCount, 0, sp);
        ItemStack stack{};
        f_0009ecfc(gaddr(&stack), u32(type), u32(count), 0, sp);
        stack.count = stack.count < 0 ? 0 : stack.count > stack.capacity ? stack.capacity : stack.count;
        inventory_append(inv, stack, sp);
        vcall(gaddr(&stack), 0, 0, 0, 0, sp);
    }
    if (skipped)
        std::fprintf(
            stderr,
            "[INVENTORY] skipped %u saved stacks (unknown item or more than %u stacks; first: \"%s\")\n",
            skipped, INVENTORY_MAX_STACKS, first_skipped.c_str());
    return 0;
}
