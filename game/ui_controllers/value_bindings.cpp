// Value bindings: a named property of a signed 32-bit value with a name for each meaningful
// value, kept in two sorted tables (by value and by name); creation and registration, the names
// added one by one, the text and measure of the current value, the choice menu with one item per
// named value, and the destructor.
#include <cstring>

#include "game/ui_controllers/screen_parts.h"
#include "game/ui_toolkit/binding_menu_layout.h"
#include "game/ui_toolkit/bindings_layout.h"
#include "game/ui_toolkit/ui_node_layout.h"
#include "guest_data.h"
#include "protos.h"

using namespace uielem;

namespace {

// The text shown for a value without a name, the name of the choice list, and the room added
// to a measured text.
constexpr char16_t kUnnamedValue[] = u"?";
constexpr char16_t kChoiceList[] = u"value_choices";
constexpr float kMeasurePadding = 8.0f;
constexpr u32 FONT_MEASURE = 9;

struct ValueNameEntry {
    s32 value;
    WString text;
};
struct NameValueEntry {
    WString text;
    s32 value;
};
static_assert(sizeof(ValueNameEntry) == 24 && sizeof(NameValueEntry) == 24);
constexpr u32 ENTRY = 24;

struct Table {
    u32 begin, end, cap, alloc;
};
struct Binding {
    u32 vtable;
    u32 variable;
    u32 unset;
    CallbackHolder getter;  // +12
    CallbackHolder setter;  // +28
    Table valueNames;       // +44
    Table nameValues;       // +60
};
static_assert(offsetof(Binding, valueNames) == 44 && offsetof(Binding, nameValues) == 60 &&
              sizeof(Binding) == 76);

Binding& binding(u32 a) { return ref<Binding>(a); }

// Text order: unit by unit, then the shorter first.
int compare_text(const WString& a, const WString& b) {
    const u32 na = (a.end - a.begin) / 2, nb = (b.end - b.begin) / 2;
    for (u32 i = 0; i < na && i < nb; i++) {
        const u16 x = ref<u16>(a.begin + 2 * i), y = ref<u16>(b.begin + 2 * i);
        if (x != y) return x < y ? -1 : 1;
    }
    return na == nb ? 0 : (na < nb ? -1 : 1);
}
bool less_entry(u32 entry, u32 key, bool by_value) {
    if (by_value) return ref<ValueNameEntry>(entry).value < ref<ValueNameEntry>(key).value;
    return compare_text(ref<NameValueEntry>(entry).text, ref<NameValueEntry>(key).text) < 0;
}
bool equal_entry(u32 entry, u32 key, bool by_value) {
    if (by_value) return ref<ValueNameEntry>(entry).value == ref<ValueNameEntry>(key).value;
    return compare_text(ref<NameValueEntry>(entry).text, ref<NameValueEntry>(key).text) == 0;
}
// The first entry whose key is not less than the key's.
u32 lower_bound(const Table& t, u32 key, bool by_value) {
    u32 first = t.begin, count = (t.end - t.begin) / ENTRY;
    while (count > 0) {
        const u32 half = count / 2, mid = first + half * ENTRY;
        if (less_entry(mid, key, by_value)) {
            first = mid + ENTRY;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return first;
}
// A copy of an entry (its text copied) at `dst`.
void copy_entry(u32 dst, u32 src, bool by_value, u32 sp) {
    std::memcpy(ptr<void>(dst), ptr<void>(src), ENTRY);
    WString& text = by_value ? ref<ValueNameEntry>(dst).text : ref<NameValueEntry>(dst).text;
    const WString& from = by_value ? ref<ValueNameEntry>(src).text : ref<NameValueEntry>(src).text;
    text = {};
    wstring_copy(text, from, sp);
}
void free_text(u32 entry, bool by_value, u32 sp) {
    wstring_free(by_value ? ref<ValueNameEntry>(entry).text : ref<NameValueEntry>(entry).text, sp);
}

// Inserts a copy of the entry at `pos`; a full table grows to one entry, then twice its count.
void insert_at(Table& t, u32 pos, u32 entry, bool by_value, u32 sp) {
    if (t.end != t.cap) {
        if (t.end != pos) std::memmove(ptr<void>(pos + ENTRY), ptr<void>(pos), t.end - pos);
        copy_entry(pos, entry, by_value, sp);
        t.end += ENTRY;
        return;
    }
    const u32 n = (t.end - t.begin) / ENTRY, grown = n ? 2 * n : 1;
    const u32 block = lo32(f_0020e1b8(gaddr(&t.alloc), grown * ENTRY, 0, 0, sp));
    if (!block) screens::out_of_memory("value binding table");
    const u32 before = pos - t.begin;
    if (before) std::memcpy(ptr<void>(block), ptr<void>(t.begin), before);
    copy_entry(block + before, entry, by_value, sp);
    if (t.end != pos) std::memcpy(ptr<void>(block + before + ENTRY), ptr<void>(pos), t.end - pos);
    if (t.begin) f_0027e660(t.begin, 0, 0, 0, sp);
    t.begin = block;
    t.end = block + (n + 1) * ENTRY;
    t.cap = block + grown * ENTRY;
}
// Insert-unique: {position, inserted}.
void insert_unique(u32 result, u32 table, u32 entry, bool by_value, u32 sp) {
    auto& t = ref<Table>(table);
    const u32 pos = lower_bound(t, entry, by_value);
    if (pos != t.end && equal_entry(pos, entry, by_value)) {
        ref<u32>(result) = pos;
        ref<u8>(result + 4) = 0;
        return;
    }
    const u32 offset = pos - t.begin;
    insert_at(t, pos, entry, by_value, sp);
    ref<u32>(result) = t.begin + offset;
    ref<u8>(result + 4) = 1;
}

void free_table(Table& t, bool by_value, u32 sp) {
    for (u32 e = t.begin; e != t.end; e += ENTRY) free_text(e, by_value, sp);
    if (t.begin) f_0027e660(t.begin, 0, 0, 0, sp);
    t.begin = t.end = t.cap = 0;
}

// The binding's value: its variable, else its getter.
s32 current_value(u32 b, u32 a, u32 c, u32 sp) {
    const auto& x = binding(b);
    if (x.variable) return ref<s32>(x.variable);
    if (!x.getter.manager) return 0;
    return s32(lo32(call_ind(ref<u32>((x.getter.manager & ~1u) + 4), gaddr(x.getter.storage), a, c, 0, sp)));
}

// A node of `size` bytes from the default allocator, made by `construct`.
u32 node(u32 size, u32 sp) {
    const u32 n = allocate(size, sp);
    if (!n) screens::out_of_memory("value binding menu");
    return n;
}

}  // namespace

// The menu items' call: the binding's set value with the item's bound value.
GUEST_TABLE(vt_ValueChoiceCall, f_0020dd2c, f_0020dbe4);

// Create and register (result slot, name, getter holder, setter holder).
GUEST_FN(f_0020e4d0) {
    const u32 b = allocate(sizeof(Binding), sp);
    if (!b) screens::out_of_memory("value binding");
    f_0020d5dc(b, r2, r3, 0, sp);
    SharedPtr& result = ref<SharedPtr>(r0);
    result = screens::owned_shared(b, sp);
    if (!result.ctrl) screens::out_of_memory("value binding");
    SharedPtr copy;
    shared_copy(copy, result);
    f_003085a0(lo32(f_00307710(0, 0, 0, 0, sp)), r1, gaddr(&copy), 0, sp);
    shared_release(copy, sp);
    return ret(r0);
}

// Add a value name (binding, text, pointer to the value); a repeated value or text keeps its first.
GUEST_FN(f_00213e54) {
    const s32 value = ref<s32>(r2);
    ValueNameEntry vn{value, ref<WString>(r1)};
    NameValueEntry nv{ref<WString>(r1), value};
    u32 result[2];
    f_00213d1c(gaddr(result), r0 + offsetof(Binding, valueNames), gaddr(&vn), 0, sp);
    f_00213944(gaddr(result), r0 + offsetof(Binding, nameValues), gaddr(&nv), 0, sp);
    return ret(0);
}
GUEST_FN(f_00213d1c) {
    insert_unique(r0, r1, r2, true, sp);
    return ret(r0);
}
GUEST_FN(f_00213aa0) {
    insert_at(ref<Table>(r0), r1, r2, true, sp);
    return ret(r0);
}
GUEST_FN(f_00213944) {
    insert_unique(r0, r1, r2, false, sp);
    return ret(r0);
}
GUEST_FN(f_002136c8) {
    insert_at(ref<Table>(r0), r1, r2, false, sp);
    return ret(r0);
}
// Table allocate (allocator, size).
GUEST_FN(f_0020e1b8) { return f_0027e7c4(r1, 0, 0, 0, StackArgs(sp, {0, 0}).sp); }

// Text of a value (result, binding, pointer to the value).
GUEST_FN(f_0020e2d4) {
    const auto& t = binding(r1).valueNames;
    ValueNameEntry key{ref<s32>(r2), {}};
    const u32 pos = lower_bound(t, gaddr(&key), true);
    WString& out = ref<WString>(r0);
    out = {};
    if (pos != t.end && ref<ValueNameEntry>(pos).value == key.value)
        wstring_copy(out, ref<ValueNameEntry>(pos).text, sp);
    else
        wstring_from(out, kUnnamedValue, sp);
    return ret(r0);
}
// Text of the current value (result, binding, a, b).
GUEST_FN(f_0020e3dc) {
    s32 v = current_value(r1, r2, r3, sp);
    return f_0020e2d4(r0, r1, gaddr(&v), 0, sp);
}
// Measure of the current value's text (binding, a, b).
GUEST_FN(f_0020e434) {
    s32 v = current_value(r0, r1, r2, sp);
    const u32 font = ref<SharedPtr>(lo32(f_0030ebe8(0, 0, 0, 0, sp))).obj;
    WString text{};
    f_0020e2d4(gaddr(&text), r0, gaddr(&v), 0, sp);
    u32 record[4] = {};
    // The measure writes its box into the record (r0) for the font in r1.
    if (font) call_ind(slot_of(font, FONT_MEASURE), gaddr(record), font, gaddr(&text), 0, sp);
    wstring_free(text, sp);
    return ret(u32(arm_f2iz(asf(record[2]) + kMeasurePadding)));
}
// Choice menu (result slot, binding): a panel holding a list with one item per named value.
GUEST_FN(f_0020e5fc) {
    const u32 b = r1;
    SharedPtr layout{0, 0};
    f_00347178(gaddr(&layout), 0, 0, 0, sp);
    WString name{};
    wstring_from(name, kChoiceList, sp);
    const u32 list_node = node(UI_BOX_PANEL_SIZE, sp);
    f_00345b54(list_node, gaddr(&layout), gaddr(&name), 0, sp);
    SharedPtr list = screens::owned_shared(list_node, sp);
    wstring_free(name, sp);
    shared_release(layout, sp);
    const auto& t = binding(b).valueNames;
    for (u32 e = t.begin; e != t.end; e += ENTRY) {
        const auto& entry = ref<ValueNameEntry>(e);
        WString text{};
        wstring_copy(text, entry.text, sp);
        const u32 block = lo32(f_0027e8e8(16, 0, 0, 0, sp));
        if (!block) screens::out_of_memory("value binding menu");
        const u32 call[4] = {img(guest_addr_of(f_0020dbb0)), 0, b, u32(entry.value)};
        std::memcpy(ptr<void>(block), call, sizeof call);
        CallbackHolder holder{gaddr(vt_ValueChoiceCall), {block, 0, 0}};
        const u32 action_node = node(sizeof(ActionBinding), sp);
        f_003153dc(action_node, gaddr(&holder), 0, 0, sp);
        SharedPtr action = screens::owned_shared(action_node, sp);
        f_0020d4b8(gaddr(&holder), 0, 0, 0, sp);
        const u32 item_node = node(sizeof(BindingMenuItem), sp);
        f_00313014(item_node, gaddr(&text), gaddr(&text), gaddr(&action), sp);
        SharedPtr item = screens::owned_shared(item_node, sp);
        SharedPtr item_copy;
        shared_copy(item_copy, item);
        f_00333ff0(list.obj, gaddr(&item_copy), 0, 0, sp);
        shared_release(item_copy, sp);
        shared_release(item, sp);
        shared_release(action, sp);
        wstring_free(text, sp);
    }
    const u32 panel_node = node(sizeof(UiScrollPanel), sp);
    f_00346524(panel_node, 0, 1, 0, sp);
    SharedPtr& result = ref<SharedPtr>(r0);
    result = screens::owned_shared(panel_node, sp);
    f_00333ff0(panel_node, gaddr(&list), 0, 0, sp);
    shared_release(list, sp);
    return ret(r0);
}
// Destroy (binding) and destroy and free.
GUEST_FN(f_0020eb88) {
    auto& x = binding(r0);
    x.vtable = gaddr(vt_ValueBinding);
    free_table(x.nameValues, false, sp);
    free_table(x.valueNames, true, sp);
    f_0020d4b8(r0 + offsetof(Binding, setter), 0, 0, 0, sp);
    f_0020d4b8(r0 + offsetof(Binding, getter), 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_0020ecdc) {
    f_0020eb88(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
