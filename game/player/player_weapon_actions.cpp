// The player's weapon actions: the stops of the raised weapon and of the reload, the slot
// change, the reload and the two special actions.
#include "game/camera/utility_support.h"
#include "game/player/player_support.h"
#include "protos.h"

using pl::P;

// Raised-weapon stop (player, after change, x). Without a weapon in the current slot there is
// nothing to stop.
GUEST_FN(f_00196110) {
    const u32 self = r0, after_change = r1, x = r2;
    const Player& p = P(self);
    const u32 weapon = pl::current_weapon(p);
    if (!after_change) {
        if (p.state != 4 || !weapon) return ret(self);
        if (lo32(vcall(weapon, WeaponSlot::ForwardedAction, 0, x, 0, sp)) & 0xFF)
            f_001925f4(self, 0, 0, 0, sp);
        return ret(self);
    }
    if (p.previousState != 4 || !weapon) return ret(self);
    const bool interrupted = p.state == 7 || p.state == 9 || p.state == 10;
    vcall(weapon, interrupted ? WeaponSlot::InterruptAction : WeaponSlot::ForwardedAction, after_change, x, 0,
          sp);
    return ret(self);
}

namespace {

constexpr u32 kToolType = 56;
constexpr u32 kFlagAbilityAction = 0x100;
constexpr u32 kLockLook = 0x02;
constexpr char16_t kSlotChangeSound[] = u"player_weapon_change";
constexpr char16_t kAbilitySound[] = u"player_ability";
constexpr char16_t kSpecialSound[] = u"player_special";

bool yes(uint64_t r) { return (lo32(r) & 0xFF) != 0; }
void set_state(u32 self, s32 state, u32 sp) { f_001925f4(self, u32(state), 0, 0, sp); }
void aim(u32 self, u32 on, u32 sp) { f_00187e54(self, on, 0, 0, sp); }

void play_at_player(u32 self, const char16_t* name, u32 sp) {
    cu::LocalText sound(name, sp);
    const u32 where = lo32(vcall(self, EntitySlot::GetPosition, 0, 0, 0, sp));
    f_001c9ac0(sound.addr(), where, 0, 0, sp);
}

// The three weapon stops with the given from-change flag: trigger, raised weapon, reload.
void stop_all(u32 self, u32 from_change, u32 sp) {
    f_0018737c(self, from_change, 0, 0, sp);
    f_00196110(self, from_change, 0, 0, sp);
    f_00196238(self, from_change, 0, 0, sp);
}

// A special action: its sound, the aim lowered and remembered, the controller's transition, the
// state and the stops after the change.
void special_action(u32 self, const char16_t* sound, fn_t transition, s32 state, u32 sp) {
    Player& p = P(self);
    play_at_player(self, sound, sp);
    p.savedAimMode = p.aimMode;
    aim(self, 0, sp);
    if (const u32 c = lo32(f_0017c790(self, 0, 0, 0, sp))) transition(c, 0, 0, 0, sp);
    set_state(self, state, sp);
    stop_all(self, 1, sp);
}

bool special_allowed(const Player& p) {
    return !(p.controlLocks & kLockLook) && (p.state == 0 || p.state == 6);
}

}  // namespace

// State-6 weapon finish (player, from change, x).
GUEST_FN(f_001961d0) {
    const u32 self = r0, from_change = r1, x = r2;
    const Player& p = P(self);
    if (from_change ? p.previousState != 6 : p.state != 6) return ret(self);
    if (const u32 weapon = pl::current_weapon(p))
        vcall(weapon, WeaponSlot::FinishAction, from_change, x, 0, sp);
    if (!from_change) set_state(self, 0, sp);
    return ret(self);
}

// Slot change request (player, slot, x) -> true when made or queued.
GUEST_FN(f_001962a0) {
    const u32 self = r0;
    const s32 slot = s32(r1);
    Player& p = P(self);
    const u32 weapon = slot >= 0 && slot < s32(PLAYER_WEAPON_SLOTS) ? p.slots[slot] : 0;
    if (!weapon || !ref<u8>(weapon + WEAPON_COMPLETED)) return ret(0);
    if ((p.state == 7 || p.state == 13) && slot != p.currentSlot && slot != p.pendingSlot) {
        p.pendingSlot = slot;
        return ret(1);
    }
    if (!yes(f_00186fd0(self, 0, 0, 0, sp))) return ret(0);
    stop_all(self, 0, sp);
    if (slot != p.currentSlot) play_at_player(self, kSlotChangeSound, sp);
    if (p.aimMode) {
        aim(self, 0, sp);
        f_0018be4c(self, u32(slot), 0, 0, sp);
        aim(self, 1, sp);
        p.cameFromState5 = 0;
        p.idleTimer = 0;
        p.idleFidget = 0;
    } else {
        f_0018be4c(self, u32(slot), 0, 0, sp);
    }
    return ret(1);
}

// Queued slot change (player): runs the change that waited for the end of a state.
GUEST_FN(f_001963fc) {
    Player& p = P(r0);
    if (p.pendingSlot == PLAYER_NO_SLOT || p.pendingSlot == p.currentSlot) return ret(0);
    const s32 slot = p.pendingSlot;
    p.pendingSlot = PLAYER_NO_SLOT;
    return f_001962a0(r0, u32(slot), 0, 0, sp);
}

// Reload start (player, x).
GUEST_FN(f_00196628) {
    const u32 self = r0;
    Player& p = P(self);
    const u32 weapon = pl::current_weapon(p);
    if (!weapon) return ret(self);
    p.savedAimMode = p.aimMode;
    vcall(weapon, WeaponSlot::BeginReload, r1, 0, 0, sp);
    set_state(self, 6, sp);
    if (p.aimMode) aim(self, 0, sp);
    return ret(self);
}

// Reload check (player, x) -> true when a reload started. With x set an empty stock cues the
// weapon's empty sound.
GUEST_FN(f_00196690) {
    const u32 self = r0, x = r1;
    const Player& p = P(self);
    const u32 weapon = pl::current_weapon(p);
    if (!weapon || ref<Entity>(weapon).typeId == kToolType) return ret(0);
    const u32 capacity = lo32(vcall(weapon, WeaponSlot::GetAmmoCapacity, 0, 0, 0, sp));
    const u32 ammo = lo32(vcall(weapon, WeaponSlot::GetAmmo, 0, 0, 0, sp));
    const u32 item = lo32(vcall(weapon, WeaponSlot::GetAmmoItemId, 0, 0, 0, sp));
    const u32 inventory = p.inventory.ptr.obj;
    const u32 stock = inventory ? lo32(f_0009acc4(inventory, item, 0, 0, sp)) : 0;
    if (stock == 0 && x) {
        f_001f06ec(weapon, 1, 0, 0, sp);
        return ret(0);
    }
    if (capacity != ammo && stock != 0) {
        f_00196628(self, item, 0, 0, sp);
        return ret(1);
    }
    return ret(0);
}

// Special action of state 14 (player): needs the ability.
GUEST_FN(f_00196420) {
    Player& p = P(r0);
    if (!p.abilityFlag || !special_allowed(p)) return ret(r0);
    p.playerFlags |= kFlagAbilityAction;
    special_action(r0, kAbilitySound, f_00069b98, 14, sp);
    return ret(r0);
}

// Special action of state 13 (player).
GUEST_FN(f_00196530) {
    if (!special_allowed(P(r0))) return ret(r0);
    special_action(r0, kSpecialSound, f_00069bdc, 13, sp);
    return ret(r0);
}
