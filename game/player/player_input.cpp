// The player's answer to the in-game controller's input events: the look and move sticks, the
// drag that turns the view, the weapon and tool buttons, the special actions, the move-to-point
// request, and taps that shake off the creatures holding the player.
#include "game/behaviour/behaviour_layout.h"
#include "game/camera/utility_support.h"
#include "game/player/player_support.h"
#include "game/world/game_world_layout.h"
#include "protos.h"

using pl::P;

namespace {

// Input event ids and the words of the record (word 1 the id).
constexpr u32 kEventTap = 1001, kEventAnalogue = 1006, kEventSecondTap = 1007, kEventButton = 1008;
struct InputEvent {
    u32 vtable;
    u32 id;
    u32 a;  // taps: screen x; analogue: kind 1 to 5; buttons: 6 to 14
    u32 b;  // taps: screen y; analogue: the first axis (float)
    u32 c;  // analogue: the second axis (float)
    u32 flags;
};

// Analogue kinds and buttons.
enum : u32 { kLook = 1, kMove = 2, kDrag = 3, kSecondMove = 4, kAimDrag = 5 };
enum : u32 {
    kFire = 6,
    kModeButton = 7,
    kDirected = 8,
    kLowerButton = 9,
    kReload = 10,
    kToolButton = 11,
    kMoveToPoint = 12,
    kSpecial13 = 13,
    kSpecial14 = 14
};

// The second component and w of every stick vector.
constexpr float kStickRest = 0.0f;
// Flag-word bits: a drag turned the view; the weapon's mode toggled; a directed action.
constexpr u32 kFlagDragged = 0x1, kFlagModeToggled = 0x10, kFlagDirected = 0x1000;
// The came-from-state-5 byte outlasts this time in state only while the drag does not pitch.
constexpr s32 kCameFrom5Hold = 400;
// The trigger codes of a fire operation.
constexpr u32 kFired = 0, kFiredAlternative = 1, kCanReload = 2;
// The tool's fire answers: used, and empty.
constexpr u32 kToolUsed = 0, kToolEmpty = 2;
// The arguments the fire button hands a weapon's or the tool's fire operation: pressed, and the
// event kind it came from.
constexpr u32 kPressed = 1;
// The sounds of the mode button and the two special actions.
constexpr char16_t kModeSound[] = u"player_weapon_mode";
constexpr char16_t kSpecial13Sound[] = u"player_special_a";
constexpr char16_t kSpecial14Sound[] = u"player_special_b";
// The behaviour event a tapped holder receives, with its position.
constexpr s32 kShakenOff = 4;
// The tuning field of the tap radius (int, screen units at scale 1).
constexpr u32 TUNING_TAP_RADIUS = 2548;

bool yes(uint64_t r) { return (lo32(r) & 0xFF) != 0; }
uint64_t answer(bool b) { return ret(b ? 1 : 0); }

Vec4 stick(float x, float y) { return {-x, kStickRest, y, kStickRest}; }

Vec4 position(u32 e, u32 sp) { return ref<Vec4>(lo32(vcall(e, EntitySlot::GetPosition, 0, 0, 0, sp))); }

void sound_at_player(u32 self, const char16_t* name, u32 sp) {
    cu::LocalText n(name, sp);
    const Vec4 at = position(self, sp);
    f_001c9ac0(n.addr(), gaddr(&at), 0, 0, sp);
}

void idle_reset(Player& p) {
    p.idleFidget = 0;
    p.idleTimer = 0;
}

bool may_move(u32 self, u32 sp) { return yes(f_00186e08(self, 0, 0, 0, sp)); }

void set_state(u32 self, s32 state, u32 sp) { f_001925f4(self, u32(state), 0, 0, sp); }

// Look stick (kind 1).
bool look(u32 self, const InputEvent& e, u32 sp) {
    Player& p = P(self);
    if (!yes(f_00186eac(self, 0, 0, 0, sp))) return false;
    p.look = {-asf(e.b), kStickRest, -asf(e.c), kStickRest};
    const bool alternate = (e.flags & 1) != 0;
    if (p.state == 0 && p.aimMode && alternate) f_00187e54(self, 0, 0, 0, sp);
    f_00187d24(self, alternate ? 1 : 0, 0, 0, sp);
    idle_reset(p);
    return true;
}

// Drag (kind 3 outside state 4, kind 5 in it): pitch and turn by the look sensitivity. The x
// and y are the pixels the finger moved since its last move; the rates are taken per pixel.
void drag(u32 self, const InputEvent& e, u32 sp) {
    if (!may_move(self, sp)) return;
    Player& p = P(self);
    p.playerFlags |= kFlagDragged;
    const float x = asf(e.b), y = asf(e.c);
    const float sensitivity = asf(lo32(f_001b747c(lo32(f_001bb50c(0, 0, 0, 0, sp)), 0, 0, 0, sp)));
    const float pitch_rate = pl::tuning_float(p.aimMode ? TUNING_PITCH_RATE_AIM : TUNING_PITCH_RATE, sp) *
                             DRAG_PUSH_SECONDS_PER_PIXEL;
    const float yaw_rate = pl::tuning_float(p.aimMode ? TUNING_TURN_RATE_AIM : TUNING_TURN_RATE, sp) *
                           DRAG_PUSH_SECONDS_PER_PIXEL;
    const float pitch = pitch_rate * y * sensitivity;
    f_001887d8(self, fbits(pitch), 0, 0, sp);
    const float yaw = -(x * yaw_rate) * sensitivity;
    f_0017c12c(self, fbits(yaw), 0, 0, sp);
    idle_reset(p);
    if (p.cameFromState5 && p.timeInState > kCameFrom5Hold && pitch != 0.0f) p.cameFromState5 = 0;
}

uint64_t analogue(u32 self, const InputEvent& e, u32 sp) {
    Player& p = P(self);
    switch (e.a) {
        case kLook:
            return answer(look(self, e, sp));
        case kMove:
            if (may_move(self, sp)) p.moveA = stick(asf(e.b), asf(e.c));
            return answer(true);
        case kSecondMove:
            if (may_move(self, sp)) p.moveB = stick(asf(e.b), asf(e.c));
            return answer(true);
        case kDrag:
            if (p.state != 4) drag(self, e, sp);
            return answer(true);
        case kAimDrag:
            if (p.state == 4) drag(self, e, sp);
            return answer(true);
        default:
            return answer(true);
    }
}

// Fire (button 6).
void fire(u32 self, u32 sp) {
    Player& p = P(self);
    if (p.state == 18) {
        f_0018f1a4(self, 0, 0, 0, sp);
        set_state(self, 0, sp);
        return;
    }
    if (!yes(f_0018704c(self, 0, 0, 0, sp)) || !yes(f_0018708c(self, 0, 0, 0, sp))) return;
    const u32 weapon = pl::current_weapon(p);
    if (!weapon) return;
    if (p.state == 6 && yes(vcall(weapon, WeaponSlot::HasAmmo, 0, 0, 0, sp))) f_001961d0(self, 0, 0, 0, sp);
    if (p.state != 0 && p.state != 3) {
        if (p.timeInState >= s32(lo32(vcall(weapon, WeaponSlot::HoldTime, 0, 0, 0, sp))))
            f_00196110(self, 0, 0, 0, sp);
        return;
    }
    idle_reset(p);
    if (!p.aimMode) {
        f_00187e54(self, 1, 0, 0, sp);
        return;
    }
    if (p.weaponCountdown != 0) {
        f_001f05e0(weapon, 0, 0, 0, sp);
        return;
    }
    // The trigger answers the code and fires only a loaded weapon.
    switch (lo32(vcall(weapon, WeaponSlot::ForwardedAction, kPressed, kEventButton, 0, sp))) {
        case kFiredAlternative:
            set_state(self, 4, sp);
            break;
        case kCanReload:
            f_00196690(self, 1, 0, 0, sp);
            break;
        case kFired:
            if (p.state != 8 && p.state != 29) set_state(self, 3, sp);
            break;
        default:
            break;
    }
}

// Mode (button 7).
void mode_toggle(u32 self, u32 sp) {
    Player& p = P(self);
    if (!yes(f_0018704c(self, 0, 0, 0, sp)) || !p.aimMode || p.state != 0) return;
    sound_at_player(self, kModeSound, sp);
    idle_reset(p);
    if (const u32 weapon = pl::current_weapon(p)) {
        p.playerFlags |= kFlagModeToggled;
        vcall(weapon, WeaponSlot::ModeToggle, p.playerFlags, 0, 0, sp);
        f_001888dc(self, 0, 0, 0, sp);
    }
}

uint64_t button(u32 self, const InputEvent& e, u32 sp) {
    Player& p = P(self);
    switch (e.a) {
        case kFire:
            fire(self, sp);
            break;
        case kModeButton:
            mode_toggle(self, sp);
            break;
        case kDirected:
            if (may_move(self, sp) && yes(f_00186f50(self, 0, 0, 0, sp))) {
                f_0018737c(self, 0, 0, 0, sp);
                f_00196110(self, 0, 0, 0, sp);
                f_00196238(self, 0, 0, 0, sp);
                if (P(self).state == 0) {
                    P(self).playerFlags |= kFlagDirected;
                    set_state(self, 2, sp);
                }
            }
            break;
        case kLowerButton:
            if (p.state == 0 && p.aimMode) {
                f_00187e54(self, 0, 0, 0, sp);
            } else if (p.state == 4) {
                if (const u32 weapon = pl::current_weapon(p))
                    vcall(weapon, WeaponSlot::ForwardedAction, 4, kEventButton, 0, sp);
            }
            break;
        case kReload:
            if (p.state == 0) {
                idle_reset(p);
                return answer(yes(f_00196690(self, 0, 0, 0, sp)));
            }
            break;
        case kToolButton:
            if (p.state == 0 && p.tool) {
                const u32 used =
                    lo32(vcall(p.tool, WeaponSlot::ForwardedAction, kPressed, kEventButton, 0, sp));
                if (used == kToolUsed) {
                    p.savedAimMode = p.aimMode;
                    set_state(self, 5, sp);
                } else if (used == kToolEmpty) {
                    f_001f06ec(p.tool, 0, 0, 0, sp);
                }
            }
            break;
        case kMoveToPoint:
            if (p.state == 0 && yes(f_00178d68(self, 0, 0, 0, sp))) f_0019a800(self, 1, 0, 0, sp);
            break;
        case kSpecial13:
            sound_at_player(self, kSpecial13Sound, sp);
            f_00196530(self, 0, 0, 0, sp);
            break;
        case kSpecial14:
            sound_at_player(self, kSpecial14Sound, sp);
            f_00196420(self, 0, 0, 0, sp);
            break;
        default:
            break;
    }
    return answer(true);
}

}  // namespace

// Tap on a held creature (player, event) -> true when a holder near the tap was told to let go.
GUEST_FN(f_00187fb4) {
    const u32 self = r0;
    const InputEvent& e = ref<InputEvent>(r1);
    if (e.id != kEventTap) return answer(false);
    Player& p = P(self);
    const float scale = asf(lo32(f_00206910(0, 0, 0, 0, sp)));
    const float radius = float(pl::tuning_int(TUNING_TAP_RADIUS, sp)) * scale;
    const u32 camera = ref<GameWorld>(p.entity.world).gameCamera.ptr.obj;
    if (!camera) return answer(false);  // nothing is on a screen without the game camera
    for (const SharedSlot& h : p.holders) {
        const u32 creature = h.ptr.obj;
        if (!creature || !yes(vcall(creature, EntitySlot::IsAlive, 0, 0, 0, sp)) ||
            (ref<Entity>(creature).flags & EF_REMOVED))
            continue;
        const Vec4 at = position(creature, sp);
        float screen[4] = {};
        f_0003d770(gaddr(screen), camera, gaddr(&at), 0, sp);
        if (screen[2] < 0.0f) continue;
        const float dx = screen[0] - float(s32(e.a)), dy = screen[1] - float(s32(e.b));
        if (dx * dx + dy * dy < radius * radius) {
            BehaviourEvent event{kShakenOff, 0, s32(gaddr(&at))};
            f_0016c7f4(creature, gaddr(&event), 0, 0, sp);
            return answer(true);
        }
    }
    return answer(false);
}

// Input event (player, event) -> true when the event was used.
GUEST_FN(f_0019b0b0) {
    const u32 self = r0;
    const InputEvent& e = ref<InputEvent>(r1);
    switch (e.id) {
        case kEventTap:
        case kEventSecondTap:
            if (P(self).state == 9) return answer(yes(f_0018b414(self, r1, 0, 0, sp)));
            if (P(self).state == 10) return answer(yes(f_00187fb4(self, r1, 0, 0, sp)));
            return answer(false);
        case kEventAnalogue:
            return analogue(self, e, sp);
        case kEventButton:
            return button(self, e, sp);
        default:
            return answer(true);
    }
}
