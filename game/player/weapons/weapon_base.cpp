// The weapon base class: construction and destruction, the class's table with its small base
// answers, ammunition (set, low test, reload from the player's stock, one shot consumed), the
// short cue timer, the counter alpha, clip playback on the weapon's animation node, and the
// reset and frame update every weapon type runs first.
#include "game/camera/animation/animation_types.h"
#include "game/camera/utility_support.h"
#include "game/entities/entity_support.h"
#include "game/player/player_layout.h"
#include "game/player/weapons/weapon_support.h"
#include "game/scene/scene_types.h"
#include "game/world/game_world_layout.h"
#include "guest_data.h"
#include "protos.h"

using wpn::W;

// The base class's tables. Slots the base gives no behaviour of its own hold its small answers.
GUEST_TABLE(vt_Weapon, f_001eea30, f_001eeb28, f_00137b98, f_001ee4dc, f_001ee574, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_001eea0c, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_0017dfdc, f_001ef35c, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_001ee508, f_00137b98, f_001ee804, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98,
            f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137bcc,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98, f_00137bcc,
            f_0017f9a8, f_00137bcc, f_00137bcc,
            // 90: reload, raise, lower, interrupt, trigger, finish, primary rates, has ammo
            f_001ee508, f_001ee50c, f_001ee510, f_001ee558, f_001ee548, f_001ee584, f_001ee52c, f_001ee588,
            // 98: can reload, alt mode, set alt mode, field of view, aim and beam vectors, beam width
            f_001ee59c, f_001ee550, f_001ee624, f_001ee788, f_001ee5e4, f_001ee608, f_001ee608, f_001ee798,
            // 106: set ammo, low, capacity, ammo, three stats, beam length
            f_001f052c, f_001ee730, f_001ee564, f_001ee55c, f_001ee56c, f_001ee5d4, f_001ee5dc, f_001ee798,
            // 114: the player's seven operations before the ammunition id
            f_001ee548, f_001ee628, f_001ee5d4, f_001ee62c, f_001ee664, f_001ee564, f_001ee56c,
            // 121: ammunition id, aim origin, aim camera, aim direction, camera view query and view
            f_001ee574, f_001ee668, f_001ee550, f_001ee66c, f_001ee548, f_001ee670,
            // 127: muzzle offset, prepare, frame hook, model root, pulse
            f_001ee608, f_001ee670, f_001ee508, f_001ee57c, f_001ee6e4,
            // 132: impact hooks, hit delivered, aim at point, name table
            f_001ee50c, f_001ee510, f_001ee514, f_001ee558, f_001ee584, f_001ee548,
            // 138: fire, mode toggle, hold time, type query, upgrades complete, stat text
            f_001ee518, f_001ee514, f_001ee574, f_001ee534, f_001ee548, f_001f0e7c);
GUEST_TABLE(vt_WeaponMotionState, f_001eea28, f_001eeb20, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_WeaponClipEvents, f_001ee940);
GUEST_TABLE(vt_WeaponIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);

namespace {

static_assert(sizeof(vt_Weapon_words) / sizeof(vt_Weapon_words[0]) == WeaponSlot::Count);
static_assert(WEAPON_ENTITY_SLOT_CLIP_FINISHED == 42 && EntitySlot::PlayClip == 44);

// Library constants: the axis answers' components, the clip event that reloads, the cue sound.
constexpr float kAxisA = 0.0f;
constexpr float kAxisB = 1.0f;
constexpr char16_t kReloadEvent[] = u"reload";
constexpr char16_t kCueSound[] = u"weapon_cue";
// Tuning: the field of view and beam answer, the low-ammunition percentage.
constexpr u32 kTuningAimWord = 132;
constexpr u32 kTuningLowPercent = 637;
constexpr s32 kCueShort = 250, kCueLong = 500;
constexpr s32 kCueCurve = 18;
constexpr u32 kOverrideClipValue = 16;
constexpr u32 kFlagsAtConstruction = EF_NO_BODY | EF_NO_UPDATE;
constexpr u32 kTypeTool = 56;

void store_vtables(u32 w) {
    ent::install_tables(w, vt_Weapon, vt_WeaponMotionState, vt_WeaponClipEvents, vt_WeaponIntervalEvents);
}

void release(u32& field, u32 sp) {
    if (field) scene::release(field, sp);
    field = 0;
}

u32 capacity(u32 w, u32 sp) { return lo32(vcall(w, WeaponSlot::GetAmmoCapacity, 0, 0, 0, sp)); }
u32 ammo(u32 w, u32 sp) { return lo32(vcall(w, WeaponSlot::GetAmmo, 0, 0, 0, sp)); }
u32 ammo_item(u32 w, u32 sp) { return lo32(vcall(w, WeaponSlot::GetAmmoItemId, 0, 0, 0, sp)); }

u32 anim_player(u32 w) {
    const u32 holder = ref<Entity>(w).model.ptr.obj;
    return holder ? ref<ModelHolder>(holder).player.ptr.obj : 0;
}

// Plays a clip on the entity's player with the animation node's clip lock held (when there is a
// node to lock).
void play_locked(u32 w, u32 name, u32 value, u32 sp) {
    const u32 node = W(w).animNode;
    if (node) ref<u8>(node + NODE_CLIP_LOCK) = 1;
    f_0017b808(w, name, value, 0, sp);
    if (node) ref<u8>(node + NODE_CLIP_LOCK) = 0;
}

uint64_t cue(u32 w, s32 duration, u32 sp) {
    Weapon& x = W(w);
    if (x.pulseTimer.flags & TIMER_RUNNING) return ret(0);
    wpn::sound_at(w, kCueSound, sp);
    f_00054a18(gaddr(&x.pulseTimer), u32(duration), u32(kCueCurve), 0, sp);
    return ret(0);
}

void write_vector(u32 out, float x, float y, float z, float w) {
    auto& v = ref<Vec4>(out);
    v = {x, y, z, w};
}

}  // namespace

namespace wpn {

u32 tuning_word(u32 n, u32 sp) { return load32(lo32(f_0022f7b8(0, 0, 0, 0, sp)) + 4 * n); }
u8 tuning_byte(u32 n, u32 sp) { return ref<u8>(lo32(f_0022f7b8(0, 0, 0, 0, sp)) + n); }
u32 target_of(u32 entity, u32 sp) { return lo32(f_00177ff8(entity, 0, 0, 0, sp)); }

s32 stock_of(u32 weapon, u32 item, u32 sp) {
    const u32 player = target_of(weapon, sp);
    const u32 inventory = player ? ref<Player>(player).inventory.ptr.obj : 0;
    return inventory ? s32(lo32(f_0009acc4(inventory, item, 0, 0, sp))) : 0;
}

GuestVector position_of(u32 entity, u32 sp) {
    return ref<GuestVector>(lo32(vcall(entity, EntitySlot::GetPosition, 0, 0, 0, sp)));
}

void sound_at(u32 entity, const char16_t* name, u32 sp) {
    GuestVector where = position_of(entity, sp);
    cu::LocalText text(name, sp);
    f_001c9ac0(text.addr(), gaddr(&where), 0, 0, sp);
}

// The reset's model step of a weapon type: the base reset, the type's model loaded into the
// weapon's holder, the frame prepared and the clip node unlocked and handed to the holder's
// animation player, whose events reach the weapon.
void load_model(u32 self, const char16_t* name, u32 mode, u32 r1, u32 r2, u32 sp, void (*extra)(u32, u32)) {
    f_001eea0c(self, r1, r2, 0, sp);
    const u32 holder = ref<Entity>(self).model.ptr.obj;
    {
        cu::LocalText model(name, sp);
        f_0005f200(holder, model.addr(), mode, 0, sp);
    }
    vcall(self, WeaponSlot::PrepareFrame, 0, 0, 0, sp);
    f_0005e2ac(holder, 0, 0, 0, sp);
    if (extra) extra(self, sp);
    f_001efaa0(self, 0, 0, 0, sp);
    Weapon& x = W(self);
    if (x.animNode) ref<u8>(x.animNode + NODE_CLIP_LOCK) = 0;
    // A model the registry could not load leaves the holder without an animation player: the
    // weapon then stays unanimated rather than binding to nothing.
    const u32 player = ref<ModelHolder>(holder).player.ptr.obj;
    if (!player) return;
    // The binding takes the word that holds the clip node and the holder's clip definition.
    const u32 root = x.animNode;
    scene::add_ref(root, sp);
    f_00053284(player, gaddr(&root), gaddr(&ref<ModelHolder>(holder).definition.ptr), 0, sp);
    if (root) scene::release(root, sp);
    ref<AnimationPlayer>(player).eventListener = self + offsetof(Entity, pointEventVtable);
}

u32 bind_nodes(u32 self, const char16_t* anim, const char16_t* type_node, u32 sp) {
    Weapon& x = W(self);
    if (x.animNode) return 0;
    f_001f07f8(self, 0, 0, 0, sp);
    const u32 holder = ref<Entity>(self).model.ptr.obj;
    if (!holder) return 0;
    cu::LocalText a(anim, sp), t(type_node, sp);
    scene::counted_store(x.animNode, lo32(f_00059cf8(holder, a.addr(), 1, 0, sp)), sp);
    x.typeNode = lo32(f_00059cf8(holder, t.addr(), 1, 0, sp));
    return holder;
}

u32 scene_root(u32 w) {
    const u32 world = ref<Entity>(w).world;
    return world ? ref<GameWorld>(world).sceneWorld : 0;
}

void play_clip(u32 w, const char16_t* clip, u32 sp) {
    cu::LocalText name(clip, sp);
    vcall(w, EntitySlot::PlayClip, name.s.begin, 0, 0, sp);
}

void beams_shown(u32 w, bool on, u32 sp) {
    if (const u32 mesh = W(w).beamMesh) f_003674c0(mesh, on ? 1 : 0, 0, 0, sp);
}

u32 launch(u32 w, u32 type, const GuestTransform& at, s32 shot, u32 sp, void (*dress)(u32, u32, u32)) {
    alignas(8) SharedSlot handle[2] = {};
    f_00226160(gaddr(&handle[0]), ref<Entity>(w).world, type, gaddr(&at), sp);
    u32 p = handle[0].ptr.obj;
    if (p && wpn::ask(p, EntitySlot::IsA, PROJECTILE_CLASS_ID, 0, sp)) {
        f_0017c39c(p, w, 0, 0, sp);
        ref<s32>(p + PROJECTILE_SHOT_ID) = shot;
        if (dress) dress(w, p, sp);
    } else {
        p = 0;
    }
    shared_release(handle[0].ptr, sp);
    return p;
}

void mark_shot_in_save(u32 sp) {
    const u32 store = lo32(f_001bb50c(0, 0, 0, 0, sp));
    if (const u32 holder = lo32(f_001b7b30(store, 0, 0, 0, sp))) f_001ae3f0(load32(holder), 0, 0, 0, sp);
}

}  // namespace wpn

// Constructor (weapon, world, type id, word) -> weapon.
GUEST_FN(f_001eece4) {
    const u32 self = r0;
    f_0017d198(self, r1, r2, r3, sp);
    store_vtables(self);
    Weapon& x = W(self);
    x.completedFlag = x.beamShownFlag = 0;
    x.ammo = 0;
    f_00054a00(gaddr(&x.pulseTimer), 0, 0, 0, sp);
    x.animNode = 0;
    for (u32 i = 0; i < WEAPON_DIGITS; i++) x.digitMeshes[i] = x.digitAppearances[i] = x.digitTextures[i] = 0;
    x.typeNode = x.beamMesh = x.beamPositions = 0;
    for (u32 i = 0; i < WEAPON_EMITTERS; i++) x.emitterNodes[i] = 0, x.emitterFlags[i] = 0;
    x.extraReference = 0;
    f_00054a00(gaddr(&x.secondTimer), 0, 0, 0, sp);
    for (s32& level : x.levels) level = 0;
    f_00178014(self, kFlagsAtConstruction, 1, 0, sp);
    return ret(self);
}

// Destructor, the base part every weapon type runs (weapon) -> weapon.
GUEST_FN(f_001eeb44) {
    const u32 self = r0;
    store_vtables(self);
    Weapon& x = W(self);
    release(x.extraReference, sp);
    for (u32 i = WEAPON_EMITTERS; i-- > 0;) release(x.emitterNodes[i], sp);
    release(x.beamPositions, sp);
    release(x.beamMesh, sp);
    for (u32 i = WEAPON_DIGITS; i-- > 0;) release(x.digitTextures[i], sp);
    for (u32 i = WEAPON_DIGITS; i-- > 0;) release(x.digitAppearances[i], sp);
    for (u32 i = WEAPON_DIGITS; i-- > 0;) release(x.digitMeshes[i], sp);
    release(x.animNode, sp);
    return f_00180648(self, 0, 0, 0, sp);
}
GUEST_FN(f_001eea30) { return f_001eeb44(r0, 0, 0, 0, sp); }
GUEST_FN(f_001eeb28) { return ent::destroy_and_free(f_001eea30, r0, sp); }
GUEST_FN(f_001eea28) { return f_001eea30(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_001eeb20) { return f_001eeb28(r0 - 4, 0, 0, 0, sp); }

// Class test (weapon, class id).
GUEST_FN(f_001ee4dc) { return ret(r1 == WEAPON_CLASS_ID || r1 == ENTITY_CLASS_ID ? 1 : 0); }

// ---- small answers ----

GUEST_FN(f_001ee508) { return ret(0); }
GUEST_FN(f_001ee50c) { return ret(0); }
GUEST_FN(f_001ee510) { return ret(0); }
GUEST_FN(f_001ee514) { return ret(0); }
GUEST_FN(f_001ee558) { return ret(0); }
GUEST_FN(f_001ee584) { return ret(0); }
GUEST_FN(f_001ee624) { return ret(0); }
GUEST_FN(f_001ee628) { return ret(0); }
GUEST_FN(f_001ee62c) { return ret(0); }
GUEST_FN(f_001ee664) { return ret(0); }
GUEST_FN(f_001ee668) { return ret(0); }
GUEST_FN(f_001ee66c) { return ret(0); }
GUEST_FN(f_001ee670) { return ret(0); }
GUEST_FN(f_001ee52c) { return ret(1); }
GUEST_FN(f_001ee548) { return ret(0); }
GUEST_FN(f_001ee550) { return ret(0); }
GUEST_FN(f_001ee564) { return ret(0); }
GUEST_FN(f_001ee56c) { return ret(0); }
GUEST_FN(f_001ee5d4) { return ret(0); }
GUEST_FN(f_001ee5dc) { return ret(0); }
// Also every weapon's weapon-kind answer (slot 4): no kind. The creatures' hit handling asks it of
// a hit's weapon.
GUEST_FN(f_001ee574) { return ret(u32(-1)); }
GUEST_FN(f_001ee55c) { return ret(u32(W(r0).ammo)); }
GUEST_FN(f_001ee588) { return ret(W(r0).ammo > 0 ? 1 : 0); }
GUEST_FN(f_001ee57c) { return ret(W(r0).animNode); }
// Both forward their arguments to the trigger.
GUEST_FN(f_001ee518) { return vcall(r0, WeaponSlot::ForwardedAction, r1, r2, r3, sp); }
GUEST_FN(f_001ee534) { return vcall(r0, WeaponSlot::ForwardedAction, r1, r2, r3, sp); }
// The weapon can take more ammunition.
GUEST_FN(f_001ee59c) { return ret(ammo(r0, sp) < capacity(r0, sp) ? 1 : 0); }
// The base's constant axis answers (weapon, out 4 floats).
GUEST_FN(f_001ee5e4) {
    write_vector(r1, kAxisA, kAxisA, kAxisB, kAxisA);
    return ret(r1);
}
GUEST_FN(f_001ee608) {
    write_vector(r1, kAxisA, kAxisA, kAxisA, kAxisA);
    return ret(r1);
}
GUEST_FN(f_001ee788) { return ret(wpn::tuning_word(kTuningAimWord, sp)); }
GUEST_FN(f_001ee798) { return ret(wpn::tuning_word(kTuningAimWord, sp)); }

// ---- ammunition ----

// Set ammunition (weapon, count): at most the capacity; the counter shows it.
GUEST_FN(f_001f052c) {
    const u32 cap = capacity(r0, sp);
    W(r0).ammo = s32(r1 < cap ? r1 : cap);
    f_001f026c(r0, 0, 0, 0, sp);
    return ret(0);
}

// Low ammunition (weapon): the filled percentage is at most the tuning threshold.
GUEST_FN(f_001ee730) {
    const u32 cap = capacity(r0, sp);
    const u32 percent = cap == 0 ? 0 : ammo(r0, sp) * 100u / cap;
    return ret(s32(percent) <= s32(wpn::tuning_word(kTuningLowPercent, sp)) ? 1 : 0);
}

// Reload from stock (weapon): takes what is missing, at most what the player holds.
GUEST_FN(f_001ee884) {
    const u32 self = r0;
    const u32 missing = capacity(self, sp) - u32(W(self).ammo);
    const u32 item = ammo_item(self, sp);
    const u32 stock = u32(wpn::stock_of(self, item, sp));
    if (missing == 0 || stock == 0) return ret(0);
    const u32 n = missing < stock ? missing : stock;
    const u32 player = wpn::target_of(self, sp);
    f_0009af14(ref<Player>(player).inventory.ptr.obj, item, n, 0, sp);
    vcall(self, WeaponSlot::SetAmmo, ammo(self, sp) + n, 0, 0, sp);
    return ret(0);
}

// Clip event (weapon, event): the reload event reloads from stock.
GUEST_FN(f_001ee948) {
    cu::LocalText name(kReloadEvent, sp);
    if (r1 && cu::wstr_equal(r1, name.addr(), sp)) f_001ee884(r0, 0, 0, 0, sp);
    return ret(0);
}
// The clip-event listener's entry (listener interface, event, player).
GUEST_FN(f_001ee940) { return f_001ee948(r0 - offsetof(Entity, pointEventVtable), r1, 0, 0, sp); }

// One shot consumed (weapon): the counter, the fired notice, and the out-of-stock notice when the
// last round went and the player holds no more (never for the tool).
GUEST_FN(f_001f055c) {
    const u32 self = r0;
    Weapon& x = W(self);
    x.ammo = x.ammo - 1;
    f_001f026c(self, 0, 0, 0, sp);
    const u32 notices = lo32(f_001cef0c(0, 0, 0, 0, sp));
    f_001d0554(notices, self, 0, 0, sp);
    if (x.base.typeId != kTypeTool && x.ammo == 0 && wpn::stock_of(self, ammo_item(self, sp), sp) == 0)
        f_001cf320(self, 0, 0, 0, sp);
    return ret(0);
}

// ---- cues ----

// Short cue (weapon): starts the pulse timer unless it runs.
GUEST_FN(f_001ee7a8) {
    Weapon& x = W(r0);
    if (!(x.pulseTimer.flags & TIMER_RUNNING))
        f_00054a18(gaddr(&x.pulseTimer), u32(kCueShort), u32(kCueCurve), 0, sp);
    return ret(0);
}
// Cues with the sound (weapon): short and long.
GUEST_FN(f_001f05e0) { return cue(r0, kCueShort, sp); }
GUEST_FN(f_001f06ec) { return cue(r0, kCueLong, sp); }

// Counter alpha (weapon, float): every present digit mesh takes the alpha factor.
GUEST_FN(f_001ee6e4) {
    for (u32 mesh : W(r0).digitMeshes)
        if (mesh) f_00367498(mesh, r1, 0, 0, sp);
    return ret(0);
}

// ---- nodes ----

// Cached point (weapon) -> 4 floats: the animation node's translation when it has one.
GUEST_FN(f_001ee7c4) {
    Weapon& x = W(r0);
    if (x.animNode) {
        const auto& t = ref<Transformable>(x.animNode);
        x.cachedPoint.x = t.translation[0];
        x.cachedPoint.y = t.translation[1];
        x.cachedPoint.z = t.translation[2];
    }
    return ret(gaddr(&x.cachedPoint));
}

// Aim at a node (weapon, node): its position relative to the parent of the target's model node.
GUEST_FN(f_001ee688) {
    const u32 target = wpn::target_of(r0, sp);
    const u32 holder = target ? ref<Entity>(target).model.ptr.obj : 0;
    const u32 model = holder ? ref<ModelHolder>(holder).node : 0;
    GuestVector where{};
    f_00058f3c(gaddr(&where), r1, model ? ref<Node>(model).parent : 0, 0, sp);
    vcall(r0, WeaponSlot::AimAtPoint, gaddr(&where), 0, 0, sp);
    return ret(0);
}

// May act (weapon): the player is not busy.
GUEST_FN(f_001ee868) {
    const u32 player = wpn::target_of(r0, sp);
    return ret(lo32(f_001871cc(player, 0, 0, 0, sp)) & 0xFF ? 0 : 1);
}

// Own child (weapon): the node below the model root whose user id is the entity's search id.
GUEST_FN(f_001ee9cc) {
    const u32 root = lo32(vcall(r0, WeaponSlot::GetModelRoot, 0, 0, 0, sp));
    return f_00058c84(root, u32(ref<Entity>(r0).stateValue), 0, 0, sp);
}

// Activate (weapon): the animation component once, and the animation node leaves its group.
GUEST_FN(f_001ee9f4) {
    f_0017dfdc(r0, 0, 0, 0, sp);
    const u32 node = W(r0).animNode;
    if (node)
        if (const u32 parent = ref<Node>(node).parent) f_00362528(parent, node, 0, 0, sp);
    return ret(0);
}

// ---- clips ----

// Override clip (weapon, UTF-16 clip name): the next ordinary clip request is dropped once.
GUEST_FN(f_001ef9b0) {
    play_locked(r0, r1, kOverrideClipValue, sp);
    f_00178014(r0, EF_RESTART_CLIP, 1, 0, sp);
    return ret(0);
}

// Clip request (weapon, UTF-16 clip name, flags).
GUEST_FN(f_001ee804) {
    const bool dropped = ref<Entity>(r0).flags & EF_RESTART_CLIP;
    if (anim_player(r0) && !dropped && W(r0).animNode) play_locked(r0, r1, r2, sp);
    f_00178014(r0, EF_RESTART_CLIP, 0, 0, sp);
    return ret(0);
}

// ---- life cycle ----

// Reset (weapon, two words): the entity's reset, then a body that collides with nothing.
GUEST_FN(f_001eea0c) {
    f_0017f5f8(r0, r1, r2, 0, sp);
    ref<Entity>(r0).collisionGroup = 0;
    ref<Entity>(r0).collisionMask = 0;
    return ret(0);
}

// Frame update (weapon, step): the entity clock, the pulse while it runs, then the type's hook.
GUEST_FN(f_001ef35c) {
    const u32 self = r0, step = r1;
    f_0017a8d0(self, step, 0, 0, sp);
    TimeCounter& pulse = W(self).pulseTimer;
    if (pulse.flags & TIMER_RUNNING) {
        f_00054a68(gaddr(&pulse), step, 0, 0, sp);
        vcall(self, WeaponSlot::ApplyPulse, lo32(f_00055744(gaddr(&pulse), 0, 0, 0, sp)), 0, 0, sp);
    }
    vcall(self, WeaponSlot::OnFrame, step, 0, 0, sp);
    return ret(0);
}
