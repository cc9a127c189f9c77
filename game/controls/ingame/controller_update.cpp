// The in-game controller's per-frame update: the popup step, the HUD panels, the mode step of the
// current mode, the controls step (timers, touch buttons over scene points, the indicator blink,
// the HUD fade level, banner and message screens) and the HUD-shown bit of the panel mask.
#include <cmath>

#include "game/camera/utility_support.h"
#include "game/controls/ingame/hud_names.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/player/player_layout.h"
#include "game/world/game_world_layout.h"
#include "guest_data.h"
#include "protos.h"

// The HUD fade bounds and its duration; the marker pulse moves between the same two values.
constexpr float kHudFadeLow = 0.0f;
constexpr float kHudFadeHigh = 1.0f;
// Time a full sweep between the two bounds takes: a 25 ms frame moves the level by 25 / 250 = 0.1.
constexpr float kHudFadeMs = 250.0f;

namespace {

constexpr u32 PANEL_UPDATE = 3, PANEL_FINISHED = 4;
// The blink's beat. With both indicators on, the flag flips once per beat, so a full on-off cycle
// lasts 1000 ms.
constexpr s32 HUD_FADE_MS = 500, HUD_FADE_CURVE = 10;
// The world's per-frame signals behind the two indicators (tested as "any of these bits"): a
// creature in the player's path (0x4 alive, 0x8 not), and a creature that has the player in view.
constexpr u32 WORLD_BIT_INDICATOR_A = 12, WORLD_BIT_INDICATOR_B = 16;
constexpr u32 PLAY_PHASE_A = 10, PLAY_PHASE_B = 9, PLAY_PHASE_C = 7;

InGameController& C(u32 a) { return ref<InGameController>(a); }
template <class T>
u32 addr_of(const T& f) {
    return gaddr(&f);
}
bool truth(u64 r) { return (lo32(r) & 0xFF) != 0; }
// Reads through k.world without testing it, so a caller must have a world; f_00074364 returns
// early when there is none. The result can still be 0.
u32 player_of(const InGameController& k) { return ref<GameWorld>(k.world).target.ptr.obj; }

void change_mode(u32 c, s32 mode, u32 sp) { f_00072e24(c, u32(mode), 0, 0, sp); }

// The number each weapon-slot label shows.
void refresh_weapon_texts(u32 c, u32 sp) {
    InGameController& k = C(c);
    const u32 player = player_of(k);
    const char16_t* const* labels = hud::kWeaponSlots;
    // The slot number indexes both the label table and the player's slots, so the two must stay in
    // the same order.
    for (u32 slot = 0; slot < 4; slot++) {
        const u32 w = controller_hud_widget(c, labels[slot], sp);
        // The ammunition total needs a weapon in the slot: an empty slot shows nothing.
        if (!w || !player || !ref<Player>(player).slots[slot]) continue;
        f_000e3604(w, lo32(f_00188894(player, slot, 0, 0, sp)), 0, 0, sp);
    }
}

bool panel_idle(const SharedSlot& s, u32 sp) { return truth(vcall(s.ptr.obj, PANEL_FINISHED, 0, 0, 0, sp)); }

}  // namespace

// Looks the widget up by name and returns a borrowed address, 0 when the lookup leaves the
// reference empty. The caller holds no share, so the address must not be kept beyond the life of
// the table's entry.
u32 controller_hud_widget(u32 c, const char16_t* text, u32 sp) {
    WString name;
    cu::wstr_literal(name, text, sp);
    SharedPtr found{0, 0};
    f_001ed730(gaddr(&found), c + offsetof(InGameController, hudWidgets), gaddr(&name), 0, sp);
    cu::wstr_free(name, sp);
    const u32 w = found.obj;
    shared_release(found, sp);  // the table keeps its own share
    return w;
}

// Modal test (controller): modes 2 to 14.
GUEST_FN(f_0006e498) { return ret(controller_modal(C(r0).mode) ? 1 : 0); }

// Per-frame update (controller, elapsed ms) -> true when the play state skips the rest of its frame.
GUEST_FN(f_00074364) {
    const u32 c = r0;
    const s32 dt = s32(r1);
    InGameController& k = C(c);
    // Must come first: the steps below read the player and the camera through the world.
    if (!k.world) return ret(0);
    f_00073e10(c, u32(dt), 0, 0, sp);
    // The panels advance before the mode step, in whatever mode, so the confirm cases below ask
    // about this frame's panel state. Their objects are called without a null test.
    for (SharedSlot* p : {&k.panelState[0], &k.panelState[1], &k.panelState[2], &k.panelState[3],
                          &k.weaponPanelState, &k.actionPanelState, &k.confirmPanelState})
        vcall(p->ptr.obj, PANEL_UPDATE, u32(dt), 0, 0, sp);
    k.modeTime += dt;
    const u32 prompt = c + offsetof(InGameController, promptController);
    switch (k.mode) {
        case ControllerMode::WeaponSelect:
            refresh_weapon_texts(c, sp);
            break;
        // Returning 1 here and in the action cases skips the controls step and the HUD bit for
        // this frame.
        case ControllerMode::Leaving:
            return ret(1);
        case ControllerMode::ActionA:
            f_000b48d8(k.playState, 0, 0, 0, sp);
            change_mode(c, ControllerMode::Leaving, sp);
            return ret(1);
        case ControllerMode::ActionB:
            f_000b48e0(k.playState, 0, 0, 0, sp);
            change_mode(c, ControllerMode::Leaving, sp);
            return ret(1);
        case ControllerMode::ActionC:
            f_000b48e8(k.playState, 0, 0, 0, sp);
            change_mode(c, ControllerMode::Leaving, sp);
            return ret(1);
        // The prompt waits until both panels report that they have finished; the weapon panel is
        // not asked while the action panel is still busy.
        case ControllerMode::ConfirmA:
        case ControllerMode::ConfirmB:
        case ControllerMode::ConfirmC:
            if (panel_idle(k.actionPanelState, sp) && panel_idle(k.weaponPanelState, sp))
                f_001d3e28(prompt, u32(dt), 0, 0, sp);
            break;
        case ControllerMode::Prompt:
            f_001d3e28(prompt, u32(dt), 0, 0, sp);
            // The prompt is stepped first and then asked whether it goes on, so the saved mode
            // comes back in the same frame the prompt ends.
            if (!truth(f_001d3b48(prompt, 0, 0, 0, sp))) change_mode(c, k.savedMode, sp);
            break;
        default:
            break;
    }
    // Runs after the mode step and reads k.mode again, so it sees a mode changed above.
    f_0006e514(c, u32(dt), 0, 0, sp);
    const bool shown = truth(f_0006a110(c, 0, 0, 0, sp));
    // The mask is passed on just when bit 0 has to change, with the other bits kept: mask 5 with
    // the HUD hidden becomes 4, mask 4 with it shown becomes 5, and mask 5 with it shown makes no
    // call.
    if ((k.hudPanelMask & 1) && !shown)
        f_0006eca8(c, k.hudPanelMask & ~1u, 0, 0, sp);
    else if (!(k.hudPanelMask & 1) && shown)
        f_0006eca8(c, k.hudPanelMask | 1u, 0, 0, sp);
    return ret(0);
}

namespace {

// Places one anchored touch button over its scene point, or hides it behind the camera plane.
struct AnchoredButton {
    u64 (*shown)(u32, u32, u32, u32, u32);
    u64 (*show)(u32, u32, u32, u32, u32);
    u64 (*place)(u32, u32, u32, u32, u32);
};

void place_button(u32 c, const AnchoredButton& b, const Anchor& anchor, u32 sp) {
    InGameController& k = C(c);
    const u32 look = c + offsetof(InGameController, touchLook);
    // A hidden button is left alone, so once the depth test below hides it this function does not
    // bring it back; that takes another call of the anchored-button functions with their shown
    // argument set.
    if (!truth(b.shown(look, 0, 0, 0, sp))) return;
    float out[4] = {0, 0, 0, 0};
    f_0003d770(gaddr(out), ref<GameWorld>(k.world).gameCamera.ptr.obj, gaddr(&anchor), 0, sp);
    const float depth = out[2];
    // NaN fails every ordered comparison, so it needs its own test; a depth of exactly 0 hides the
    // button too.
    if (std::isnan(depth) || depth <= 0.0f) {
        b.show(look, 0, 0, 0, sp);
        return;
    }
    // Conversion truncates toward zero, so 120.9 becomes 120.
    b.place(look, u32(arm_f2iz(out[0])), u32(arm_f2iz(out[1])), 0, sp);
}

// hudFade is the beat and hudFade2 a hold: while the hold runs, hudFlagA keeps the value that
// f_00069b98 or f_00069bdc gave it.
void blink(InGameController& k, u32 c, s32 dt, u32 sp) {
    f_00054a68(addr_of(k.hudFade), u32(dt), 0, 0, sp);
    f_00054a68(addr_of(k.hudFade2), u32(dt), 0, 0, sp);
    const bool holding = (k.hudFade2.flags & TIMER_RUNNING) != 0;
    if (k.hudFade.flags & TIMER_RUNNING) {
        // With just one indicator on, hudFlagA follows at once instead of waiting for the beat: B
        // on gives 1, C on gives 0.
        if (k.hudFlagB != k.hudFlagC && !holding) k.hudFlagA = k.hudFlagB;
        return;
    }
    // Restarted before the hold test, so the beat keeps running during a hold.
    f_00054a18(addr_of(k.hudFade), HUD_FADE_MS, HUD_FADE_CURVE, 0, sp);
    if (holding) return;
    // Both on: alternate on each beat. With neither on, no branch applies and hudFlagA keeps its
    // last value.
    if (k.hudFlagB && k.hudFlagC)
        k.hudFlagA = k.hudFlagA == 0 ? 1 : 0;
    else if (k.hudFlagB || k.hudFlagC)
        k.hudFlagA = k.hudFlagB;
    (void)c;
}

void message_screens(u32 c, s32 dt, u32 sp) {
    InGameController& k = C(c);
    k.playTime += dt;
    const u32 object = c + offsetof(InGameController, objectMessageScreen);
    const u32 tip = c + offsetof(InGameController, tipScreen);
    const u32 world = c + offsetof(InGameController, worldMessageScreen);
    const auto active = [](u32 screen, u32 word) { return ref<s32>(screen + word); };
    if (active(object, MESSAGE_SCREEN_STATE)) {
        f_001d17b0(object, u32(dt), 0, 0, sp);
        // The state is read again because the step may have ended the message; if so, the tip and
        // world screens get their turn in this same frame.
        if (active(object, MESSAGE_SCREEN_STATE)) return;
    }
    const s32 world_state = active(world, MESSAGE_SCREEN_STATE);
    const s32 tip_activity = active(tip, TIP_SCREEN_ACTIVITY);
    if (tip_activity) {
        // A tip is stepped while the world message is in state 0 or 1. In a later state the world
        // message is stepped instead, provided the tip's activity is 1.
        if (world_state == 0 || world_state == 1)
            f_001e26fc(tip, u32(dt), 0, 0, sp);
        else if (tip_activity == 1)
            f_001d3484(world, u32(dt), 0, 0, sp);
    } else if (world_state != 0) {
        f_001d3484(world, u32(dt), 0, 0, sp);
    }
}

}  // namespace

// Controls step (controller, elapsed ms).
GUEST_FN(f_0006e514) {
    const u32 c = r0;
    const s32 dt = s32(r1);
    InGameController& k = C(c);
    const u32 look = c + offsetof(InGameController, touchLook);
    const u32 player = player_of(k);

    f_00054a68(addr_of(k.overlayFade), u32(dt), 0, 0, sp);
    f_00054a68(addr_of(k.markerSpin), u32(dt), 0, 0, sp);
    f_00064d1c(addr_of(k.markerPulse), u32(dt), 0, 0, sp);
    const bool marked = player && truth(f_001870ec(player, 0, 0, 0, sp));
    f_00069f7c(c, marked ? 1 : 0, 0, 0, sp);

    // The player test comes before the player query, which therefore never receives 0.
    const bool want_a = truth(f_0021b4bc(k.world, WORLD_BIT_INDICATOR_A, 0, 0, sp)) && player &&
                        truth(f_00186f70(player, 0, 0, 0, sp));
    k.hudFlagB = want_a ? 1 : 0;
    f_0007e23c(look, k.hudFlagB, 0, 0, sp);
    const bool want_b = truth(f_0021b4bc(k.world, WORLD_BIT_INDICATOR_B, 0, 0, sp)) && player &&
                        truth(f_00186f98(player, 0, 0, 0, sp));
    // The fire action reads these two flags and tests hudFlagC first, so it wins when both are
    // set.
    k.hudFlagC = want_b ? 1 : 0;
    f_0007e1d4(look, k.hudFlagC, 0, 0, sp);

    // Each row's show function must be the one anchor_button uses with the same anchor, or hiding
    // would act on another button.
    place_button(c, {f_0007e080, f_0007e12c, f_0007d320}, k.buttonAnchor1, sp);
    place_button(c, {f_0007e028, f_0007e180, f_0007d33c}, k.buttonAnchor2, sp);
    place_button(c, {f_0007dfd0, f_0007e0d8, f_0007d304}, k.buttonAnchor0, sp);

    const bool modal = controller_modal(k.mode);
    if (!modal) blink(k, c, dt, sp);

    const bool captured = k.captureMode != Capture::None;
    const bool menu = controller_menu_like(k.mode) || k.mode == ControllerMode::WeaponSelect;
    const float rate = float(dt) / kHudFadeMs;
    // The same condition as f_00068214: the level rises in a menu-like mode or the weapon panel
    // without capture, and falls otherwise. Clamping stops overshoot: 0.95 + 0.1 gives 1.
    float level = k.fadeLevel + (!captured && menu ? rate : -rate);
    if (level < 0.0f)
        level = kHudFadeLow;
    else if (level > kHudFadeHigh)
        level = kHudFadeHigh;
    k.fadeLevel = level;

    // During a PlayerAction capture the banner neither fades nor ages, and the message screens
    // stand still.
    if (k.captureMode != Capture::PlayerAction) {
        f_00069f08(c, u32(dt), 0, 0, sp);
        // Queued texts age while the HUD level is falling, not while the menu or weapon panel is
        // up without capture.
        if (captured || !menu) f_0006b378(c, u32(dt), 0, 0, sp);
        if (!captured && !modal) message_screens(c, dt, sp);
    }
    // Called in any mode or capture; it returns by itself when its timer is not running.
    f_00069a60(c, u32(dt), 0, 0, sp);
    if (!modal) f_00069c20(c, u32(dt), 0, 0, sp);
    return ret(c);
}
