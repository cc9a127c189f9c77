// The player's derived values (displayed and second maxima, action gate, radius, ammunition
// capacity of an item kind, the tool's ammunition) and its overrides of entity operations:
// displacement, tint, input reset, aim marker, overlay update and the persist-and-probe step.
#include <cmath>

#include "game/controls/ingame/ingame_layout.h"
#include "game/gamedata/tuning_layout.h"
#include "game/player/player_support.h"
#include "game/scene/scene_types.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/body_adapter.h"
#include "protos.h"

using pl::P;

namespace {

// The displayed maximum counts the base this many times.
constexpr float kDisplayedBaseFactor = 1.0f;
// The aim marker's appearance pair for the alternate and the plain mode.
constexpr u32 kMarkerAlt = 1, kMarkerPlain = 0;
// The overlay's body matrix: basis columns completed by 0, the origin by 1.
constexpr float kMatrixBasisW = 0.0f, kMatrixOriginW = 1.0f;
constexpr float kInputRest = 0.0f;
constexpr u32 kOpaqueWhite = 0xFFFFFFFFu;

// Conversion to unsigned: NaN and values not above 0 give 0, large values saturate.
u32 to_unsigned(float x) {
    if (std::isnan(x) || !(x > 0.0f)) return 0;
    if (x >= 4294967296.0f) return 0xFFFFFFFFu;
    return u32(x);
}

bool yes(uint64_t r) { return (lo32(r) & 0xFF) != 0; }
u32 camera(const Player& p) { return ref<GameWorld>(p.entity.world).gameCamera.ptr.obj; }

}  // namespace

// Displayed maximum (player) -> unsigned.
GUEST_FN(f_00187a04) {
    const Player& p = P(r0);
    const float x = kDisplayedBaseFactor * pl::tuning_float(TUNING_HEALTH_BASE, sp) +
                    float(p.healthUpgradeLevel) * pl::tuning_float(TUNING_HEALTH_STEP, sp);
    return ret(to_unsigned(x));
}

// Second maximum (player) -> float.
GUEST_FN(f_00187a4c) {
    const Player& p = P(r0);
    return retf(pl::tuning_float(TUNING_SECOND_BASE, sp) +
                float(p.secondUpgradeLevel) * pl::tuning_float(TUNING_SECOND_STEP, sp));
}

// Action gate (player): closed in the busy states and early in the hurt state.
GUEST_FN(f_00187abc) {
    const Player& p = P(r0);
    switch (p.state) {
        case 1:
        case 9:
        case 10:
        case 11:
        case 13:
        case 14:
        case 27:
        case 29:
        case 30:
        case 31:
            return ret(0);
        case 7:
            return ret(p.timeInState > pl::tuning_int(TUNING_HURT_ACTION_DELAY, sp) ? 1 : 0);
        default:
            return ret(1);
    }
}

// Radius (player): the float's bits.
GUEST_FN(f_00187b48) { return ret(fbits(pl::tuning_float(TUNING_PLAYER_RADIUS, sp))); }

// Ammunition capacity (player, item kind): the base, raised by the upgrades of the weapon that
// uses that item; -1 for kinds without a capacity.
GUEST_FN(f_00187b58) {
    const Player& p = P(r0);
    const s32 kind = s32(r1);
    const s32 base = s32(lo32(f_0009d5e8(u32(kind), 0, 0, 0, sp)));
    if (base <= 0) return ret(u32(base));
    const s32 step = s32(lo32(f_0009d58c(u32(kind), 0, 0, 0, sp)));
    for (u32 i = 0; i < PLAYER_TOOL_SLOT; i++) {
        const u32 weapon = p.slots[i];
        if (!weapon || s32(lo32(vcall(weapon, WeaponSlot::GetAmmoItemId, 0, 0, 0, sp))) != kind) continue;
        return ret(u32(base) + u32(step) * u32(ref<s32>(weapon + WEAPON_LEVELS_AT + 8)));
    }
    return ret(u32(base));
}

// Tool ammunition (player, count as a float): the tool's rounds and the display's target.
GUEST_FN(f_0018884c) {
    Player& p = P(r0);
    if (!p.tool) return ret(r0);
    vcall(p.tool, WeaponSlot::SetAmmo, to_unsigned(asf(r1)), 0, 0, sp);
    f_00064b64(gaddr(&p.toolDisplay), lo32(f_001fbcac(p.tool, 0, 0, 0, sp)), 0, 0, sp);
    return ret(r0);
}

// Aim marker (player): its appearance pair follows the current weapon's mode.
GUEST_FN(f_001888dc) {
    const Player& p = P(r0);
    const u32 weapon = pl::current_weapon(p);
    if (!weapon) return ret(r0);
    const bool alt = yes(vcall(weapon, WeaponSlot::IsAltMode, 0, 0, 0, sp));
    if (!p.aimMarkerNode) return ret(r0);
    if (const u32 level = lo32(f_00365b30(p.aimMarkerNode, 0, 0, 0, sp)))
        f_003608d4(level, 0, alt ? kMarkerAlt : kMarkerPlain, 0, sp);
    return ret(r0);
}

// Displacement (player, offset of three floats): the body, the grab point, the camera, and the
// guide ribbon with the look-at point while a path is shown.
GUEST_FN(f_00188958) {
    const u32 self = r0, offset = r1;
    Player& p = P(self);
    const float* d = ptr<float>(offset);
    f_0017b6dc(self, offset, 0, 0, sp);
    for (int i = 0; i < 3; i++) p.grabRecord[i] += d[i];
    if (const u32 c = camera(p)) f_0003cdc8(c, offset, 0, 0, sp);
    const u32 follower = p.entity.pathFollower, ribbon = p.effectMesh.ptr.obj;
    if (follower && ribbon && ref<u8>(follower + PATH_FOLLOWER_VALID) &&
        ref<u8>(ribbon + GUIDE_RIBBON_ACTIVE)) {
        f_0010e23c(ribbon, offset, follower + PATH_FOLLOWER_WAYPOINTS, 0, sp);
        p.lookAtPoint.x += d[0];
        p.lookAtPoint.y += d[1];
        p.lookAtPoint.z += d[2];
    }
    return ret(self);
}

// Tint notification (player, value, argument): the model, the weapons and the gauge textures
// take the player's tint.
GUEST_FN(f_00188a28) {
    const u32 self = r0;
    const Player& p = P(self);
    f_00178f34(self, r1, r2, 0, sp);
    const u32 tint = u32(p.entity.stateValue);
    for (const u32 weapon : p.slots)
        if (weapon) f_0017824c(weapon, tint, 0, 0, sp);
    if (p.gaugeTextures[0]) f_00360844(p.gaugeTextures[0], tint, 0, 0, sp);
    if (p.gaugeTexture) f_00360844(p.gaugeTexture, kOpaqueWhite, 0, 0, sp);
    if (p.overlayTexture) f_00360844(p.overlayTexture, kOpaqueWhite, 0, 0, sp);
    return ret(self);
}

// Input reset (player): the controller's touch look and the move and look vectors.
GUEST_FN(f_00188af0) {
    Player& p = P(r0);
    if (const u32 c = lo32(f_0017c790(r0, 0, 0, 0, sp)))
        f_0007ce24(c + offsetof(InGameController, touchLook), 0, 0, 0, sp);
    p.moveB = p.moveA = p.look = {kInputRest, kInputRest, kInputRest, kInputRest};
    return ret(r0);
}

// Overlay update (player, value): the overlay effect from the body's frame and the camera.
GUEST_FN(f_00188c2c) {
    const u32 self = r0;
    const Player& p = P(self);
    const u32 body = p.entity.body.ptr.obj;
    if (p.overlayEffect && body) {
        float m[16];
        for (int row = 0; row < 3; row++) {
            GuestVector r{};
            body_basis_row(body, row, gaddr(&r));
            for (int col = 0; col < 3; col++) m[4 * col + row] = r.v[col];
        }
        GuestVector o{};
        body_origin(body, gaddr(&o));
        for (int col = 0; col < 3; col++) m[4 * col + 3] = kMatrixBasisW;
        m[12] = o.v[0], m[13] = o.v[1], m[14] = o.v[2], m[15] = kMatrixOriginW;
        Transform t{};
        f_0036b780(gaddr(&t), 0, 0, 0, sp);
        if (const u32 c = camera(p)) f_0003e360(c, gaddr(&t), 0, 0, sp);
        f_00056ed4(p.overlayEffect, gaddr(m), gaddr(&t), 0, sp);
        f_0036f3c0(gaddr(&t), 0, 0, 0, sp);
    }
    f_0017d0d4(self, 0, 0, 0, sp);
    return ret(self);
}

// Persist and probe (player): the saved transform, then the surface probe.
GUEST_FN(f_00188d3c) {
    const u32 self = r0;
    f_0017fcf8(self, 0, 0, 0, sp);
    f_0017ff84(self, fbits(pl::tuning_float(TUNING_PROBE_LENGTH, sp)),
               fbits(pl::tuning_float(TUNING_PROBE_RADIUS, sp)),
               u32(s32(s8(pl::tuning_byte(TUNING_PROBE_MODE, sp)))), sp);
    return ret(self);
}

// The entity's animation-event forwarding and persistent-record read, unchanged.
GUEST_FN(f_00188c28) { return f_0017f9a8(r0, r1, r2, r3, sp); }
GUEST_FN(f_00188d38) { return f_0017fc70(r0, r1, r2, r3, sp); }
