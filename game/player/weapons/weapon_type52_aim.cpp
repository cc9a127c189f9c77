// The type-52 weapon's small answers (ids, axis and tuning vectors, level values, the upgrade
// check, the name table) and the thrown object's aim: while it flies, its node turns like the
// first emitter and the aim point stays on what lies ahead of that emitter.
#include "game/camera/utility_support.h"
#include "game/player/weapons/weapon_rays.h"
#include "game/player/weapons/weapon_support.h"
#include "game/player/weapons/weapon_type52.h"
#include "game/scene/scene_types.h"
#include "protos.h"

using wpn::W;

namespace {

// Library data: the axis length, the fourth components, the aim reach, the flying node's fixed
// translation and last diagonal entry, and the name table.
constexpr float kAxisLength = 1.0f;
constexpr float kVectorW = 0.0f;
constexpr float kAimReach = 100.0f;
constexpr float kFlyingTranslation = 0.0f, kFlyingLastDiagonal = 1.0f;
// The player's clips with this weapon in hand, by the kind the player asks for.
constexpr const char16_t* kKindNames[17] = {
    u"hand52_stand", u"hand52_aim",     u"hand52_run",  u"hand52_walk", u"hand52_move",   u"hand52_fire",
    u"hand52_busy",  u"hand52_raise",   u"hand52_aim",  nullptr,        u"hand52_reload", u"hand52_hurt_aim",
    u"hand52_hurt",  u"hand52_recover", u"hand52_take", u"hand52_fall", u"hand52_die"};
constexpr u32 kTuningBeamLength = 136, kTuningFieldOfView = 137;
constexpr u32 kTuningMuzzle = 160;  // 160..165
constexpr u32 kTuningCamera = 176;  // 176..181
constexpr u32 kTuningCameraByte = 636;

WeaponType52& T(u32 w) { return ref<WeaponType52>(w); }

void write_vector(u32 out, float x, float y, float z, float w) { ref<Vec4>(out) = {x, y, z, w}; }

float level_value(u32 w, u32 level, u32 base, u32 sp) {
    return wpn::tuning_float(base, sp) + float(u32(W(w).levels[level])) * wpn::tuning_float(base + 1, sp);
}

u32 lasting_name(u32 kind, u32 sp) {
    static WString texts[17];
    if (!texts[kind].begin) cu::wstr_literal(texts[kind], kKindNames[kind], sp);
    return texts[kind].begin;
}

}  // namespace

GUEST_FN(f_001f7a40) { return ret(8); }
GUEST_FN(f_001f7a48) { return ret(0); }
GUEST_FN(f_001f7a60) { return ret(4); }
GUEST_FN(f_001f7ae8) { return retf(10.0f); }
GUEST_FN(f_001f7a50) { return ret(u32(s32(s8(T(r0).altMode)))); }
GUEST_FN(f_001f7a68) { return ret(T(r0).state == WeaponState52::Thrown ? 1 : 0); }

// The three axis answers (weapon, out 4 floats).
GUEST_FN(f_001f7a7c) {
    write_vector(r1, kAxisLength, 0, 0, 0);
    return ret(r1);
}
GUEST_FN(f_001f7aa0) {
    write_vector(r1, 0, 0, kAxisLength, 0);
    return ret(r1);
}
GUEST_FN(f_001f7ac4) {
    write_vector(r1, 0, kAxisLength, 0, 0);
    return ret(r1);
}

// Name table (weapon, kind) -> {name, kind}; kinds 1 and 8 share one name.
GUEST_FN(f_001f7af4) {
    const u32 kind = r1;
    if (kind > 16 || !kKindNames[kind]) return pair64(0, kind);
    return pair64(lasting_name(kind == 8 ? 1 : kind, sp), kind);
}

// Upgrades complete (weapon): levels 1, 2, 3 and 5 at (3, 4, 2, 2).
GUEST_FN(f_001f7c3c) {
    const s32* l = W(r0).levels;
    return ret(l[1] == 3 && l[2] == 4 && l[3] == 2 && l[5] == 2 ? 1 : 0);
}

GUEST_FN(f_001f7c7c) { return ret(wpn::tuning_word(kTuningFieldOfView, sp)); }
GUEST_FN(f_001f7c8c) { return ret(wpn::tuning_word(kTuningBeamLength, sp)); }
GUEST_FN(f_001f7dc4) { return ret(wpn::tuning_word(668, sp)); }
GUEST_FN(f_001f7dac) { return ret(u32(s32(s8(wpn::tuning_byte(kTuningCameraByte, sp))))); }
GUEST_FN(f_001f7f2c) {
    return ret(wpn::tuning_word(654, sp) + u32(W(r0).levels[2]) * wpn::tuning_word(655, sp));
}
GUEST_FN(f_001f7dd4) { return retf(level_value(r0, 3, 669, sp)); }
GUEST_FN(f_001f7e18) { return retf(level_value(r0, 4, 652, sp)); }
GUEST_FN(f_001f7e58) { return retf(level_value(r0, 4, 650, sp)); }

// The stat value by the rate set (weapon), converted with saturation.
GUEST_FN(f_001f7e9c) {
    const bool primary = wpn::ask(r0, WeaponSlot::UsePrimaryRates, 0, 0, sp);
    return ret(wpn::f2u_sat(level_value(r0, 1, primary ? 658 : 661, sp)));
}

// The camera vector by the alternative mode (weapon, out 4 floats).
GUEST_FN(f_001f7c9c) {
    const u32 base = wpn::ask(r0, WeaponSlot::IsAltMode, 0, 0, sp) ? kTuningCamera + 3 : kTuningCamera;
    write_vector(r1, wpn::tuning_float(base + 1, sp), -wpn::tuning_float(base + 2, sp),
                 wpn::tuning_float(base, sp), kVectorW);
    return ret(r1);
}

// The muzzle offset by its flag (weapon, out 4 floats, flag).
GUEST_FN(f_001f7d3c) {
    const u32 base = r2 ? kTuningMuzzle + 3 : kTuningMuzzle;
    write_vector(r1, wpn::tuning_float(base + 2, sp), wpn::tuning_float(base, sp),
                 -wpn::tuning_float(base + 1, sp), kVectorW);
    return ret(r1);
}

// Aim origin (weapon, out 4 floats): the first emitter in the scene.
GUEST_FN(f_001f7f50) { return f_00058f3c(r1, W(r0).emitterNodes[0], wpn::scene_root(r0), 0, sp); }

// The flying node turned like a transform (weapon, transform of 16 floats).
GUEST_FN(f_001f7f70) {
    const GuestTransform& given = ref<GuestTransform>(r1);
    float m[16] = {};
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) m[4 * r + c] = given.rows[r][c];
        m[4 * r + 3] = kFlyingTranslation;
    }
    m[12] = m[13] = m[14] = 0.0f;
    m[15] = kFlyingLastDiagonal;
    alignas(8) Transform transform{};
    const u32 t = gaddr(&transform);
    f_0036b780(t, 0, 0, 0, sp);
    f_0036b5ec(t, gaddr(m), 0, 0, sp);
    if (const u32 node = T(r0).flyingNode) f_0036c4e4(node, t, 0, 0, sp);
    f_0036f3c0(t, 0, 0, 0, sp);
    return ret(0);
}

// Beam hook and thrown aim (weapon, step): the aiming beams while shown; while the object flies,
// it turns like the first emitter and the aim point is the first obstacle ahead of it (or the
// end of the reach).
GUEST_FN(f_001f8034) {
    const u32 self = r0;
    const Weapon& x = W(self);
    if (x.beamMesh && ref<Node>(x.beamMesh).rendering_enabled) f_001ef3bc(self, 0, 0, 0, sp);
    WeaponType52& t = T(self);
    if (t.state != WeaponState52::Thrown) return ret(0);
    GuestTransform e{};
    f_0005c330(gaddr(&e), x.emitterNodes[0], wpn::scene_root(self), 0, sp);
    Vec4 a{};
    vcall(self, WeaponSlot::GetAimVector, gaddr(&a), 0, 0, sp);
    const btVector3 d = wpn::turned(e, a.x, a.y, a.z).normalized();
    const btVector3 p(e.origin[0], e.origin[1], e.origin[2]);
    const btVector3 end = p + d * kAimReach;
    f_001f7f70(self, gaddr(&e), 0, 0, sp);
    alignas(16) WeaponRayCallbackRecord c{};
    GuestVector from{{p.x(), p.y(), p.z(), kVectorW}}, to{{end.x(), end.y(), end.z(), kVectorW}};
    f_001eec34(gaddr(&c), self, gaddr(&from), gaddr(&to), sp);
    const btVector3 aim = c.ray.collisionObject ? p + (end - p) * c.ray.closestHitFraction : end;
    t.aimPoint = {aim.x(), aim.y(), aim.z(), kVectorW};
    return ret(0);
}
