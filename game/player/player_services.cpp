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
