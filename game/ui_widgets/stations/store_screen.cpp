// The store station's screen: opening it from the store's layout, showing one of its three tabs
// (buy, sell, request) with the counters of the player's inventory, and the named notifications
// of its widgets with the trades the player confirms.
#include "game/camera/utility_support.h"
#include "game/gamedata/inventory_layout.h"
#include "game/net/request_record.h"
#include "game/player/player_layout.h"
#include "game/screens/widget_classes.h"
#include "game/ui_controllers/overlay_names.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/ui_widgets/stations/station_blocks.h"
#include "game/ui_widgets/stations/store_station_data.h"
#include "game/ui_widgets/stations/store_station_layout.h"
#include "game/ui_widgets/widget_shared.h"
#include "game/world/game_world_layout.h"
#include "guest_data.h"
#include "protos.h"

namespace ss = store_station;

// The screen factory's call record (manager, invoker) and the member operation it binds; the
// dialog page's owning block.
GUEST_TABLE(vt_StoreFactoryCall, f_000a0b08, f_000a0e98);
// Slot 0 supplies the code word of the bound member that f_000a2ae4 builds; it is read as a table
// entry instead of being called through the table.
GUEST_TABLE(vt_StoreFactoryMember, f_000a20a4);
GUEST_TABLE(vt_StoreDialogPageBlock, f_000a53ec, f_000a5564, f_000a54e4);

namespace {

constexpr u32 DIALOG_PAGE_SIZE = 84;
constexpr s32 kDialogLength = 1100;
constexpr float kOpaque = 1.0f;
constexpr u32 kPlayerInStore = 0x2000;
// These numbers double as indices: the tab names compared in f_000a43e0 stand in the same order,
// so a reordering must be made in both places. The names ss::kBuyTab and ss::kSellTab are texts,
// not these numbers.
constexpr s32 kBuyTab = 0, kSellTab = 1, kRequestTab = 2;
// Values of controller.kind. Zero has no name here and is tested as "no dialog open", the state
// trade_button needs before it starts a new one.
constexpr s32 kMessage = 1, kQuestion = 2, kWaiting = 3;
constexpr s32 kClosing = 5, kSpecialItem = 7;
constexpr u32 kReportNamed = 10;
constexpr u32 kEventBought = 1198, kEventRequestTab = 40004, kEventKind = 15;
// Raw byte offsets into the panel and its tab bar. The bar's three tab references sit at 88, 100
// and 112, twelve bytes apart, so 124 is the word just after the third.
constexpr u32 PANEL_TAB_BAR = 180, PANEL_SELECTED = 216, TAB_BAR_SHOWN = 124;
// Slot numbers shared by the lists shown in the panel. In vt_StoreOfferSource slot 2 is the entry
// count and slot 6 the availability, which itself goes on through slot 13.
constexpr u32 SOURCE_COUNT = 2, SOURCE_AVAILABLE = 6;

StoreStation& S(u32 s) { return ref<StoreStation>(s); }
u32 controller_of(u32 s) { return s + offsetof(StoreStation, controller); }
u32 page_of(u32 s) { return s + offsetof(StoreStation, page); }
u32 player_of(u32 s, u32 sp) { return lo32(f_00177ff8(s, 0, 0, 0, sp)); }
// Gives 0 both without a player and for a player without an inventory, so callers need only one
// test before they touch money or rows.
u32 inventory_of(u32 s, u32 sp) {
    const u32 p = player_of(s, sp);
    return p ? ref<Player>(p).inventory.ptr.obj : 0;
}
// Only the low byte carries a bool result; the bits above it are ignored, so a word such as 0x100
// reads as false.
bool answer(uint64_t r) { return lo32(r) & 0xFF; }

// A missing source counts as empty, which lets in_list refuse every row of it without a separate
// null test.
s32 source_count(u32 src, u32 sp) { return src ? s32(lo32(vcall(src, SOURCE_COUNT, 0, 0, 0, sp))) : 0; }
bool in_list(u32 src, s32 row, u32 sp) { return row >= 0 && row < source_count(src, sp); }

// Hands the question to the controller and frees the local text afterwards. Putting the dialog on
// the screen is a separate step, done by show_dialog.
void ask(u32 s, const char16_t* key, u32 sp) {
    WString text = screens::localised(key, sp);
    f_001d4f8c(controller_of(s), gaddr(&text), 0, 0, sp);
    screens::free_wstring(text, sp);
}
void tell(u32 s, const char16_t* key, u32 sp) {
    WString text = screens::localised(key, sp);
    f_001d507c(controller_of(s), gaddr(&text), 0, 0, sp);
    screens::free_wstring(text, sp);
}
void show_dialog(u32 s, u32 sp) {
    f_001d3a90(controller_of(s), s + offsetof(StoreStation, screenObject), 0, 0, sp);
}
void close_dialog(u32 s, u32 sp) { f_001d3d50(controller_of(s), 0, 0, 0, sp); }

// Without a reporter the event is dropped silently. The name stays owned by the caller, which
// frees it after this returns.
void report(u32 code, const WString& name, u32 sp) {
    if (const u32 reporter = lo32(f_000a0d5c(0, 0, 0, 0, sp)))
        vcall(reporter, kReportNamed, code, kEventKind, gaddr(&name), sp);
}

// Under the layout's root list, the container of a name (empty when there is none).
SharedPtr container_of(const SharedPtr& layout, const char16_t* name, u32 sp) {
    // Both paths return a reference the caller has to give back with release_element, even when it
    // is empty.
    if (!layout.obj) return screens::empty_element(sp);
    SharedPtr c{};
    f_0031c07c(gaddr(&c), layout.obj, gaddr(name), 0, sp);
    return c;
}

void set_heading(const SharedPtr& layout, u32 sp) {
    SharedPtr box = container_of(layout, ss::kHeadingContainer, sp);
    if (box.obj) {
        SharedPtr found = screens::find_below(box.obj, ss::kHeadingText, sp);
        // The cast yields a second reference beside the one found, so both are released below,
        // also when the element turns out not to be a text and the heading stays as it was.
        SharedPtr text = screens::cast_element(found, UiType::Text, sp);
        if (text.obj) {
            WString t = screens::localised(ss::kHeadingKey, sp);
            f_0032222c(text.obj, gaddr(&t), 0, 0, sp);
            screens::free_wstring(t, sp);
        }
        screens::release_element(text, sp);
        screens::release_element(found, sp);
    }
    screens::release_element(box, sp);
}

void hide_container(const SharedPtr& layout, u32 sp) {
    SharedPtr box = container_of(layout, ss::kHiddenContainer, sp);
    if (box.obj) ref<UiElement>(box.obj).visible = 0;
    screens::release_element(box, sp);
}

// The dialog page over the screen's root list, animating the dialog widget when the page has one
// of the right class.
void make_dialog_page(u32 s, u32 sp) {
    SharedPtr found{};
    cu::LocalText key(ss::kDialogWidget, sp);
    f_001ed730(gaddr(&found), page_of(s), key.addr(), 0, sp);
    SharedPtr widget = screens::cast_widget(found, StoreTypeId::ThroughPanel, sp);
    // The cast result is held separately, so the uncast reference can go at once; widget has to
    // live until the page has been constructed from it.
    widgetshared::release(gaddr(&found), 1, sp);
    const u32 d = screens::allocate_widget(DIALOG_PAGE_SIZE, sp);
    if (d) {
        SharedPtr root{};
        widgetshared::copy(root, S(s).page.root.ptr);
        f_001ec574(d, gaddr(&root), u32(kDialogLength), gaddr(&widget), sp);
        widgetshared::release(gaddr(&root), 2, sp);
    }
    SharedPtr held = widgetshared::make_owning(d, gaddr(vt_StoreDialogPageBlock), sp);
    // The new page is stored before the old one is released, so the station never refers to a page
    // whose last reference has just been dropped.
    SharedPtr old = S(s).screenObject.ptr;
    S(s).screenObject.ptr = held;
    widgetshared::release(gaddr(&old), 1, sp);
    widgetshared::release(gaddr(&widget), 1, sp);
}

// The item of the request list's row (0 when the row is not in the list).
s32 requested_item(u32 s, u32 sp) {
    const StoreStation& st = S(s);
    // A row outside the list gives -1, which request() filters out with its item >= 0 test; item 0
    // is passed on as a real item.
    if (!in_list(st.requests, st.selectedRow, sp)) return -1;
    const StoreRequestSource& src = ref<StoreRequestSource>(st.requests);
    return ref<s32>(src.entries.begin + STORE_REQUEST_ENTRY * u32(st.selectedRow) + STORE_REQUEST_ITEM);
}

bool sell(u32 s, u32 sp) {
    StoreStation& st = S(s);
    close_dialog(s, sp);
    const u32 inv = inventory_of(s, sp);
    // The list may have changed while the question was open: only a row still in it is sold.
    if (inv && in_list(inv, st.selectedRow, sp)) {
        // The inventory is itself the list of the sell tab, so the selected row indexes it
        // directly. The entry's value is credited before f_0009ae98 gets the row, because a row is
        // a mere position and stops naming this entry once the list shifts.
        const u32 entry = lo32(f_0009a984(inv, u32(st.selectedRow), 0, 0, sp));
        ref<Inventory>(inv).money += s32(lo32(f_0009d570(entry, 1, 0, 0, sp)));
        f_0009ae98(inv, u32(st.selectedRow), 0, 0, sp);
        st.inventoryChanged = 1;
    }
    // The sell tab is normally the one already shown, so without force f_000a36f0 would return
    // early and leave the old list and counters on the screen.
    f_000a36f0(s, kSellTab, 1, 0, sp);
    return true;
}

bool request(u32 s, u32 sp) {
    close_dialog(s, sp);
    // Asked again although trade_button asked before showing the question: the answer may have
    // changed while the dialog was open.
    if (answer(f_002054cc(0, 0, 0, 0, sp))) {
        const s32 item = requested_item(s, sp);
        if (item >= 0) {
            f_001d4e30(controller_of(s), 0, 0, 0, sp);
            f_00049bd8(lo32(f_00048e00(0, 0, 0, 0, sp)), u32(item), 0, 0, sp);
        }
    } else {
        tell(s, ss::kRequestUnavailableKey, sp);
        S(s).screenFlag = 1;
    }
    return true;
}

bool buy(u32 s, u32 sp) {
    StoreStation& st = S(s);
    close_dialog(s, sp);
    const u32 inv = inventory_of(s, sp);
    const u32 player = player_of(s, sp);
    if (!inv || !in_list(st.offers, st.selectedRow, sp)) {
        f_000a36f0(s, kBuyTab, 1, 0, sp);
        return true;
    }
    // Entries are 8 bytes, the same size the source's count divides by: row 2 is read at begin +
    // 16. The id is copied out here and everything below works from it, not from the row.
    const s32 id = ref<StoreOffer>(ref<StoreSource>(st.offers).begin + 8 * u32(st.selectedRow)).item;
    // The price is fetched anew from the item id at the moment of confirming. Money equal to the
    // price is enough: 100 against 100 goes through, 99 takes the refresh path with nothing
    // charged.
    const s32 price = s32(lo32(f_0009d8fc(u32(id), 0, 0, 0, sp)));
    // The money may have gone down since the question: never buy on credit.
    if (ref<Inventory>(inv).money < price) {
        f_000a36f0(s, kBuyTab, 1, 0, sp);
        return true;
    }
    f_0009ac54(inv, u32(price), 0, 0, sp);
    st.inventoryChanged = 1;
    WString name{};
    f_000a0868(gaddr(&name), u32(id), 0, 0, sp);
    report(kEventBought, name, sp);
    screens::free_wstring(name, sp);
    // The charge is already made here, and exactly one of three deliveries follows: a special item
    // goes to f_000a3c5c without a record; otherwise a record is filled and given either to the
    // player or to the inventory, as f_0009d2d0 answers.
    if (answer(f_0009d228(u32(id), 0, 0, 0, sp))) {
        f_000a3c5c(s, kSpecialItem, 0, 0, sp);
    } else {
        ItemStack record{};
        f_0009ecfc(gaddr(&record), u32(id), 0, 0, sp);
        if (answer(f_0009d2d0(u32(id), 0, 0, 0, sp))) {
            if (player) f_00193524(player, gaddr(&record), 0, 0, sp);
        } else {
            f_0009afc4(inv, gaddr(&record), player, 0, sp);
        }
    }
    f_000a36f0(s, kBuyTab, 1, 0, sp);
    return true;
}

bool trade_button(u32 s, u32 sp) {
    StoreStation& st = S(s);
    // The panel's selection is copied into the station here, and sell, request and buy later use
    // this copy. The confirmed trade therefore concerns the row that was selected when the
    // question was put, even if the panel's selection moves meanwhile.
    st.selectedRow = st.panel ? ref<s32>(st.panel + PANEL_SELECTED) : -1;
    if (st.selectedRow == -1 || st.controller.kind != 0 || answer(f_001d3b48(controller_of(s), 0, 0, 0, sp)))
        return false;
    const u32 bar = st.panel ? ref<u32>(st.panel + PANEL_TAB_BAR) : 0;
    const s32 tab = bar ? ref<s32>(bar + TAB_BAR_SHOWN) : -1;
    // The request list answers availability with the entry's name address: any non-zero word.
    auto available = [&](u32 src) {
        return in_list(src, st.selectedRow, sp) &&
               lo32(vcall(src, SOURCE_AVAILABLE, u32(st.selectedRow), 0, 0, sp)) != 0;
    };
    switch (tab) {
        // No availability test for a sale; sell() checks that the row is still in the inventory
        // once the player says yes.
        case kSellTab:
            ask(s, ss::kSellQuestionKey, sp);
            break;
        case kRequestTab:
            if (!available(st.requests)) return false;
            // When requests cannot be made the player gets a notice instead of a question, so a
            // yes finds the wrong dialog kind and request() is not reached.
            if (answer(f_002054cc(0, 0, 0, 0, sp)))
                ask(s, ss::kRequestQuestionKey, sp);
            else
                tell(s, ss::kRequestUnavailableKey, sp);
            break;
        case kBuyTab:
            if (!available(st.offers)) return false;
            ask(s, ss::kBuyQuestionKey, sp);
            break;
        // Reached with -1, either because the panel has no tab bar or because the bar has not been
        // given a mode since its constructor set -1.
        default:
            return false;
    }
    show_dialog(s, sp);
    return true;
}

// Gives -1 without a panel or bar, which sends a yes to the default branch of f_000a43e0, where it
// is left unconsumed.
s32 current_tab(u32 s) {
    const u32 panel = S(s).panel;
    const u32 bar = panel ? ref<u32>(panel + PANEL_TAB_BAR) : 0;
    return bar ? ref<s32>(bar + TAB_BAR_SHOWN) : -1;
}

}  // namespace

// Writes the counters (station): upgrade points and money of the player's inventory, each as a
// caption and a value.
GUEST_FN(f_000a2688) {
    const u32 self = r0;
    const u32 inv = inventory_of(self, sp);
    if (!inv) return ret(self);
    const struct {
        u32 pair;
        s32 value;
        const char16_t* templ;
        const char16_t* key;
    } counters[2] = {
        {S(self).labelsB, ref<Inventory>(inv).countedTotal, ss::kPointsTemplate, ss::kPointsLabelKey},
        {S(self).labelsA, ref<Inventory>(inv).money, ss::kMoneyTemplate, ss::kMoneyLabelKey}};
    for (const auto& c : counters) {
        // Either label pair may be absent on its own; the other counter is still written.
        if (!c.pair) continue;
        WString templ = screens::make_wstring(c.templ, sp);
        WString value{};
        // The formatter takes the number by address, so it needs a local variable that outlives
        // the call.
        s32 v = c.value;
        f_000a2574(gaddr(&value), gaddr(&templ), gaddr(&v), 0, sp);
        WString label = screens::localised(c.key, sp);
        f_000a59ec(c.pair, gaddr(&label), gaddr(&value), 0, sp);
        screens::free_wstring(label, sp);
        screens::free_wstring(value, sp);
        screens::free_wstring(templ, sp);
    }
    return ret(self);
}

// Opens the screen (station): the page built from the store's layout with its widgets, the dialog
// page, the heading, the counters; the player is marked as being in the store.
GUEST_FN(f_000a2ae4) {
    const u32 self = r0;
    SharedPtr layout{};
    {
        cu::LocalText key(ss::kScreenLayout, sp);
        f_0031df7c(gaddr(&layout), lo32(f_00321dd8(0, 0, 0, 0, sp)), key.addr(), 0, sp);
    }
    // One manager word followed by the three words of the bound-member functor: code, adjustment,
    // object. The all-zero twin is passed as the empty callback.
    struct {
        u32 manager;
        u32 storage[3];
    } factory{}, none{};
    // With adjustment 0 the object stays the station itself, and the clear bit 0 makes f_000a0de4
    // call the code word directly instead of looking it up in the object's table.
    f_000a0ad4(gaddr(factory.storage), vt_StoreFactoryMember[0], 0, self, sp);
    // The low bit is a mark carried on the table's address, so it has to be masked off before the
    // table is read. The storage holds plain words, and the manager frees nothing for them.
    factory.manager = gaddr(vt_StoreFactoryCall) | 1;
    // Has to come before make_dialog_page, which searches this page for the dialog widget and
    // copies its root reference.
    f_001ee0d4(page_of(self), gaddr(&layout), gaddr(&factory), gaddr(&none), StackArgs(sp, {self}).sp);
    make_dialog_page(self, sp);
    f_001ed02c(page_of(self), fbits(kOpaque), 0, 0, sp);
    set_heading(layout, sp);
    f_000a2688(self, 0, 0, 0, sp);
    if (const u32 player = player_of(self, sp)) f_00187574(player, kPlayerInStore, 0, 0, sp);
    hide_container(layout, sp);
    // Released last, since set_heading and hide_container both still look up containers through
    // the layout.
    stations::release_list(gaddr(&layout), sp);
    return ret(self);
}

// Shows a tab (station, tab, force): the title, the list of the tab's source, the tab marked and
// the counters rewritten. Without force, the tab already shown is left as it is.
GUEST_FN(f_000a36f0) {
    const u32 self = r0;
    const s32 t = s32(r1);
    const bool force = r2 & 0xFF;
    StoreStation& st = S(self);
    // A click on the tab already shown costs nothing. Trades change the list behind the same tab,
    // so they pass force to get past this test.
    if (!force && t == st.tab) return ret(self);
    // Kept because st.tab is overwritten next: the request event is reported only on arriving from
    // another tab, not when the request tab is redrawn by force.
    const s32 previous = st.tab;
    st.tab = t;
    WString title = screens::localised(ss::kTitleKey, sp);
    // The general title is written first for every tab; the sell tab then replaces it with its
    // own.
    if (st.title) f_000d99bc(st.title, gaddr(&title), 0, 0, sp);
    screens::free_wstring(title, sp);
    u32 source = 0;
    switch (t) {
        case kSellTab: {
            WString sell = screens::localised(ss::kSellTitleKey, sp);
            if (st.title) f_000d99bc(st.title, gaddr(&sell), 0, 0, sp);
            screens::free_wstring(sell, sp);
            source = inventory_of(self, sp);
            break;
        }
        case kRequestTab: {
            if (previous != kRequestTab) {
                WString what = screens::make_wstring(ss::kRequestTabEvent, sp);
                report(kEventRequestTab, what, sp);
                screens::free_wstring(what, sp);
            }
            const u32 record = lo32(f_00048e00(0, 0, 0, 0, sp));
            // Three outcomes: a changed list is handled by f_000a1648; an unchanged one is left
            // alone if f_00048cac answers true; otherwise the controller, the request source and
            // the record are called in turn. The panel gets the request source in each case.
            if (ref<RequestRecord>(record).listChanged) {
                f_000a1648(self, 0, 0, 0, sp);
            } else if (!answer(f_00048cac(record, 0, 0, 0, sp))) {
                f_001d4e30(controller_of(self), 0, 0, 0, sp);
                f_00047628(st.requests, 0, 0, 0, sp);
                f_0004a1cc(record, 0, 0, 0, sp);
            }
            source = st.requests;
            break;
        }
        case kBuyTab:
            // The offers are brought up to date from the station's world before the panel receives
            // them.
            f_000a1ba8(st.offers, ref<Entity>(self).world, 0, 0, sp);
            source = st.offers;
            break;
        default:
            break;
    }
    if (st.panel) {
        // An unknown tab arrives here with source 0. The flag is 1 only for the sell tab, whose
        // source is the inventory.
        f_000ad600(st.panel, source, t == kSellTab ? 1 : 0, 0, sp);
        f_000a61d8(st.panel, u32(t), 0, 0, sp);
    }
    f_000a2688(self, 0, 0, 0, sp);
    return ret(self);
}

// Named notifications of the screen's widgets (station, event, code, code) -> consumed.
GUEST_FN(f_000a43e0) {
    const u32 self = r0;
    const WString& name = ref<WString>(r1 + 8);
    StoreStation& st = S(self);
    // Read once, before any handler runs, so the tests below judge the dialog as it was when the
    // notification came, even after close_dialog.
    const s32 kind = st.controller.kind;
    if (screens::same_text(name, ss::kCloseButton)) {
        // A waiting notice does not keep the player in the store: closing cancels it.
        if (kind == kWaiting) {
            close_dialog(self, sp);
        } else if (kind != 0) {
            // An open message or question blocks closing: the event is returned unconsumed and the
            // player has to answer the dialog first. Kinds 0 and 3 go on to close.
            return ret(0);
        }
        f_000a3c5c(self, kClosing, 0, 0, sp);
        return ret(1);
    }
    if (screens::same_text(name, ss::kActionButton)) return ret(trade_button(self, sp) ? 1 : 0);
    const char16_t* tabs[3] = {ss::kBuyTab, ss::kSellTab, ss::kRequestTabName};
    for (s32 t = 0; t < 3; t++) {
        if (!screens::same_text(name, tabs[t])) continue;
        // Not forced, so choosing the current tab again is consumed without rebuilding the list.
        f_000a36f0(self, u32(t), 0, 0, sp);
        return ret(1);
    }
    if (screens::same_text(name, overlay::kYesButton)) {
        // A yes counts only for a question; with a message, a waiting notice or no dialog it stays
        // unconsumed and no trade can start.
        if (kind != kQuestion) return ret(0);
        switch (current_tab(self)) {
            case kSellTab:
                return ret(sell(self, sp) ? 1 : 0);
            case kRequestTab:
                return ret(request(self, sp) ? 1 : 0);
            case kBuyTab:
                return ret(buy(self, sp) ? 1 : 0);
            default:
                return ret(0);
        }
    }
    const bool ok = screens::same_text(name, overlay::kOkButton);
    // OK is accepted for a message only, while No dismisses any open dialog, including a waiting
    // notice. With kind 0 a No is left unconsumed.
    if ((ok && kind == kMessage) || screens::same_text(name, overlay::kNoButton)) {
        if (kind == 0) return ret(0);
        if (st.screenFlag) {
            show_dialog(self, sp);
            st.screenFlag = 0;
        }
        close_dialog(self, sp);
        f_000a2688(self, 0, 0, 0, sp);
        return ret(1);
    }
    return ret(0);
}
