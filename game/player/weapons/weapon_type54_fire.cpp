// The type-54 weapon's modes and shot: the mode switch that picks clips and aiming beams, the
// trigger, the fire routine that launches a volley of five type-60 projectiles spread along the
// emitter line (one type-61 projectile in the alternative mode), its set-up and node binding, its
// stat texts and two clips chosen by an upgrade level.
#include "game/camera/animation/animation_types.h"
#include "game/camera/utility_support.h"
#include "game/entities/entity_support.h"
#include "game/player/player_asset_names.h"
#include "game/player/weapons/weapon_support.h"
#include "game/player/weapons/weapon_type54.h"
#include "game/scene/scene_types.h"
#include "game/world/game_world_layout.h"
#include "protos.h"

using wpn::W;

namespace {

// Library data: the clip names of each mode (alternative, four by levels[7], fallback), of the
// two level clips, the sounds, the fixed turn of the launch basis, the volley's spread values,
// the model and node names, the stat templates.
struct ModeClips {
    const char16_t* alt;
    const char16_t* by_level[4];
    const char16_t* fallback;
};
constexpr ModeClips kModeClips[3] = {
    {u"weapon54_ready_alt",
     {u"weapon54_ready0", u"weapon54_ready1", u"weapon54_ready2", u"weapon54_ready3"},
     u"weapon54_ready"},
    {u"weapon54_reload_alt",
     {u"weapon54_reload0", u"weapon54_reload1", u"weapon54_reload2", u"weapon54_reload3"},
     u"weapon54_reload"},
    {u"weapon54_fire_alt",
     {u"weapon54_fire0", u"weapon54_fire1", u"weapon54_fire2", u"weapon54_fire3"},
     nullptr}};
constexpr ModeClips kRaiseClips = {
    u"weapon54_raise_alt",
    {u"weapon54_raise0", u"weapon54_raise1", u"weapon54_raise2", u"weapon54_raise3"},
    nullptr};
constexpr ModeClips kLowerClips = {
    u"weapon54_lower_alt",
    {u"weapon54_lower0", u"weapon54_lower1", u"weapon54_lower2", u"weapon54_lower3"},
    nullptr};
constexpr char16_t kReloadSound[] = u"weapon54_reload";
constexpr char16_t kVolleySound[] = u"weapon54_volley";
constexpr char16_t kSingleSound[] = u"weapon54_single";
constexpr float kTurnX = 0.0f, kTurnZ = 0.0f;
constexpr float kSpreadPerLevel = 0.5f;  // k1
constexpr float kSpreadDivisor = 4.0f;   // k2
constexpr float kFirstStep = 0.0f;       // k3
constexpr float kOffsetScale = 1.0f;     // k4
constexpr u32 kVolley = 5;
constexpr u32 kVolleyType = 60, kSingleType = 61;
constexpr const auto& kModelName = playerassets::kWeapon54Model;
constexpr char16_t kAnimNode[] = u"weapon54_anim";
constexpr char16_t kTypeNode[] = u"weapon54_grip";
constexpr char16_t kLevelTemplate[] = u"{0}";
constexpr char16_t kRangeTemplate[] = u"{0}";
constexpr u32 kTuningRangeBase = 716, kTuningRangeStep = 717;
constexpr u32 kModelLoadMode = 5;

// The projectile shot number of the type: stops at the largest value rather than wrapping.
s32 g_shot_number = 0;

WeaponType54& T(u32 w) { return ref<WeaponType54>(w); }
bool alt_mode(u32 w, u32 sp) { return wpn::ask(w, WeaponSlot::IsAltMode, 0, 0, sp); }

const char16_t* chosen(const ModeClips& c, u32 w, u32 sp) {
    if (alt_mode(w, sp)) return c.alt;
    const u32 level = u32(W(w).levels[7]);
    return level <= 3 ? c.by_level[level] : u"";
}

GuestTransform with_basis(const btMatrix3x3& b, const btVector3& at) {
    GuestTransform t{};
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) t.rows[r][c] = b[r][c];
    t.origin[0] = at.x(), t.origin[1] = at.y(), t.origin[2] = at.z();
    return t;
}

btVector3 position_in_scene(u32 node, u32 root, u32 sp) {
    GuestVector p{};
    f_00058f3c(gaddr(&p), node, root, 0, sp);
    return btVector3(p.v[0], p.v[1], p.v[2]);
}

}  // namespace

// Mode switch (weapon, new mode).
GUEST_FN(f_001f37b4) {
    const u32 self = r0;
    const s32 mode = s32(r1);
    WeaponType54& t = T(self);
    Weapon& x = W(self);
    t.mode = mode;
    t.modeTime = 0;
    x.emitterFlags[0] = alt_mode(self, sp) ? 0 : 1;
    x.emitterFlags[1] = 1;
    x.emitterFlags[2] = alt_mode(self, sp) ? 0 : 1;
    if (mode < 0 || mode > 2) return ret(0);
    const ModeClips& clips = kModeClips[mode];
    const char16_t* name = chosen(clips, self, sp);
    if (mode == 2) {
        wpn::play_clip(self, name, sp);
        wpn::beams_shown(self, true, sp);
        return ret(0);
    }
    wpn::play_clip(self, x.beamShownFlag ? name : clips.fallback, sp);
    wpn::beams_shown(self, mode == 0 && x.beamShownFlag, sp);
    return ret(0);
}

// SetAltMode (weapon, flag): a new flag returns the weapon to its ready mode.
GUEST_FN(f_001f3bc0) {
    if (s32(s8(T(r0).altMode)) == s32(r1)) return ret(0);
    T(r0).altMode = u8(r1);
    return f_001f37b4(r0, 0, 0, 0, sp);
}

// Clip finished (weapon, two words): ready again, then the entity's own operation.
GUEST_FN(f_001f3bdc) {
    f_001f37b4(r0, 0, 0, 0, sp);
    return vcall(r0, WEAPON_ENTITY_SLOT_CLIP_FINISHED, r1, r2, 0, sp);
}

// Reload start (weapon) and back to ready (weapon).
GUEST_FN(f_001f3c00) {
    wpn::sound_at(r0, kReloadSound, sp);
    return f_001f37b4(r0, 1, 0, 0, sp);
}
GUEST_FN(f_001f3cf8) { return f_001f37b4(r0, 0, 0, 0, sp); }

// Trigger (weapon, pressed, mode) -> 0 fired, 2 empty and can reload, 3 empty.
GUEST_FN(f_001f4b28) {
    if (wpn::ask(r0, WeaponSlot::HasAmmo, r1, r2, sp)) {
        f_001f3d00(r0, r1, r2, 0, sp);
        return ret(0);
    }
    return ret(wpn::ask(r0, WeaponSlot::CanReload, r1, r2, sp) ? 2 : 3);
}

// Fire (weapon, pressed, mode): the volley along the emitter line, or the single shot.
GUEST_FN(f_001f3d00) {
    const u32 self = r0;
    Weapon& x = W(self);
    vcall(self, WeaponSlot::PrepareFrame, r1, r2, 0, sp);
    const s32 shot = wpn::next_shot_number(g_shot_number);
    f_001f37b4(self, 2, 0, 0, sp);
    f_001f055c(self, 0, 0, 0, sp);
    if (!x.emitterNodes[1]) return ret(0);
    btMatrix3x3 turn;
    turn.setEulerZYX(kTurnX, 0.0f, kTurnZ);
    const u32 root = wpn::scene_root(self);
    GuestTransform t1{};
    f_0005c330(gaddr(&t1), x.emitterNodes[1], root, 0, sp);
    const btMatrix3x3 own(t1.rows[0][0], t1.rows[0][1], t1.rows[0][2], t1.rows[1][0], t1.rows[1][1],
                          t1.rows[1][2], t1.rows[2][0], t1.rows[2][1], t1.rows[2][2]);
    const btMatrix3x3 basis = own * turn;
    const btVector3 launch_point(t1.origin[0], t1.origin[1], t1.origin[2]);
    if (!alt_mode(self, sp)) {
        wpn::sound_at(self, kVolleySound, sp);
        if (x.emitterNodes[0]) {
            const btVector3 p0 = position_in_scene(x.emitterNodes[0], root, sp);
            const btVector3 p1 = position_in_scene(x.emitterNodes[1], root, sp);
            const float d = (p1 - p0).length();
            // Coincident emitters give no direction: the volley starts from the second emitter.
            const btVector3 along = d > 0 ? (p1 - p0) / d : btVector3(0, 0, 0);
            const float half = (float(u32(x.levels[7])) * kSpreadPerLevel + 1.0f) * d;
            const float step = 2.0f * half / kSpreadDivisor;
            for (u32 i = 0; i < kVolley; i++) {
                const float offset = (float(i) + kFirstStep) * step - half;
                wpn::launch(self, kVolleyType, with_basis(basis, p1 + along * offset * kOffsetScale), shot,
                            sp);
            }
        }
    } else {
        wpn::sound_at(self, kSingleSound, sp);
        wpn::launch(self, kSingleType, with_basis(basis, launch_point), shot, sp);
    }
    wpn::mark_shot_in_save(sp);
    return ret(0);
}

// Reset (weapon, two words): model, held child, beam mesh, animation binding, listener, ready.
GUEST_FN(f_001f4b74) {
    const u32 self = r0;
    wpn::load_model(self, kModelName, kModelLoadMode, r1, r2, sp);
    return f_001f37b4(self, 0, 0, 0, sp);
}

// Node binding (weapon), the weapon's frame preparation that the set-up, the aiming beam and the
// shot run first: once, while the animation node is not bound.
GUEST_FN(f_001f5034) {
    wpn::bind_nodes(r0, kAnimNode, kTypeNode, sp);
    return ret(0);
}

// Integer into a string's placeholder 0 (string, value); unchanged without one.
GUEST_FN(f_001f4cf8) {
    wpn::fill_placeholder(r0, r1, true, sp);
    return ret(r0);
}

// Stat text (out string, weapon, kind): kinds 7 and 8 are the type's own.
GUEST_FN(f_001f4de0) {
    const u32 out = r0, self = r1, kind = r2;
    if (kind != 7 && kind != 8) return f_001f0e7c(out, self, kind, 0, sp);
    const s32* l = W(self).levels;
    s32 value = l[7] + 1;
    if (kind == 8)
        value = arm_f2iz(wpn::tuning_float(kTuningRangeBase, sp) +
                         float(u32(l[8])) * wpn::tuning_float(kTuningRangeStep, sp));
    cu::wstr_literal(ref<WString>(out), kind == 7 ? kLevelTemplate : kRangeTemplate, sp);
    return f_001f4cf8(out, u32(value), 0, 0, sp);
}

// Level clips (weapon): the clip by the mode and levels[7], then the beams hide.
GUEST_FN(f_001f5238) {
    wpn::play_clip(r0, chosen(kRaiseClips, r0, sp), sp);
    wpn::beams_shown(r0, false, sp);
    return ret(0);
}
GUEST_FN(f_001f54f0) {
    wpn::play_clip(r0, chosen(kLowerClips, r0, sp), sp);
    wpn::beams_shown(r0, false, sp);
    return ret(0);
}
