// The front-end menu's named events: what each page does with the names its widgets report
// (page changes, profile settings, pop-ups, save slots, the account form and the online list),
// the named event it sends itself, and the checked casts of widget references it uses.
#include <cmath>

#include "game/core/types.h"
#include "game/gamedata/profile_layout.h"
#include "game/screens/front_end_layout.h"
#include "game/screens/front_end_names.h"
#include "game/screens/widget_classes.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/ui_widgets/widget_layout.h"
#include "guest_data.h"
#include "protos.h"

// The class word of the named events the menu builds.
u32 g_named_event_class[1] = {u32(UiEventKind::Named)};

namespace {

using namespace FrontEnd;
using namespace MenuNames;

constexpr u32 EVENT_NAME = 8;
constexpr u32 EVENT_SIZE = 32;
constexpr u32 POPUP_ELAPSED = Popups + 136;  // the controller's milliseconds since its last request
constexpr s32 POPUP_GUARD_MS = 800;
constexpr u32 LIST_SELECTED = 216;  // the list widget's selected index
constexpr u32 LIST_ENTRY_SIZE = 128, LIST_ENTRY_ID = 20;
constexpr u32 LIST_COUNT_SLOT = 2, LIST_TEXT_SLOT = 6;
constexpr u32 WIDGET_ACTIVATE_SLOT = 3;
constexpr u32 ASK_RETURN_PAGE = 7;
constexpr s32 REPORT_CODE = 50014, REPORT_KIND = 15;
constexpr u32 SERVICES_STATE = 8, SERVICES_REQUEST = 9, SERVICES_SET = 7, SERVICES_REPORT = 11;
constexpr u32 TOGGLE_REQUEST_CODE = 30024;

enum : s32 { POPUP_NONE = 0, POPUP_TEXT = 1, POPUP_CONFIRM = 2, POPUP_BUSY = 3 };
enum : s32 { PAGE_ASK = 2, PAGE_MAIN = 7, PAGE_LIST = 32 };

// Draft of the options page (the profile's values when the page was entered).
enum : u32 {
    DraftMusic = 464,
    DraftEffects = 468,
    DraftLanguage = 472,
    DraftSubtitles = 492,
    DraftVibration = 493,
    DraftLeftHanded = 494,
    DraftLookSpeed = 496,
    DraftAutoAim = 500,
    DraftInvert = 501,
    DraftScheme = 504,
};

template <class T>
T& at(u32 s, u32 offset) {
    return ref<T>(s + offset);
}

bool is(const WString& s, const char16_t* literal) { return screens::same_text(s, literal); }

u32 store(u32 sp) { return lo32(f_001bb50c(0, 0, 0, 0, sp)); }
u32 popups(u32 s) { return s + Popups; }
s32 popup_kind(u32 s) { return at<s32>(s, PopupKind); }

void show(u32 s, u32 page, u32 sp) { f_000d1698(s, page, 0, 0, sp); }
u64 back(u32 s, u32 sp) {
    show(s, PAGE_MAIN, sp);
    return ret(1);
}
void close_popup(u32 s, u32 sp) { f_001d3d50(popups(s), 0, 0, 0, sp); }
void give_panel(u32 s, u32 sp) { f_001d3a90(popups(s), s + Transition, 0, 0, sp); }
bool online_allowed(u32 sp) { return (lo32(f_002054cc(0, 0, 0, 0, sp)) & 0xFF) != 0; }

// A message in a text pop-up; the transition panel is handed to the controller again after it.
void message(u32 s, const char16_t* key, u32 sp) {
    WString t = screens::localised(key, sp);
    f_001d507c(popups(s), gaddr(&t), 0, 0, sp);
    screens::free_wstring(t, sp);
    give_panel(s, sp);
}

// The widget of a name in the screen's table, cast by `cast` (empty when missing or of another
// class).
SharedPtr find_widget(u32 s, const char16_t* name, fn_t cast, u32 sp) {
    SharedPtr found = screens::find_screen_widget(s + Screen, name, sp), typed{0, 0};
    cast(gaddr(&typed), gaddr(&found), 0, 0, sp);
    shared_release(found, sp);
    return typed;
}

// A named event built and handled at once.
u64 resend(u32 s, const char16_t* name, u32 sp) {
    alignas(8) u32 event[EVENT_SIZE / 4] = {};
    WString n = screens::make_wstring(name, sp);
    f_000c9c70(gaddr(event), gaddr(&n), 0, 0, sp);
    screens::free_wstring(n, sp);
    f_000d2860(s, gaddr(event), 0, 0, sp);
    screens::free_wstring(ref<WString>(gaddr(event) + EVENT_NAME), sp);
    return ret(1);
}

bool differs(float a, float b) { return std::isnan(a) || std::isnan(b) || a != b; }

u32 profile_word(fn_t getter, u32 sp) { return lo32(getter(store(sp), 0, 0, 0, sp)); }

// The draft's values in the profile's order: the two volumes, the language (below), then the
// rest.
enum class Kind { Float, Byte, Word };
struct Option {
    u32 field;
    Kind kind;
    fn_t get, set;
};
const Option kVolumes[] = {
    {DraftMusic, Kind::Float, f_001b76b8, f_001bcc5c},
    {DraftEffects, Kind::Float, f_001b6f64, f_001bcb14},
};
const Option kOthers[] = {
    {DraftSubtitles, Kind::Byte, f_001b7ed8, f_001bc784},
    {DraftVibration, Kind::Byte, f_001b81dc, f_001bc8b4},
    {DraftLeftHanded, Kind::Byte, f_001b8f48, f_001bc520},
    {DraftLookSpeed, Kind::Float, f_001b747c, f_001bc060},
    {DraftAutoAim, Kind::Byte, f_001b8d0c, f_001bc3f0},
    {DraftInvert, Kind::Byte, f_001b8ad0, f_001bc2c0},
    {DraftScheme, Kind::Word, f_001b7240, f_001bc650},
};

void read_option(u32 s, const Option& o, u32 sp) {
    const u32 v = profile_word(o.get, sp);
    if (o.kind == Kind::Byte)
        at<u8>(s, o.field) = u8(v);
    else
        at<u32>(s, o.field) = v;
}

void write_option(u32 s, const Option& o, u32 sp) {
    const u32 stored = profile_word(o.get, sp);
    bool changed;
    u32 value;
    if (o.kind == Kind::Float) {
        value = at<u32>(s, o.field);
        changed = differs(asf(value), asf(stored));
    } else if (o.kind == Kind::Byte) {
        value = at<u8>(s, o.field);
        changed = value != (stored & 0xFF);
    } else {
        value = at<u32>(s, o.field);
        changed = value != stored;
    }
    if (changed) o.set(store(sp), value, 0, 0, sp);
}

WString profile_language(u32 sp) {
    WString language{};
    f_001b6504(gaddr(&language), store(sp), 0, 0, sp);
    return language;
}

// The draft read again from the profile: the option panels store their values in the profile
// directly, and writing back an older draft would undo them.
void refresh_draft(u32 s, u32 sp) {
    for (const auto& o : kVolumes) read_option(s, o, sp);
    WString language = profile_language(sp);
    uielem::wstring_assign(at<WString>(s, DraftLanguage), language, sp);
    screens::free_wstring(language, sp);
    for (const auto& o : kOthers) read_option(s, o, sp);
}

// Each draft value that differs from the profile is written through its setter (which saves);
// a new language is loaded at once.
void apply_draft(u32 s, u32 sp) {
    refresh_draft(s, sp);
    for (const auto& o : kVolumes) write_option(s, o, sp);
    WString language = profile_language(sp);
    const WString& draft = at<WString>(s, DraftLanguage);
    if (!uielem::wstring_equal(language, draft)) {
        f_001bbb64(store(sp), gaddr(&draft), 0, 0, sp);
        f_00209eb4(lo32(f_00207ee8(0, 0, 0, 0, sp)), 0, 0, 0, sp);
    }
    screens::free_wstring(language, sp);
    for (const auto& o : kOthers) write_option(s, o, sp);
}

// The account form: the first failing check shows its message; with both fields filled in and
// online requests allowed, the request is queued and the password cleared.
void submit_account(u32 s, u32 sp) {
    WString& email = at<WString>(s, Email);
    WString& password = at<WString>(s, Password);
    if (email.end == email.begin) return message(s, kMsgNoEmail, sp);
    if (!(lo32(f_001aa018(gaddr(&email), 0, 0, 0, sp)) & 0xFF)) return message(s, kMsgBadEmail, sp);
    if (password.end == password.begin) return message(s, kMsgNoPassword, sp);
    if (!online_allowed(sp)) return message(s, kMsgOffline, sp);
    f_001d4e30(popups(s), 0, 0, 0, sp);
    f_001aa660(lo32(f_001aa344(0, 0, 0, 0, sp)), gaddr(&email), gaddr(&password), 0, sp);
    // The request holds its own copy: the form keeps no password once it is queued.
    screens::wipe_text(password);
}

void share(u32 s, const char16_t* report, const char16_t* key, u32 sp) {
    const u32 services = lo32(f_000a0d5c(0, 0, 0, 0, sp));
    WString from = screens::make_wstring(kShareFrom, sp);
    WString to = screens::make_wstring(report, sp);
    vcall(services, SERVICES_REPORT, u32(REPORT_CODE), u32(REPORT_KIND), gaddr(&from),
          StackArgs(sp, {u32(REPORT_KIND), gaddr(&to)}).sp);
    screens::free_wstring(to, sp);
    screens::free_wstring(from, sp);
    WString t = screens::localised(key, sp);
    f_000c70b4(s, gaddr(&t), 0, 0, sp);
    screens::free_wstring(t, sp);
}

void toggle_setting(u32 s, u32 sp) {
    const u32 services = lo32(f_000a0d5c(0, 0, 0, 0, sp));
    auto state = [&] { return lo32(vcall(services, SERVICES_STATE, 0, 0, 0, sp)) & 0xFF; };
    if (state() == 0) vcall(services, SERVICES_REQUEST, TOGGLE_REQUEST_CODE, 0, 0, sp);
    vcall(services, SERVICES_SET, state() ? 0 : 1, 0, 0, sp);
    SharedPtr w = find_widget(s, kInfoToggleButton, f_000c9e04, sp);
    if (w.obj) f_000d8b44(w.obj, state() ? 1 : 0, 0, 0, sp);
    shared_release(w, sp);
    show(s, 25, sp);
}

u64 pick_entry(u32 s, u32 sp) {
    const u32 list = at<u32>(s, Word508), model = at<u32>(s, ListModel);
    const s32 index = list ? ref<s32>(list + LIST_SELECTED) : -1;
    at<s32>(s, ListChoice) = index;
    if (index < 0 || !model) return ret(0);
    if (u32(index) >= lo32(vcall(model, LIST_COUNT_SLOT, 0, 0, 0, sp))) return ret(0);
    if (!lo32(vcall(model, LIST_TEXT_SLOT, u32(index), 0, 0, sp))) return ret(0);
    WString t = screens::localised(online_allowed(sp) ? kMsgListConfirm : kMsgListOffline, sp);
    if (online_allowed(sp))
        f_001d4f8c(popups(s), gaddr(&t), 0, 0, sp);
    else
        f_001d507c(popups(s), gaddr(&t), 0, 0, sp);
    screens::free_wstring(t, sp);
    give_panel(s, sp);
    return ret(1);
}

u64 confirm_entry(u32 s, u32 sp) {
    if (popup_kind(s) != POPUP_CONFIRM) return ret(0);
    close_popup(s, sp);
    if (online_allowed(sp)) {
        f_001d4e30(popups(s), 0, 0, 0, sp);
        const u32 model = at<u32>(s, ListModel);
        const s32 choice = at<s32>(s, ListChoice);
        const u32 entries = model ? ref<u32>(model + 4) : 0;
        if (entries && choice >= 0 && u32(choice) < lo32(vcall(model, LIST_COUNT_SLOT, 0, 0, 0, sp))) {
            const s32 id = ref<s32>(entries + u32(choice) * LIST_ENTRY_SIZE + LIST_ENTRY_ID);
            f_00049bd8(lo32(f_00048e00(0, 0, 0, 0, sp)), u32(id), 0, 0, sp);
        }
    } else {
        message(s, kMsgListBusyOffline, sp);
        at<u8>(s, Word684) = 1;
    }
    return ret(1);
}

u64 close_list_popup(u32 s, u32 sp) {
    if (popup_kind(s) == POPUP_NONE) return ret(0);
    if (at<u8>(s, Word684)) {
        give_panel(s, sp);
        at<u8>(s, Word684) = 0;
    }
    close_popup(s, sp);
    const u32 model = at<u32>(s, ListModel);
    if (model && lo32(vcall(model, LIST_COUNT_SLOT, 0, 0, 0, sp))) return ret(1);
    return back(s, sp);
}

u64 slot_button(u32 s, s32 slot, const char16_t* again, u32 sp) {
    if (at<s32>(s, Slot) != slot) {
        f_000cd610(s, u32(slot), 0, 0, sp);
        return ret(1);
    }
    return resend(s, again, sp);
}

u64 play_slot(u32 s, u32 sp) {
    const s32 slot = at<s32>(s, Slot);
    const auto& slots = ref<ProfileStore>(store(sp)).slots;
    const bool known = slot >= 0 && u32(slot) < (slots.end - slots.begin) / sizeof(SlotEntry);
    if (!known || !(lo32(f_001b95fc(store(sp), u32(slot), 0, 0, sp)) & 0xFF)) {
        show(s, 10, sp);
        return ret(1);
    }
    SharedPtr held{0, 0};
    shared_copy(held, ref<SlotEntry>(lo32(f_001b57c8(store(sp), u32(slot), 0, 0, sp))).ptr);
    // A slot in use whose game cannot be read (its row says "Unreadable") is not played: neither
    // continued nor started anew over its files.
    if (!held.obj || !(lo32(f_001b41fc(held.obj, 0, 0, 0, sp)) & 0xFF)) {
        shared_release(held, sp);
        return ret(1);
    }
    // A completed game at the campaign's end (its slot holds no level to continue) is played again
    // from the first level, the player carried over; any other is continued.
    bool again = false;
    if (lo32(f_001aea1c(held.obj, 0, 0, 0, sp)) & 0xFF) {
        WString level{};
        f_001aeb70(gaddr(&level), held.obj, 0, 0, sp);
        again = is(level, kFinishedGame);
        screens::free_wstring(level, sp);
    }
    show(s, again ? 16 : 17, sp);
    shared_release(held, sp);
    return ret(1);
}

u64 choice_button(u32 s, s32 choice, const char16_t* again, u32 sp) {
    const u32 entry = lo32(f_001b7b30(store(sp), 0, 0, 0, sp));
    const auto& slots = ref<ProfileStore>(store(sp)).slots;
    const u32 slot = entry >= slots.begin && entry < slots.end ? ref<SlotEntry>(entry).ptr.obj : 0;
    const s32 stored = slot ? s32(lo32(f_001afbcc(slot, 0, 0, 0, sp))) : -1;
    if (stored != choice) {
        f_000cb6b8(s, u32(choice), 0, 0, sp);
        return ret(1);
    }
    // The press toggled the chosen one's button off: it is marked again (the choice stays).
    f_000cb6b8(s, u32(choice), 0, 0, sp);
    return resend(s, again, sp);
}

void enable_pair(u32 s, u32 enable, u32 sp) {
    for (const char16_t* name : {kSubUp, kSubBack}) {
        SharedPtr found = screens::find_screen_widget(s + Screen, name, sp);
        SharedPtr button = screens::cast_widget(found, screens::WidgetTypeId::Button, sp);
        shared_release(found, sp);
        if (button.obj) f_000d6a38(button.obj, enable, 0, 0, sp);
        shared_release(button, sp);
    }
}

u64 account_page(u32 s, const WString& name, u32 sp) {
    u32 result = 0;
    if (popup_kind(s) != POPUP_NONE) {
        if (is(name, kAccountPopupOk)) close_popup(s, sp);
        result = 1;
    }
    if (is(name, kAccountExtras)) {
        show(s, 21, sp);
        return ret(1);
    }
    if (is(name, kAccountBack)) return back(s, sp);
    if (is(name, kAccountSubmit)) {
        submit_account(s, sp);
        return ret(1);
    }
    if (is(name, kAccountLink)) {
        if (online_allowed(sp)) {
            WString t{};
            f_001aa3b8(gaddr(&t), 0, 0, 0, sp);
            f_000c70b4(s, gaddr(&t), 0, 0, sp);
            screens::free_wstring(t, sp);
        } else {
            message(s, kMsgNoLink, sp);
        }
        return ret(1);
    }
    return ret(result);
}

}  // namespace

// Named event (storage, name): the event class word, kind 1009 and a copy of the name.
GUEST_FN(f_000c9c70) {
    ref<u32>(r0) = gaddr(g_named_event_class);
    ref<s32>(r0 + 4) = UiEventKind::Named;
    screens::copy_wstring(ref<WString>(r0 + EVENT_NAME), ref<WString>(r1), sp);
    ref<u32>(r0 + 28) = 0;
    return ret(r0);
}

// Checked casts of widget references (result, source): the options list, the two-look button
// and the online list.
GUEST_FN(f_000c9ccc) {
    ref<SharedPtr>(r0) = screens::cast_widget(ref<SharedPtr>(r1), WidgetTypeId::Panel, sp);
    return ret(r0);
}
GUEST_FN(f_000c9e04) {
    ref<SharedPtr>(r0) = screens::cast_widget(ref<SharedPtr>(r1), screens::WidgetTypeId::LookButton, sp);
    return ret(r0);
}
GUEST_FN(f_000c9f3c) {
    ref<SharedPtr>(r0) = screens::cast_widget(ref<SharedPtr>(r1), screens::WidgetTypeId::MenuList, sp);
    return ret(r0);
}

// Named events (state, event): the page on show decides; non-zero when consumed.
GUEST_FN(f_000d2860) {
    const u32 s = r0;
    const WString& name = ref<WString>(r1 + EVENT_NAME);
    const s32 page = at<s32>(s, Page);
    auto n = [&](const char16_t* literal) { return is(name, literal); };
    auto go = [&](u32 to) {
        show(s, to, sp);
        return ret(1);
    };
    switch (page) {
        case 2:
            // A pop-up answers only after it has been up a while: a double tap cannot answer it.
            if (ref<s32>(s + POPUP_ELAPSED) <= POPUP_GUARD_MS) return ret(0);
            if (n(kAskYes) || n(kAskNo)) {
                close_popup(s, sp);
                return go(n(kAskYes) ? 3 : PAGE_MAIN);
            }
            return ret(0);
        case 4:
            close_popup(s, sp);
            f_001bcdc0(store(sp), 0, 0, 0, sp);
            if (n(kCreditsAccount)) return go(24);
            if (n(kCreditsBack)) return back(s, sp);
            return ret(0);
        case 5:
            if (!n(kNoticeOk)) return ret(0);
            close_popup(s, sp);
            f_001bd398(store(sp), 0, 0, 0, sp);
            if (lo32(f_001b841c(store(sp), 0, 0, 0, sp)) & 0xFF) return go(6);
            return back(s, sp);
        case 6:
            if (!n(kIntroOk)) return ret(0);
            close_popup(s, sp);
            f_001bcef4(store(sp), 0, 0, 0, sp);
            return back(s, sp);
        case 7:
            if (n(kMainPlay)) return go(8);
            if (n(kMainOptions)) return go(20);
            if (n(kMainExtras)) return go(21);
            if (n(kMainMore)) return go(25);
            if (n(kMainAsk)) {
                show(s, PAGE_ASK, sp);
                at<u32>(s, Word916) = ASK_RETURN_PAGE;
                return ret(1);
            }
            return ret(0);
        case 8:
            if (n(kSlot0)) return slot_button(s, 0, kSlot0Again, sp);
            if (n(kSlot1)) return slot_button(s, 1, kSlot1Again, sp);
            if (n(kSlot2)) return slot_button(s, 2, kSlot2Again, sp);
            if (n(kSlotPlay)) return play_slot(s, sp);
            if (n(kSlotBack)) return back(s, sp);
            if (n(kSlotDelete)) return go(9);
            return ret(0);
        case 9:
            if (n(kDeleteYes)) {
                f_001bd7d8(store(sp), u32(at<s32>(s, Slot)), 0, 0, sp);
                f_001bb934(store(sp), 0, 0, 0, sp);
                return go(8);
            }
            if (n(kDeleteNo)) return go(8);
            return ret(0);
        case 10:
            if (n(kChoice0)) return choice_button(s, 0, kChoice0Again, sp);
            if (n(kChoice1)) return choice_button(s, 1, kChoice1Again, sp);
            if (n(kChoice2)) return choice_button(s, 2, kChoice2Again, sp);
            if (n(kChoiceBack)) return go(8);
            if (n(kChoiceStart)) return go(15);
            return ret(0);
        case 20:
            if (n(kOptionsApply)) {
                apply_draft(s, sp);
                return back(s, sp);
            }
            if (n(kOptionsBack)) {
                WString language = profile_language(sp);
                if (!uielem::wstring_equal(language, at<WString>(s, DraftLanguage)))
                    f_000ca074(s, 0, 0, 0, sp);
                screens::free_wstring(language, sp);
                return back(s, sp);
            }
            if (n(kOptionsReset)) {
                SharedPtr list = find_widget(s, kOptionsList, f_000c9ccc, sp);
                if (list.obj) vcall(list.obj, WIDGET_ACTIVATE_SLOT, 0, 0, 0, sp);
                shared_release(list, sp);
                return ret(1);
            }
            return ret(0);
        case 21:
            if (n(kExtrasBack)) return back(s, sp);
            if (n(kExtrasUnlocks)) return go(22);
            if (n(kExtrasMilestones)) return go(23);
            return ret(0);
        case 22:
        case 23:
            if (n(kSubUp)) return go(21);
            if (n(kSubBack)) return back(s, sp);
            if (n(kSubLock) || n(kSubUnlock)) {
                enable_pair(s, n(kSubUnlock) ? 1 : 0, sp);
                return ret(1);
            }
            return ret(0);
        case 24:
            return account_page(s, name, sp);
        case 25:
            if (n(kMoreBack)) return back(s, sp);
            if (n(kMoreA)) return go(26);
            if (n(kMoreB)) return go(27);
            if (n(kMoreC)) return go(28);
            if (n(kMoreShare1)) return share(s, kShareReport1, kShareText1, sp), ret(1);
            if (n(kMoreShare2)) return share(s, kShareReport2, kShareText2, sp), ret(1);
            if (n(kMoreShare3)) return share(s, kShareReport3, kShareText3, sp), ret(1);
            return ret(0);
        case 26:
        case 27:
        case 28:
        case 29:
            if (n(kInfoUp)) return popup_kind(s) != POPUP_NONE ? ret(0) : go(25);
            if (n(kInfoBack)) return back(s, sp);
            return ret(0);
        case 30:
            if (n(kInfoUp)) return go(25);
            if (n(kInfoBack)) return back(s, sp);
            if (n(kInfoToggle)) {
                toggle_setting(s, sp);
                return ret(1);
            }
            return ret(0);
        case PAGE_LIST:
            if (n(kListBack)) return popup_kind(s) != POPUP_NONE ? ret(0) : back(s, sp);
            if (n(kListPick)) return pick_entry(s, sp);
            if (n(kListConfirm)) return confirm_entry(s, sp);
            if (n(kListPopupOk)) return popup_kind(s) == POPUP_TEXT ? close_list_popup(s, sp) : ret(0);
            if (n(kListPopupClose)) return close_list_popup(s, sp);
            return ret(0);
        default:
            return ret(0);
    }
}
