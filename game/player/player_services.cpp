// The player's small services and queries for the controls, the HUD, the screens and the
// creature behaviour.
#include "game/camera/animation/animation_types.h"
#include "game/player/player_support.h"
#include "game/world/game_world_layout.h"
#include "protos.h"

namespace {

constexpr u32 kAimCameraMode = 13, kDefaultCameraMode = 2, kAimBlend = 500;
constexpr u32 kAimFlag = 0x40;

u32 camera(const Player& p) { return ref<GameWorld>(p.entity.world).gameCamera.ptr.obj; }

float alt_view(const Player& p, u32 field, u32 sp) {
    return pl::tuning_float(TUNING_ALT_VIEW + TUNING_ALT_VIEW_STRIDE * (p.cameraVariant ? 1 : 0) + field, sp);
}

void controller_leave_mode1(u32 self, u32 sp) {
    if (const u32 c = lo32(f_0017c790(self, 0, 0, 0, sp))) f_000741c0(c, 0, 0, 0, sp);
}

}  // namespace

namespace pl {

void camera_target(const Player& p, float fov, float rate, u32 sp) {
    if (const u32 c = camera(p)) f_0003cd30(c, fbits(fov), fbits(rate), 0, sp);
}

float default_fov(const Player& p, u32 sp) {
    const u32 mode = ref<GameWorld>(p.entity.world).levelMode.ptr.obj;
    return mode ? asf(lo32(vcall(mode, LEVEL_MODE_DEFAULT_FOV, 0, 0, 0, sp))) : 0.0f;
}

}  // namespace pl

using pl::P;

// Alive query (player): health above zero; not-a-number is not alive.
GUEST_FN(f_00186dc8) { return ret(P(r0).health > 0.0f ? 1 : 0); }

// Playback speed (player, speed): the model's animation player and the player's own one.
GUEST_FN(f_001872e0) {
    Player& p = P(r0);
    const float speed = asf(r1);
    if (const u32 holder = p.entity.model.ptr.obj)
        if (const u32 player = ref<ModelHolder>(holder).player.ptr.obj)
            ref<AnimationPlayer>(player).speed = speed;
    if (const u32 own = p.animationPlayer.ptr.obj) ref<AnimationPlayer>(own).speed = speed;
    return ret(r0);
}

// Operations of the player's tables that do nothing.
GUEST_FN(f_00186dc4) { return ret(r0); }
GUEST_FN(f_001872c4) { return ret(r0); }
GUEST_FN(f_001872d0) { return ret(r0); }
GUEST_FN(f_001872dc) { return ret(r0); }

// Alternate view (player, on): only from free control, never while aiming.
GUEST_FN(f_00187d24) {
    const u32 self = r0;
    Player& p = P(self);
    const u8 wanted = p.state == 0 ? u8(r1) : 0;
    if (wanted == p.alternateView || p.aimMode) return ret(self);
    p.alternateView = wanted;
    if (wanted) {
        controller_leave_mode1(self, sp);
        if (p.alternateView) {
            pl::camera_target(p, alt_view(p, TUNING_ALT_VIEW_FOV, sp), alt_view(p, TUNING_ALT_VIEW_ENTER, sp),
                              sp);
            return ret(self);
        }
    }
    pl::camera_target(p, pl::default_fov(p, sp), alt_view(p, TUNING_ALT_VIEW_LEAVE, sp), sp);
    return ret(self);
}

// Aim mode (player, on): raises or lowers the current weapon. Without a weapon in the current
// slot only the mode and its flag bit change.
GUEST_FN(f_00187e54) {
    const u32 self = r0;
    Player& p = P(self);
    const u8 on = u8(r1);
    if (on == p.aimMode) return ret(self);
    p.playerFlags = on ? p.playerFlags | kAimFlag : p.playerFlags & ~kAimFlag;
    p.aimMode = on;
    const u32 weapon = pl::current_weapon(p);
    if (!weapon) return ret(self);
    const bool aim_camera = lo32(vcall(weapon, WeaponSlot::UsesAimCamera, 0, 0, 0, sp)) & 0xFF;
    if (on) {
        controller_leave_mode1(self, sp);
        if (p.state != 6) vcall(weapon, WeaponSlot::Raise, 0, 0, 0, sp);
        if (aim_camera)
            if (const u32 c = camera(p)) f_0003ddb4(c, kAimCameraMode, kAimBlend, 0, sp);
        const float fov = asf(lo32(vcall(weapon, WeaponSlot::GetAimFieldOfView, 0, 0, 0, sp)));
        pl::camera_target(p, fov, pl::tuning_float(TUNING_AIM_RAISE_RATE, sp), sp);
    } else {
        if (p.state != 6) vcall(weapon, WeaponSlot::Lower, 0, 0, 0, sp);
        if (aim_camera)
            if (const u32 c = camera(p)) f_0003ddb4(c, kDefaultCameraMode, kAimBlend, 0, sp);
        pl::camera_target(p, pl::default_fov(p, sp), pl::tuning_float(TUNING_AIM_LOWER_RATE, sp), sp);
    }
    ref<u8>(weapon + WEAPON_BEAM_SHOWN) = on;
    return ret(self);
}

// Trigger dispatch (player, pressed, mode) -> the weapon's trigger code, or 3 (did not fire)
// when there is no weapon to ask. With `pressed` the state left by the last change is tested.
GUEST_FN(f_0018737c) {
    const Player& p = P(r0);
    const u32 pressed = r1, mode = r2;
    const s32 state = pressed ? p.previousState : p.state;
    if (state == 3) {
        const u32 weapon = pl::current_weapon(p);
        return weapon ? vcall(weapon, WeaponSlot::ForwardedAction, pressed, mode, 0, sp) : ret(3);
    }
    if (state == 5 && p.tool) vcall(p.tool, WeaponSlot::ForwardedAction, pressed, 5, 0, sp);
    return ret(3);
}

namespace {

// The health the application shell gives the player, and the tool capacity without a tool.
constexpr float kShellHealth = 100.0f;
constexpr float kNoToolCapacity = 0.0f;
// The entity the mover holds (the linked entity's first member after the entity part).
constexpr u32 kMoverHeld = 372;

}  // namespace

// Idle with the mover (player): free control and the mover flag set.
GUEST_FN(f_001870cc) { return ret(P(r0).state == 0 && P(r0).moverFlag ? 1 : 0); }

// May act (player): the mover mode is neither 2 nor 3.
GUEST_FN(f_00187528) { return ret(P(r0).moverMode != 2 && P(r0).moverMode != 3 ? 1 : 0); }

// The weapon in the current slot (player), or null.
GUEST_FN(f_0018733c) { return ret(pl::current_weapon(P(r0))); }

// Slot ready (player, index): the slot holds an obtained weapon; an index outside 0 to 4 holds
// none.
GUEST_FN(f_00187354) {
    if (r1 >= PLAYER_WEAPON_SLOTS) return ret(0);
    const u32 weapon = P(r0).slots[r1];
    return ret(weapon && ref<u8>(weapon + WEAPON_COMPLETED) ? 1 : 0);
}

// Tool capacity (player) -> float.
GUEST_FN(f_0018740c) {
    const u32 tool = P(r0).tool;
    if (!tool) return retf(kNoToolCapacity);
    return retf(float(lo32(vcall(tool, WeaponSlot::GetAmmoCapacity, 0, 0, 0, sp))));
}

// The entity the mover holds (player), or 0; 0 also for a player without its mover.
GUEST_FN(f_00187540) {
    const u32 mover = P(r0).mover.ptr.obj;
    return ret(mover ? load32(mover + kMoverHeld) : 0);
}

// Flag bits on (player, mask).
GUEST_FN(f_00187574) {
    P(r0).playerFlags |= r1;
    return ret(r0);
}

// Shell health (player): a fixed health, as it is, without notification.
GUEST_FN(f_00187550) {
    P(r0).health = kShellHealth;
    return ret(r0);
}

// Class test (player, class id): the player's own class and the entity root class.
GUEST_FN(f_00186d88) { return ret(r1 == world_k::PLAYER_CLASS_ID || r1 == ENTITY_CLASS_ID ? 1 : 0); }
