// The store's list sources and screen factory: the offer list rebuilt from the item definitions,
// its row texts, the reload of the request list from the shared request record, the widget
// factory of the store screen's layout, and the template formatter of one number.
#include "game/gamedata/inventory_layout.h"
#include "game/net/request_record.h"
#include "game/player/player_layout.h"
#include "game/screens/widget_classes.h"
#include "game/ui_widgets/stations/store_station_data.h"
#include "game/ui_widgets/stations/store_station_layout.h"
#include "game/ui_widgets/widget_shared.h"
#include "game/world/game_world_layout.h"
#include "guest_data.h"
#include "protos.h"

namespace ss = store_station;

// Owning blocks of the factory's widgets, the label pair's, and the empty result's block.
GUEST_TABLE(vt_StoreTitleBlock, f_000a0b44, f_000a0c10, f_000a0b50);
GUEST_TABLE(vt_StoreActionBlock, f_000a0b48, f_000a0c24, f_000a0b80);
GUEST_TABLE(vt_StoreItemPanelBlock, f_000a0b4c, f_000a0c38, f_000a0bb0);
GUEST_TABLE(vt_StoreLabelPairBlock, f_000a53dc, f_000a5514, f_000a5424);
GUEST_TABLE(vt_StoreFactoryEmptyBlock, f_000a53e0, f_000a5528, f_000a5454);

namespace {

constexpr u32 LABEL_BUTTON_SIZE = 356, STATE_BUTTON_SIZE = 356, ITEM_PANEL_SIZE = 220, LABEL_PAIR_SIZE = 112;
constexpr u32 BUTTON_RELEASE_SOUND = 144;
// The panel's tab bar, and the tab the bar shows.
constexpr u32 PANEL_TAB_BAR = 180, TAB_BAR_SHOWN = 124;
constexpr s32 REQUEST_TAB = 2;

StoreSource& source(u32 a) { return ref<StoreSource>(a); }
s32 item_of(u32 src, u32 i) { return ref<StoreOffer>(source(src).begin + 8 * i).item; }

// The text-table text of a key held in a guest string.
void text_of_key(u32 out, const WString& key, u32 sp) {
    f_00359ebc(out, lo32(f_0035a2ec(0, 0, 0, 0, sp)), gaddr(&key), 0, sp);
}

uint64_t keyed_text(u32 out, const char16_t* key, u32 sp) {
    ref<WString>(out) = screens::localised(key, sp);
    return ret(out);
}

// A row text whose key the item definitions give (out, key maker, item).
uint64_t item_key_text(u32 out, fn_t key_of, s32 item, u32 sp) {
    WString key{};
    key_of(gaddr(&key), u32(item), 0, 0, sp);
    ref<WString>(out) = WString{};
    text_of_key(out, key, sp);
    screens::free_wstring(key, sp);
    return ret(out);
}

uint64_t filled(u32 out, const char16_t* templ, s32 value, u32 sp) {
    WString t = screens::make_wstring(templ, sp);
    f_000a2574(out, gaddr(&t), gaddr(&value), 0, sp);
    screens::free_wstring(t, sp);
    return ret(out);
}

u32 allocate(u32 size, const char* what, u32 sp) {
    const u32 w = screens::allocate_widget(size, sp);
    if (!w) widgetshared::out_of_memory(what);
    return w;
}

uint64_t wrap(u32 out, u32 widget, u32* table, u32 sp) {
    ref<SharedPtr>(out) = widgetshared::make_owning(widget, gaddr(table), sp);
    return ret(out);
}

}  // namespace

// Rebuilds the offer list (source, world): every store item the store lists now, in id order,
// with whether the player can buy and take it.
GUEST_FN(f_000a1ba8) {
    const u32 src = r0, world = r1;
    source(src).end = source(src).begin;
    const u32 player = ref<SharedSlot>(world + WORLD_TARGET).ptr.obj;
    const u32 inventory = player ? ref<Player>(player).inventory.ptr.obj : 0;
    for (s32 g = 0; g < STORE_ITEM_IDS; g++) {
        if (!(lo32(f_0009d30c(u32(g), world, 0, 0, sp)) & 0xFF)) continue;
        if (!(lo32(f_0009de08(u32(g), 0, 0, 0, sp)) & 0xFF)) continue;
        const bool can_buy = lo32(f_0009da4c(u32(g), world, 0, 0, sp)) & 0xFF;
        ItemStack record{};
        f_0009ecfc(gaddr(&record), u32(g), 0, 0, sp);
        const bool can_take = lo32(f_0009b160(inventory, gaddr(&record), player, 0, sp)) & 0xFF;
        StoreOffer e{g, s8(can_buy && can_take ? 1 : 0), {}};
        StoreSource& s = source(src);
        if (s.end != s.cap) {
            ref<StoreOffer>(s.end) = e;
            s.end += sizeof(StoreOffer);
        } else {
            f_000a19d4(src + 4, s.end, gaddr(&e), 0, sp);
        }
    }
    return ret(src);
}

// Inserts an entry (vector, position, entry): a full vector doubles its storage (one entry when
// empty). The entry is read before anything moves, so it may lie inside the vector.
GUEST_FN(f_000a19d4) {
    const u32 vec = r0, pos = r1;
    const StoreOffer e = ref<StoreOffer>(r2);
    u32& begin = ref<u32>(vec);
    u32& end = ref<u32>(vec + 4);
    u32& cap = ref<u32>(vec + 8);
    if (end == cap) {
        const u32 bytes = cap - begin;
        const u32 grown = bytes ? 2 * bytes : sizeof(StoreOffer);
        const u32 storage = lo32(f_0027e8e8(grown, 0, 0, 0, sp));
        if (!storage) widgetshared::out_of_memory("store offer list");
        const u32 before = pos - begin, after = end - pos;
        if (before) std::memmove(ptr<u8>(storage), ptr<u8>(begin), before);
        ref<StoreOffer>(storage + before) = e;
        if (after) std::memmove(ptr<u8>(storage + before + sizeof(StoreOffer)), ptr<u8>(pos), after);
        if (begin) f_0027e660(begin, 0, 0, 0, sp);
        begin = storage;
        end = storage + before + sizeof(StoreOffer) + after;
        cap = storage + grown;
    } else {
        std::memmove(ptr<u8>(pos + sizeof(StoreOffer)), ptr<u8>(pos), end - pos);
        ref<StoreOffer>(pos) = e;
        end += sizeof(StoreOffer);
    }
    return ret(vec);
}

// Deleting destructor (source): the entry storage, then the source itself.
GUEST_FN(f_000a1cb4) {
    if (const u32 storage = source(r0).begin) f_0027e660(storage, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Row texts (out, source, row): title and description from the item's keys, three fixed texts,
// the price, the quantity (a fixed text for items without one), and the item's two row strings.
GUEST_FN(f_000a1cf8) { return item_key_text(r0, f_0009eb24, item_of(r1, r2), sp); }
GUEST_FN(f_000a1d6c) { return item_key_text(r0, f_0009e354, item_of(r1, r2), sp); }
GUEST_FN(f_000a1de0) { return keyed_text(r0, ss::kOfferFixedKeys[0], sp); }
GUEST_FN(f_000a1ecc) { return keyed_text(r0, ss::kOfferFixedKeys[1], sp); }
GUEST_FN(f_000a1fb8) { return keyed_text(r0, ss::kOfferFixedKeys[2], sp); }
GUEST_FN(f_000a39c8) {
    const s32 price = s32(lo32(f_0009d8fc(u32(item_of(r1, r2)), 0, 0, 0, sp)));
    return filled(r0, ss::kPriceTemplate, price, sp);
}
GUEST_FN(f_000a3acc) {
    const s32 q = s32(lo32(f_0009d76c(u32(item_of(r1, r2)), 0, 0, 0, sp)));
    if (q < 0) {
        ref<WString>(r0) = screens::make_wstring(ss::kNoQuantity, sp);
        return ret(r0);
    }
    return filled(r0, ss::kQuantityTemplate, q, sp);
}
GUEST_FN(f_000a143c) {
    f_0009f108(r0, u32(item_of(r1, r2)), 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_000a1458) {
    f_0009e7f0(r0, u32(item_of(r1, r2)), 0, 0, sp);
    return ret(r0);
}

// Reloads the request list (station) from the shared record, refilling the panel when it shows
// the request tab.
GUEST_FN(f_000a1648) {
    StoreStation& st = ref<StoreStation>(r0);
    StoreEntryVector copy{};
    f_000490ac(lo32(f_00048e00(0, 0, 0, 0, sp)), gaddr(&copy), 0, 0, sp);
    f_00048344(st.requests, gaddr(&copy), 0, 0, sp);
    if (st.panel) {
        const u32 bar = ref<u32>(st.panel + PANEL_TAB_BAR);
        if (bar && ref<s32>(bar + TAB_BAR_SHOWN) == REQUEST_TAB) f_000ad600(st.panel, st.requests, 0, 0, sp);
    }
    store_entries_clear(gaddr(&copy), sp);
    if (copy.begin) f_0027e660(copy.begin, 0, 0, 0, sp);
    return ret(r0);
}

// A shared pointer owning a label pair (out, object).
GUEST_FN(f_000a17a8) { return wrap(r0, r1, vt_StoreLabelPairBlock, sp); }

// The store screen's widget factory (out, station, layout, element).
GUEST_FN(f_000a20a4) {
    const u32 out = r0, station = r1, element = r3;
    const WString& layout_name = ref<WString>(ref<SharedPtr>(r2).obj + 16);
    if (screens::same_text(layout_name, ss::kScreenLayout)) {
        const u32 name = lo32(f_00316b7c(ref<SharedPtr>(element).obj, 0, 0, 0, sp));
        const WString& n = ref<WString>(name);
        StoreStation* st = station ? &ref<StoreStation>(station) : nullptr;
        if (screens::same_text(n, ss::kTitleButton)) {
            const u32 w = allocate(LABEL_BUTTON_SIZE, "store title button", sp);
            f_000f2424(w, name, 0, element, sp);
            f_000d8c6c(w, 1, 0, 0, sp);
            if (st) st->title = w;
            return wrap(out, w, vt_StoreTitleBlock, sp);
        }
        if (screens::same_text(n, ss::kActionButton)) {
            const u32 w = allocate(STATE_BUTTON_SIZE, "store action button", sp);
            f_000eb418(w, name, 0, element, sp);
            f_000d8d78(w, 3, 0, 0, sp);
            WString sound = screens::make_wstring(ss::kActionReleaseSound, sp);
            f_000470b0(w + BUTTON_RELEASE_SOUND, sound.begin, sound.end, 0, sp);
            screens::free_wstring(sound, sp);
            return wrap(out, w, vt_StoreActionBlock, sp);
        }
        if (screens::same_text(n, ss::kItemPanel)) {
            const u32 w = allocate(ITEM_PANEL_SIZE, "store item panel", sp);
            f_000a9bc0(w, name, 0, element, StackArgs(sp, {station}).sp);
            if (st) st->panel = w;
            return wrap(out, w, vt_StoreItemPanelBlock, sp);
        }
        for (const char16_t* labels : {ss::kFirstLabels, ss::kSecondLabels}) {
            if (!screens::same_text(n, labels)) continue;
            const u32 w = allocate(LABEL_PAIR_SIZE, "store label pair", sp);
            f_000ad6c4(w, name, 0, element, sp);
            if (st) (labels == ss::kFirstLabels ? st->labelsA : st->labelsB) = w;
            return f_000a17a8(out, w, 0, 0, sp);
        }
    }
    ref<SharedPtr>(out) = widgetshared::make_empty(gaddr(vt_StoreFactoryEmptyBlock), sp);
    return ret(out);
}

// A template with placeholder 0 filled (out, template, address of the value); without that
// placeholder the copy stays as it is.
GUEST_FN(f_000a2574) {
    ref<WString>(r0) = WString{};
    screens::copy_wstring(ref<WString>(r0), ref<WString>(r1), sp);
    f_00096470(r0, 0, r2, 0, sp);
    return ret(r0);
}
