// The save-slot description panel: a two-group button that shows, for one save slot, its title,
// kind, play time, level and the level's picture, or that the slot is empty. A slot whose game is
// finished says so in place of its level. A slot whose saved documents cannot be read says so; it
// keeps its in-use mark and the profile is left as it is.
#include <string>

#include "game/core/log_types.h"
#include "game/core/types.h"
#include "game/gamedata/level_registry_layout.h"
#include "game/gamedata/profile_layout.h"
#include "game/gamedata/save_files.h"
#include "game/screens/front_end_names.h"
#include "game/screens/save_slot_names.h"
#include "game/screens/widget_classes.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "guest_data.h"
#include "protos.h"

namespace screens::WidgetNames {
const char16_t kSlotKeyTemplate[] = u"MENU_SLOT_{0}";
const char16_t kSlotTitleTemplate[] = u"{0}";
const char16_t kSlotFlagText[] = u"+";
const char16_t* const kSlotFinishedKey = saveslotnames::kFinishedKey;
const char16_t kSlotUnreadableKey[] = u"MENU_SLOT_UNREADABLE";
const char16_t kSlotUnknownLevelKey[] = u"MENU_SLOT_UNKNOWN_LEVEL";
const char16_t kSlotPlayTimeTemplate[] = u"{0}";
// Hours, minutes and whole seconds ("1:02:05").
const char16_t kSlotPlayTimeFormat[] = u"h";
const char16_t* const* const kSlotKindKeys = saveslotnames::kKindKeys;
const char16_t kSlotOverlayHidden[] = u"slot_overlay_off";
const char16_t kSlotOverlayShown[] = u"slot_overlay_on";
}  // namespace screens::WidgetNames

namespace {

using namespace screens;

constexpr u32 STATE = 84;
constexpr u32 GROUP1 = 188, GROUP2 = 200;
constexpr u32 EMPTY1 = 212, EMPTY2 = 284, SPECIAL1 = 224, SPECIAL2 = 296;
constexpr u32 KIND1 = 236, KIND2 = 308, TITLE1 = 248, TITLE2 = 320;
constexpr u32 TIME1 = 260, TIME2 = 332, LEVEL1 = 272, LEVEL2 = 344;
constexpr u32 FRAME = 356, PICTURE = 368, OWNER = 380;
constexpr u32 HAS_SAVE = 392, KIND = 396, FLAGGED = 400;
constexpr u32 SET_STATE_SLOT = 8, ELEMENT_RECT = 12, ELEMENT_VISIBLE = 84;
constexpr u32 BLEND_PICTURE = 64;
constexpr float kMillisecondsPerSecond = 1000.0f;
constexpr float kAlphaScale = 255.0f;
constexpr s32 UNREADABLE_KIND = -1;

const NumberFormat kSlotNumbers = {u'.', u',', 3, u':', u':'};

u32 el(u32 w, u32 offset) { return ref<SharedPtr>(w + offset).obj; }
void show(u32 w, u32 offset, u8 on) {
    if (const u32 e = el(w, offset)) ref<u8>(e + ELEMENT_VISIBLE) = on;
}
void set_text(u32 w, u32 offset, const WString& text, u32 sp) {
    if (const u32 e = el(w, offset)) f_0032222c(e, gaddr(&text), 0, 0, sp);
}

std::u16string units(const WString& s) {
    return std::u16string(ptr<char16_t>(s.begin), (s.end - s.begin) / 2);
}
WString from_units(const std::u16string& u, u32 sp) {
    WString w{};
    uielem::wstring_from(w, u.c_str(), sp);
    return w;
}
// The template with its placeholder {n} replaced (a missing placeholder is skipped).
std::u16string fill(std::u16string t, char16_t n, const std::u16string& value) {
    const std::u16string ph = std::u16string(u"{") + n + u"}";
    const size_t at = t.find(ph);
    if (at != std::u16string::npos) t.replace(at, ph.size(), value);
    return t;
}

void reapply_state(u32 w, u32 sp) { vcall(w, SET_STATE_SLOT, ref<u32>(w + STATE), 0, 0, sp); }

void set_picture(u32 w, const WString& name, u32 sp) {
    SharedPtr found{0, 0};
    const u32 owner = el(w, OWNER);
    if (owner)
        f_0035a77c(gaddr(&found), owner, gaddr(&name), 0, sp);
    else
        found = uielem::empty_shared(sp);
    SharedPtr old = ref<SharedPtr>(w + PICTURE);
    ref<SharedPtr>(w + PICTURE) = found;
    shared_release(old, sp);
}
void clear_picture(u32 w, u32 sp) {
    SharedPtr old = ref<SharedPtr>(w + PICTURE);
    ref<SharedPtr>(w + PICTURE) = uielem::empty_shared(sp);
    shared_release(old, sp);
}

// The slot's level text, title and picture from its saved level name.
std::u16string describe_level(u32 w, u32 slot, s32 index, u32 sp) {
    WString level{};
    f_001aeb70(gaddr(&level), slot, 0, 0, sp);
    ref<u32>(w + FLAGGED) = (lo32(f_001aea1c(slot, 0, 0, 0, sp)) & 0xFF) ? 1 : 0;
    std::u16string l;
    if (same_text(level, MenuNames::kFinishedGame)) {
        WString e = make_wstring(MenuNames::kFinishedGame, sp);
        set_text(w, TITLE1, e, sp);
        free_wstring(e, sp);
        WString t = localised(WidgetNames::kSlotFinishedKey, sp);
        l = units(t);
        free_wstring(t, sp);
    } else {
        WString key = from_units(
            fill(WidgetNames::kSlotKeyTemplate, u'0', std::u16string(1, char16_t(u'1' + index))), sp);
        WString slot_name{};
        f_00359ebc(gaddr(&slot_name), lo32(f_0035a2ec(0, 0, 0, 0, sp)), gaddr(&key), 0, sp);
        free_wstring(key, sp);
        const std::u16string second =
            ref<u32>(w + FLAGGED) ? WidgetNames::kSlotFlagText : MenuNames::kFinishedGame;
        WString title =
            from_units(fill(fill(WidgetNames::kSlotTitleTemplate, u'0', units(slot_name)), u'1', second), sp);
        free_wstring(slot_name, sp);
        set_text(w, TITLE1, title, sp);
        set_text(w, TITLE2, title, sp);
        free_wstring(title, sp);
        const u32 registry = lo32(f_00107bd8(0, 0, 0, 0, sp));
        const s32 found = s32(lo32(f_00107e8c(registry, gaddr(&level), 0, 0, sp)));
        const auto& records = ref<NamedRegistry>(registry).records;
        const s32 count = s32((records.end - records.begin) / sizeof(SharedSlot));
        const u32 record =
            found >= 0 && found < count ? ref<SharedPtr>(records.begin + u32(found) * 12).obj : 0;
        WString t{};
        if (record) {
            f_00359ebc(gaddr(&t), lo32(f_0035a2ec(0, 0, 0, 0, sp)), record + offsetof(LevelRecord, titleKey),
                       0, sp);
            set_picture(w, ref<LevelRecord>(record).pictureName, sp);
        } else {
            // A level this game does not know: said so, without a picture.
            t = localised(WidgetNames::kSlotUnknownLevelKey, sp);
            clear_picture(w, sp);
        }
        l = units(t);
        free_wstring(t, sp);
    }
    free_wstring(level, sp);
    return l;
}

std::u16string play_time(u32 slot, u32 sp) {
    const float seconds = float(s32(lo32(f_001ae77c(slot, 0, 0, 0, sp)))) / kMillisecondsPerSecond;
    WString format = make_wstring(WidgetNames::kSlotPlayTimeFormat, sp);
    WString text{};
    f_00348944(gaddr(&text), gaddr(&kSlotNumbers), gaddr(&seconds), gaddr(&format), sp);
    std::u16string p = fill(WidgetNames::kSlotPlayTimeTemplate, u'0', units(text));
    free_wstring(text, sp);
    free_wstring(format, sp);
    return p;
}

s32 to_int(float v) {
    if (v != v) return 0;
    if (v >= 2147483648.0f) return 2147483647;
    if (v <= -2147483648.0f) return s32(0x80000000u);
    return s32(v);
}

}  // namespace

// Refresh (panel, slot index 0..2).
GUEST_FN(f_000e6678) {
    const u32 w = r0;
    const s32 index = s32(r1);
    const u32 store = lo32(f_001bb50c(0, 0, 0, 0, sp));
    const auto& slots = ref<ProfileStore>(store).slots;
    const s32 count = s32((slots.end - slots.begin) / sizeof(SlotEntry));
    SharedPtr slot{0, 0};
    if (index >= 0 && index < count)
        shared_copy(slot, ref<SlotEntry>(lo32(f_001b57c8(store, u32(index), 0, 0, sp))).ptr);
    std::u16string level, time;
    const bool in_use = slot.obj && (lo32(f_001b95fc(store, u32(index), 0, 0, sp)) & 0xFF);
    // Both documents are loaded first; a slot that cannot be read stays marked in use. The
    // description comes from the progress document, the one play continues: the slot is
    // unreadable when that one does not load (a damaged start file alone is named and set aside
    // by the reader, and the slot is still continued).
    bool readable = false;
    if (in_use) {
        f_001b4324(slot.obj, 0, 0, 0, sp);
        readable = lo32(f_001b41fc(slot.obj, 0, 0, 0, sp)) & 0xFF;
    }
    if (!in_use) {
        ref<u8>(w + HAS_SAVE) = 0;
        reapply_state(w, sp);
    } else {
        s32 kind = UNREADABLE_KIND;
        if (readable) {
            level = describe_level(w, slot.obj, index, sp);
            time = play_time(slot.obj, sp);
            kind = s32(lo32(f_001afbcc(slot.obj, 0, 0, 0, sp)));
        } else {
            WString t = localised(WidgetNames::kSlotUnreadableKey, sp);
            level = units(t);
            free_wstring(t, sp);
            clear_picture(w, sp);
            savefiles::report_missing(
                slot.obj + offsetof(SaveSlot, progressFilePath),
                "slot=" + std::to_string(index) + " is marked in use, but its game is not there", sp);
        }
        ref<u8>(w + HAS_SAVE) = 1;
        reapply_state(w, sp);
        WString l = from_units(level, sp), p = from_units(time, sp);
        set_text(w, LEVEL1, l, sp);
        set_text(w, LEVEL2, l, sp);
        set_text(w, TIME1, p, sp);
        set_text(w, TIME2, p, sp);
        free_wstring(l, sp);
        free_wstring(p, sp);
        ref<s32>(w + KIND) = kind;
    }
    reapply_state(w, sp);
    shared_release(slot, sp);
    return ret(w);
}

// SetState (panel, state, argument): what the two groups show.
GUEST_FN(f_000e63e8) {
    const u32 w = r0;
    const s32 state = s32(r1);
    u8 visible = 0;
    bool known_kind = false;
    if (ref<u8>(w + HAS_SAVE)) {
        show(w, EMPTY1, 0);
        show(w, EMPTY2, 0);
        const u32 title = el(w, TITLE1);
        const bool special = title && same_text(ref<UiTextElement>(title).text, MenuNames::kFinishedGame);
        show(w, SPECIAL1, special);
        show(w, SPECIAL2, special);
        show(w, TITLE1, !special);
        show(w, TITLE2, !special);
        const s32 kind = ref<s32>(w + KIND);
        known_kind = kind >= 0 && kind <= 2;
        if (known_kind) {
            WString t = localised(WidgetNames::kSlotKindKeys[kind], sp);
            set_text(w, KIND1, t, sp);
            set_text(w, KIND2, t, sp);
            free_wstring(t, sp);
        }
        visible = 1;
    } else {
        show(w, EMPTY1, 1);
        show(w, EMPTY2, 1);
        for (u32 o : {SPECIAL1, SPECIAL2, TITLE1, TITLE2}) show(w, o, 0);
    }
    for (u32 o : {TIME1, TIME2, LEVEL1, LEVEL2}) show(w, o, visible);
    // A slot whose game cannot be read has no kind: its kind texts would show what they held before.
    for (u32 o : {KIND1, KIND2}) show(w, o, visible && known_kind);
    ref<s32>(w + STATE) = state;
    if (state == 0) {
        show(w, GROUP1, 0);
        show(w, GROUP2, 1);
    } else if (state == 1) {
        show(w, GROUP1, 1);
        show(w, GROUP2, 0);
    }
    return ret(w);
}

// Draw (panel, renderer, owner of the overlay definitions, x offset; more on the stack): the
// level picture in its frame, faded with the layout, and the overlay for the group shown.
GUEST_FN(f_000e3b9c) {
    const u32 w = r0, renderer = r1;
    if (!el(w, PICTURE)) return ret(w);
    float r1rect[4] = {}, r2rect[4] = {};
    f_000db7b8(gaddr(r1rect), w, w + GROUP1, 0, sp);
    if (const u32 frame = el(w, FRAME))
        call_ind(uielem::slot_of(frame, ELEMENT_RECT), gaddr(r2rect), frame, fbits(r1rect[0]),
                 fbits(r1rect[1]), StackArgs(sp, {fbits(r1rect[2]), fbits(r1rect[3])}).sp);
    float opacity = 1.0f;
    if (const u32 root = el(w, 56))
        if (const u32 list = ref<UiContainer>(root).layout.ptr.obj) opacity = ref<UiLayout>(list).opacity;
    const u32 alpha = u32(to_int(opacity * kAlphaScale)) & 0xFF;
    f_00355924(renderer, 0, 0, 0, sp);
    f_00353c14(renderer, BLEND_PICTURE, 0, 0, sp);
    f_00353d90(renderer, (alpha << 24) | 0xFFFFFFu, 0, 0, sp);
    const float x0 = r2rect[0], y0 = r2rect[1], x1 = r2rect[0] + r2rect[2], y1 = r2rect[1] + r2rect[3];
    f_003570f0(renderer, w + PICTURE, fbits(x0), fbits(y0), StackArgs(sp, {fbits(x1), fbits(y1)}).sp);
    const u32 group1 = el(w, GROUP1);
    const bool group_shown = group1 && ref<u8>(group1 + ELEMENT_VISIBLE);
    const u32 owner = r2 ? ref<u32>(r2) : 0;
    if (owner) {
        WString name =
            make_wstring(group_shown ? WidgetNames::kSlotOverlayShown : WidgetNames::kSlotOverlayHidden, sp);
        SharedPtr overlay{0, 0};
        f_0035a77c(gaddr(&overlay), owner, gaddr(&name), 0, sp);
        free_wstring(name, sp);
        if (overlay.obj)
            f_003570f0(renderer, gaddr(&overlay), fbits(x0), fbits(y0),
                       StackArgs(sp, {fbits(x1), fbits(y1)}).sp);
        shared_release(overlay, sp);
    }
    f_00354e68(renderer, 0, 0, 0, sp);
    return ret(w);
}
