// The type-52 weapon: in the normal mode a throw, in which the object on the weapon model flies
// toward the aim point, strikes what it touches at an interval and comes back when its time is
// over; in the alternative mode a burst of five type-58 projectiles, one at each emitter. A
// six-state switch drives its clips, nodes and sounds; two channels carry its looping sounds.
#include "game/player/weapons/weapon_type52.h"

#include "game/audio/sound/sound_manager.h"
#include "game/camera/scenegraph/search_predicates.h"
#include "game/camera/utility_support.h"
#include "game/entities/entity_support.h"
#include "game/player/player_asset_names.h"
#include "game/player/player_support.h"
#include "game/player/weapons/weapon_support.h"
#include "game/scene/scene_types.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/body_adapter.h"
#include "game/world/physics/shape_adapter.h"
#include "game/world/physics/world_adapter.h"
#include "guest_data.h"
#include "protos.h"

using wpn::W;

GUEST_TABLE(vt_WeaponType52, f_001f85e4, f_001f8698, f_00137b98, f_001ee4dc, f_001ee574, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_001fa250, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98,
            f_00137b98, f_00137bcc, f_0017dfdc, f_001fa73c, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98,
            f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_001fa138, f_001f7af4, f_001ee804, f_00137b98,
            f_00137b98, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98,
            f_00137bcc, f_0017f9a8, f_00137bcc, f_00137bcc,
            // 90: reload, raise, lower, drop, trigger, back to ready, primary rates, has ammo
            f_001f9a5c, f_001f9bf4, f_001f9aa8, f_001f9800, f_001fa3d4, f_001f97dc, f_001ee52c, f_001ee588,
            // 98: can reload, alt mode, set alt mode, field of view, aim and beam vectors, beam width
            f_001ee59c, f_001f7a50, f_001f97c0, f_001f7c7c, f_001f7aa0, f_001f7a7c, f_001f7ac4, f_001f7ae8,
            // 106: set ammo, low, capacity, ammo, three stats, beam length
            f_001f052c, f_001ee730, f_001f7f2c, f_001ee55c, f_001f7e9c, f_001f7dd4, f_001f7e18, f_001f7c8c,
            // 114: the player's seven operations before the ammunition id
            f_001f7a68, f_001f86b4, f_001f7dc4, f_001ee62c, f_001ee664, f_001ee564, f_001ee56c,
            // 121: ammunition id, aim origin, aim camera, aim direction; no view of its own for the aim
            // camera (the aim rig keeps its offsets from the player), so the query answers 0
            f_001f7a40, f_001f7f50, f_001f7a48, f_001ee66c, f_001ee548, f_001ee670,
            // 127: muzzle offset, prepare, frame hook, model root, pulse
            f_001f7d3c, f_001faa2c, f_001f8034, f_001ee57c, f_001ee6e4,
            // 132: impact hooks, hit delivered, aim at point, an open slot
            f_001ee50c, f_001ee510, f_001ee514, f_001ee558, f_001ee584, f_001ee548,
            // 138: burst, mode toggle, hold time, second range stat, upgrades complete, stat text
            f_001f9d24, f_001f9a84, f_001f7a60, f_001f7e58, f_001f7c3c, f_001fa470);
GUEST_TABLE(vt_WeaponType52MotionState, f_001f85dc, f_001f8690, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_WeaponType52ClipEvents, f_001ee940);
GUEST_TABLE(vt_WeaponType52IntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);

namespace {

static_assert(sizeof(vt_WeaponType52_words) / sizeof(vt_WeaponType52_words[0]) == WeaponSlot::Count);

// Library data of the class: the object's initial position, the flight step's constants, the
// turns of the burst and the drop, and the names of models, nodes, clips, sounds and templates.
constexpr float kInitial = 0.0f;
constexpr float kZero = 0.0f, kOne = 1.0f;  // K0, K1
constexpr float kPerMillisecond = 0.001f;   // K2: the speed factor is per second
constexpr float kProbeOut = 2.0f;           // K3: the clear point lies two radii out
constexpr float kSoundFollow = 0.5f;        // K4: channel A follows the object half the way
constexpr float kAimLength = 1.0f;          // K5
constexpr float kMinSquaredStep = 1e-6f;    // E0
constexpr float kBurstAxisXZ = 0.0f, kBurstAxisY = 1.0f, kBurstAngle = 0.0f;
constexpr float kDropAxisY = 1.0f, kDropAngle = 0.0f;
constexpr float kVectorW = 0.0f;
constexpr const auto& kModelName = playerassets::kWeapon52Model;
constexpr const auto& kObjectModelName = playerassets::kWeapon52ObjectModel;
constexpr char16_t kAnimNode[] = u"weapon52_anim";
constexpr char16_t kTypeNode[] = u"weapon52_grip";
constexpr char16_t kHeldNode[] = u"weapon52_held";
constexpr char16_t kObjectClip[] = u"weapon52_object_spin";
constexpr char16_t kClipReadyAlt[] = u"weapon52_ready_alt";     // A
constexpr char16_t kClipReady[] = u"weapon52_ready";            // B
constexpr char16_t kClipLowered[] = u"weapon52_lowered";        // C
constexpr char16_t kClipPassAlt[] = u"weapon52_pass_alt";       // D
constexpr char16_t kClipPass[] = u"weapon52_pass";              // E
constexpr char16_t kClipStart[] = u"weapon52_start";            // F
constexpr char16_t kClipBurst[] = u"weapon52_burst";            // G
constexpr char16_t kClipThrow[] = u"weapon52_throw";            // H
constexpr char16_t kClipToAlt[] = u"weapon52_to_alt";           // I
constexpr char16_t kClipToNormal[] = u"weapon52_to_normal";     // J
constexpr char16_t kClipPassed[] = u"weapon52_passed";          // K
constexpr char16_t kClipFlight[] = u"weapon52_throw";           // L, the flight clip again
constexpr char16_t kClipRaise[] = u"weapon52_raise";            // M
constexpr char16_t kClipLower[] = u"weapon52_lower";            // N
constexpr char16_t kClipProjectile[] = u"weapon52_shard_spin";  // the burst's and the drop's
constexpr char16_t kSoundCatch[] = u"weapon52_catch";
constexpr char16_t kSoundPass[] = u"weapon52_pass";
constexpr char16_t kSoundPassed[] = u"weapon52_passed";
constexpr char16_t kSoundThrow[] = u"weapon52_throw";
constexpr char16_t kSoundRaise[] = u"weapon52_raise";
constexpr char16_t kSoundLower[] = u"weapon52_lower";
constexpr char16_t kSoundBurst[] = u"weapon52_burst";
constexpr char16_t kSoundDrop[] = u"weapon52_drop";
constexpr char16_t kLoopReady[] = u"weapon52_hum";           // F: the only sound another may cut
constexpr char16_t kLoopFlight[] = u"weapon52_flight_loop";  // channel B while thrown
constexpr char16_t kLoopRaised[] = u"weapon52_raised_loop";  // channel B while raised
constexpr char16_t kChannelSounds[3][24] = {u"weapon52_hum", u"weapon52_charge", u"weapon52_spark"};
constexpr char16_t kTypeName[] = u"weapon52";
constexpr char16_t kDamageTemplate[] = u"{0}-{1}";
constexpr char16_t kFlightTemplate[] = u"{0}";
constexpr u32 kModelLoadMode = 5, kObjectLoadMode = 0;
constexpr u32 kObjectPlayMode = 4;
constexpr u32 kBurstType = 58;
// Tuning words of the class.
constexpr u32 kTuningRadius = 656, kTuningSpeed = 657, kTuningContactInterval = 660;
constexpr u32 kTuningFlightTime = 666, kTuningFlightStep = 667;
constexpr u32 kTuningFirstBase = 658, kTuningSecondBase = 661;

s32 g_shot_serial = 0;

WeaponType52& T(u32 w) { return ref<WeaponType52>(w); }
bool alt_mode(u32 w, u32 sp) { return wpn::ask(w, WeaponSlot::IsAltMode, 0, 0, sp); }
bool raised(u32 w) { return W(w).beamShownFlag != 0; }
u32 holder_of(u32 w) { return ref<Entity>(w).model.ptr.obj; }

void store_vtables(u32 w) {
    ent::install_tables(w, vt_WeaponType52, vt_WeaponType52MotionState, vt_WeaponType52ClipEvents,
                        vt_WeaponType52IntervalEvents);
}

s32 next_serial() { return wpn::next_shot_number(g_shot_serial); }

void rendering(u32 node, bool on, u32 sp) {
    if (node) f_003674c0(node, on ? 1 : 0, 0, 0, sp);
}

// A one-shot sound at the weapon, kept as the entity's sound.
void one_shot(u32 w, const char16_t* name, u32 sp) {
    cu::LocalText text(name, sp);
    f_0017e1e8(w, text.addr(), 0, 0, sp);
}

void set_flying_shown(u32 w, const btVector3& at, u32 sp) {
    WeaponType52& t = T(w);
    if (t.heldNode) {
        rendering(t.heldNode, false, sp);
        ref<u8>(t.heldNode + NODE_CLIP_LOCK) = 0;
    }
    if (t.flyingNode) {
        rendering(t.flyingNode, true, sp);
        f_0036bc00(t.flyingNode, fbits(at.x()), fbits(at.y()), fbits(at.z()), sp);
    }
}

btVector3 v3(const Vec4& v) { return btVector3(v.x, v.y, v.z); }
Vec4 v4(const btVector3& v, float w) { return {v.x(), v.y(), v.z(), w}; }

// A transform turned about an axis of its own by an angle (the rotation multiplied in from the
// right).
GuestTransform turned_about(GuestTransform t, const btVector3& axis, float angle) {
    const btMatrix3x3 turn(btQuaternion(axis, angle));
    const btMatrix3x3 own(t.rows[0][0], t.rows[0][1], t.rows[0][2], t.rows[1][0], t.rows[1][1], t.rows[1][2],
                          t.rows[2][0], t.rows[2][1], t.rows[2][2]);
    const btMatrix3x3 m = own * turn;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) t.rows[r][c] = m[r][c];
    return t;
}

// The spawned shard shows a copy of the flying object and plays its clip.
void dress_shard(u32 w, u32 p, u32 sp) {
    WeaponType52& t = T(w);
    const u32 shard_holder = holder_of(p);
    if (t.flyingNode && shard_holder) {
        const u32 copy = lo32(f_00368efc(t.flyingNode, 0, 0, 0, sp));
        if (copy) {
            scene::add_ref(copy, sp);
            f_003674c0(copy, 1, 0, 0, sp);
            f_0036bc00(copy, fbits(0.0f), fbits(0.0f), fbits(0.0f), sp);
            if (const u32 group = ref<SceneHolder>(shard_holder).node) f_0036280c(group, copy, 0, 0, sp);
            f_0005aaac(shard_holder, gaddr(&t.object.definition.ptr), copy, 0, sp);
            scene::release(copy, sp);
        }
    }
    wpn::play_clip(p, kClipProjectile, sp);
}

// Replaces a channel's sound by a new handle for the name, placed at the weapon and started.
void start_on(u32 w, SharedSlot& channel, WString& name_of, u32 name, u32 sp) {
    if (channel.ptr.obj) f_001c6c4c(channel.ptr.obj, 0, 0, 0, sp);
    const u32 h = ent::alloc_object(sound::kSoundHandleBytes, sp);
    if (h) f_001c6dbc(h, name, 0, 0, sp);
    SharedPtr fresh = ent::shared_owning(h, sound::sound_handle_block_table(), sp);
    SharedPtr old = channel.ptr;
    channel.ptr = fresh;
    f_00065754(gaddr(&old), 0, 0, 0, sp);
    if (h) {
        GuestVector at = wpn::position_of(w, sp);
        f_001c6d48(h, gaddr(&at), 0, 0, sp);
        f_001c6c74(h, 0, 0, 0, sp);
    }
    if (name != gaddr(&name_of)) cu::wstr_assign(name_of, name, sp);
}

void start_loop(u32 w, uint64_t (*start)(u32, u32, u32, u32, u32), const char16_t* name, u32 sp) {
    cu::LocalText text(name, sp);
    start(w, text.addr(), 0, 0, sp);
}

s32 flight_time(u32 w, u32 sp) {
    return s32(wpn::tuning_word(kTuningFlightTime, sp) +
               u32(W(w).levels[5]) * wpn::tuning_word(kTuningFlightStep, sp));
}

s32 track_value(u32 w, u32 base, u32 sp) {
    return arm_f2iz(wpn::tuning_float(base, sp) +
                    float(u32(W(w).levels[1])) * wpn::tuning_float(base + 1, sp));
}

}  // namespace

// Constructor (weapon, world, type id, word) -> weapon.
GUEST_FN(f_001f822c) {
    const u32 self = r0;
    f_001eece4(self, r1, r2, r3, sp);
    store_vtables(self);
    WeaponType52& t = T(self);
    t.state = WeaponState52::Ready;
    t.timeInState = 0;
    t.altMode = 0;
    t.clipDone = 0;
    t.objectPosition = {kInitial, kInitial, kInitial, kInitial};
    t.aimPoint = {kInitial, kInitial, kInitial, kInitial};
    t.contactTimer = 0;
    f_000599d4(gaddr(&t.object), 0, 0, 0, sp);
    t.flyingNode = t.heldNode = 0;
    t.channelA.ptr = ent::shared_owning(0, sound::sound_handle_block_table(), sp);
    t.channelB.ptr = ent::shared_owning(0, sound::sound_handle_block_table(), sp);
    t.channelA.unused = t.channelB.unused = 0;
    t.channelBName = WString{};
    t.channelAName = WString{};
    cu::wstr_empty(t.channelBName, sp);
    cu::wstr_empty(t.channelAName, sp);
    return ret(self);
}

// Destructor (weapon) and its other entries.
GUEST_FN(f_001f85e4) {
    const u32 self = r0;
    store_vtables(self);
    WeaponType52& t = T(self);
    cu::wstr_free(t.channelAName, sp);
    cu::wstr_free(t.channelBName, sp);
    f_00065754(gaddr(&t.channelB.ptr), 0, 0, 0, sp);
    f_00065754(gaddr(&t.channelA.ptr), 0, 0, 0, sp);
    f_0005e7dc(gaddr(&t.object), 0, 0, 0, sp);
    return f_001eeb44(self, 0, 0, 0, sp);
}
GUEST_FN(f_001f8698) { return ent::destroy_and_free(f_001f85e4, r0, sp); }
GUEST_FN(f_001f85dc) { return f_001f85e4(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_001f8690) { return f_001f8698(r0 - 4, 0, 0, 0, sp); }

// State switch (weapon, new state).
GUEST_FN(f_001f9324) {
    const u32 self = r0;
    WeaponType52& t = T(self);
    const s32 previous = t.state;
    t.timeInState = 0;
    t.state = s32(r1);
    if (u32(t.state) > 5) return ret(0);
    switch (t.state) {
        case WeaponState52::Ready:
            if (t.heldNode) {
                rendering(t.heldNode, true, sp);
                ref<u8>(t.heldNode + NODE_CLIP_LOCK) = 1;
            }
            rendering(t.flyingNode, false, sp);
            if (previous == WeaponState52::Thrown) {
                one_shot(self, kSoundCatch, sp);
                start_loop(self, f_001f8ba8, kLoopReady, sp);
            }
            wpn::play_clip(
                self, raised(self) ? (alt_mode(self, sp) ? kClipReadyAlt : kClipReady) : kClipLowered, sp);
            wpn::beams_shown(self, raised(self), sp);
            break;
        case WeaponState52::Passing:
            one_shot(self, kSoundPass, sp);
            wpn::play_clip(self, t.altMode || !raised(self) ? kClipPassAlt : kClipPass, sp);
            wpn::beams_shown(self, false, sp);
            break;
        case WeaponState52::Starting:
            wpn::play_clip(self, kClipStart, sp);
            break;
        case WeaponState52::Burst:
            wpn::play_clip(self, kClipBurst, sp);
            break;
        case WeaponState52::Thrown: {
            one_shot(self, kSoundThrow, sp);
            wpn::play_clip(self, kClipThrow, sp);
            t.contactTimer = 0;
            if (t.heldNode && holder_of(self)) {
                GuestVector at{};
                f_0005af7c(gaddr(&at), holder_of(self), t.heldNode, 0, sp);
                t.objectPosition = {at.v[0], at.v[1], at.v[2], at.v[3]};
            }
            if (const u32 controller = lo32(f_0017c790(self, 0, 0, 0, sp)))
                f_0006a2b8(controller, 0, 0, 0, sp);
            break;
        }
        default:  // the mode change
            if (!raised(self))
                f_001f9324(self, WeaponState52::Ready, 0, 0, sp);
            else if (!t.altMode)
                wpn::play_clip(self, kClipToAlt, sp);
            else if (t.clipDone)
                wpn::play_clip(self, kClipToNormal, sp);
            else
                f_001f9324(self, WeaponState52::Ready, 0, 0, sp);
            break;
    }
    return ret(0);
}

// Trigger (weapon, two words) -> 0 burst, 1 thrown, 2 empty and can reload, 3 empty.
GUEST_FN(f_001fa3d4) {
    const u32 self = r0;
    if (!wpn::ask(self, WeaponSlot::HasAmmo, r1, r2, sp))
        return ret(wpn::ask(self, WeaponSlot::CanReload, r1, r2, sp) ? 2 : 3);
    if (alt_mode(self, sp)) {
        f_001f9d24(self, r1, r2, 0, sp);
        return ret(0);
    }
    T(self).throwSerial = next_serial();
    f_001f055c(self, 0, 0, 0, sp);
    f_001f9324(self, WeaponState52::Thrown, 0, 0, sp);
    return ret(1);
}

// Burst (weapon, two words): a type-58 shard at each emitter, carrying the burst's serial. An
// emitter whose spawn yields no shard is passed over.
GUEST_FN(f_001f9d24) {
    const u32 self = r0;
    vcall(self, WeaponSlot::PrepareFrame, r1, r2, 0, sp);
    const s32 serial = next_serial();
    f_001f9324(self, WeaponState52::Burst, 0, 0, sp);
    f_001f055c(self, 0, 0, 0, sp);
    const u32 root = wpn::scene_root(self);
    for (u32 i = 0; i < WEAPON_EMITTERS; i++) {
        const u32 emitter = W(self).emitterNodes[i];
        if (!emitter) continue;
        GuestTransform at{};
        f_0005c330(gaddr(&at), emitter, root, 0, sp);
        at = turned_about(at, btVector3(kBurstAxisXZ, kBurstAxisY, kBurstAxisXZ), kBurstAngle);
        if (wpn::launch(self, kBurstType, at, serial, sp, dress_shard)) T(self).throwSerial = serial;
        wpn::sound_at(self, kSoundBurst, sp);
    }
    wpn::mark_shot_in_save(sp);
    return ret(0);
}

// Drop (weapon, two words) -> 1: a thrown object stays behind as a type-58 shard; otherwise the
// call is the clip end's.
GUEST_FN(f_001f9800) {
    const u32 self = r0;
    WeaponType52& t = T(self);
    if (t.state != WeaponState52::Thrown) {
        vcall(self, WEAPON_ENTITY_SLOT_CLIP_FINISHED, r1, r2, 0, sp);
        return ret(1);
    }
    if (t.flyingNode) {
        GuestTransform at{};
        f_0005c330(gaddr(&at), t.flyingNode, wpn::scene_root(self), 0, sp);
        at = turned_about(at, btVector3(0.0f, kDropAxisY, 0.0f), kDropAngle);
        wpn::launch(self, kBurstType, at, -1, sp, dress_shard);
    }
    wpn::sound_at(self, kSoundDrop, sp);
    f_001f9324(self, WeaponState52::Ready, 0, 0, sp);
    return ret(1);
}

// Flight step (weapon, step): toward the aim point by the speed; a sphere sweep finds what the
// object touches, which it strikes at once and then once per contact interval.
GUEST_FN(f_001f8758) {
    const u32 self = r0;
    const s32 step = s32(r1);
    WeaponType52& t = T(self);
    const btVector3 pos = v3(t.objectPosition);
    btVector3 d = v3(t.aimPoint) - pos;
    const float d2 = d.length2();
    if (d2 > kMinSquaredStep) d = d * (kOne / std::sqrt(d2));
    const float speed = wpn::tuning_float(kTuningSpeed, sp);
    const btVector3 next = pos + d * (float(step) * speed * kPerMillisecond);
    const float radius = wpn::tuning_float(kTuningRadius, sp);
    const u32 world = ref<Entity>(self).world;
    const u32 physics = world ? ref<GameWorld>(world).physicsWorld : 0;
    ClosestConvexResultRecord record{};
    record.base = {gaddr(vt_ClosestConvexResultCallback), kOne, 1024, 0xF937};
    record.convexFromWorld = {{pos.x(), pos.y(), pos.z(), kZero}};
    record.convexToWorld = {{next.x(), next.y(), next.z(), kZero}};
    if (physics) {
        alignas(16) u8 memory[PHYSICS_SPHERE_SIZE];
        const u32 shape = sphere_shape_construct(gaddr(memory), radius);
        GuestTransform a{}, b{};
        for (int i = 0; i < 3; i++) {
            a.rows[i][i] = b.rows[i][i] = kOne;
            a.origin[i] = pos[i];
            b.origin[i] = next[i];
        }
        world_convex_sweep(physics, shape, gaddr(&a), gaddr(&b), gaddr(&record), kZero, sp);
        shape_destruct(shape);
    }
    if (record.base.closestHitFraction < kOne && record.hitCollisionObject) {
        const btVector3 p(record.hitPointWorld.v[0], record.hitPointWorld.v[1], record.hitPointWorld.v[2]);
        const btVector3 n(record.hitNormalWorld.v[0], record.hitNormalWorld.v[1], record.hitNormalWorld.v[2]);
        const btVector3 c = p + n * radius;
        const btVector3 c2 = p + n * (kProbeOut * radius);
        GuestVector from{{pos.x(), pos.y(), pos.z(), kZero}}, to{{c2.x(), c2.y(), c2.z(), kZero}};
        const bool clear =
            lo32(f_0021c7d0(world, gaddr(&from), gaddr(&to), 0, StackArgs(sp, {u32(-1737), 0}).sp)) & 0xFF;
        t.objectPosition = v4(clear ? c2 : c, kZero);
        t.contactTimer -= step;
        if (t.contactTimer <= 0) {
            t.contactTimer = s32(wpn::tuning_word(kTuningContactInterval, sp));
            GuestVector point{{c.x(), c.y(), c.z(), kZero}};
            GuestVector normal = record.hitNormalWorld;
            const btVector3 dir = next - pos;
            GuestVector direction{{dir.x(), dir.y(), dir.z(), kZero}};
            StackArgs st(sp, {gaddr(&direction), 0, u32(t.throwSerial)});
            f_001ef110(self, gaddr(ptr<btCollisionObject>(record.hitCollisionObject)->getUserPointer()),
                       gaddr(&point), gaddr(&normal), st.sp);
        }
        set_flying_shown(self, c, sp);
        return ret(0);
    }
    t.objectPosition = v4(next, kZero);
    t.contactTimer = 0;
    set_flying_shown(self, next, sp);
    return ret(0);
}

// Frame update (weapon, step, two words): the flight and its end, the animations, the channels.
GUEST_FN(f_001fa73c) {
    const u32 self = r0;
    const s32 step = s32(r1);
    f_001ef35c(self, r1, 0, 0, sp);
    WeaponType52& t = T(self);
    t.timeInState += step;
    if (t.state == WeaponState52::Thrown) {
        if (flight_time(self, sp) < t.timeInState)
            f_001f9324(self, WeaponState52::Ready, 0, 0, sp);
        else
            f_001f8758(self, r1, 0, 0, sp);
    }
    f_0017dee8(self, r1, 0, 0, sp);
    if (const u32 player = t.object.player.ptr.obj) f_00053d3c(player, r1, 0, 0, sp);
    if (t.state == WeaponState52::Thrown)
        start_loop(self, f_001f9078, kLoopFlight, sp);
    else if (!raised(self) || ref<Entity>(self).sound.ptr.obj)
        f_001f8400(self, 0, 0, 0, sp);
    else
        start_loop(self, f_001f9078, kLoopRaised, sp);
    const GuestVector at = wpn::position_of(self, sp);
    if (const u32 b = t.channelB.ptr.obj) {
        GuestVector here = at;
        f_001c6d48(b, gaddr(&here), 0, 0, sp);
    }
    if (const u32 a = t.channelA.ptr.obj) {
        GuestVector between{};
        for (int i = 0; i < 3; i++)
            between.v[i] = at.v[i] + (ptr<float>(gaddr(&t.objectPosition))[i] - at.v[i]) * kSoundFollow;
        between.v[3] = kVectorW;
        f_001c6d48(a, gaddr(&between), 0, 0, sp);
    }
    return ret(0);
}

// Clip end (weapon): the passing states lead to ready; the flight clip plays on.
GUEST_FN(f_001fa138) {
    const u32 self = r0;
    WeaponType52& t = T(self);
    t.clipDone = 1;
    switch (t.state) {
        case WeaponState52::Starting:
            return f_001f9324(self, WeaponState52::Passing, 0, 0, sp);
        case WeaponState52::Passing:
            wpn::beams_shown(self, raised(self), sp);
            if (raised(self)) one_shot(self, kSoundPassed, sp);
            if (!t.altMode && raised(self)) return f_001f9324(self, WeaponState52::Ready, 0, 0, sp);
            t.state = WeaponState52::Ready;
            wpn::play_clip(self, kClipPassed, sp);
            return ret(0);
        case WeaponState52::Thrown:
            wpn::play_clip(self, kClipFlight, sp);
            return ret(0);
        default:
            return f_001f9324(self, WeaponState52::Ready, 0, 0, sp);
    }
}

// SetAltMode (weapon, flag): a new flag returns the weapon to ready.
GUEST_FN(f_001f97c0) {
    if (s32(s8(T(r0).altMode)) == s32(s8(r1))) return ret(0);
    T(r0).altMode = u8(r1);
    return f_001f9324(r0, WeaponState52::Ready, 0, 0, sp);
}

// Back to ready (weapon, two words), then the clip end's operation.
GUEST_FN(f_001f97dc) {
    f_001f9324(r0, WeaponState52::Ready, 0, 0, sp);
    return vcall(r0, WEAPON_ENTITY_SLOT_CLIP_FINISHED, r1, r2, 0, sp);
}

// Reload start (weapon): through state 2 in the alternative mode or when lowered.
GUEST_FN(f_001f9a5c) {
    const bool first = T(r0).altMode || !raised(r0);
    return f_001f9324(r0, first ? WeaponState52::Starting : WeaponState52::Passing, 0, 0, sp);
}

// Alternative-mode toggle (weapon): in the ready state only.
GUEST_FN(f_001f9a84) {
    WeaponType52& t = T(r0);
    if (t.state != WeaponState52::Ready) return ret(0);
    t.altMode = t.altMode <= 1 ? u8(1 - t.altMode) : 0;
    return f_001f9324(r0, WeaponState52::ModeChange, 0, 0, sp);
}

// Raise (weapon).
GUEST_FN(f_001f9bf4) {
    const u32 self = r0;
    W(self).beamShownFlag = 1;
    T(self).clipDone = 0;
    if (T(self).altMode)
        f_001f9324(self, WeaponState52::Ready, 0, 0, sp);
    else
        wpn::play_clip(self, kClipRaise, sp);
    one_shot(self, kSoundRaise, sp);
    wpn::beams_shown(self, true, sp);
    return ret(0);
}

// Lower (weapon, two words): a thrown object is dropped first.
GUEST_FN(f_001f9aa8) {
    const u32 self = r0;
    W(self).beamShownFlag = 0;
    T(self).clipDone = 0;
    vcall(self, WeaponSlot::InterruptAction, r1, r2, 0, sp);
    f_001f9324(self, WeaponState52::Ready, 0, 0, sp);
    if (!T(self).altMode) wpn::play_clip(self, kClipLower, sp);
    one_shot(self, kSoundLower, sp);
    f_001f8400(self, 0, 0, 0, sp);
    wpn::beams_shown(self, false, sp);
    return ret(0);
}

// Channel A (weapon, name): the new sound replaces the old.
GUEST_FN(f_001f8ba8) {
    WeaponType52& t = T(r0);
    start_on(r0, t.channelA, t.channelAName, r1, sp);
    return ret(0);
}

// Channel A unless another sound than the humming one plays there (weapon, name).
GUEST_FN(f_001f8d38) {
    WeaponType52& t = T(r0);
    if (const u32 a = t.channelA.ptr.obj) {
        cu::LocalText hum(kLoopReady, sp);
        if ((lo32(f_001c6c68(a, 0, 0, 0, sp)) & 0xFF) &&
            !cu::wstr_equal(gaddr(&t.channelAName), hum.addr(), sp))
            return ret(0);
    }
    return f_001f8ba8(r0, r1, 0, 0, sp);
}
GUEST_FN(f_001f8de4) {
    start_loop(r0, f_001f8d38, kChannelSounds[0], sp);
    return ret(0);
}
GUEST_FN(f_001f8ec0) {
    start_loop(r0, f_001f8d38, kChannelSounds[1], sp);
    return ret(0);
}
GUEST_FN(f_001f8f9c) {
    start_loop(r0, f_001f8d38, kChannelSounds[2], sp);
    return ret(0);
}

// Channel B (weapon, name): nothing when it already carries the name.
GUEST_FN(f_001f9078) {
    WeaponType52& t = T(r0);
    if (cu::wstr_equal(r1, gaddr(&t.channelBName), sp)) return ret(0);
    start_on(r0, t.channelB, t.channelBName, r1, sp);
    return ret(0);
}

// Channel B stopped and emptied (weapon).
GUEST_FN(f_001f8400) {
    WeaponType52& t = T(r0);
    if (const u32 b = t.channelB.ptr.obj) {
        f_001c6c4c(b, 0, 0, 0, sp);
        SharedPtr old = t.channelB.ptr;
        t.channelB.ptr = ent::shared_owning(0, sound::sound_handle_block_table(), sp);
        f_00065754(gaddr(&old), 0, 0, 0, sp);
    }
    cu::wstr_free(t.channelBName, sp);
    t.channelBName = WString{};
    cu::wstr_empty(t.channelBName, sp);
    return ret(0);
}

// Reset (weapon, two words): the weapon model, its named children, the aiming beams, the
// animation binding and listener, then ready.
GUEST_FN(f_001fa250) {
    wpn::load_model(r0, kModelName, kModelLoadMode, r1, r2, sp);
    return f_001f9324(r0, WeaponState52::Ready, 0, 0, sp);
}

// Model set-up (weapon), the weapon's frame preparation that the set-up, the aiming beam and the
// throw run first: once, while the animation node is not bound; the thrown object's model
// goes below the weapon model, hidden, with its own clip running.
GUEST_FN(f_001faa2c) {
    const u32 self = r0;
    const u32 holder = wpn::bind_nodes(self, kAnimNode, kTypeNode, sp);
    if (!holder) return ret(0);
    WeaponType52& t = T(self);
    {
        cu::LocalText held(kHeldNode, sp);
        t.heldNode = lo32(f_0005984c(holder, held.addr(), 1, 0, sp));
    }
    {
        cu::LocalText name(kObjectModelName, sp);
        f_0005f200(gaddr(&t.object), name.addr(), kObjectLoadMode, 0, sp);
    }
    const u32 group = t.object.node;
    t.flyingNode = group && scenegraph::child_count(group) ? scenegraph::child_at(group, 0) : 0;
    if (!t.flyingNode) return ret(0);
    if (const u32 model = ref<SceneHolder>(holder).node) f_00059d78(t.flyingNode, model, 0, 0, sp);
    f_003674c0(t.flyingNode, 0, 0, 0, sp);
    if (const u32 player = t.object.player.ptr.obj) {
        u32 node = t.flyingNode;
        scene::add_ref(node, sp);
        f_00053284(player, gaddr(&node), gaddr(&t.object.definition.ptr), 0, sp);
        scene::release(node, sp);
        cu::LocalText clip(kObjectClip, sp);
        f_00054594(player, clip.addr(), kObjectPlayMode, 0, sp);
    }
    return ret(0);
}

// Stat text (out string, weapon, kind): the damage range and the flight time are the type's own.
GUEST_FN(f_001fa470) {
    const u32 out = r0, self = r1, kind = r2;
    if (kind == 1) {
        cu::wstr_literal(ref<WString>(out), kDamageTemplate, sp);
        s32 first = track_value(self, kTuningFirstBase, sp),
            second = track_value(self, kTuningSecondBase, sp);
        f_001f923c(out, 0, gaddr(&first), 0, sp);
        f_001f923c(out, 1, gaddr(&second), 0, sp);
        return ret(out);
    }
    if (kind == 5) {
        cu::wstr_literal(ref<WString>(out), kFlightTemplate, sp);
        s32 time = flight_time(self, sp);
        f_001f923c(out, 0, gaddr(&time), 0, sp);
        return ret(out);
    }
    return f_001f0e7c(out, self, kind, r3, sp);
}

// Placeholder N of a text replaced by an integer (text, N, pointer to the integer).
GUEST_FN(f_001f923c) {
    wpn::fill_placeholder(r0, ref<u32>(r2), true, sp, r1);
    return ret(r0);
}

// Aim direction (out 4 floats, weapon): the aim vector turned by the first emitter, of unit
// length. It returns its vector, so its result comes first and it is called directly.
GUEST_FN(f_001f8504) {
    const u32 out = r0, self = r1;
    GuestTransform t{};
    f_0005c330(gaddr(&t), W(self).emitterNodes[0], wpn::scene_root(self), 0, sp);
    Vec4 a{};
    vcall(self, WeaponSlot::GetAimVector, gaddr(&a), 0, 0, sp);
    const btVector3 u = wpn::turned(t, a.x, a.y, a.z);
    const btVector3 d = u * (kAimLength / u.length());
    ref<Vec4>(out) = v4(d, kVectorW);
    return ret(out);
}

// The type's name (weapon, out WString).
GUEST_FN(f_001f86b4) {
    cu::wstr_literal(ref<WString>(r1), kTypeName, sp);
    return ret(r1);
}
