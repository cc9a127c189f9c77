// The options screen's panel host binds its panels to the settings when it is laid out: each
// panel named after a setting shows the stored value and gets the host's handler for that setting
// as its change callback. The language and music-volume handlers live here too.
#include "game/audio/sound/sound_manager.h"
#include "game/core/types.h"
#include "game/screens/front_end_layout.h"
#include "game/screens/option_panel_names.h"
#include "game/screens/widget_classes.h"
#include "game/ui_toolkit/callbacks.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "guest_data.h"
#include "panel_layout.h"
#include "protos.h"

namespace screens {

// The host's change handlers, as member-function words: music volume, effects volume, brightness,
// language, subtitles, vibration, control scheme, left-handed, auto-aim and look speed.
GUEST_TABLE(g_panel_host_handlers, f_000e36cc, f_000d9bc8, f_000d9b94, f_000e5198, f_000d9b70, f_000d9b4c,
            f_000d9ae8, f_000d9b28, f_000d9a98, f_000d9a4c);
// The callable kind of a change callback: a plain {function, adjustment, host} record whose
// invoker passes the changed value on.
GUEST_TABLE(vt_PanelHostChange, f_000d80b8, f_000d80f4);

namespace WidgetNames {
const char16_t kOptionAutoAim[] = u"option_f";
using OptionPanelNames::kVolumePreviewSound;
}  // namespace WidgetNames

}  // namespace screens

namespace {

using namespace screens;
namespace N = screens::WidgetNames;

constexpr u32 ROOT = 56, OWNER = 88, PANELS = 92, PAGE_WIDTH = 112, PAGE_HEIGHT = 116, SINCE_PREVIEW = 120;
constexpr u32 SLIDER_CHANGE = 140, CHOICE_INDEX = 156, CHOICE_CHANGE = CHOICE_PANEL_HOLDER;
constexpr s32 kPreviewInterval = 100;
constexpr u32 CHOICE_RECORDS = 160;
// The look-speed slider shows (speed - D1) / D2.
constexpr double kLookSpeedOffset = 0.5, kLookSpeedScale = 2.0;

// A float size as a whole number (truncated; 0 for NaN, the limits past them).
s32 whole(float v) {
    if (v != v) return 0;
    if (v >= 2147483648.0f) return 2147483647;
    if (v <= -2147483648.0f) return s32(0x80000000u);
    return s32(v);
}

enum Handler : u32 {
    MusicVolume,
    EffectsVolume,
    Brightness,
    Language,
    Subtitles,
    Vibration,
    ControlScheme,
    LeftHanded,
    AutoAim,
    LookSpeed
};

enum class Kind { Slider, Choice };
enum class Source {
    MusicCategory,
    EffectsCategory,
    Brightness,
    Languages,
    Subtitles,
    Vibration,
    LeftHanded,
    ControlScheme,
    AutoAim,
    LookSpeed
};

struct Row {
    const char16_t* name;
    Kind kind;
    Source source;
    Handler handler;
};

const Row kRows[] = {
    {N::kHostPairPanels[0], Kind::Slider, Source::MusicCategory, MusicVolume},
    {N::kHostPairPanels[1], Kind::Slider, Source::EffectsCategory, EffectsVolume},
    {N::kHostPairPanels[2], Kind::Slider, Source::Brightness, Brightness},
    {N::kHostChoicePanels[0], Kind::Choice, Source::Languages, Language},
    {N::kHostChoicePanels[1], Kind::Choice, Source::Subtitles, Subtitles},
    {N::kHostChoicePanels[2], Kind::Choice, Source::Vibration, Vibration},
    {N::kHostChoicePanels[4], Kind::Choice, Source::LeftHanded, LeftHanded},
    {N::kHostChoicePanels[3], Kind::Choice, Source::ControlScheme, ControlScheme},
    {N::kOptionAutoAim, Kind::Choice, Source::AutoAim, AutoAim},
    {N::kHostPairPanels[3], Kind::Slider, Source::LookSpeed, LookSpeed},
};

u32 store(u32 sp) { return lo32(f_001bb50c(0, 0, 0, 0, sp)); }
u32 sound_manager(u32 sp) { return lo32(f_001c97e8(0, 0, 0, 0, sp)); }
bool flag(fn_t getter, u32 sp) { return (lo32(getter(store(sp), 0, 0, 0, sp)) & 0xFF) != 0; }

float slider_value(Source s, u32 sp) {
    switch (s) {
        case Source::MusicCategory:
            return asf(lo32(f_001c8694(sound_manager(sp), gaddr(sound::kMusicCategory), 0, 0, sp)));
        case Source::EffectsCategory:
            return asf(lo32(f_001c8694(sound_manager(sp), gaddr(sound::kEffectsCategory), 0, 0, sp)));
        case Source::Brightness:
            return asf(lo32(f_001b6d28(store(sp), 0, 0, 0, sp)));
        default: {
            const double speed = asf(lo32(f_001b747c(store(sp), 0, 0, 0, sp)));
            return float((speed - kLookSpeedOffset) / kLookSpeedScale);
        }
    }
}

// Index of the language whose code is the profile's current language (0 when none is).
s32 current_language(u32 sp) {
    WString code{};
    f_001b6504(gaddr(&code), store(sp), 0, 0, sp);
    const s32 index = s32(lo32(f_001b5fc4(store(sp), gaddr(&code), 0, 0, sp)));
    free_wstring(code, sp);
    return index < 0 ? 0 : index;
}

struct ChoiceRecord {
    s32 value;
    WString label;
};
static_assert(sizeof(ChoiceRecord) == 24);

// The panel's records become one per language of the store, in the store's order, labelled with
// the language's display name and valued by its index. Records the panel had before (its own two,
// or the languages of an earlier layout) go first, so that the shown index is the language's.
void fill_languages(u32 panel, u32 sp) {
    auto& records = ref<ObjectVector>(panel + CHOICE_RECORDS);
    for (u32 a = records.begin; a < records.end; a += sizeof(ChoiceRecord))
        free_wstring(ref<ChoiceRecord>(a).label, sp);
    records.end = records.begin;
    const u32 s = store(sp);
    const u32 n = lo32(f_001b58c0(s, 0, 0, 0, sp));
    for (u32 i = 0; i < n; ++i) {
        const u32 language = lo32(f_001b58c8(s, i, 0, 0, sp));
        if (!language) continue;
        ChoiceRecord entry{};
        entry.value = s32(i);
        copy_wstring(entry.label, ref<WString>(language), sp);
        f_000e0ea8(panel, gaddr(&entry), 0, 0, sp);
        free_wstring(entry.label, sp);
    }
}

s32 choice_index(Source s, u32 sp) {
    switch (s) {
        case Source::Subtitles:
            return flag(f_001b7ed8, sp) ? 0 : 1;
        case Source::Vibration:
            return flag(f_001b81dc, sp) ? 0 : 1;
        case Source::LeftHanded:
            return flag(f_001b8f48, sp) ? 0 : 1;
        case Source::AutoAim:
            return flag(f_001b8d0c, sp) ? 0 : 1;
        case Source::ControlScheme:
            return s32(lo32(f_001b7240(store(sp), 0, 0, 0, sp))) != 0 ? 1 : 0;
        default:
            return current_language(sp);
    }
}

// A change callback of the host: {handler, adjustment 0, host}.
void install(u32 holder, u32 host, Handler h, u32 sp) {
    CallbackHolder c{};
    c.manager = gaddr(vt_PanelHostChange) | CALLBACK_PLAIN;
    c.storage[0] = g_panel_host_handlers[h];
    c.storage[1] = 0;
    c.storage[2] = host;
    f_000d7e44(holder, gaddr(&c), 0, 0, sp);
}

bool is_choice_panel(u32 panel) { return panel && ref<u32>(panel) == gaddr(vt_ChoicePanel); }

void bind(u32 host, const SharedPtr& entry, const Row& row, u32 sp) {
    if (row.kind == Kind::Slider) {
        SharedPtr slider{0, 0};
        f_000dd310(gaddr(&slider), gaddr(&entry), 0, 0, sp);
        if (const u32 w = slider.obj) {
            // An earlier layout's callback goes first: showing the stored value changes nothing.
            f_000d7d10(w + SLIDER_CHANGE, 0, 0, 0, sp);
            f_000d7230(w, fbits(slider_value(row.source, sp)), 0, 0, sp);
            install(w + SLIDER_CHANGE, host, row.handler, sp);
        }
        shared_release(slider, sp);
        return;
    }
    const u32 panel = entry.obj;
    if (!is_choice_panel(panel)) return;
    f_000d7d10(panel + CHOICE_CHANGE, 0, 0, 0, sp);
    if (row.source == Source::Languages) fill_languages(panel, sp);
    f_000def6c(panel, u32(choice_index(row.source, sp)), 0, 0, sp);
    install(panel + CHOICE_CHANGE, host, row.handler, sp);
}

const ObjectVector& panels(u32 host) { return ref<ObjectVector>(host + PANELS); }

}  // namespace

// PanelHost SetBounds (host, x, y, width; height on the stack): the host's pages take the size
// it is laid out with (the size taken when it was built is the layout's before the display's
// size reached it); every panel is laid out with the host's bounds and bound to the setting its
// name names.
GUEST_FN(f_000e5618) {
    const u32 host = r0, height = stack_arg(sp, 0);
    ref<s32>(host + PAGE_WIDTH) = whole(asf(r3));
    ref<s32>(host + PAGE_HEIGHT) = whole(asf(height));
    const ObjectVector& v = panels(host);
    for (u32 a = v.begin; a < v.end; a += sizeof(SharedSlot)) {
        const SharedPtr& entry = ref<SharedPtr>(a);
        const u32 panel = entry.obj;
        if (!panel) continue;
        vcall(panel, WidgetSlot::SetRect, r1, r2, r3, StackArgs(sp, {height}).sp);
        const WString& name = ref<WidgetBase>(panel).name;
        for (const Row& row : kRows) {
            if (!same_text(name, row.name)) continue;
            bind(host, entry, row, sp);
            break;
        }
    }
    return ret(host);
}

// Language change (host, pointer to the chosen record's value): stored, the texts reloaded, and
// every choice panel's label and every text of the host shown again in the new language.
GUEST_FN(f_000e5198) {
    const u32 host = r0;
    const s32 index = ref<s32>(r1);
    const u32 s = store(sp);
    if (index < 0 || u32(index) >= lo32(f_001b58c0(s, 0, 0, 0, sp))) return ret(host);
    f_001bbc90(s, u32(index), 0, 0, sp);
    f_00209eb4(lo32(f_00207ee8(0, 0, 0, 0, sp)), 0, 0, 0, sp);
    const ObjectVector& v = panels(host);
    for (u32 a = v.begin; a < v.end; a += sizeof(SharedSlot)) {
        const u32 panel = ref<SharedPtr>(a).obj;
        if (!is_choice_panel(panel)) continue;
        for (const char16_t* name : N::kHostChoicePanels) {
            if (!same_text(ref<WidgetBase>(panel).name, name)) continue;
            // Selecting again only shows the label in the new language: the panel's callback is
            // held aside meanwhile, or the language panel would change the language again
            // without end and the others would store their unchanged values.
            auto& change = ref<CallbackHolder>(panel + CHOICE_CHANGE);
            const CallbackHolder held = change;
            change.manager = 0;
            f_000def6c(panel, ref<u32>(panel + CHOICE_INDEX), 0, 0, sp);
            change = held;
            break;
        }
    }
    if (const u32 root = ref<SharedPtr>(host + ROOT).obj)
        if (const u32 list = ref<UiContainer>(root).layout.ptr.obj) f_0031c090(list, 0, 0, 0, sp);
    // The page around the list: the front end's caption is a text the page set from its title key,
    // which no refresh of the texts fetches again, so it would stay in the old language until the
    // page is opened again. The host's owner is the options screen, whose owner the menu state.
    if (const u32 screen = ref<u32>(host + OWNER)) {
        const u32 state = ref<WidgetBase>(screen).listener;
        if (state && ref<u32>(state) == gaddr(vt_FrontEndMenuState)) FrontEnd::retitle_page(state, sp);
    }
    return ret(host);
}

// Music volume change (host, volume): always stored, so the value where a drag ends sticks; the
// preview sound plays at most once every 100 ms.
GUEST_FN(f_000e36cc) {
    const u32 host = r0;
    f_001bcc5c(store(sp), r1, 0, 0, sp);
    s32& since = ref<s32>(host + SINCE_PREVIEW);
    if (since <= kPreviewInterval) return ret(host);
    WString sound = make_wstring(N::kVolumePreviewSound, sp);
    f_001c9edc(gaddr(&sound), 0, 0, 1, sp);
    free_wstring(sound, sp);
    since = 0;
    return ret(host);
}
