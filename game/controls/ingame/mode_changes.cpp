// Mode changes of the in-game controller: the leave actions of the old mode, the sound pause
// across the modal boundary, the enter actions of the new mode, and the weapon, action and
// confirm panels they open and close.
#include "game/audio/sound/sound_manager.h"
#include "game/camera/utility_support.h"
#include "game/controls/ingame/hud_names.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/player/player_layout.h"
#include "game/screens/widget_classes.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/ui_widgets/widget_layout.h"
#include "game/world/game_world_layout.h"
#include "guest_data.h"
#include "protos.h"

// Buttons and elements of the HUD layout that the panels switch: the action panel's buttons are
// the pause menu's, which report their names as the pause menu's named events.
const char16_t* const kActionMenuButton = hud::kResumeButton;
const char16_t* const kActionButton1 = hud::kRetryButton;
const char16_t* const kActionButton2 = hud::kRestartButton;
const char16_t* const kActionButton3 = hud::kSettingsButton;
const char16_t* const kActionButton4 = hud::kQuitButton;
const char16_t kActionDecor1[] = u"action_decor_1";
const char16_t kActionDecor2[] = u"action_decor_2";
const char16_t kActionDecor3[] = u"action_decor_3";
const char16_t kActionDecor4[] = u"action_decor_4";
const char16_t kConfirmYesButton[] = u"confirm_yes";
const char16_t kConfirmNoButton[] = u"confirm_no";
const char16_t kConfirmFrame[] = u"confirm_frame";

namespace {

constexpr s32 PANEL_OPEN = 0, PANEL_CLOSED = 1;
constexpr u32 WIDGET_TYPE_QUERY = 4;
constexpr u32 MASK_ALL = 15, MASK_PAUSE = 0xFFFFFFF3u, MASK_PANEL1 = 2, MASK_PANEL0 = 1;

InGameController& C(u32 a) { return ref<InGameController>(a); }
bool truth(u64 r) { return (lo32(r) & 0xFF) != 0; }
u32 player_of(const InGameController& k) { return k.world ? ref<GameWorld>(k.world).target.ptr.obj : 0; }
void set_state(const SharedSlot& panel, s32 state, u32 sp) {
    f_001e2a74(panel.ptr.obj, u32(state), 0, 0, sp);
}
void apply_mask(u32 c, u32 mask, u32 sp) { f_0006eca8(c, mask, 0, 0, sp); }

// A panel label's text (the label widget's text element).
void set_label(const SharedSlot& label, const char16_t* text, u32 sp) {
    if (!label.ptr.obj) return;
    cu::LocalText t(text, sp);
    f_000d9964(label.ptr.obj, t.addr(), 0, 0, sp);
}

// Leaving the pause menu: without the aim toggle setting, a player whose aim is not held leaves
// the aim it had.
void leave_pause(u32 c, u32 sp) {
    f_000716b8(c, 0, 0, 0, sp);
    if (truth(f_001b8ad0(lo32(f_001bb50c(0, 0, 0, 0, sp)), 0, 0, 0, sp))) return;
    const u32 player = player_of(C(c));
    if (player && ref<Player>(player).savedAimMode == 0) f_00187e54(player, 0, 0, 0, sp);
}

// The HUD button of that name, or 0 when it is missing or not a button (of the game screens'
// button classes, which the screen factory makes for the HUD's layout).
u32 button(u32 c, const char16_t* text, u32 sp) {
    const u32 w = controller_hud_widget(c, text, sp);
    return w && truth(vcall(w, WIDGET_TYPE_QUERY, screens::WidgetTypeId::Button, 0, 0, sp)) ? w : 0;
}

// Sets the visible flag of the element of that name below hudRoot.
void element_visible(u32 c, const char16_t* text, bool visible, u32 sp) {
    const u32 root = C(c).hudRoot.ptr.obj;
    if (!root) return;
    SharedPtr found{0, 0};
    // hudRoot is the HUD's layout, as the UI manager keeps it.
    f_0031b550(gaddr(&found), root, gaddr(text), 0, sp);
    if (found.obj) ref<UiElement>(found.obj).visible = visible ? 1 : 0;
    shared_release(found, sp);
}

void open_popup(u32 c, const char16_t* layout, u32 sp) {
    WString name;
    cu::wstr_literal(name, layout, sp);
    f_00074148(c, gaddr(&name), 0, 0, sp);
    cu::wstr_free(name, sp);
}

// The question of a confirming mode, shown through the prompt controller: the text of `special`
// when there is one and the world's level status is the special one, else the text of `plain`.
void ask(u32 c, const char16_t* special, const char16_t* plain, u32 sp) {
    const u32 world = C(c).world;
    const u32 status = world ? ref<GameWorld>(world).levelMode.ptr.obj : 0;
    const bool is_special = special && truth(f_0006a680(status, 0, 0, 0, sp));
    cu::LocalText key(is_special ? special : plain, sp);
    WString text{};
    f_00359ebc(gaddr(&text), lo32(f_0035a2ec(0, 0, 0, 0, sp)), key.addr(), 0, sp);
    f_001d4f8c(c + offsetof(InGameController, promptController), gaddr(&text), 0, 0, sp);
    cu::wstr_free(text, sp);
}

void take_settings(u32 c, u32 sp) {
    InGameController& k = C(c);
    const u32 sound = lo32(f_001c97e8(0, 0, 0, 0, sp));
    // The two volumes the settings screen edits: music and effects.
    k.settingsVolumeA = asf(lo32(f_001c8694(sound, gaddr(sound::kMusicCategory), 0, 0, sp)));
    k.settingsVolumeB = asf(lo32(f_001c8694(sound, gaddr(sound::kEffectsCategory), 0, 0, sp)));
    const u32 p = lo32(f_001bb50c(0, 0, 0, 0, sp));
    k.settingsFlag1 = u8(lo32(f_001b7ed8(p, 0, 0, 0, sp)));
    k.settingsFlag2 = u8(lo32(f_001b81dc(p, 0, 0, 0, sp)));
    k.settingsFlag3 = u8(lo32(f_001b8f48(p, 0, 0, 0, sp)));
    k.settingsValue1 = s32(lo32(f_001b6d28(p, 0, 0, 0, sp)));
    k.settingsValue2 = s32(lo32(f_001b7240(p, 0, 0, 0, sp)));
    k.settingsValue3 = s32(lo32(f_001b747c(p, 0, 0, 0, sp)));
    k.settingsFlag4 = u8(lo32(f_001b8d0c(p, 0, 0, 0, sp)));
    k.settingsFlag5 = u8(lo32(f_001b8ad0(p, 0, 0, 0, sp)));
}

}  // namespace

// Refresh the weapon panel (controller): open, and each slot button follows the player's slot.
GUEST_FN(f_00070c4c) {
    const u32 c = r0;
    InGameController& k = C(c);
    set_state(k.weaponPanelState, PANEL_OPEN, sp);
    const u32 player = player_of(k);
    for (u32 i = 0; player && i < 4; i++) {
        const bool has = truth(f_00187354(player, i, 0, 0, sp));
        const u32 b = button(c, hud::kWeaponSlots[i], sp);
        if (!b) continue;
        f_000d7794(b, has ? 1 : 0, 0, 0, sp);
        f_000dca04(b, has ? 1 : 0, 0, 0, sp);
        // The ammunition total needs a weapon in the slot.
        if (ref<Player>(player).slots[i]) f_000e3604(b, lo32(f_00188894(player, i, 0, 0, sp)), 0, 0, sp);
        f_000d6b08(b, 0, 0, 0, sp);
        f_000d6b08(b, s32(i) == ref<Player>(player).currentSlot ? 1 : 0, 0, 0, sp);
    }
    set_label(k.weaponLabel, hud::kWeaponLabelOpen, sp);
    return ret(c);
}

// All four panels, then the weapon panel (controller).
GUEST_FN(f_000712e4) {
    apply_mask(r0, MASK_ALL, sp);
    return f_00070c4c(r0, 0, 0, 0, sp);
}

// Close the weapon panel (controller).
GUEST_FN(f_00072808) {
    InGameController& k = C(r0);
    set_state(k.weaponPanelState, PANEL_CLOSED, sp);
    for (u32 e = k.weaponButtons.begin; e != k.weaponButtons.end; e += sizeof(WeaponButtonEntry)) {
        const u32 b = ref<WeaponButtonEntry>(e).widget.ptr.obj;
        if (!b) continue;
        f_000de800(b, 0, 0, 0, sp);
        f_000d7794(b, 0, 0, 0, sp);
    }
    set_label(k.weaponLabel, hud::kWeaponLabelClosed, sp);
    return ret(r0);
}

// Close the action panel (controller).
GUEST_FN(f_000716b8) {
    const u32 c = r0;
    set_state(C(c).actionPanelState, PANEL_CLOSED, sp);
    if (const u32 b = button(c, kActionMenuButton, sp)) f_000d7940(b, 1, 0, 0, sp);
    for (const char16_t* n : {kActionButton1, kActionButton2, kActionButton3, kActionButton4})
        if (const u32 b = button(c, n, sp)) f_000d7794(b, 0, 0, 0, sp);
    set_label(C(c).actionLabel, hud::kActionLabelClosed, sp);
    return ret(c);
}

// Open the action panel (controller): its buttons and decorations show except in mode 3.
GUEST_FN(f_00071d50) {
    const u32 c = r0;
    set_state(C(c).actionPanelState, PANEL_OPEN, sp);
    if (const u32 b = button(c, kActionMenuButton, sp)) f_000d7940(b, 0, 0, 0, sp);
    const bool shown = C(c).mode != ControllerMode::PauseReduced;
    for (const char16_t* n : {kActionButton1, kActionButton2, kActionButton3, kActionButton4}) {
        if (const u32 b = button(c, n, sp)) {
            f_000d7794(b, shown ? 1 : 0, 0, 0, sp);
            f_000dca04(b, shown ? 1 : 0, 0, 0, sp);
        }
    }
    for (const char16_t* n : {kActionDecor1, kActionDecor2, kActionDecor3, kActionDecor4})
        element_visible(c, n, shown, sp);
    set_label(C(c).actionLabel, hud::kActionLabelOpen, sp);
    return ret(c);
}

// Open the confirm panel (controller).
GUEST_FN(f_00071300) {
    const u32 c = r0;
    set_state(C(c).confirmPanelState, PANEL_OPEN, sp);
    for (const char16_t* n : {kConfirmYesButton, kConfirmNoButton}) {
        if (const u32 b = button(c, n, sp)) {
            f_000d7794(b, 1, 0, 0, sp);
            f_000dca04(b, 1, 0, 0, sp);
        }
    }
    element_visible(c, kConfirmFrame, true, sp);
    return ret(c);
}

// Close the confirm panel (controller): the second button only when the first exists.
GUEST_FN(f_00072ba4) {
    const u32 c = r0;
    set_state(C(c).confirmPanelState, PANEL_CLOSED, sp);
    if (const u32 yes = button(c, kConfirmYesButton, sp)) {
        f_000d7794(yes, 0, 0, 0, sp);
        if (const u32 no = button(c, kConfirmNoButton, sp)) f_000d7794(no, 0, 0, 0, sp);
    }
    return ret(c);
}

// Mode change (controller, new mode).
GUEST_FN(f_00072e24) {
    const u32 c = r0;
    InGameController& k = C(c);
    const s32 o = k.mode, n = s32(r1);

    if (o == ControllerMode::ConfirmPanel) {
        f_00072ba4(c, 0, 0, 0, sp);
        if (n == ControllerMode::Play || n == ControllerMode::WeaponSelect) f_000716b8(c, 0, 0, 0, sp);
    } else if ((o == ControllerMode::Pause || o == ControllerMode::PauseReduced) &&
               n != ControllerMode::ConfirmPanel) {
        leave_pause(c, sp);
    } else if (o == ControllerMode::Prompt &&
               !(n >= ControllerMode::ActionA && n <= ControllerMode::ActionC)) {
        apply_mask(c, MASK_PANEL1, sp);
        f_00071d50(c, 0, 0, 0, sp);
    }

    k.mode = n;
    k.modeTime = 0;

    const bool was_modal = controller_modal(o), modal = controller_modal(n);
    const u32 sound = was_modal != modal ? lo32(f_001c97e8(0, 0, 0, 0, sp)) : 0;
    if (!was_modal && modal) {
        f_0007ce24(c + offsetof(InGameController, touchLook), 0, 0, 0, sp);
        f_001c888c(sound, 0, 1, 0, sp);
    } else if (was_modal && !modal) {
        f_001c888c(sound, 0, 0, 0, sp);
    }

    switch (n) {
        case ControllerMode::Play:
            apply_mask(c, truth(f_0006a110(c, 0, 0, 0, sp)) ? MASK_PANEL0 : 0, sp);
            if (o == ControllerMode::Pause || o == ControllerMode::PauseReduced)
                f_000716b8(c, 0, 0, 0, sp);
            else if (o == ControllerMode::WeaponSelect)
                f_00072808(c, 0, 0, 0, sp);
            break;
        case ControllerMode::WeaponSelect:
            f_000712e4(c, 0, 0, 0, sp);
            break;
        case ControllerMode::Pause:
        case ControllerMode::PauseReduced:
            apply_mask(c, n == ControllerMode::Pause ? MASK_PAUSE : MASK_PANEL1, sp);
            if (o == ControllerMode::WeaponSelect) {
                f_00072808(c, 0, 0, 0, sp);
                f_00071d50(c, 0, 0, 0, sp);
            } else if (o == ControllerMode::Play || o == ControllerMode::SubScreen ||
                       o == ControllerMode::Settings || o == ControllerMode::ConfirmC) {
                f_00071d50(c, 0, 0, 0, sp);
            }
            break;
        case ControllerMode::SubScreen:
            apply_mask(c, 0, sp);
            f_000716b8(c, 0, 0, 0, sp);
            open_popup(c, hud::kPauseScreenLayout, sp);
            break;
        case ControllerMode::Settings:
            take_settings(c, sp);
            apply_mask(c, 0, sp);
            f_000716b8(c, 0, 0, 0, sp);
            open_popup(c, hud::kSettingsScreenLayout, sp);
            break;
        case ControllerMode::Leaving:
            apply_mask(c, 0, sp);
            break;
        case ControllerMode::ConfirmPanel:
            if (o == ControllerMode::ConfirmA || o == ControllerMode::ConfirmB) {
                f_000712e4(c, 0, 0, 0, sp);
                f_00071d50(c, 0, 0, 0, sp);
            }
            f_00071300(c, 0, 0, 0, sp);
            break;
        case ControllerMode::ConfirmA:
        case ControllerMode::ConfirmB:
        case ControllerMode::ConfirmC:
            apply_mask(c, 0, sp);
            f_000716b8(c, 0, 0, 0, sp);
            if (n == ControllerMode::ConfirmA)
                ask(c, hud::kRestartQuestionSpecial, hud::kRestartQuestion, sp);
            else if (n == ControllerMode::ConfirmB)
                ask(c, nullptr, hud::kRetryQuestion, sp);
            else
                ask(c, hud::kQuitQuestionSpecial, hud::kQuitQuestion, sp);
            break;
        default:
            break;
    }
    return ret(c);
}
