// The in-game controller's command handler: the abstract input commands of the keys (four special
// codes and sixteen indexed ones) become named events for the screen layer or the controller,
// weapon cycling, the hold-or-toggle aim, the fire action, action events for the player or taps
// at screen points through touch picking.
#include "game/camera/utility_support.h"
#include "game/controls/ingame/hud_names.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/entities/entity_layout.h"
#include "game/player/player_layout.h"
#include "game/shell/app_types.h"
#include "game/world/game_world_layout.h"
#include "protos.h"

// Command codes: the sixteen indexed ones from the base, the three special codes, and the code
// that cycles the weapons backwards (one of the two cycling codes).
constexpr s32 kCommandBase = 0;
constexpr s32 kCommandAim = 100, kCommandBack = 101, kCommandConfirm = 102;
constexpr s32 kCommandCycleBack = kCommandBase + 3;
// Named events offered to the screen layer by the back and confirm codes, in order.
const char16_t kCommandBack1[] = u"back";
const char16_t kCommandBack2[] = u"cancel";
const char16_t kCommandConfirm1[] = u"ok";
const char16_t kCommandConfirm2[] = u"yes";
const char16_t kCommandConfirm3[] = u"next";
const char16_t kCommandConfirm4[] = u"done";
// Named events the menu and weapon commands send to the controller itself.
// In a modal mode: the back entry of the pause menu and of its popup screens.
const char16_t* const kCommandMenuModal = hud::kPopupBackButton;
const char16_t kCommandMenuOpen[] = u"weapon_menu";
const char16_t kCommandMenuPause[] = u"weapon_pause";
const char16_t kCommandWeapons[] = u"weapon_menu";
// The action button whose label the action command shows when the player does not act.
const char16_t kCommandActionButton[] = u"action_button";
const char16_t kCommandClickSound[] = u"ui_click";
// The horizontal range of the random taps and their value word.
constexpr float kRandomTapLeft = 0.25f, kRandomTapRight = 0.75f;
constexpr u32 kRandomTapValue = 3000003;

namespace {

constexpr s32 PHASE_RELEASE = -1, PHASE_PRESS = 0, PHASE_REPEAT = 1;
constexpr u32 LOCK_COMMANDS = 0x80;
constexpr u32 UI_OFFER_EVENT = 2;
constexpr u32 TYPE_HOLDER_A = 68, TYPE_HOLDER_B = 69;
constexpr s32 ACTION_ALT_FIRE = 6, ACTION_SEVEN = 7, ACTION_EIGHT = 8, ACTION_TEN = 10, ACTION_ELEVEN = 11,
              ACTION_TWELVE = 12;
constexpr u32 TAP_CENTRE_PICK = 1000001, TAP_CENTRE_OTHER = 2000002;

// Latches of the toggle aim, shared by every controller as the game keeps them.
u8 g_toggle_latch, g_first_view_latch, g_pending_set_latch;

InGameController& C(u32 a) { return ref<InGameController>(a); }
bool truth(u64 r) { return (lo32(r) & 0xFF) != 0; }
u32 player_of(const InGameController& k) { return k.world ? ref<GameWorld>(k.world).target.ptr.obj : 0; }

void play(const char16_t* sound, u32 sp) {
    cu::LocalText s(sound, sp);
    f_001c9edc(s.addr(), 0, 0, 0, sp);
}

// A named event record offered by `offer` (which answers whether it was consumed).
template <class Offer>
bool named(const char16_t* name, Offer offer, u32 sp) {
    NamedEventRecord e{gaddr(vt_NamedEventRecord), EVENT_NAMED, {}, 0};
    cu::wstr_literal(e.name, name, sp);
    const bool used = offer(gaddr(&e));
    f_0006eb40(gaddr(&e), 0, 0, 0, sp);
    return used;
}

bool to_screen_layer(const char16_t* name, u32 sp) {
    const u32 app = lo32(f_00207ee8(0, 0, 0, 0, sp));
    const u32 layer = app ? ref<GameApplication>(app).base.screen_layer.ptr.obj : 0;
    if (!layer) return false;
    return named(
        name, [&](u32 e) { return truth(vcall(layer, UI_OFFER_EVENT, e, 0, 0, sp)); }, sp);
}

void to_controller(u32 c, const char16_t* name, u32 sp) {
    named(
        name, [&](u32 e) { return truth(f_00074a00(c, e, 0, 0, sp)); }, sp);
}

void offer_action(u32 player, s32 action, u32 sp) {
    ActionEventRecord e{gaddr(vt_ActionEventRecord), EVENT_ACTION, action, 0};
    vcall(player, EntitySlot::HandleEvent, gaddr(&e), 0, 0, sp);
}

u32 display_w(u32 sp) { return lo32(f_00370f5c(0, 0, 0, 0, sp)); }
u32 display_h(u32 sp) { return lo32(f_00370f0c(0, 0, 0, 0, sp)); }

void tap_centre(u32 c, u32 value, u32 selection, u32 sp) {
    TapEventRecord t{gaddr(vt_TapEventRecord), EVENT_TAP, s32(display_w(sp) >> 1),
                     s32(display_h(sp) >> 1),  value,     0};
    f_0006a908(c, gaddr(&t), selection, 0, sp);
}

// Weapon cycling from the current slot in the command's direction: the first enabled slot.
void cycle(u32 c, u32 player, s32 code, u32 sp) {
    const s32 s = ref<Player>(player).currentSlot;
    if (s < 0 || s > 3) return;
    const s32 d = code == kCommandCycleBack ? -1 : 1;
    for (s32 i = 1; i <= 3; i++) {
        const u32 slot = u32((s + 4 + i * d) % 4);
        if (truth(f_00187354(player, slot, 0, 0, sp))) {
            f_0006a2ec(c, slot, 0, 0, sp);
            return;
        }
    }
}

// The aim: held while the command is held, or toggled by presses, as the profile says.
void aim_command(u32 player, s32 phase, u32 sp) {
    Player& p = ref<Player>(player);
    const bool has_weapon = p.currentSlot >= 0 && p.currentSlot < 5 && p.slots[p.currentSlot];
    if ((phase == PHASE_PRESS || phase == PHASE_REPEAT) && has_weapon && p.alternateView)
        f_00187d24(player, 0, 0, 0, sp);
    if (!truth(f_00187134(player, 0, 0, 0, sp)) || !has_weapon) return;
    const bool toggle = truth(f_001b8ad0(lo32(f_001bb50c(0, 0, 0, 0, sp)), 0, 0, 0, sp));
    // A raise is an action of the player, as the fire button's raise is: the idle time that lowers
    // a raised weapon starts from it. Without this a player who stood still for that time would
    // see the weapon raised and lowered again in one frame.
    const auto switch_on = [&] {
        if (!p.aimMode && truth(f_00187134(player, 0, 0, 0, sp)) && !p.alternateView) {
            p.idleTimer = 0;
            p.idleFidget = 0;
            f_00187e54(player, 1, 0, 0, sp);
        }
    };
    const auto switch_off = [&] {
        if (p.aimMode) f_00187e54(player, 0, 0, 0, sp);
    };
    if (!toggle) {
        if (phase == PHASE_RELEASE)
            switch_off();
        else
            switch_on();
        return;
    }
    if (phase == PHASE_RELEASE) return;
    const u8 v = p.aimMode;
    s32 t;
    if (phase == PHASE_PRESS) {
        g_toggle_latch = 0;
        t = v >= 2 ? 0 : 1 - v;
    } else {
        t = v;
    }
    if (p.alternateView) {
        g_first_view_latch = 1;
    } else if (g_pending_set_latch) {
        g_pending_set_latch = 0;
        t = 1;
    }
    if (t == 1)
        switch_on();
    else
        switch_off();
}

}  // namespace

// Command (controller, command code, phase).
GUEST_FN(f_0007541c) {
    const u32 c = r0;
    if (!c) return ret(0);  // the key handler found no play state's controller
    InGameController& k = C(c);
    const s32 code = s32(r1), phase = s32(r2);
    const u32 player = player_of(k);
    if (!player) return ret(c);
    Player& p = ref<Player>(player);

    bool click = controller_menu_like(k.mode);
    if (!click && k.capturedObject) {
        const u32 type = ref<Entity>(k.capturedObject).typeId;
        click = type == TYPE_HOLDER_A || type == TYPE_HOLDER_B;
    }
    if (!click) click = truth(f_0006a110(c, 0, 0, 0, sp));

    if (code == kCommandAim) {
        if (!truth(f_001b8ad0(lo32(f_001bb50c(0, 0, 0, 0, sp)), 0, 0, 0, sp)))
            p.savedAimMode = phase == PHASE_RELEASE ? 0 : 1;
        if (p.controlLocks & LOCK_COMMANDS) return ret(c);
    } else {
        const char16_t* const* names = nullptr;
        u32 count = 0;
        static const char16_t* const back[] = {kCommandBack1, kCommandBack2};
        static const char16_t* const confirm[] = {kCommandConfirm1, kCommandConfirm2, kCommandConfirm3,
                                                  kCommandConfirm4};
        if (code == kCommandBack) names = back, count = 2;
        if (code == kCommandConfirm) names = confirm, count = 4;
        for (u32 i = 0; i < count; i++) {
            if (!to_screen_layer(names[i], sp)) continue;
            if (click) play(kCommandClickSound, sp);
            return ret(c);
        }
        if (p.controlLocks & LOCK_COMMANDS) return ret(c);
    }

    const s32 index = code - kCommandBase;
    if (index < 0 || index > 15) return ret(c);
    const bool modal = truth(f_0006e498(c, 0, 0, 0, sp));
    const bool hud = !modal && truth(f_0006a110(c, 0, 0, 0, sp));
    if (index == 0 || index == 12 || index == 13) {
        if (modal) {
            to_controller(c, kCommandMenuModal, sp);
            f_000741c0(c, 0, 0, 0, sp);
        } else if (hud) {
            if (k.mode != ControllerMode::WeaponSelect) to_controller(c, kCommandMenuOpen, sp);
            to_controller(c, kCommandMenuPause, sp);
            play(kCommandClickSound, sp);
        }
        return ret(c);
    }
    if (modal) return ret(c);
    switch (index) {
        case 1:
            if (hud) {
                to_controller(c, kCommandWeapons, sp);
                play(kCommandClickSound, sp);
            }
            break;
        case 2:
        case 3:
            if (hud && truth(f_00186fd0(player, 0, 0, 0, sp))) cycle(c, player, code, sp);
            break;
        case 4: {
            if (k.captureMode != Capture::None || (k.mode != 0 && k.mode != 1) ||
                !truth(f_00186df4(player, 0, 0, 0, sp)))
                break;
            const bool entered = truth(f_00193174(player, 0, 0, 0, sp));
            if (entered) {
                f_0006ad3c(c, 0, 0, 0, sp);
                f_00072e24(c, ControllerMode::Play, 0, 0, sp);
            }
            if (const u32 object = lo32(f_0021cb1c(k.world, 0, 0, 0, sp))) {
                f_001d2a90(c + offsetof(InGameController, worldMessageScreen), 1, object, 0, sp);
                if (entered) break;
            }
            if (const u32 button = controller_hud_widget(c, kCommandActionButton, sp))
                f_000de980(button, 0, 0, 0, sp);
            play(kCommandClickSound, sp);
            break;
        }
        case 5:
            f_000687b0(c, 1, 0, 0, sp);
            break;
        case 6:
            offer_action(player, ACTION_TEN, sp);
            break;
        case 7:
            aim_command(player, phase, sp);
            break;
        case 8:
            if (p.aimMode)
                offer_action(player, ACTION_ALT_FIRE, sp);
            else
                f_000687b0(c, 1, 0, 0, sp);
            break;
        case 9:
            if (!p.aimMode)
                offer_action(player, ACTION_EIGHT, sp);
            else if (truth(f_00187354(player, PLAYER_TOOL_SLOT, 0, 0, sp)))
                offer_action(player, ACTION_ELEVEN, sp);
            break;
        case 10:
            if (truth(f_00187528(player, 0, 0, 0, sp)))
                f_0018f1a4(player, 0, 0, 0, sp);
            else
                tap_centre(c, TAP_CENTRE_PICK, 1, sp);
            break;
        case 11:
            if (truth(f_0018744c(player, 0, 0, 0, sp))) {
                for (int i = 0; i < 3; i++) {
                    const float rx =
                        asf(lo32(f_00230b98(fbits(kRandomTapLeft), fbits(kRandomTapRight), 0, 0, sp)));
                    const float ry = asf(lo32(f_00230b98(fbits(0.125f), fbits(0.875f), 0, 0, sp)));
                    TapEventRecord t{gaddr(vt_TapEventRecord),
                                     EVENT_TAP,
                                     arm_f2iz(float(display_w(sp)) * rx),
                                     arm_f2iz(float(display_h(sp)) * ry),
                                     kRandomTapValue,
                                     0};
                    vcall(player, EntitySlot::HandleEvent, gaddr(&t), 0, 0, sp);
                }
            } else {
                tap_centre(c, TAP_CENTRE_OTHER, 0, sp);
            }
            break;
        case 14:
            offer_action(player, ACTION_TWELVE, sp);
            break;
        case 15:
            if (p.aimMode) offer_action(player, ACTION_SEVEN, sp);
            break;
        default:
            break;
    }
    return ret(c);
}
