// The option panel host: a widget bound to one container of the options screen that builds its
// button-pair and choice panels, each on a named container of its layout, and keeps them in the
// order they were built. The fourth button pair and the fifth choice are optional.
#include "game/core/types.h"
#include "game/screens/option_panel_names.h"
#include "game/screens/widget_classes.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "guest_data.h"
#include "panel_layout.h"
#include "protos.h"

namespace screens::WidgetNames {
namespace O = OptionPanelNames;
const char16_t* const kHostPairPanels[4] = {O::kMusicVolume, O::kEffectsVolume, O::kBrightness,
                                            O::kLookSpeed};
const char16_t* const kHostChoicePanels[5] = {O::kLanguage, O::kSubtitles, O::kVibration, O::kControlScheme,
                                              O::kLeftHanded};
// The choice panel whose first record is the value 0.
const char16_t* const kHostReversedChoice = O::kControlScheme;
const char16_t* const kChoiceLabelOffFirst = O::kOffLabel;   // (0, A)
const char16_t* const kChoiceLabelOnSecond = O::kOnLabel;    // (1, B)
const char16_t* const kChoiceLabelOnFirst = O::kOnLabel;     // (1, C)
const char16_t* const kChoiceLabelOffSecond = O::kOffLabel;  // (0, D)
}  // namespace screens::WidgetNames

namespace screens {
// Event handling offers each event to the panels in order; a tick advances the preview timer.
// Laying the host out binds its panels to the settings. As the options screen's content it is
// three pages of its width side by side and one page high.
GUEST_TABLE(vt_PanelHost, f_000e231c, f_000e23cc, f_000d76c8, f_000d6a00, f_000d6240, f_000e5618, f_000d6a04,
            f_000d773c, f_000d6a34, f_000d748c, f_000d7780, f_000d778c, f_000d6a00, f_000d6a04);
}  // namespace screens

namespace {

using namespace screens;
namespace N = screens::WidgetNames;

constexpr u32 ROOT = 56, CHAIN = 40;
constexpr u32 OWNER = 88, PANELS = 92, WORD108 = 108, WIDTH = 112, HEIGHT = 116, SINCE_PREVIEW = 120;
constexpr s32 kPreviewTimerInit = 600;

struct ChoiceEntry {
    s32 value;
    WString label;
};
static_assert(sizeof(ChoiceEntry) == 24);

// The panel's two elements: its outer container below the host and, inside it, the element of
// the same name that the panel binds.
struct PanelElements {
    SharedPtr outer, inner;
};

// The descendant of a name below a container element (empty when there is none).
SharedPtr search(u32 container, const WString& name, u32 sp) {
    const u32 list = container ? ref<UiContainer>(container).layout.ptr.obj : 0;
    if (!list) return empty_element(sp);
    SharedPtr found{0, 0};
    f_0031b704(gaddr(&found), list, gaddr(&name), 0, sp);
    return found;
}

SharedPtr container_named(u32 container, const WString& name, u32 sp) {
    SharedPtr found = search(container, name, sp);
    SharedPtr typed = cast_element(found, UiType::Container, sp);
    release_element(found, sp);
    return typed;
}

PanelElements panel_elements(u32 host, const WString& name, u32 sp) {
    PanelElements e;
    e.outer = container_named(ref<SharedPtr>(host + ROOT).obj, name, sp);
    e.inner = search(e.outer.obj, name, sp);
    return e;
}

void release_elements(PanelElements& e, u32 sp) {
    release_element(e.outer, sp);
    release_element(e.inner, sp);
}

// A panel needs both of its elements: a layout without them builds no panel of that name.
bool usable(u32 host, const WString& name, const PanelElements& e) {
    if (e.outer.obj && e.inner.obj) return true;
    note_missing(ref<WidgetBase>(host).name, ptr<char16_t>(name.begin));
    return false;
}

// The host's element chain with the panel's outer container appended.
ObjectVector panel_chain(u32 host, const SharedPtr& outer, u32 sp) {
    ObjectVector chain{};
    f_000de66c(gaddr(&chain), host + CHAIN, 0, 0, sp);
    f_000dfed0(gaddr(&chain), chain.end, gaddr(&outer), 0, sp);
    return chain;
}

void destroy_chain(ObjectVector& chain, u32 sp) {
    for (u32 a = chain.begin; a != chain.end; a += sizeof(SharedSlot)) f_00068d74(a, 0, 0, 0, sp);
    if (chain.begin) f_0027e644(chain.begin, 0, 0, 0, sp);
    chain = {};
}

void append_panel(u32 host, const SharedPtr& panel, u32 sp) {
    f_000c95b4(host + PANELS, ref<u32>(host + PANELS + 4), gaddr(&panel), 0, sp);
}

void add_choice(u32 panel, s32 value, const char16_t* label, u32 sp) {
    ChoiceEntry entry{};
    entry.value = value;
    WString text = make_wstring(label, sp);
    copy_wstring(entry.label, text, sp);
    free_wstring(text, sp);
    f_000e0ea8(panel, gaddr(&entry), 0, 0, sp);
    free_wstring(entry.label, sp);
}

// A choice panel on the named container, appended to the host; the panel (null when its
// allocation failed) stays referenced by the host only.
u32 build_choice_panel(u32 host, const WString& name, PanelElements& e, u32 sp) {
    ObjectVector chain = panel_chain(host, e.outer, sp);
    const u32 panel = allocate_widget(CHOICE_PANEL_SIZE, sp);
    if (panel) f_000f0798(panel, gaddr(&name), gaddr(&chain), gaddr(&e.inner), sp);
    SharedPtr held{0, 0};
    f_000dddbc(gaddr(&held), panel, 0, 0, sp);
    append_panel(host, held, sp);
    shared_release(held, sp);
    destroy_chain(chain, sp);
    return panel;
}

void with_name(const char16_t* literal, u32 sp, void (*fn)(u32, const WString&, u32), u32 host) {
    WString name = make_wstring(literal, sp);
    fn(host, name, sp);
    free_wstring(name, sp);
}

void add_pair(u32 host, const WString& name, u32 sp) { f_000eefbc(host, gaddr(&name), 0, 0, sp); }
void add_choice_panel(u32 host, const WString& name, u32 sp) { f_000f0f2c(host, gaddr(&name), 0, 0, sp); }

}  // namespace

// AddButtonPairPanel (host, panel name).
GUEST_FN(f_000eefbc) {
    const u32 host = r0;
    const WString& name = ref<WString>(r1);
    PanelElements e = panel_elements(host, name, sp);
    if (!usable(host, name, e)) return release_elements(e, sp), ret(host);
    ObjectVector chain = panel_chain(host, e.outer, sp);
    const u32 panel = allocate_widget(BUTTON_PAIR_PANEL_SIZE, sp);
    if (panel) f_000ee710(panel, gaddr(&name), gaddr(&chain), gaddr(&e.inner), sp);
    SharedPtr held = own_widget(panel, sp);
    append_panel(host, held, sp);
    shared_release(held, sp);
    destroy_chain(chain, sp);
    release_elements(e, sp);
    return ret(host);
}

// AddChoicePanel (host, panel name): the panel gets two records, value 1 first unless it is the
// panel listed the other way round.
GUEST_FN(f_000f0f2c) {
    const u32 host = r0;
    const WString& name = ref<WString>(r1);
    PanelElements e = panel_elements(host, name, sp);
    if (!usable(host, name, e)) return release_elements(e, sp), ret(host);
    const u32 panel = build_choice_panel(host, name, e, sp);
    if (panel) {
        if (same_text(name, N::kHostReversedChoice)) {
            add_choice(panel, 0, N::kChoiceLabelOffFirst, sp);
            add_choice(panel, 1, N::kChoiceLabelOnSecond, sp);
        } else {
            add_choice(panel, 1, N::kChoiceLabelOnFirst, sp);
            add_choice(panel, 0, N::kChoiceLabelOffSecond, sp);
        }
    }
    release_elements(e, sp);
    return ret(host);
}

// PanelHost constructor (storage, name, ancestors, bound element; stack word 0 the owner screen).
GUEST_FN(f_000f1424) {
    const u32 w = r0;
    const u32 owner = stack_arg(sp, 0);
    f_000e2bcc(w, r1, r2, r3, sp);
    ref<u32>(w) = gaddr(vt_PanelHost);
    ref<u32>(w + OWNER) = owner;
    ref<s32>(w + SINCE_PREVIEW) = kPreviewTimerInit;
    ref<ObjectVector>(w + PANELS) = {};
    for (u32 o : {WORD108, WIDTH, HEIGHT}) ref<u32>(w + o) = 0;
    for (int i = 0; i < 3; ++i) with_name(N::kHostPairPanels[i], sp, add_pair, w);
    {
        WString name = make_wstring(N::kHostPairPanels[3], sp);
        SharedPtr outer = container_named(ref<SharedPtr>(w + ROOT).obj, name, sp);
        if (outer.obj) add_pair(w, name, sp);
        release_element(outer, sp);
        free_wstring(name, sp);
    }
    for (int i = 0; i < 4; ++i) with_name(N::kHostChoicePanels[i], sp, add_choice_panel, w);
    // The fifth choice has no records of its own.
    WString name = make_wstring(N::kHostChoicePanels[4], sp);
    PanelElements e = panel_elements(w, name, sp);
    if (e.outer.obj && usable(w, name, e)) build_choice_panel(w, name, e, sp);
    release_elements(e, sp);
    free_wstring(name, sp);
    return ret(w);
}
