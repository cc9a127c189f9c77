// The front-end menu's page widgets: the set-up each widget of a page gets when the page's
// layout is bound (looks, texts, the save-slot panels, the online list), the page caption, and
// the selection of a save slot and of a stored choice.
#include "game/core/types.h"
#include "game/gamedata/profile_layout.h"
#include "game/screens/front_end_layout.h"
#include "game/screens/front_end_names.h"
#include "game/screens/screen_factory.h"
#include "game/screens/widget_classes.h"
#include "game/shell/app_types.h"
#include "game/ui_toolkit/callbacks.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/ui_toolkit/widget_layout.h"
#include "game/ui_widgets/widget_layout.h"
#include "guest_data.h"
#include "protos.h"

namespace {

using namespace FrontEnd;
using namespace MenuNames;

// Byte offsets inside guest objects, added to an object's address and read through ref<T>. The
// compiler can't check them against the real layout, so a change in a widget class has to be
// carried over here by hand.
constexpr u32 WIDGET_NAME = 16;
constexpr u32 PANEL_OBJECT = 380, PANEL_HAS_OBJECT = 108;
constexpr u32 BUTTON_TEXT_A = 124, BUTTON_TEXT_B = 144;
constexpr u32 LIST_LISTENER = 8;
constexpr u32 SERVICES_STATE = 8;
constexpr u32 APP_PLAYER_NAME = APP_JAVA_TEXT;
// Highest slot index the page has a button for. The number of entries in the store can lower the
// limit further.
constexpr s32 LAST_SLOT = 2;

// Texts of the game library for this unit.
constexpr char16_t kOptionsLabelKey[] = u"MENU_OPTIONS_TITLE";
constexpr char16_t kInfoLabel[] = u"info_label";
constexpr char16_t kInfoKey26[] = u"MENU_INFO_26";
constexpr char16_t kInfoSuffix26[] = u" ";
constexpr char16_t kInfoKey27[] = u"MENU_INFO_27";
constexpr char16_t kInfoKey28[] = u"MENU_INFO_28";
constexpr char16_t kInfoKey29[] = u"MENU_INFO_29";
constexpr char16_t kToggleOnKey[] = u"MENU_TOGGLE_ON";
constexpr char16_t kToggleOffKey[] = u"MENU_TOGGLE_OFF";
constexpr char16_t kToggleBox[] = u"toggle_box";
constexpr char16_t kToggleText[] = u"toggle_text";
constexpr char16_t kListWidget[] = u"list_entries";
constexpr char16_t kSoundButtonA[] = u"button_sound_a";
constexpr char16_t kSoundButtonB[] = u"button_sound_b";
constexpr char16_t kSoundPress[] = u"menu_press";
constexpr char16_t kSoundRelease[] = u"menu_release";
constexpr char16_t kCaptionBox[] = u"caption_box";
constexpr char16_t kCaptionInner[] = u"caption_inner";
constexpr char16_t kCaptionText[] = u"caption_text";

// The caller picks the type, and nothing checks it against what is stored at that offset. Offsets
// into a member add up: Screen + 116 is 188 + 116, so it reaches the word at s + 304.
template <class T>
T& at(u32 s, u32 offset) {
    return ref<T>(s + offset);
}

u32 store(u32 sp) { return lo32(f_001bb50c(0, 0, 0, 0, sp)); }

// The widget of a name in the screen's table, cast to a class.
SharedPtr screen_widget(u32 s, const char16_t* name, u32 type, u32 sp) {
    // Both the look-up and the cast hand back a counted reference. The first is dropped here, so
    // the caller owns just the typed one, has to test its obj and has to release it.
    SharedPtr found = screens::find_screen_widget(s + Screen, name, sp);
    SharedPtr typed = screens::cast_widget(found, type, sp);
    shared_release(found, sp);
    return typed;
}

void look(const SharedPtr& w, u32 k, u32 sp) {
    // A widget that isn't a StateButton gives an empty reference and keeps its looks, which lets
    // the set-up call this on a name match alone.
    SharedPtr b = screens::cast_widget(w, screens::WidgetTypeId::StateButton, sp);
    if (b.obj) f_000d8d78(b.obj, k, 0, 0, sp);
    shared_release(b, sp);
}

void set_text(WString& dst, const char16_t* text, u32 sp) {
    WString t = screens::make_wstring(text, sp);
    uielem::wstring_assign(dst, t, sp);
    screens::free_wstring(t, sp);
}

// The text element of a name under a container element (by reference), as a new reference.
SharedPtr element_below(u32 container, const char16_t* name, u32 type, u32 sp) {
    // Same ownership as screen_widget: the untyped reference is released here, and the caller
    // tests and releases the typed one.
    SharedPtr found = screens::find_below(container, name, sp);
    SharedPtr typed = screens::cast_element(found, type, sp);
    shared_release(found, sp);
    return typed;
}

void slot_panel(u32 s, const SharedPtr& w, s32 slot, u32 sp) {
    SharedPtr panel = screens::cast_widget(w, screens::WidgetTypeId::SaveSlotPanel, sp);
    if (panel.obj) {
        // The panel shares the state's object through a counted reference. The object and its flag
        // are in place before the call below hands over the slot index.
        uielem::assign_shared(ref<SharedPtr>(panel.obj + PANEL_OBJECT), at<SharedPtr>(s, Object), sp);
        ref<u8>(panel.obj + PANEL_HAS_OBJECT) = 1;
        f_000e6678(panel.obj, u32(slot), 0, 0, sp);
    }
    shared_release(panel, sp);
}

void info_label(u32 s, const SharedPtr& w, s32 page, u32 sp) {
    SharedPtr label = screens::cast_widget(w, screens::WidgetTypeId::Label, sp);
    // Nothing but the empty cast result exists yet, so releasing it is all the clean-up this exit
    // needs.
    if (!label.obj) return shared_release(label, sp);
    WString text{};
    if (page == 26) {
        text = screens::localised(kInfoKey26, sp);
        WString suffix = screens::make_wstring(kInfoSuffix26, sp);
        // begin and end are byte addresses and a character takes two bytes, so the difference is
        // halved: 24 bytes make 12 characters.
        std::u16string joined(ptr<char16_t>(text.begin), (text.end - text.begin) / 2);
        joined.append(ptr<char16_t>(suffix.begin), (suffix.end - suffix.begin) / 2);
        // The call receives raw start and end addresses into joined, so joined has to stay alive
        // and unchanged until it returns.
        f_000470b0(gaddr(&text), gaddr(joined.data()), gaddr(joined.data() + joined.size()), 0, sp);
        screens::free_wstring(suffix, sp);
    } else if (page == 27) {
        WString tmpl = screens::localised(kInfoKey27, sp);
        const u32 app = lo32(f_00207ee8(0, 0, 0, 0, sp));
        // The localised text serves as a template that is combined with the player name held in
        // the application object. The template is freed only after the call has read it.
        f_000cb3c4(gaddr(&text), gaddr(&tmpl), app + APP_PLAYER_NAME, 0, sp);
        screens::free_wstring(tmpl, sp);
    } else {
        // The caller comes here for pages 26 to 29 only, so whatever isn't 28 at this point is
        // page 29.
        text = screens::localised(page == 28 ? kInfoKey28 : kInfoKey29, sp);
    }
    f_000de5a0(label.obj, gaddr(&text), 0, 0, sp);
    screens::free_wstring(text, sp);
    shared_release(label, sp);
}

void toggle_look(u32 s, const SharedPtr& w, u32 sp) {
    SharedPtr button{0, 0};
    f_000c9e04(gaddr(&button), gaddr(&w), 0, 0, sp);
    if (button.obj) {
        const u32 services = lo32(f_000a0d5c(0, 0, 0, 0, sp));
        // Only the low byte of the returned register carries the answer, hence the mask: a result
        // of 0x100 counts as off.
        const bool on = lo32(vcall(services, SERVICES_STATE, 0, 0, 0, sp)) & 0xFF;
        WString text = screens::localised(on ? kToggleOnKey : kToggleOffKey, sp);
        // The caption isn't part of the button. It is a text element inside a box of the screen's
        // bound layout, so it is looked up separately, and a missing box or text still lets the
        // button's look be set.
        SharedPtr box = element_below(at<SharedPtr>(s, Screen + 116).obj, kToggleBox, UiType::Container, sp);
        if (box.obj) {
            SharedPtr t = element_below(box.obj, kToggleText, UiType::Text, sp);
            if (t.obj) f_0032222c(t.obj, gaddr(&text), 0, 0, sp);
            shared_release(t, sp);
        }
        shared_release(box, sp);
        screens::free_wstring(text, sp);
        // The look number runs opposite to the state: on gives 0, off gives 1.
        f_000d8b44(button.obj, on ? 0 : 1, 0, 0, sp);
    }
    shared_release(button, sp);
}

void set_selected(u32 s, const char16_t* name, bool on, u32 sp) {
    // A name the current page doesn't have gives an empty reference and the call does nothing, so
    // callers needn't know which buttons a layout contains.
    SharedPtr b = screen_widget(s, name, screens::WidgetTypeId::Button, sp);
    if (b.obj) f_000d6b08(b.obj, on ? 1 : 0, 0, 0, sp);
    shared_release(b, sp);
}

void enable(u32 s, const char16_t* name, u32 on, u32 sp) {
    // As with set_selected, a button that isn't found is skipped silently.
    SharedPtr b = screen_widget(s, name, screens::WidgetTypeId::Button, sp);
    if (b.obj) f_000d6a38(b.obj, on, 0, 0, sp);
    shared_release(b, sp);
}

}  // namespace

// Per-widget set-up (state, widget reference).
GUEST_FN(f_000cc2f8) {
    const u32 s = r0;
    const SharedPtr& w = ref<SharedPtr>(r1);
    if (!w.obj) return ret(s);
    const WString& n = ref<WString>(w.obj + WIDGET_NAME);
    auto is = [&](const char16_t* literal) { return screens::same_text(n, literal); };
    // The page is decided before the name because names repeat between pages with different looks:
    // kInfoUp gets look 3 on pages 26 to 29 but 2 on page 30, and every kBack alias is the same
    // text.
    const s32 page = at<s32>(s, Page);
    switch (page) {
        case 8:
            // The slot buttons are the slots' description panels.
            if (is(kSlot0))
                slot_panel(s, w, 0, sp);
            else if (is(kSlot1))
                slot_panel(s, w, 1, sp);
            else if (is(kSlot2))
                slot_panel(s, w, 2, sp);
            break;
        case 9:
            if (is(kDeleteYes))
                look(w, 1, sp);
            else if (is(kDeleteNo))
                look(w, 3, sp);
            break;
        case 20:
            if (is(kOptionsApply)) {
                look(w, 3, sp);
            } else if (is(kOptionsLabel)) {
                SharedPtr b = screens::cast_widget(w, screens::WidgetTypeId::LabelButton, sp);
                if (b.obj) {
                    f_000d8c6c(b.obj, 3, 0, 0, sp);
                    WString t = screens::localised(kOptionsLabelKey, sp);
                    f_000d99bc(b.obj, gaddr(&t), 0, 0, sp);
                    screens::free_wstring(t, sp);
                }
                shared_release(b, sp);
            } else if (is(kOptionsBack)) {
                look(w, 1, sp);
            }
            break;
        case 26:
        case 27:
        case 28:
        case 29:
            if (is(kInfoUp))
                look(w, 3, sp);
            else if (is(kInfoBack))
                look(w, 2, sp);
            else if (is(kInfoLabel))
                info_label(s, w, page, sp);
            break;
        case 30:
            if (is(kInfoUp))
                look(w, 2, sp);
            else if (is(kInfoBack))
                look(w, 3, sp);
            else if (is(kInfoToggleButton))
                toggle_look(s, w, sp);
            break;
        case 32:
            if (is(kListWidget)) {
                SharedPtr list{0, 0};
                f_000c9f3c(gaddr(&list), gaddr(&w), 0, 0, sp);
                if (list.obj) {
                    // The state keeps a plain pointer: the screen holds the widget while the page shows.
                    at<u32>(s, Word508) = list.obj;
                    // The list gets its model first, then the state as its listener. The listener
                    // word is a plain address with no reference taken, so the state has to outlive
                    // the list's use of it.
                    f_000ad600(list.obj, at<u32>(s, ListModel), 0, 0, sp);
                    ref<u32>(list.obj + LIST_LISTENER) = s;
                }
                shared_release(list, sp);
            }
            break;
        default:
            break;
    }
    // This test stands outside the switch, so it applies on every page and in addition to the
    // page's own set-up.
    if (is(kSoundButtonA) || is(kSoundButtonB)) {
        SharedPtr b = screens::cast_widget(w, screens::WidgetTypeId::Button, sp);
        if (b.obj) {
            set_text(ref<WString>(b.obj + BUTTON_TEXT_A), kSoundPress, sp);
            set_text(ref<WString>(b.obj + BUTTON_TEXT_B), kSoundRelease, sp);
        }
        shared_release(b, sp);
    }
    return ret(s);
}

// Page caption (state, NUL-terminated text).
GUEST_FN(f_000cd340) {
    const u32 s = r0;
    // The caption is searched in the page's own layout, not in the one bound to the screen at
    // Screen + 116. Without a current layout there is nothing to title.
    const u32 page_layout = at<SharedPtr>(s, CurrentLayout).obj;
    if (!page_layout) return ret(s);
    SharedPtr found{0, 0};
    f_0031b550(gaddr(&found), page_layout, gaddr(kCaptionBox), 0, sp);
    SharedPtr box = screens::cast_element(found, UiType::Container, sp);
    shared_release(found, sp);
    if (box.obj) {
        // The walk goes caption_box, caption_inner, caption_text, each searched below the one
        // before. A missing level ends it quietly, and the references taken so far are still
        // released, innermost first.
        SharedPtr inner = element_below(box.obj, kCaptionInner, UiType::Container, sp);
        if (inner.obj) {
            SharedPtr text = element_below(inner.obj, kCaptionText, UiType::Text, sp);
            if (text.obj) {
                // The text is shown exactly as passed. Unlike layout_text there is no look-up by
                // key, so the caller has to localise it beforehand.
                WString t = screens::make_wstring(ptr<char16_t>(r1), sp);
                f_0032222c(text.obj, gaddr(&t), 0, 0, sp);
                screens::free_wstring(t, sp);
            }
            shared_release(text, sp);
        }
        shared_release(inner, sp);
    }
    shared_release(box, sp);
    return ret(s);
}

// Select a save slot (state, index 0..2 or -1; anything else counts as -1).
GUEST_FN(f_000cd610) {
    const u32 s = r0;
    s32 i = s32(r1);
    const auto& slots = ref<ProfileStore>(store(sp)).slots;
    // The vector holds byte addresses, so the entry count is the byte distance divided by the
    // entry size.
    const s32 count = s32((slots.end - slots.begin) / sizeof(SlotEntry));
    // With two entries in the store, index 2 becomes -1 although a button exists for it; 5 and -3
    // become -1 as well. After this line i is either -1 or a valid index into the store.
    if (i < -1 || i > LAST_SLOT || i >= count) i = -1;
    at<s32>(s, Slot) = i;
    // With no slot chosen, both actions are switched off. This exit leaves the selected marks of
    // the three buttons as they were and doesn't pass the index to the store.
    if (i == -1) {
        enable(s, kSlotPlay, 0, sp);
        enable(s, kSlotDelete, 0, sp);
        return ret(s);
    }
    SharedPtr slot{0, 0};
    // An own reference keeps the slot's object alive through the calls below, until the release at
    // the end.
    shared_copy(slot, ref<SlotEntry>(lo32(f_001b57c8(store(sp), u32(i), 0, 0, sp))).ptr);
    // The object is asked only when the entry has one; an empty entry counts as not loaded.
    const bool loaded = slot.obj && (lo32(f_001b41fc(slot.obj, 0, 0, 0, sp)) & 0xFF);
    const char16_t* buttons[3] = {kSlot0, kSlot1, kSlot2};
    for (s32 k = 0; k < 3; ++k) set_selected(s, buttons[k], k == i, sp);
    // Only a slot with a saved game can be deleted; one whose game cannot be read (its row says
    // so) is not played.
    const bool in_use = lo32(f_001b95fc(store(sp), u32(i), 0, 0, sp)) & 0xFF;
    // Three cases result: a free slot can be played but not deleted, a used and readable one
    // allows both, and a used but unreadable one can only be deleted.
    enable(s, kSlotPlay, !in_use || loaded, sp);
    enable(s, kSlotDelete, in_use, sp);
    f_001b63e4(store(sp), u32(i), 0, 0, sp);
    shared_release(slot, sp);
    return ret(s);
}

// Select a stored choice (state, choice 0..2 or -1).
GUEST_FN(f_000cb6b8) {
    const u32 s = r0;
    const s32 i = s32(r1);
    // The store answers with an entry's address, which may lie outside the vector. It is therefore
    // tested against begin and end before use, and an address equal to end is refused.
    const u32 entry = lo32(f_001b7b30(store(sp), 0, 0, 0, sp));
    const auto& slots = ref<ProfileStore>(store(sp)).slots;
    if (entry >= slots.begin && entry < slots.end && ref<SlotEntry>(entry).ptr.obj)
        f_001b0d3c(ref<SlotEntry>(entry).ptr.obj, u32(i), 0, 0, sp);
    // The value has already gone to the slot's object above, even when it is -1. Here it only
    // disables the start button, and the marks of the choice buttons stay as they were.
    if (i < 0 || i > 2) {
        enable(s, kChoiceStart, 0, sp);
        return ret(s);
    }
    const char16_t* buttons[3] = {kChoice0, kChoice1, kChoice2};
    // Each button is told whether it is the chosen one, so the old mark is cleared in the same
    // pass. For choice 1 the calls are: 2 off, 0 off, 1 on.
    for (s32 k : {2, 0, 1}) set_selected(s, buttons[k], k == i, sp);
    enable(s, kChoiceStart, 1, sp);
    return ret(s);
}

namespace {

// Key used for page 6 when stored_mode gives no value from 0 to 3.
constexpr char16_t kNoKey[] = u"";

// The text element of a name in the screen's bound layout gets the text of a key.
void layout_text(u32 s, const char16_t* name, const char16_t* key, u32 sp) {
    // This is the layout the screen itself holds, so the function is useful only after f_000ce548
    // has built the screen.
    const u32 layout = at<SharedPtr>(s, Screen + 116).obj;
    if (!layout) return;
    SharedPtr found{0, 0};
    f_0031b550(gaddr(&found), layout, gaddr(name), 0, sp);
    SharedPtr element = screens::cast_element(found, UiType::Text, sp);
    shared_release(found, sp);
    if (element.obj) {
        WString t = screens::localised(key, sp);
        f_0032222c(element.obj, gaddr(&t), 0, 0, sp);
        screens::free_wstring(t, sp);
    }
    shared_release(element, sp);
}

s32 stored_mode(u32 sp) {
    const u32 entry = lo32(f_001b7b30(store(sp), 0, 0, 0, sp));
    const auto& slots = ref<ProfileStore>(store(sp)).slots;
    // Gives -1 when the store's answer isn't an entry of the vector or the entry has no object,
    // the same test as in f_000cb6b8. Callers have to treat -1 as no mode.
    if (entry < slots.begin || entry >= slots.end || !ref<SlotEntry>(entry).ptr.obj) return -1;
    return s32(lo32(f_001afbcc(ref<SlotEntry>(entry).ptr.obj, 0, 0, 0, sp)));
}

}  // namespace

// Populate the page (state, owner word for the screen's widgets): the screen is rebuilt from
// the page's layout through the screen factory, every widget passes the per-widget set-up, then
// the page's own texts and selections are filled in.
GUEST_FN(f_000ce548) {
    const u32 s = r0;
    const u32 owner = r1;
    // This runs before the layout test, so it acts on the screen even when the state has no
    // current layout and nothing is built afterwards.
    f_001edb9c(s + Screen, 0, 0, 0, sp);
    if (!at<SharedPtr>(s, CurrentLayout).obj) return ret(s);
    CallbackHolder factory = screen_factory_holder();
    // The holder binds f_000cc2f8 to this state, so the state arrives as its first argument and
    // the widget reference as its second.
    CallbackHolder setup{gaddr(vt_WidgetMemberCall) | CALLBACK_PLAIN, {img(guest_addr_of(f_000cc2f8)), 0, s}};
    // Four arguments go in registers; owner is the fifth and is passed on the guest stack. Both
    // holders are locals passed by address, so they are destroyed only after the build has
    // returned.
    f_001ee0d4(s + Screen, s + CurrentLayout, gaddr(&factory), gaddr(&setup), StackArgs(sp, {owner}).sp);
    callback_destroy(setup, sp);
    callback_destroy(factory, sp);
    // These steps look up elements and buttons by name in the screen just built, so they have to
    // come after the build.
    switch (at<s32>(s, Page)) {
        case 5:
            layout_text(s, kNoticeText, kNoticeKey, sp);
            break;
        case 9:
            layout_text(s, kDeleteQuestion, kDeleteQuestionKey, sp);
            break;
        case 6: {
            const s32 mode = stored_mode(sp);
            // The range test guards the four-entry key table: mode 3 picks its last key, while -1
            // or 4 falls back to kNoKey.
            layout_text(s, kIntroText, mode >= 0 && mode <= 3 ? kIntroKeys[mode] : kNoKey, sp);
            break;
        }
        case 8:
            // The index comes from the store unchecked, because f_000cd610 turns any value outside
            // its range into -1.
            f_000cd610(s, lo32(f_001b78f4(store(sp), 0, 0, 0, sp)), 0, 0, sp);
            break;
        case 10:
            // Page 10 opens with choice 0 selected whatever was chosen before, and that choice is
            // also passed to the slot's object at once.
            f_000cb6b8(s, 0, 0, 0, sp);
            break;
        default:
            break;
    }
    return ret(s);
}
