// The in-game controller's named events: by mode, the names the HUD buttons and screens send,
// tested in a fixed order; the first match changes the mode, selects a weapon slot, ends the
// popup or restores the settings taken when the settings screen opened.
#include <cmath>

#include "game/camera/utility_support.h"
#include "game/controls/ingame/hud_names.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/gamedata/profile_layout.h"
#include "game/ui_controllers/overlay_names.h"
#include "game/world/game_world_layout.h"
#include "guest_data.h"
#include "protos.h"

// Event names of the HUD layout's buttons.
const char16_t kEventWeaponMenu[] = u"weapon_menu";
const char16_t kEventWeaponClose[] = u"weapon_close";
const char16_t kEventWeaponPanel[] = u"weapon_panel";
const char16_t kEventWeaponPause[] = u"weapon_pause";
const char16_t kEventPauseWeapons[] = u"pause_weapons";
const char16_t kEventPauseResume[] = u"pause_resume";
const char16_t kEventPauseSettings[] = u"pause_settings";
const char16_t kEventPauseScreen[] = u"pause_screen";
const char16_t kEventPauseActionA[] = u"pause_action_a";
const char16_t kEventPauseActionB[] = u"pause_action_b";
const char16_t kEventPauseActionC[] = u"pause_action_c";
// The Back buttons of the popup's screens report what the back key sends: it leaves them too.
const char16_t* const kEventPopupBack = hud::kPopupBackButton;
const char16_t* const kEventSettingsCancel = hud::kPopupBackButton;
const char16_t* const kEventSettingsDone = hud::kSettingsApplyButton;
const char16_t* const kEventPauseRestart = hud::kPauseRestartEvent;
const char16_t* const kEventWeaponAction = hud::kWeaponActionEvent;
const char16_t* const kEventSettingsReset = hud::kSettingsResetEvent;
// The answers of the prompt's question: its two buttons report their names.
const char16_t* const kEventPromptNo = overlay::kNoButton;
const char16_t* const kEventPromptYes = overlay::kYesButton;

namespace {

constexpr u32 PLAYER_MENU_FLAG = 0x800;
constexpr s32 POPUP_RESULT = 2;
// The command index of the player's request, as the command handler takes it (phase: a press).
constexpr u32 COMMAND_PLAYER_REQUEST = 4, COMMAND_PRESS = 0;

InGameController& C(u32 a) { return ref<InGameController>(a); }
u32 player_of(const InGameController& k) { return k.world ? ref<GameWorld>(k.world).target.ptr.obj : 0; }
bool truth(u64 r) { return (lo32(r) & 0xFF) != 0; }

// A plain level: the world's level status is not the special one and the profile's current record
// has not got its level flag.
bool plain_level(u32 c, u32 sp) {
    const u32 world = C(c).world;
    const u32 status = world ? ref<GameWorld>(world).levelMode.ptr.obj : 0;
    if (truth(f_0006a680(status, 0, 0, 0, sp))) return false;
    const u32 holder = lo32(f_001b7b30(lo32(f_001bb50c(0, 0, 0, 0, sp)), 0, 0, 0, sp));
    const u32 record = holder ? ref<u32>(holder) : 0;
    return !record || ref<SaveSlot>(record).gameFlagA == 0;
}

// Selects an item of a choice list of the controller's first widget set, when the list is there.
void select_choice(u32 c, const char16_t* list, u32 item, u32 sp) {
    WString name;
    cu::wstr_literal(name, list, sp);
    SharedPtr found{0, 0};
    f_001ed730(gaddr(&found), c + offsetof(InGameController, overlayWidgets), gaddr(&name), 0, sp);
    cu::wstr_free(name, sp);
    if (found.obj) f_000def6c(found.obj, item, 0, 0, sp);
    shared_release(found, sp);
}

struct Event {
    u32 c;
    u32 name;  // the record's WString
    u32 sp;
    bool is(const char16_t* text) const {
        return (lo32(f_000474b4(name, gaddr(text), 0, 0, sp)) & 0xFF) != 0;
    }
    void mode(s32 m) const { f_00072e24(c, u32(m), 0, 0, sp); }
    // Closes the prompt and waits in mode 14 for its closing before going on to `next`.
    void prompt_then(s32 next) const {
        f_001d3d50(c + offsetof(InGameController, promptController), 0, 0, 0, sp);
        C(c).savedMode = next;
        mode(ControllerMode::Prompt);
    }
};

// Writes a snapshot value back when the profile's differs (floats: unordered or unequal).
void restore_word(u32 profile, fn_t get, fn_t set, u32 value, bool is_float, u32 sp) {
    const u32 now = lo32(get(profile, 0, 0, 0, sp));
    const bool differs = is_float ? !(asf(now) == asf(value)) : now != value;
    if (differs) set(profile, value, 0, 0, sp);
}
void restore_byte(u32 profile, fn_t get, fn_t set, u8 value, u32 sp) {
    if (u8(lo32(get(profile, 0, 0, 0, sp))) != value) set(profile, value, 0, 0, sp);
}

void restore_settings(u32 c, u32 sp) {
    const InGameController& k = C(c);
    const u32 p = lo32(f_001bb50c(0, 0, 0, 0, sp));
    restore_word(p, f_001b76b8, f_001bcc5c, fbits(k.settingsVolumeA), true, sp);
    restore_word(p, f_001b6f64, f_001bcb14, fbits(k.settingsVolumeB), true, sp);
    restore_byte(p, f_001b7ed8, f_001bc784, k.settingsFlag1, sp);
    restore_byte(p, f_001b81dc, f_001bc8b4, k.settingsFlag2, sp);
    restore_byte(p, f_001b8f48, f_001bc520, k.settingsFlag3, sp);
    restore_word(p, f_001b747c, f_001bc060, u32(k.settingsValue3), true, sp);
    // The two look settings also reach the touch controls: through the controller's own setters.
    if (u8(lo32(f_001b8d0c(p, 0, 0, 0, sp))) != k.settingsFlag4) f_0006a030(c, k.settingsFlag4, 0, 0, sp);
    if (u8(lo32(f_001b8ad0(p, 0, 0, 0, sp))) != k.settingsFlag5) f_0006a008(c, k.settingsFlag5, 0, 0, sp);
    restore_word(p, f_001b7240, f_001bc650, u32(k.settingsValue2), false, sp);
    const u32 now = lo32(f_001b6d28(p, 0, 0, 0, sp));
    if (!(asf(now) == asf(u32(k.settingsValue1)))) {
        f_001bc9e4(p, u32(k.settingsValue1), 0, 0, sp);
        if (k.world) f_002263b0(k.world, u32(k.settingsValue1), 0, 0, sp);
    }
}

bool default_list(const Event& e) {
    if (!e.is(kEventWeaponMenu)) return false;
    if (const u32 p = player_of(C(e.c))) f_00187574(p, PLAYER_MENU_FLAG, 0, 0, e.sp);
    e.mode(ControllerMode::WeaponSelect);
    return false;  // others may still act on the event
}

bool weapon_list(const Event& e) {
    if (e.is(kEventWeaponClose)) {
        if (const u32 p = player_of(C(e.c))) f_00187584(p, PLAYER_MENU_FLAG, 0, 0, e.sp);
        f_00072808(e.c, 0, 0, 0, e.sp);
        e.mode(ControllerMode::Play);
        return true;
    }
    for (u32 i = 0; i < 4; i++) {
        if (!e.is(hud::kWeaponSlots[i])) continue;
        f_0006a2ec(e.c, i, 0, 0, e.sp);
        return i != 3;
    }
    if (e.is(kEventWeaponPanel)) return true;
    if (e.is(kEventWeaponAction)) {
        if (!truth(f_00068a10(e.c, 0, 0, 0, e.sp))) return false;
        f_0007541c(e.c, COMMAND_PLAYER_REQUEST, COMMAND_PRESS, 0, e.sp);
        return true;
    }
    if (e.is(kEventWeaponPause)) {
        e.mode(ControllerMode::Pause);
        return true;
    }
    return false;
}

bool pause_list(const Event& e) {
    struct Entry {
        const char16_t* name;
        s32 mode;
    };
    static const Entry before[] = {{kEventPauseWeapons, ControllerMode::WeaponSelect},
                                   {kEventPauseResume, ControllerMode::Play}};
    static const Entry after[] = {{kEventPauseSettings, ControllerMode::Settings},
                                  {kEventPauseScreen, ControllerMode::SubScreen},
                                  {kEventPauseActionB, ControllerMode::ConfirmB},
                                  {kEventPauseActionA, ControllerMode::ConfirmA},
                                  {kEventPauseActionC, ControllerMode::ConfirmC}};
    for (const Entry& x : before) {
        if (!e.is(x.name)) continue;
        e.mode(x.mode);
        return true;
    }
    // Restarting: a plain level opens or closes the confirm panel, any other asks the question.
    if (e.is(kEventPauseRestart)) {
        if (!plain_level(e.c, e.sp))
            e.mode(ControllerMode::ConfirmA);
        else
            e.mode(C(e.c).mode == ControllerMode::Pause ? ControllerMode::ConfirmPanel
                                                        : ControllerMode::Pause);
        return true;
    }
    for (const Entry& x : after) {
        if (!e.is(x.name)) continue;
        e.mode(x.mode);
        return true;
    }
    return false;
}

bool settings_list(const Event& e) {
    if (e.is(kEventSettingsCancel)) {
        restore_settings(e.c, e.sp);
        f_000740a0(e.c, POPUP_RESULT, 0, 0, e.sp);
        return true;
    }
    if (e.is(kEventSettingsDone)) {
        f_000740a0(e.c, POPUP_RESULT, 0, 0, e.sp);
        return true;
    }
    if (e.is(kEventSettingsReset)) {
        select_choice(e.c, hud::kSettingsChoiceA, 1, e.sp);
        select_choice(e.c, hud::kSettingsChoiceB, 0, e.sp);
        return true;
    }
    return false;
}

// The no answer of the restart question: back to the confirm panel in a plain level, else to the
// pause menu.
s32 restart_no(const Event& e) {
    return plain_level(e.c, e.sp) ? ControllerMode::ConfirmPanel : ControllerMode::Pause;
}

bool prompt_list(const Event& e, s32 no, s32 yes) {
    if (e.is(kEventPromptNo)) {
        e.prompt_then(no);
        return true;
    }
    if (e.is(kEventPromptYes)) {
        e.prompt_then(yes);
        return true;
    }
    return false;
}

}  // namespace

// Named event (controller, NamedEventRecord) -> true when it was consumed.
GUEST_FN(f_00074a00) {
    const Event e{r0, r1 + offsetof(NamedEventRecord, name), sp};
    bool used = false;
    switch (C(r0).mode) {
        case ControllerMode::WeaponSelect:
            used = weapon_list(e);
            break;
        case ControllerMode::Pause:
        case ControllerMode::ConfirmPanel:
            used = pause_list(e);
            break;
        case ControllerMode::PauseReduced:
            used = e.is(kEventPauseResume);
            if (used) e.mode(ControllerMode::Play);
            break;
        case ControllerMode::SubScreen:
            used = e.is(kEventPopupBack);
            if (used) f_000740a0(r0, POPUP_RESULT, 0, 0, sp);
            break;
        case ControllerMode::Settings:
            used = settings_list(e);
            break;
        case ControllerMode::ConfirmA:
            // No leads back to where the restart was asked from: the confirm panel in a plain level.
            if ((used = e.is(kEventPromptNo)))
                e.prompt_then(restart_no(e));
            else
                used = prompt_list(e, ControllerMode::ConfirmPanel, ControllerMode::ActionA);
            break;
        case ControllerMode::ConfirmB:
            used = prompt_list(e, ControllerMode::ConfirmPanel, ControllerMode::ActionB);
            break;
        case ControllerMode::ConfirmC:
            used = prompt_list(e, ControllerMode::Pause, ControllerMode::ActionC);
            break;
        default:
            used = default_list(e);
            break;
    }
    return ret(used ? 1 : 0);
}
