// The type-54 weapon's class: its mode and mode time, the alternative-mode toggle with a clip
// chosen by an upgrade level, the aim origin and direction from its second emitter, and its
// small answers to the weapon operations. Its modes and shot are in weapon_type54_fire.cpp.
#include "game/player/weapons/weapon_type54.h"

#include "game/camera/utility_support.h"
#include "game/entities/entity_support.h"
#include "game/player/weapons/weapon_support.h"
#include "game/scene/scene_types.h"
#include "game/world/game_world_layout.h"
#include "guest_data.h"
#include "protos.h"

using wpn::W;

GUEST_TABLE(vt_WeaponType54, f_001f3560, f_001f36cc, f_00137b98, f_001ee4dc, f_001ee574, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_001f4b74, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98,
            f_00137b98, f_00137bcc, f_0017dfdc, f_001f3524, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98,
            f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_001ee508, f_001f3048, f_001ee804, f_00137b98,
            f_00137b98, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98,
            f_00137bcc, f_0017f9a8, f_00137bcc, f_00137bcc,
            // 90: reload, raise, lower, interrupt, trigger, finish, primary rates, has ammo
            f_001f3c00, f_001f5238, f_001f54f0, f_001f3bdc, f_001f4b28, f_001f3cf8, f_001ee52c, f_001ee588,
            // 98: can reload, alt mode, set alt mode, field of view, aim and beam vectors, beam width
            f_001ee59c, f_001f31ac, f_001f3bc0, f_001f3208, f_001f2fc8, f_001f2fec, f_001f3010, f_001f3034,
            // 106: set ammo, low, capacity, ammo, three stats, beam length
            f_001f052c, f_001ee730, f_001f33a8, f_001ee55c, f_001f3364, f_001f32dc, f_001f3320, f_001f3218,
            // 114: the player's seven operations before the ammunition id
            f_001f2fb0, f_001f3710, f_001ee5d4, f_001ee62c, f_001ee664, f_001ee564, f_001ee56c,
            // 121: ammunition id, aim origin, aim camera, aim direction; no view of its own for the aim
            // camera (the aim rig keeps its offsets from the player), so the query answers 0
            f_001f2fa0, f_001f33cc, f_001f3040, f_001f35ec, f_001ee548, f_001ee670,
            // 127: muzzle offset, prepare, frame hook, model root, pulse
            f_001f3228, f_001f5034, f_001f3510, f_001ee57c, f_001ee6e4,
            // 132: impact hooks, hit delivered, aim at point, an open slot
            f_001ee50c, f_001ee510, f_001ee514, f_001ee558, f_001ee584, f_001ee548,
            // 138: fire, mode toggle, hold time, mode switch, upgrades complete, stat text
            f_001f3d00, f_001f33ec, f_001f2fa8, f_001f37b4, f_001f31bc, f_001f4de0);
GUEST_TABLE(vt_WeaponType54MotionState, f_001f3558, f_001f36c4, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_WeaponType54ClipEvents, f_001ee940);
GUEST_TABLE(vt_WeaponType54IntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);

namespace {

static_assert(sizeof(vt_WeaponType54_words) / sizeof(vt_WeaponType54_words[0]) == WeaponSlot::Count);

// Library data: the axis constants, the fourth components, the toggle's clips by levels[7], the
// name table and the type's name.
constexpr float kAxisA = 0.0f, kAxisB = 1.0f;
constexpr float kVectorW = 0.0f;
constexpr const char16_t* kAltClips[4] = {u"weapon54_alt0", u"weapon54_alt1", u"weapon54_alt2",
                                          u"weapon54_alt3"};
constexpr const char16_t* kNormalClips[4] = {u"weapon54_normal0", u"weapon54_normal1", u"weapon54_normal2",
                                             u"weapon54_normal3"};
// The player's clips with this weapon in hand, by the kind the player asks for.
constexpr const char16_t* kKindNames[17] = {
    u"hand54_stand", u"hand54_aim",     u"hand54_run",  u"hand54_walk", u"hand54_move",   u"hand54_fire",
    u"hand54_busy",  nullptr,           nullptr,        nullptr,        u"hand54_reload", u"hand54_hurt_aim",
    u"hand54_hurt",  u"hand54_recover", u"hand54_take", u"hand54_fall", u"hand54_die"};
constexpr char16_t kAltModeName[] = u"hand54_fire_alt";
constexpr char16_t kTypeName[] = u"weapon54";
constexpr u32 kTuningBeamLength = 138, kTuningFieldOfView = 139;
constexpr u32 kTuningVectorA = 156;  // 156..158
constexpr u32 kTuningVectorB = 182;  // 182..184
constexpr u32 kTuningCameraByte = 620;

WeaponType54& T(u32 w) { return ref<WeaponType54>(w); }

void store_vtables(u32 w) {
    ent::install_tables(w, vt_WeaponType54, vt_WeaponType54MotionState, vt_WeaponType54ClipEvents,
                        vt_WeaponType54IntervalEvents);
}

void write_vector(u32 out, float x, float y, float z, float w) { ref<Vec4>(out) = {x, y, z, w}; }

float level_value(u32 w, u32 level, u32 base, u32 step, u32 sp) {
    return wpn::tuning_float(base, sp) + float(u32(W(w).levels[level])) * wpn::tuning_float(step, sp);
}

// A name of the class's tables as a lasting UTF-16 text.
u32 lasting_name(const char16_t* text, u32 sp) {
    static std::pair<const char16_t*, WString> made[20];
    for (auto& m : made) {
        if (m.first == text) return m.second.begin;
        if (!m.first) {
            m.first = text;
            cu::wstr_literal(m.second, text, sp);
            return m.second.begin;
        }
    }
    return 0;
}

}  // namespace

// Constructor (weapon, world, type id, word) -> weapon.
GUEST_FN(f_001f359c) {
    const u32 self = r0;
    f_001eece4(self, r1, r2, r3, sp);
    T(self).altMode = 0;
    store_vtables(self);
    T(self).mode = 0;
    T(self).modeTime = 0;
    return ret(self);
}

// Destructor (weapon) and its other entries.
GUEST_FN(f_001f3560) {
    store_vtables(r0);
    return f_001eeb44(r0, 0, 0, 0, sp);
}
GUEST_FN(f_001f36cc) { return ent::destroy_and_free(f_001f3560, r0, sp); }
GUEST_FN(f_001f3558) { return f_001f3560(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_001f36c4) { return f_001f36cc(r0 - 4, 0, 0, 0, sp); }

// Frame update (weapon, step).
GUEST_FN(f_001f3524) {
    f_001ef35c(r0, r1, 0, 0, sp);
    T(r0).modeTime = T(r0).modeTime + s32(r1);
    f_0017dee8(r0, r1, 0, 0, sp);
    return ret(0);
}

// Beam step (weapon, step): the beams follow while their mesh is shown.
GUEST_FN(f_001f3510) {
    const u32 mesh = W(r0).beamMesh;
    if (mesh && ref<Node>(mesh).rendering_enabled) f_001ef3bc(r0, 0, 0, 0, sp);
    return ret(0);
}

// Alternative-mode toggle (weapon): in mode 0 only; the clip follows the new mode and levels[7].
GUEST_FN(f_001f33ec) {
    const u32 self = r0;
    WeaponType54& t = T(self);
    if (t.mode != 0) return ret(0);
    if (const u32 mesh = W(self).beamMesh) f_003674c0(mesh, 0, 0, 0, sp);
    t.altMode = t.altMode <= 1 ? u8(1 - t.altMode) : 0;
    const u32 level = u32(W(self).levels[7]);
    if (level > 3) return ret(0);
    const bool alt = wpn::ask(self, WeaponSlot::IsAltMode, 0, 0, sp);
    cu::LocalText clip(alt ? kAltClips[level] : kNormalClips[level], sp);
    vcall(self, EntitySlot::PlayClip, clip.s.begin, 0, 0, sp);
    return ret(0);
}

// Aim direction (weapon, out 4 floats) and aim origin (weapon, out 4 floats): the second emitter.
GUEST_FN(f_001f35ec) {
    GuestTransform t{};
    f_0005c330(gaddr(&t), W(r0).emitterNodes[1], wpn::scene_root(r0), 0, sp);
    Vec4 a{};
    vcall(r0, WeaponSlot::GetAimVector, gaddr(&a), 0, 0, sp);
    const btVector3 d = wpn::turned(t, a.x, a.y, a.z).normalized();
    write_vector(r1, d.x(), d.y(), d.z(), kVectorW);
    return ret(r1);
}
GUEST_FN(f_001f33cc) { return f_00058f3c(r1, W(r0).emitterNodes[1], wpn::scene_root(r0), 0, sp); }

// Clip finished (weapon, two words): passed on; answers 1.
GUEST_FN(f_001f2fb0) {
    vcall(r0, WEAPON_ENTITY_SLOT_CLIP_FINISHED, r1, r2, 0, sp);
    return ret(1);
}

// The type's name (weapon, out WString).
GUEST_FN(f_001f3710) {
    cu::wstr_literal(ref<WString>(r1), kTypeName, sp);
    return ret(r1);
}

GUEST_FN(f_001f2fa0) { return ret(9); }
GUEST_FN(f_001f2fa8) { return ret(5); }
GUEST_FN(f_001f2fc8) {
    write_vector(r1, kAxisB, kAxisA, kAxisA, kAxisA);
    return ret(r1);
}
GUEST_FN(f_001f2fec) {
    write_vector(r1, kAxisA, kAxisB, kAxisA, kAxisA);
    return ret(r1);
}
GUEST_FN(f_001f3010) {
    write_vector(r1, kAxisA, kAxisA, kAxisB, kAxisA);
    return ret(r1);
}
GUEST_FN(f_001f3034) { return retf(10.0f); }
GUEST_FN(f_001f3040) { return ret(1); }

// Name table (weapon, kind) -> {name, kind}; kind 5 by the alternative mode.
GUEST_FN(f_001f3048) {
    const u32 kind = r1;
    if (kind > 16 || !kKindNames[kind]) return pair64(0, kind);
    const char16_t* name =
        kind == 5 && wpn::ask(r0, WeaponSlot::IsAltMode, 0, 0, sp) ? kAltModeName : kKindNames[kind];
    return pair64(lasting_name(name, sp), kind);
}

GUEST_FN(f_001f31ac) { return ret(T(r0).altMode); }

// Upgrades complete (weapon): levels 1, 2, 3, 7 and 8 at (4, 4, 1, 2, 2).
GUEST_FN(f_001f31bc) {
    const s32* l = W(r0).levels;
    return ret(l[1] == 4 && l[2] == 4 && l[3] == 1 && l[7] == 2 && l[8] == 2 ? 1 : 0);
}

GUEST_FN(f_001f3208) { return ret(wpn::tuning_word(kTuningFieldOfView, sp)); }
GUEST_FN(f_001f3218) { return ret(wpn::tuning_word(kTuningBeamLength, sp)); }
GUEST_FN(f_001f3228) {
    write_vector(r1, wpn::tuning_float(kTuningVectorB + 1, sp), -wpn::tuning_float(kTuningVectorB + 2, sp),
                 wpn::tuning_float(kTuningVectorB, sp), kVectorW);
    return ret(r1);
}
GUEST_FN(f_001f3278) {
    write_vector(r1, wpn::tuning_float(kTuningVectorA + 2, sp), wpn::tuning_float(kTuningVectorA, sp),
                 -wpn::tuning_float(kTuningVectorA + 1, sp), kVectorW);
    return ret(r1);
}
GUEST_FN(f_001f32c4) { return ret(wpn::tuning_byte(kTuningCameraByte, sp)); }
GUEST_FN(f_001f32dc) { return retf(level_value(r0, 3, 701, 702, sp)); }
GUEST_FN(f_001f3320) { return retf(level_value(r0, 4, 697, 698, sp)); }
GUEST_FN(f_001f3364) { return ret(wpn::f2u_sat(level_value(r0, 1, 703, 704, sp))); }
GUEST_FN(f_001f33a8) {
    return ret(wpn::tuning_word(699, sp) + u32(W(r0).levels[2]) * wpn::tuning_word(700, sp));
}
