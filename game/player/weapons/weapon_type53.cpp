// The type-53 weapon: a projectile of type 59 from its fifth emitter in the normal mode, and in
// the alternative mode a continuous beam that grows from that emitter, is cut by the first
// obstacle and strikes what it touches at a fixed interval until its time runs out. A small mode
// machine (ready, reload, shot, beam) picks its clips, sounds and beams.
#include "game/player/weapons/weapon_type53.h"

#include "game/camera/utility_support.h"
#include "game/entities/entity_support.h"
#include "game/player/player_asset_names.h"
#include "game/player/weapons/weapon_support.h"
#include "game/scene/scene_types.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/body_adapter.h"
#include "game/world/physics/physics_records.h"
#include "guest_data.h"
#include "protos.h"

using wpn::W;

GUEST_TABLE(vt_WeaponType53, f_001f1cf0, f_001f1da4, f_00137b98, f_001ee4dc, f_001ee574, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_001f28d8, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98,
            f_00137b98, f_00137bcc, f_0017dfdc, f_001f2df0, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98,
            f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_001ee508, f_001f13a0, f_001ee804, f_00137b98,
            f_00137b98, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98,
            f_00137bcc, f_0017f9a8, f_00137bcc, f_00137bcc,
            // 90: reload, raise, lower, interrupt, trigger, finish, primary rates, has ammo
            f_001f2644, f_001f17d8, f_001f266c, f_001f25ec, f_001f2b54, f_001f289c, f_001ee52c, f_001ee588,
            // 98: can reload, alt mode, set alt mode, field of view, aim and beam vectors, beam width
            f_001ee59c, f_001f14e8, f_001f25d0, f_001f1538, f_001f12d0, f_001f12f4, f_001f1340, f_001f138c,
            // 106: set ammo, low, capacity, ammo, three stats, beam length
            f_001f052c, f_001ee730, f_001f1794, f_001ee55c, f_001f1704, f_001f1640, f_001f16c4, f_001f1548,
            // 114: the player's seven operations before the ammunition id
            f_001f2610, f_001f1ed4, f_001f1630, f_001ee62c, f_001ee664, f_001f1398, f_001f1680,
            // 121: ammunition id, aim origin, aim camera, aim direction, camera view query and view
            f_001f12ac, f_001f17b8, f_001f1618, f_001f1dfc, f_001ee548, f_001f1558,
            // 127: muzzle offset, prepare, frame hook, model root, pulse
            f_001f15a8, f_001f2bf4, f_001f1904, f_001ee57c, f_001ee6e4,
            // 132: impact hooks, hit delivered, aim at point, an open slot
            f_001ee50c, f_001ee510, f_001ee514, f_001ee558, f_001ee584, f_001ee548,
            // 138: fire, mode toggle, hold time, beam query, upgrades complete, stat text
            f_001f26ac, f_001f264c, f_001f12b4, f_001f12bc, f_001f14f8, f_001f1f78);
GUEST_TABLE(vt_WeaponType53MotionState, f_001f1ce8, f_001f1d9c, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_WeaponType53ClipEvents, f_001ee940);
GUEST_TABLE(vt_WeaponType53IntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);

namespace {

static_assert(sizeof(vt_WeaponType53_words) / sizeof(vt_WeaponType53_words[0]) == WeaponSlot::Count);

// Library data of the class: axis constants and fourth components, the beam's full-length
// progress and its length correction, the models, nodes, clips, sounds and sound event, the
// name table and the stat templates.
constexpr float kAxisA = 0.0f, kAxisB = 1.0f;
constexpr float kVectorW = 0.0f;
constexpr float kFullLength = 1.0f;
constexpr float kBeamLengthCorrection = 0.0f;
constexpr const auto& kModelName = playerassets::kWeapon53Model;
constexpr const auto& kBeamModelName = playerassets::kWeapon53BeamModel;
constexpr char16_t kAnimNode[] = u"weapon53_anim";
constexpr char16_t kTypeNode[] = u"weapon53_grip";
constexpr char16_t kClipReadyLowered[] = u"weapon53_ready";        // K0a
constexpr char16_t kClipReadyAlt[] = u"weapon53_ready_alt";        // K0b
constexpr char16_t kClipReadyRaised[] = u"weapon53_ready_raised";  // K0c
constexpr char16_t kClipReload[] = u"weapon53_reload";             // K1
constexpr char16_t kClipShot[] = u"weapon53_fire";                 // K2
constexpr char16_t kClipLower[] = u"weapon53_lower";               // K4
constexpr char16_t kClipBeamHold[] = u"weapon53_beam_hold";        // K5
constexpr char16_t kClipBeamStart[] = u"weapon53_beam_start";      // K6
constexpr char16_t kClipRaise[] = u"weapon53_raise";               // K7
constexpr char16_t kClipRaiseAlt[] = u"weapon53_raise_alt";        // K8
constexpr char16_t kSoundBeamEnd[] = u"weapon53_beam_end";         // S0
constexpr char16_t kSoundReload[] = u"weapon53_reload";            // S1
constexpr char16_t kSoundShot[] = u"weapon53_fire";                // S2
constexpr char16_t kSoundBeamStart[] = u"weapon53_beam_start";     // S3
constexpr char16_t kEventBeam[] = u"weapon53_beam_loop";           // E3
constexpr char16_t kTypeName[] = u"weapon53";
constexpr char16_t kRateTemplate[] = u"{0}";
constexpr char16_t kBeamTimeTemplate[] = u"{0}";
// The player's clips with this weapon in hand, by the kind the player asks for.
constexpr const char16_t* kKindNames[17] = {
    u"hand53_stand", u"hand53_aim",     u"hand53_run",  u"hand53_walk", u"hand53_move",   u"hand53_fire",
    u"hand53_busy",  u"hand53_raise",   u"hand53_aim",  nullptr,        u"hand53_reload", u"hand53_hurt_aim",
    u"hand53_hurt",  u"hand53_recover", u"hand53_take", u"hand53_fall", u"hand53_die"};
constexpr u32 kProjectileType = 59;
constexpr u32 kModelLoadMode = 5, kBeamLoadMode = 0;
constexpr s32 kBeamLayer = 55;
constexpr s32 kReloadSoundAt = 750;
// Tuning words of the class.
constexpr u32 kTuningBeamLength = 138, kTuningFieldOfView = 139;
constexpr u32 kTuningVectorA = 167;  // 167..172
constexpr u32 kTuningVectorB = 185;  // 185..187
constexpr u32 kTuningCameraByte = 664;
constexpr u32 kTuningStatB2 = 671, kTuningStatB1 = 673;
constexpr u32 kTuningCapacity = 675;
constexpr u32 kTuningRate = 677, kTuningRateFactor = 679;
constexpr u32 kTuningBeamInterval = 680, kTuningBeamTime = 681, kTuningBeamTimeStep = 682;
constexpr u32 kTuningTypeWord = 683, kTuningBeamReach = 684, kTuningBeamGrowth = 685;
constexpr u32 kTuningRateSecond = 686, kTuningStatA = 695;

WeaponType53& T(u32 w) { return ref<WeaponType53>(w); }
bool alt_mode(u32 w, u32 sp) { return wpn::ask(w, WeaponSlot::IsAltMode, 0, 0, sp); }
u32 beam_node(u32 w) { return T(w).beamModel.node; }

void store_vtables(u32 w) {
    ent::install_tables(w, vt_WeaponType53, vt_WeaponType53MotionState, vt_WeaponType53ClipEvents,
                        vt_WeaponType53IntervalEvents);
}

void write_vector(u32 out, float x, float y, float z, float w) { ref<Vec4>(out) = {x, y, z, w}; }

float level_value(u32 w, u32 level, u32 base, u32 step, u32 sp) {
    return wpn::tuning_float(base, sp) + float(u32(W(w).levels[level])) * wpn::tuning_float(step, sp);
}

void beam_shown(u32 w, bool on, u32 sp) {
    if (const u32 node = beam_node(w)) f_003674c0(node, on ? 1 : 0, 0, 0, sp);
}

// The fifth emitter's transform in the scene.
GuestTransform emitter_transform(u32 w, u32 sp) {
    GuestTransform t{};
    f_0005c330(gaddr(&t), W(w).emitterNodes[4], wpn::scene_root(w), 0, sp);
    return t;
}

// The aim vector turned by a transform's basis, unit length.
btVector3 aimed(u32 w, const GuestTransform& t, u32 sp) {
    Vec4 a{};
    vcall(w, WeaponSlot::GetAimVector, gaddr(&a), 0, 0, sp);
    return wpn::turned(t, a.x, a.y, a.z).normalized();
}

// The beam's full time in milliseconds: the base and a step per level of its track.
s32 beam_time(u32 w, u32 sp) {
    return s32(wpn::tuning_word(kTuningBeamTime, sp) +
               u32(W(w).levels[5]) * wpn::tuning_word(kTuningBeamTimeStep, sp));
}

// The beam node laid from the emitter along its basis up to the distance, less the correction.
void lay_beam(u32 node, const GuestTransform& t, float distance, u32 sp) {
    const float scale[3] = {1.0f, 1.0f, distance - kBeamLengthCorrection};
    float m[16] = {};
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) m[4 * r + c] = t.rows[r][c] * scale[c];
        m[4 * r + 3] = t.origin[r];
    }
    m[15] = 1.0f;
    alignas(8) Transform transform{};
    const u32 tr = gaddr(&transform);
    f_0036b780(tr, 0, 0, 0, sp);
    f_0036b5ec(tr, gaddr(m), 0, 0, sp);
    f_0036c4e4(node, tr, 0, 0, sp);
    f_0036f3c0(tr, 0, 0, 0, sp);
}

// The reset's own step: the beam model below the weapon model, on its layer and hidden.
void load_beam(u32 self, u32 sp) {
    WeaponType53& t = T(self);
    {
        cu::LocalText name(kBeamModelName, sp);
        f_0005f200(gaddr(&t.beamModel), name.addr(), kBeamLoadMode, 0, sp);
    }
    const u32 node = beam_node(self);
    if (!node) return;
    f_0005be80(node, u32(kBeamLayer), 0, 0, sp);
    const u32 holder = ref<Entity>(self).model.ptr.obj;
    if (holder && ref<SceneHolder>(holder).node) f_00059d78(node, ref<SceneHolder>(holder).node, 0, 0, sp);
    f_003674c0(node, 0, 0, 0, sp);
}

// A name of the class's table as a lasting UTF-16 text.
u32 lasting_name(u32 kind, u32 sp) {
    static WString texts[17];
    if (!texts[kind].begin) cu::wstr_literal(texts[kind], kKindNames[kind], sp);
    return texts[kind].begin;
}

}  // namespace

// Constructor (weapon, world, type id, word) -> weapon.
GUEST_FN(f_001f1d40) {
    const u32 self = r0;
    f_001eece4(self, r1, r2, r3, sp);
    store_vtables(self);
    WeaponType53& t = T(self);
    t.beamHitCooldown = 0;
    t.mode = WeaponMode53::Ready;
    t.modeTime = 0;
    t.altMode = 0;
    f_000599d4(gaddr(&t.beamModel), 0, 0, 0, sp);
    return ret(self);
}

// Destructor (weapon) and its other entries: the beam node leaves the weapon model first.
GUEST_FN(f_001f1cf0) {
    const u32 self = r0;
    store_vtables(self);
    if (const u32 node = beam_node(self)) f_000590c4(node, 0, 0, 0, sp);
    f_0005e7dc(gaddr(&T(self).beamModel), 0, 0, 0, sp);
    return f_001eeb44(self, 0, 0, 0, sp);
}
GUEST_FN(f_001f1da4) { return ent::destroy_and_free(f_001f1cf0, r0, sp); }
GUEST_FN(f_001f1ce8) { return f_001f1cf0(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_001f1d9c) { return f_001f1da4(r0 - 4, 0, 0, 0, sp); }

// Mode switch (weapon, new mode): emitters, clips, beam, aiming beams and sounds of the mode.
GUEST_FN(f_001f20b8) {
    const u32 self = r0;
    WeaponType53& t = T(self);
    Weapon& x = W(self);
    t.modeTime = 0;
    const s32 old = t.mode;
    t.mode = s32(r1);
    const bool alt = alt_mode(self, sp);
    for (u32 i = 0; i < 4; i++) x.emitterFlags[i] = alt ? 0 : 1;
    x.emitterFlags[4] = alt ? 1 : 0;
    switch (t.mode) {
        case WeaponMode53::Shot:
            wpn::play_clip(self, kClipShot, sp);
            wpn::sound_at(self, kSoundShot, sp);
            break;
        case WeaponMode53::Beam: {
            beam_shown(self, true, sp);
            t.beamHitCooldown = 0;
            if (const u32 controller = lo32(f_0017c790(self, 0, 0, 0, sp)))
                f_0006a2b8(controller, 0, 0, 0, sp);
            wpn::beams_shown(self, false, sp);
            wpn::sound_at(self, kSoundBeamStart, sp);
            cu::LocalText event(kEventBeam, sp);
            f_0017e1e8(self, event.addr(), 0, 1, sp);
            break;
        }
        case WeaponMode53::Reload:
            beam_shown(self, false, sp);
            wpn::play_clip(self, kClipReload, sp);
            wpn::beams_shown(self, false, sp);
            break;
        default:
            beam_shown(self, false, sp);
            wpn::play_clip(self,
                           !x.beamShownFlag     ? kClipReadyLowered
                           : alt_mode(self, sp) ? kClipReadyAlt
                                                : kClipReadyRaised,
                           sp);
            wpn::beams_shown(self, x.beamShownFlag != 0, sp);
            if (old == WeaponMode53::Beam) {
                wpn::sound_at(self, kSoundBeamEnd, sp);
                f_0017e100(self, 0, 0, 0, sp);
            }
            break;
    }
    return ret(0);
}

// SetAltMode (weapon, flag): a new flag returns the weapon to ready.
GUEST_FN(f_001f25d0) {
    if (s32(s8(T(r0).altMode)) == s32(s8(r1))) return ret(0);
    T(r0).altMode = u8(r1);
    return f_001f20b8(r0, WeaponMode53::Ready, 0, 0, sp);
}

GUEST_FN(f_001f14e8) { return ret(u32(s32(s8(T(r0).altMode)))); }

// Alternative-mode toggle (weapon): in the ready mode only.
GUEST_FN(f_001f264c) {
    WeaponType53& t = T(r0);
    if (t.mode != WeaponMode53::Ready) return ret(0);
    t.altMode = t.altMode <= 1 ? u8(1 - t.altMode) : 0;
    return f_001f20b8(r0, WeaponMode53::Ready, 0, 0, sp);
}

// Reload start (weapon).
GUEST_FN(f_001f2644) { return f_001f20b8(r0, WeaponMode53::Reload, 0, 0, sp); }

// Lower (weapon): ready, the lowering clip, the aiming beams hidden.
GUEST_FN(f_001f266c) {
    f_001f20b8(r0, WeaponMode53::Ready, 0, 0, sp);
    wpn::play_clip(r0, kClipLower, sp);
    wpn::beams_shown(r0, false, sp);
    return ret(0);
}

// Finish (weapon): ready, except that a running beam keeps its holding clip.
GUEST_FN(f_001f289c) {
    if (T(r0).mode != WeaponMode53::Beam) return f_001f20b8(r0, WeaponMode53::Ready, 0, 0, sp);
    wpn::play_clip(r0, kClipBeamHold, sp);
    return ret(0);
}

// Clip finished (weapon, two words): a beam ends; any other mode passes the call on. Answers 0.
GUEST_FN(f_001f2610) {
    if (T(r0).mode == WeaponMode53::Beam)
        f_001f20b8(r0, WeaponMode53::Ready, 0, 0, sp);
    else
        vcall(r0, WEAPON_ENTITY_SLOT_CLIP_FINISHED, r1, u32(T(r0).mode), 0, sp);
    return ret(0);
}

// Interrupt (weapon, two words): ready, then the entity's own clip-finished operation.
GUEST_FN(f_001f25ec) {
    f_001f20b8(r0, WeaponMode53::Ready, 0, 0, sp);
    return vcall(r0, WEAPON_ENTITY_SLOT_CLIP_FINISHED, r1, r2, 0, sp);
}

// Trigger (weapon, pressed, mode) -> 0 projectile, 1 beam, 2 empty and can reload, 3 empty.
GUEST_FN(f_001f2b54) {
    const u32 self = r0;
    if (!wpn::ask(self, WeaponSlot::HasAmmo, r1, r2, sp))
        return ret(wpn::ask(self, WeaponSlot::CanReload, r1, r2, sp) ? 2 : 3);
    if (alt_mode(self, sp)) {
        f_001f055c(self, 0, 0, 0, sp);
        wpn::play_clip(self, kClipBeamStart, sp);
        f_001f20b8(self, WeaponMode53::Beam, 0, 0, sp);
        return ret(1);
    }
    f_001f26ac(self, r1, r2, 0, sp);
    return ret(0);
}

// Projectile shot (weapon, pressed, mode): one type-59 projectile from the fifth emitter.
GUEST_FN(f_001f26ac) {
    static s32 shot_number = 0;
    const u32 self = r0;
    vcall(self, WeaponSlot::PrepareFrame, r1, r2, 0, sp);
    const s32 shot = wpn::next_shot_number(shot_number);
    f_001f20b8(self, WeaponMode53::Shot, 0, 0, sp);
    f_001f055c(self, 0, 0, 0, sp);
    if (W(self).emitterNodes[4]) {
        const GuestTransform at = emitter_transform(self, sp);
        if (wpn::launch(self, kProjectileType, at, shot, sp)) T(self).shotNumber = shot;
    }
    wpn::mark_shot_in_save(sp);
    return ret(0);
}

// Beam step (weapon, step): the aiming beams while shown; in the beam mode the beam grows from
// the fifth emitter, stops at the first obstacle and strikes it when its cooldown allows.
GUEST_FN(f_001f1904) {
    const u32 self = r0;
    Weapon& x = W(self);
    if (x.beamMesh && ref<Node>(x.beamMesh).rendering_enabled) f_001ef3bc(self, 0, 0, 0, sp);
    WeaponType53& t = T(self);
    if (t.mode != WeaponMode53::Beam || !x.emitterNodes[4]) return ret(0);
    const GuestTransform e = emitter_transform(self, sp);
    const btVector3 p(e.origin[0], e.origin[1], e.origin[2]);
    const btVector3 d = aimed(self, e, sp);
    const float growth = wpn::tuning_float(kTuningBeamGrowth, sp);
    const float time = float(t.modeTime);
    const float progress = time < growth ? time / growth : kFullLength;
    const float length = wpn::tuning_float(kTuningBeamReach, sp) * progress;
    btVector3 end = p + d * length;
    const u32 world = ref<Entity>(self).world;
    if (world) {
        RayResultRecord r{};
        r.vtable = gaddr(vt_ClosestRayResultCallback);
        r.closestHitFraction = 1.0f;
        r.collisionFilterGroup = 1024;
        r.collisionFilterMask = 0xF937;
        r.rayFromWorld = {{p.x(), p.y(), p.z(), e.origin[3]}};
        r.rayToWorld = {{end.x(), end.y(), end.z(), e.origin[3]}};
        f_0023e12c(ref<GameWorld>(world).physicsWorld, gaddr(&r.rayFromWorld), gaddr(&r.rayToWorld),
                   gaddr(&r), sp);
        if (r.collisionObject) {
            end = btVector3(r.hitPointWorld.v[0], r.hitPointWorld.v[1], r.hitPointWorld.v[2]);
            if (t.beamHitCooldown <= 0) {
                t.beamHitCooldown = s32(wpn::tuning_word(kTuningBeamInterval, sp));
                GuestVector impulse{{d.x(), d.y(), d.z(), 0.0f}};
                StackArgs st(sp, {gaddr(&impulse), 0, u32(t.shotNumber)});
                f_001ef110(self, gaddr(ptr<btCollisionObject>(r.collisionObject)->getUserPointer()),
                           gaddr(&r.hitPointWorld), gaddr(&r.hitNormalWorld), st.sp);
            }
        } else {
            t.beamHitCooldown = 0;
        }
    }
    if (const u32 node = beam_node(self)) lay_beam(node, e, (end - p).length(), sp);
    return ret(0);
}

// Frame update (weapon, step): the beam's time and cooldown, the reload sound once at 750 ms.
GUEST_FN(f_001f2df0) {
    const u32 self = r0;
    const s32 step = s32(r1);
    f_001ef35c(self, r1, 0, 0, sp);
    WeaponType53& t = T(self);
    t.modeTime += step;
    if (t.mode == WeaponMode53::Beam) {
        if (t.modeTime > beam_time(self, sp))
            f_001f20b8(self, WeaponMode53::Ready, 0, 0, sp);
        else if (t.beamHitCooldown > 0)
            t.beamHitCooldown = t.beamHitCooldown - step > 0 ? t.beamHitCooldown - step : 0;
    } else if (t.mode == WeaponMode53::Reload) {
        if (t.modeTime - step < kReloadSoundAt && kReloadSoundAt <= t.modeTime)
            wpn::sound_at(self, kSoundReload, sp);
    }
    if (const u32 node = beam_node(self)) f_00368574(node, ref<Entity>(self).timeA, 0, 0, sp);
    f_0017dee8(self, r1, 0, 0, sp);
    return ret(0);
}

// Reset (weapon, two words): the weapon model, the hidden beam model below it, the aiming beams,
// the animation binding and listener, then ready.
GUEST_FN(f_001f28d8) {
    wpn::load_model(r0, kModelName, kModelLoadMode, r1, r2, sp, load_beam);
    return f_001f20b8(r0, WeaponMode53::Ready, 0, 0, sp);
}

// Node binding (weapon), the weapon's frame preparation that the set-up, the aiming beam and the
// shot run first: once, while the animation node is not bound.
GUEST_FN(f_001f2bf4) {
    wpn::bind_nodes(r0, kAnimNode, kTypeNode, sp);
    return ret(0);
}

// The type's name (weapon, out WString).
GUEST_FN(f_001f1ed4) {
    cu::wstr_literal(ref<WString>(r1), kTypeName, sp);
    return ret(r1);
}

// Aim direction (weapon, out 4 floats): the aim vector turned by the fifth emitter.
GUEST_FN(f_001f1dfc) {
    const btVector3 d = aimed(r0, emitter_transform(r0, sp), sp);
    write_vector(r1, d.x(), d.y(), d.z(), kVectorW);
    return ret(r1);
}

// Aim origin (weapon, out 4 floats): the fifth emitter in the scene.
GUEST_FN(f_001f17b8) { return f_00058f3c(r1, W(r0).emitterNodes[4], wpn::scene_root(r0), 0, sp); }

// Raise (weapon): the raise clip of the mode, the aiming beams shown.
GUEST_FN(f_001f17d8) {
    wpn::play_clip(r0, alt_mode(r0, sp) ? kClipRaiseAlt : kClipRaise, sp);
    wpn::beams_shown(r0, true, sp);
    return ret(0);
}

// Stat text (out string, weapon, kind, extra): the rate and the beam time are the type's own.
GUEST_FN(f_001f1f78) {
    const u32 out = r0, self = r1, kind = r2;
    if (kind == 1) {
        const s32 rate = arm_f2iz(level_value(self, 1, kTuningRate, kTuningRate + 1, sp));
        cu::wstr_literal(ref<WString>(out), kRateTemplate, sp);
        wpn::fill_placeholder(out, u32(rate) * wpn::tuning_word(kTuningRateFactor, sp), true, sp);
        return ret(out);
    }
    if (kind == 5) {
        cu::wstr_literal(ref<WString>(out), kBeamTimeTemplate, sp);
        wpn::fill_placeholder(out, u32(beam_time(self, sp)), true, sp);
        return ret(out);
    }
    return f_001f0e7c(out, self, kind == 6 ? 2 : kind, r3, sp);
}

// Name table (weapon, kind) -> {name, kind}.
GUEST_FN(f_001f13a0) {
    const u32 kind = r1;
    if (kind > 16 || !kKindNames[kind]) return pair64(0, kind);
    // Kinds 1 and 8 share one name.
    return pair64(lasting_name(kind == 8 ? 1 : kind, sp), kind);
}

GUEST_FN(f_001f12ac) { return ret(10); }
GUEST_FN(f_001f12b4) { return ret(6); }
GUEST_FN(f_001f12bc) { return ret(T(r0).mode == WeaponMode53::Beam ? 1 : 0); }
GUEST_FN(f_001f138c) { return retf(10.0f); }
GUEST_FN(f_001f1398) { return ret(4); }

// The three axis answers (weapon, out 4 floats); the side axes swap in the alternative mode.
GUEST_FN(f_001f12d0) {
    write_vector(r1, kAxisA, kAxisA, kAxisB, kAxisA);
    return ret(r1);
}
GUEST_FN(f_001f12f4) {
    if (alt_mode(r0, sp))
        write_vector(r1, kAxisA, kAxisB, kAxisA, kAxisA);
    else
        write_vector(r1, kAxisB, kAxisA, kAxisA, kAxisA);
    return ret(r1);
}
GUEST_FN(f_001f1340) {
    if (alt_mode(r0, sp))
        write_vector(r1, kAxisB, kAxisA, kAxisA, kAxisA);
    else
        write_vector(r1, kAxisA, kAxisB, kAxisA, kAxisA);
    return ret(r1);
}

// Upgrades complete (weapon): levels 1, 2, 4 and 5 at (3, 4, 2, 2).
GUEST_FN(f_001f14f8) {
    const s32* l = W(r0).levels;
    return ret(l[1] == 3 && l[2] == 4 && l[5] == 2 && l[4] == 2 ? 1 : 0);
}

GUEST_FN(f_001f1538) { return ret(wpn::tuning_word(kTuningFieldOfView, sp)); }
GUEST_FN(f_001f1548) { return ret(wpn::tuning_word(kTuningBeamLength, sp)); }
GUEST_FN(f_001f1618) { return ret(wpn::tuning_byte(kTuningCameraByte, sp)); }
GUEST_FN(f_001f1630) { return ret(wpn::tuning_word(kTuningTypeWord, sp)); }

// The two tuning vectors (weapon, out 4 floats[, flag]).
GUEST_FN(f_001f1558) {
    write_vector(r1, wpn::tuning_float(kTuningVectorB + 1, sp), -wpn::tuning_float(kTuningVectorB + 2, sp),
                 wpn::tuning_float(kTuningVectorB, sp), kVectorW);
    return ret(r1);
}
GUEST_FN(f_001f15a8) {
    const u32 base = r2 ? kTuningVectorA + 3 : kTuningVectorA;
    write_vector(r1, wpn::tuning_float(base + 2, sp), wpn::tuning_float(base, sp),
                 -wpn::tuning_float(base + 1, sp), kVectorW);
    return ret(r1);
}

// Level values (weapon).
GUEST_FN(f_001f1640) { return retf(level_value(r0, 3, kTuningStatA, kTuningStatA + 1, sp)); }
GUEST_FN(f_001f1680) { return retf(level_value(r0, 4, kTuningStatB1, kTuningStatB1 + 1, sp)); }
GUEST_FN(f_001f16c4) { return retf(level_value(r0, 4, kTuningStatB2, kTuningStatB2 + 1, sp)); }
GUEST_FN(f_001f1704) {
    const bool primary = wpn::ask(r0, WeaponSlot::UsePrimaryRates, 0, 0, sp);
    const u32 base = primary ? kTuningRate : kTuningRateSecond;
    return ret(wpn::f2u_sat(level_value(r0, 1, base, base + 1, sp)));
}
GUEST_FN(f_001f1794) {
    return ret(wpn::tuning_word(kTuningCapacity, sp) +
               u32(W(r0).levels[2]) * wpn::tuning_word(kTuningCapacity + 1, sp));
}
