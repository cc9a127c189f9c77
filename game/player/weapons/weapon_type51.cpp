// The type-51 weapon's class: a beam head that turns between two orientations (the alternative
// mode), animated by a fixed-step ticker, a damage bonus for hits along the current orientation,
// its set-up, node binding and frame update, and its small answers to the weapon operations.
// Its shot (trigger, fire routine, post-hit reaction) is in weapon_type51_fire.cpp.
#include "game/player/weapons/weapon_type51.h"

#include "game/camera/animation/animation_types.h"
#include "game/camera/utility_support.h"
#include "game/entities/entity_support.h"
#include "game/player/player_asset_names.h"
#include "game/player/player_layout.h"
#include "game/player/weapons/weapon_support.h"
#include "game/scene/scene_types.h"
#include "guest_data.h"
#include "protos.h"

using wpn::W;

GUEST_TABLE(vt_WeaponType51, f_001f5e18, f_001f5fa8, f_00137b98, f_001ee4dc, f_001ee574, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_001f61ac, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98,
            f_00137b98, f_00137bcc, f_0017dfdc, f_001f72ac, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98,
            f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_001ee508, f_001f5954, f_001ee804, f_00137b98,
            f_00137b98, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98,
            f_00137bcc, f_0017f9a8, f_00137bcc, f_00137bcc,
            // 90: reload, raise, lower, interrupt, trigger, finish, primary rates, has ammo
            f_001f60a4, f_001f57b8, f_001f5854, f_001f5908, f_001f5800, f_001f5878, f_001f5d30, f_001ee588,
            // 98: can reload, alt mode, set alt mode, field of view, aim and beam vectors, beam width
            f_001ee59c, f_001f593c, f_001f766c, f_001f5b98, f_001f58c0, f_001f589c, f_001f58e4, f_001ee798,
            // 106: set ammo, low, capacity, ammo, three stats, beam length
            f_001f052c, f_001ee730, f_001f5d0c, f_001ee55c, f_001f5c2c, f_001f5ba8, f_001f5bec, f_001f5ad4,
            // 114: the player's seven operations before the ammunition id; the timing value (the
            // seconds a round and a raise hold the trigger, the rate of the reload) is the second
            // float stat, as a zero would hold the reload still for good
            f_001f5920, f_001f6000, f_001f5bec, f_001ee628, f_001ee62c, f_001ee564, f_001ee56c,
            // 121: ammunition id, aim origin, aim camera, aim direction; no view of its own for the aim
            // camera (the aim rig keeps its offsets from the player), so the query answers 0
            f_001f57a8, f_001f5ddc, f_001f5934, f_001f5ec8, f_001ee548, f_001ee670,
            // 127: muzzle offset, prepare, frame hook, model root, pulse
            f_001f5ae4, f_001f7740, f_001f5dfc, f_001ee57c, f_001ee6e4,
            // 132: impact hooks, hit delivered, aim at point, an open slot
            f_001ee50c, f_001ee510, f_001ee514, f_001f6ea4, f_001ee584, f_001ee548,
            // 138: fire, mode toggle, hold time, type query, upgrades complete, stat text
            f_001f6344, f_001f6e94, f_001f57b0, f_001f5acc, f_001f5a8c, f_001f7450);
GUEST_TABLE(vt_WeaponType51MotionState, f_001f5e10, f_001f5fa0, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_WeaponType51ClipEvents, f_001ee940);
GUEST_TABLE(vt_WeaponType51IntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);

namespace {

static_assert(sizeof(vt_WeaponType51_words) / sizeof(vt_WeaponType51_words[0]) == WeaponSlot::Count);

// Library data of the class: the turned angle (degrees), the rotation axis's z, the axis
// answers' length and fourth components, and the names of the model, its nodes, clips, events
// and sounds.
constexpr float kTurnedAngle = 90.0f;
constexpr float kAxisZ = 1.0f;
constexpr float kAxisLength = 1.0f;
constexpr float kVectorW = 0.0f;
constexpr float kTickerParameter = 500.0f;
constexpr const auto& kModelName = playerassets::kWeapon51Model;
constexpr char16_t kBeamHeadNode[] = u"beam_head";
constexpr char16_t kAnimNode[] = u"weapon51_anim";
constexpr char16_t kTypeNode[] = u"weapon51_grip";
constexpr char16_t kStartClip[] = u"weapon51_start";
constexpr char16_t kReadyClipRaised[] = u"weapon51_ready_raised";
constexpr char16_t kReadyClipLowered[] = u"weapon51_ready";
constexpr char16_t kLowerClip[] = u"weapon51_lower";
constexpr char16_t kFinishClip[] = u"weapon51_finish";
constexpr char16_t kReloadClip[] = u"weapon51_reload";
constexpr char16_t kIdleClip[] = u"weapon51_idle";
constexpr char16_t kBeamEvent[] = u"beam";
constexpr char16_t kReloadSound[] = u"weapon51_reload";
constexpr char16_t kTurnSound[] = u"weapon51_turn";
constexpr char16_t kSaveName[] = u"weapon51";
constexpr char16_t kStatTemplate[] = u"{0:f1}";
// Name table: the player's clips with this weapon in hand, kinds 0 to 6 and 10 to 16.
constexpr const auto& kKindNames = playerassets::kWeapon51HandClips;
// Tuning words of the class.
constexpr u32 kTuningBeamLength = 135;
constexpr u32 kTuningVectorA = 152;  // 152..154
constexpr u32 kTuningVectorB = 173;  // 173..175
constexpr u32 kTuningCameraByte = 604;
constexpr u32 kTuningStatBBase = 639, kTuningStatBStep = 640;
constexpr u32 kTuningCapacityBase = 641, kTuningCapacityStep = 642;
constexpr u32 kTuningFieldOfView = 643;
constexpr u32 kTuningDamageBase = 644, kTuningDamageStep = 645;
constexpr u32 kTuningStatABase = 646, kTuningStatAStep = 647;
constexpr u32 kTuningBonusFactor = 648, kTuningBonusThreshold = 649;
constexpr u32 kModelLoadMode = 5;

WeaponType51& T(u32 w) { return ref<WeaponType51>(w); }

void store_vtables(u32 w) {
    ent::install_tables(w, vt_WeaponType51, vt_WeaponType51MotionState, vt_WeaponType51ClipEvents,
                        vt_WeaponType51IntervalEvents);
}

u32 holder_of(u32 w) { return ref<Entity>(w).model.ptr.obj; }

void play(u32 w, const char16_t* clip, u32 sp) {
    cu::LocalText name(clip, sp);
    vcall(w, EntitySlot::PlayClip, name.s.begin, 0, 0, sp);
}

float orientation_angle(u8 orientation) { return orientation == 1 ? 0.0f : kTurnedAngle; }

// The beam head takes a rotation by the angle about its z axis.
void turn_beam_head(u32 w, float angle, u32 sp) {
    const u32 node = T(w).beamNode;
    if (!node) return;
    alignas(8) Transform rotation{};
    const u32 t = gaddr(&rotation);
    f_0036b780(t, 0, 0, 0, sp);
    f_0036b828(t, fbits(angle), fbits(0.0f), fbits(0.0f), StackArgs(sp, {fbits(kAxisZ)}).sp);
    f_0036c4e4(node, t, 0, 0, sp);
    f_0036f3c0(t, 0, 0, 0, sp);
}

void write_vector(u32 out, float x, float y, float z, float w) { ref<Vec4>(out) = {x, y, z, w}; }

float level_value(u32 w, u32 level, u32 base, u32 step, u32 sp) {
    return wpn::tuning_float(base, sp) + float(u32(W(w).levels[level])) * wpn::tuning_float(step, sp);
}

// A named node found below the animation holder by one of the two searches.
u32 find_node(u32 w, const char16_t* name, bool group_only, u32 sp) {
    cu::LocalText text(name, sp);
    const u32 holder = holder_of(w);
    if (!holder) return 0;
    return lo32(group_only ? f_00059cf8(holder, text.addr(), 1, 0, sp)
                           : f_0005984c(holder, text.addr(), 1, 0, sp));
}

}  // namespace

// Constructor (weapon, world, type id, word) -> weapon.
GUEST_FN(f_001f5e68) {
    const u32 self = r0;
    f_001eece4(self, r1, r2, r3, sp);
    store_vtables(self);
    WeaponType51& t = T(self);
    t.beamNode = 0;
    t.spare = 0;
    f_000650f8(gaddr(&t.beamAngle), 0, fbits(kTickerParameter), fbits(0.0f), sp);
    t.beamOrientation = 1;
    return ret(self);
}

// Destructor (weapon) and its other entries.
GUEST_FN(f_001f5e18) {
    const u32 self = r0;
    store_vtables(self);
    WeaponType51& t = T(self);
    f_00064e14(gaddr(&t.beamAngle), 0, 0, 0, sp);
    if (t.beamNode) scene::release(t.beamNode, sp);
    t.beamNode = 0;
    return f_001eeb44(self, 0, 0, 0, sp);
}
GUEST_FN(f_001f5fa8) { return ent::destroy_and_free(f_001f5e18, r0, sp); }
GUEST_FN(f_001f5e10) { return f_001f5e18(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_001f5fa0) { return f_001f5fa8(r0 - 4, 0, 0, 0, sp); }

// Reset (weapon, two words): model, held child, beam mesh, animation binding, listener, start
// clip.
GUEST_FN(f_001f61ac) {
    const u32 self = r0;
    wpn::load_model(self, kModelName, kModelLoadMode, r1, r2, sp);
    play(self, kStartClip, sp);
    return ret(0);
}

// Node binding (weapon), the weapon's frame preparation that the set-up, the aiming beam and the
// shot run first: once, while the animation node is not bound.
GUEST_FN(f_001f7740) {
    const u32 self = r0;
    if (W(self).animNode) return ret(0);
    f_001f07f8(self, 0, 0, 0, sp);
    scene::counted_store(T(self).beamNode, find_node(self, kBeamHeadNode, false, sp), sp);
    scene::counted_store(W(self).animNode, find_node(self, kAnimNode, true, sp), sp);
    W(self).typeNode = find_node(self, kTypeNode, true, sp);
    return ret(0);
}

// Frame update (weapon, step).
GUEST_FN(f_001f72ac) {
    const u32 self = r0, step = r1;
    f_001ef35c(self, step, 0, 0, sp);
    f_0017dee8(self, step, 0, 0, sp);
    Weapon& x = W(self);
    if (x.beamMesh) {
        const u32 holder = holder_of(self);
        const u32 player = holder ? ref<ModelHolder>(holder).player.ptr.obj : 0;
        cu::LocalText event(kBeamEvent, sp);
        const bool on = player && (lo32(f_0005216c(player, event.addr(), 0, 0, sp)) & 0xFF);
        f_003674c0(x.beamMesh, on ? 1 : 0, 0, 0, sp);
    }
    if (x.beamShownFlag) {
        WeaponType51& t = T(self);
        f_00064d1c(gaddr(&t.beamAngle), step, 0, 0, sp);
        turn_beam_head(self, asf(lo32(f_00064bd4(gaddr(&t.beamAngle), 0, 0, 0, sp))), sp);
    }
    return ret(0);
}

// Orientation with animation (weapon, value): only while the player aims.
GUEST_FN(f_001f6d6c) {
    const u32 self = r0;
    const u32 player = wpn::target_of(self, sp);
    if (!player || !ref<Player>(player).aimMode) return ret(0);
    WeaponType51& t = T(self);
    t.beamOrientation = u8(r1);
    f_00064b64(gaddr(&t.beamAngle), fbits(r1 ? 0.0f : kTurnedAngle), 0, 0, sp);
    wpn::sound_at(self, kTurnSound, sp);
    return ret(0);
}

// Mode toggle (weapon).
GUEST_FN(f_001f6e94) { return f_001f6d6c(r0, T(r0).beamOrientation == 0 ? 1 : 0, 0, 0, sp); }

// SetAltMode (weapon, alt): makes the orientation differ from alt, snapping the beam head.
GUEST_FN(f_001f766c) {
    const u32 self = r0;
    WeaponType51& t = T(self);
    if (s32(s8(t.beamOrientation)) != s32(r1)) return ret(0);
    t.beamOrientation = t.beamOrientation <= 1 ? u8(1 - t.beamOrientation) : 0;
    const float angle = orientation_angle(t.beamOrientation);
    f_00064b74(gaddr(&t.beamAngle), fbits(angle), 0, 0, sp);
    turn_beam_head(self, angle, sp);
    return ret(0);
}

// IsAltMode (weapon): the turned orientation.
GUEST_FN(f_001f593c) { return ret(T(r0).beamOrientation == 0 ? 1 : 0); }
// The beam angle now (weapon).
GUEST_FN(f_001f5acc) { return f_00064bd4(gaddr(&T(r0).beamAngle), 0, 0, 0, sp); }

// Damage (weapon, hit record): the level's amount, doubled by the bonus factor for a struck part
// lying along the beam orientation.
GUEST_FN(f_001f5c2c) {
    const u32 self = r0, hit = r1;
    float amount = level_value(self, 1, kTuningDamageBase, kTuningDamageStep, sp);
    const u32 target = load32(hit + HIT_RECORD_TARGET);
    if (!(target && (load32(target + RAGDOLL_BODY_PART_FLAGS) & PART_FLAG_NO_BONUS))) {
        const bool upright = T(self).beamOrientation != 0;
        const float* axis = ptr<float>(hit + HIT_RECORD_PART_AXIS);
        const float dot = upright ? axis[1] : axis[0];
        const float magnitude = dot < 0 ? -dot : dot;
        if (!(magnitude < wpn::tuning_float(kTuningBonusThreshold, sp)))
            amount = amount * wpn::tuning_float(kTuningBonusFactor, sp);
    }
    return ret(wpn::f2u_sat(amount));
}

// Stat text (out string, weapon, kind, extra): kind 1 shows the damage without the bonus.
GUEST_FN(f_001f7450) {
    if (r2 != 1) return f_001f0e7c(r0, r1, r2, r3, sp);
    cu::LocalText text(kStatTemplate, sp);
    return f_001f0d68(r0, text.addr(), fbits(level_value(r1, 1, kTuningDamageBase, kTuningDamageStep, sp)), 0,
                      sp);
}

// Per-frame beam hook (weapon, step): the beams follow while their mesh is shown.
GUEST_FN(f_001f5dfc) {
    const u32 mesh = W(r0).beamMesh;
    if (mesh && ref<Node>(mesh).rendering_enabled) f_001ef3bc(r0, 0, 0, 0, sp);
    return ret(0);
}

// Aim origin (weapon, out 4 floats): the second emitter in the scene.
GUEST_FN(f_001f5ddc) {
    const u32 world = ref<Entity>(r0).world;
    return f_00058f3c(r1, W(r0).emitterNodes[1], world ? ref<GameWorld>(world).sceneWorld : 0, 0, sp);
}

// Aim direction (weapon, out 4 floats): the aim vector turned by the second emitter, unit length.
GUEST_FN(f_001f5ec8) {
    const u32 world = ref<Entity>(r0).world;
    GuestTransform t{};
    f_0005c330(gaddr(&t), W(r0).emitterNodes[1], world ? ref<GameWorld>(world).sceneWorld : 0, 0, sp);
    Vec4 a{};
    vcall(r0, WeaponSlot::GetAimVector, gaddr(&a), 0, 0, sp);
    const btVector3 d = wpn::turned(t, a.x, a.y, a.z).normalized();
    write_vector(r1, d.x(), d.y(), d.z(), kVectorW);
    return ret(r1);
}

// The three axis answers (weapon, out 4 floats).
GUEST_FN(f_001f589c) {
    write_vector(r1, kAxisLength, 0, 0, 0);
    return ret(r1);
}
GUEST_FN(f_001f58c0) {
    write_vector(r1, 0, 0, kAxisLength, 0);
    return ret(r1);
}
GUEST_FN(f_001f58e4) {
    write_vector(r1, 0, kAxisLength, 0, 0);
    return ret(r1);
}

// May act (weapon): while raised, or while the idle clip plays.
GUEST_FN(f_001f5d30) {
    const u32 self = r0;
    if (!(lo32(f_001ee868(self, 0, 0, 0, sp)) & 0xFF)) return ret(0);
    if (W(self).beamShownFlag) return ret(1);
    const u32 holder = holder_of(self);
    const u32 player = holder ? ref<ModelHolder>(holder).player.ptr.obj : 0;
    if (!player) return ret(0);
    cu::LocalText idle(kIdleClip, sp);
    return ret(cu::wstr_equal(gaddr(&ref<AnimationPlayer>(player).currentClip), idle.addr(), sp) ? 1 : 0);
}

// Clips (weapon).
GUEST_FN(f_001f57b8) {
    play(r0, W(r0).beamShownFlag ? kReadyClipRaised : kReadyClipLowered, sp);
    return ret(0);
}
GUEST_FN(f_001f5854) {
    play(r0, kLowerClip, sp);
    return ret(0);
}
GUEST_FN(f_001f5878) {
    play(r0, kFinishClip, sp);
    return ret(0);
}
GUEST_FN(f_001f60a4) {
    play(r0, kReloadClip, sp);
    wpn::sound_at(r0, kReloadSound, sp);
    return ret(0);
}
// Clip finished (weapon, two words): passed on to the entity's operation.
GUEST_FN(f_001f5908) {
    vcall(r0, WEAPON_ENTITY_SLOT_CLIP_FINISHED, r1, r2, 0, sp);
    return ret(0);
}
GUEST_FN(f_001f5920) { return vcall(r0, WEAPON_ENTITY_SLOT_CLIP_FINISHED, r1, r2, 0, sp); }

// Name table (weapon, kind) -> {name, kind}.
GUEST_FN(f_001f5954) {
    const u32 kind = r1;
    if (kind > 16 || !kKindNames[kind]) return pair64(0, kind);
    static u32 names[17];
    if (!names[kind]) {
        static WString texts[17];
        cu::wstr_literal(texts[kind], kKindNames[kind], sp);
        names[kind] = texts[kind].begin;
    }
    return pair64(names[kind], kind);
}

// Upgrades complete (weapon): levels 1 to 4 at (4, 5, 2, 2).
GUEST_FN(f_001f5a8c) {
    const s32* l = W(r0).levels;
    return ret(l[1] == 4 && l[2] == 5 && l[3] == 2 && l[4] == 2 ? 1 : 0);
}

// Capacity and the two stats (weapon).
GUEST_FN(f_001f5d0c) {
    return ret(wpn::tuning_word(kTuningCapacityBase, sp) +
               u32(W(r0).levels[2]) * wpn::tuning_word(kTuningCapacityStep, sp));
}
GUEST_FN(f_001f5ba8) { return retf(level_value(r0, 3, kTuningStatABase, kTuningStatAStep, sp)); }
GUEST_FN(f_001f5bec) { return retf(level_value(r0, 4, kTuningStatBBase, kTuningStatBStep, sp)); }
GUEST_FN(f_001f5ad4) { return ret(wpn::tuning_word(kTuningBeamLength, sp)); }
GUEST_FN(f_001f5b98) { return ret(wpn::tuning_word(kTuningFieldOfView, sp)); }
GUEST_FN(f_001f5b80) { return ret(u32(s32(s8(wpn::tuning_byte(kTuningCameraByte, sp))))); }

// The two tuning vectors (weapon, out 4 floats).
GUEST_FN(f_001f5ae4) {
    write_vector(r1, wpn::tuning_float(kTuningVectorB + 1, sp), -wpn::tuning_float(kTuningVectorB + 2, sp),
                 wpn::tuning_float(kTuningVectorB, sp), kVectorW);
    return ret(r1);
}
GUEST_FN(f_001f5b34) {
    write_vector(r1, wpn::tuning_float(kTuningVectorA + 2, sp), wpn::tuning_float(kTuningVectorA, sp),
                 -wpn::tuning_float(kTuningVectorA + 1, sp), kVectorW);
    return ret(r1);
}

// The save name (weapon, out WString): a new string holding the weapon's name.
GUEST_FN(f_001f6000) {
    cu::wstr_literal(ref<WString>(r1), kSaveName, sp);
    return ret(r1);
}

GUEST_FN(f_001f57a8) { return ret(7); }
GUEST_FN(f_001f57b0) { return ret(3); }
GUEST_FN(f_001f5934) { return ret(1); }
GUEST_FN(f_001f594c) { return ret(0); }
GUEST_FN(f_001f5950) { return ret(0); }
