// Texts of the inventory and shop lists: one row per stack and one for the counted item after
// them. Each row gets its type's localised name and description, two row strings by type class,
// a count text and a price text with the number put into the template's placeholder 0.
#include <vector>

#include "game/core/log_types.h"
#include "game/gamedata/inventory_keys.h"
#include "game/gamedata/inventory_layout.h"
#include "game/gamedata/level_helpers.h"
#include "protos.h"

using namespace inventorykeys;

namespace {

// The number format the row texts use: decimal point, group separator every three digits.
const NumberFormat kRowNumbers = {u'.', u',', 3, u':', u':'};

bool in(s32 type, s32 lo, s32 hi) { return type >= lo && type <= hi; }

// The row's stack, or 0 for the counted-item row: any row past the last stack, and a negative
// row too (which names no stack).
u32 row_stack(u32 inventory, u32 row) {
    const auto& inv = ref<Inventory>(inventory);
    const u32 n = (inv.stacks.end - inv.stacks.begin) / sizeof(ItemStack);
    return row < n ? inv.stacks.begin + row * sizeof(ItemStack) : 0;
}
u32 row_type(u32 inventory, u32 row) {
    const u32 s = row_stack(inventory, row);
    return s ? u32(ref<ItemStack>(s).type) : u32(Item::Counted);
}

// The text-table text of a key string.
void localised(u32 result, u32 key, u32 sp) {
    f_00359ebc(result, lo32(f_0035a2ec(0, 0, 0, 0, sp)), key, 0, sp);
}
void localised(u32 result, const char16_t* key, u32 sp) {
    gd::Key k(key, sp);
    localised(result, k.addr(), sp);
}

// A template literal with placeholder 0 filled with a value.
void filled(u32 result, const char16_t* text, s32 value, u32 sp) {
    gd::make_string(ref<WString>(result), text, sp);
    f_0009bbb4(result, gaddr(&value), 0, 0, sp);
}

}  // namespace

// Name key of a type (result, type).
GUEST_FN(f_0009e354) {
    const s32 t = s32(r1);
    auto& out = ref<WString>(r0);
    if (in(t, 0, Item::LastUpgrade)) {
        gd::make_string(out, kNameKeys[t], sp);
    } else {
        gd::empty_string(out, sp);
        f_0009e314(r0, gaddr(kNameKeyFormat), r1, 0, sp);
    }
    return ret(r0);
}

// Description key of a type (result, type): the name key and a suffix; type 15 its own key.
GUEST_FN(f_0009eb24) {
    if (s32(r1) == Item::Single) {
        gd::make_string(ref<WString>(r0), kSingleDescriptionKey, sp);
        return ret(r0);
    }
    WString name{};
    f_0009e354(gaddr(&name), r1, 0, 0, sp);
    f_0005ca3c(r0, gaddr(&name), gaddr(kDescriptionSuffix), 0, sp);
    gd::free_string(name, sp);
    return ret(r0);
}

// First row string of a type (result, type).
GUEST_FN(f_0009e7f0) {
    const s32 t = s32(r1);
    const char16_t* text = in(t, Item::FirstAmmo, Item::LastAmmo)         ? kFirstAmmo
                           : t == Item::Counted                           ? kFirstCounted
                           : t == Item::Single                            ? kFirstSingle
                           : in(t, Item::FirstUpgrade, Item::LastUpgrade) ? kFirstUpgrade
                                                                          : kFirstDefault;
    gd::make_string(ref<WString>(r0), text, sp);
    return ret(r0);
}

// Second row string of a type (result, type).
GUEST_FN(f_0009f108) {
    const s32 t = s32(r1);
    const char16_t* text = in(t, Item::FirstAmmo, Item::LastAmmo)         ? kSecondAmmo[t - Item::FirstAmmo]
                           : t == Item::Counted                           ? kSecondCounted
                           : t == Item::Single                            ? kSecondSingle
                           : in(t, Item::FirstUpgrade, Item::LastUpgrade) ? kSecondUpgrade
                                                                          : kSecondDefault;
    gd::make_string(ref<WString>(r0), text, sp);
    return ret(r0);
}

// Placeholder fill (text, pointer to the value): placeholder 0 replaced by the formatted value;
// a text without it is left as it is.
GUEST_FN(f_0009bbb4) {
    auto& text = ref<WString>(r0);
    Placeholder p{};
    f_00348a4c(gaddr(&p), r0, 0, 0, sp);
    if (p.position >= 0) {
        WString number{};
        gd::empty_string(number, sp);
        f_00349180(gaddr(&number), gaddr(&kRowNumbers), r1, gaddr(&p.format), sp);
        const u32 len = wstring_length(text);
        const u32 from = u32(p.position) < len ? u32(p.position) : len;
        const u32 to = u32(p.position) + u32(p.length) < len ? u32(p.position) + u32(p.length) : len;
        std::vector<u16> units(ptr<u16>(text.begin), ptr<u16>(text.begin) + from);
        units.insert(units.end(), ptr<u16>(number.begin), ptr<u16>(number.end));
        units.insert(units.end(), ptr<u16>(text.begin) + to, ptr<u16>(text.end));
        gd::assign(text, gaddr(units.data()), gaddr(units.data() + units.size()), sp);
        gd::free_string(number, sp);
    }
    gd::free_string(p.format, sp);
    return ret(r0);
}

// Localised name and description of a row's type (result, inventory, row).
GUEST_FN(f_0009ba0c) {
    WString key{};
    f_0009e354(gaddr(&key), row_type(r1, r2), 0, 0, sp);
    localised(r0, gaddr(&key), sp);
    gd::free_string(key, sp);
    return ret(r0);
}
GUEST_FN(f_0009bae0) {
    WString key{};
    f_0009eb24(gaddr(&key), row_type(r1, r2), 0, 0, sp);
    localised(r0, gaddr(&key), sp);
    gd::free_string(key, sp);
    return ret(r0);
}

// Row strings of a row's type (result, inventory, row).
GUEST_FN(f_0009adb4) { return f_0009e7f0(r0, row_type(r1, r2), 0, 0, sp); }
GUEST_FN(f_0009ad88) { return f_0009f108(r0, row_type(r1, r2), 0, 0, sp); }

// Count text (result, inventory, row): the stack's count in its template; a fixed text for the
// counted-item row.
GUEST_FN(f_0009bee4) {
    const u32 s = row_stack(r1, r2);
    if (!s)
        gd::make_string(ref<WString>(r0), kCountedCountText, sp);
    else
        filled(r0, kCountTemplate, ref<ItemStack>(s).count, sp);
    return ret(r0);
}

// Price text (result, inventory, row, selector): the stack's value in its template; the counted
// item's unit price in another.
GUEST_FN(f_0009bc9c) {
    const u32 s = row_stack(r1, r2);
    if (s)
        filled(r0, kPriceTemplate, s32(lo32(f_0009d570(s, r3, 0, 0, sp))), sp);
    else
        filled(r0, kCountedPriceTemplate, s32(lo32(f_0009d458(u32(Item::Counted), r3, 0, 0, sp))), sp);
    return ret(r0);
}

// The three fixed texts of the list views (result).
GUEST_FN(f_0009b748) {
    localised(r0, kListHeaderKey, sp);
    return ret(r0);
}
GUEST_FN(f_0009b834) {
    localised(r0, kListEmptyKey, sp);
    return ret(r0);
}
GUEST_FN(f_0009b920) {
    localised(r0, kListFooterKey, sp);
    return ret(r0);
}
