// The sticky grenade (type 61): it flies under gravity (straight in zero-gravity places), sticks to
// entities that take it, counts down its fuse with a beep and explodes on time, when a living
// entity comes near, or at once on a ragdoll body. Its area hit grows with the weapon's level.
#include <cstring>

#include "game/audio/sound/sound_manager.h"
#include "game/camera/animation/animation_types.h"
#include "game/camera/utility_support.h"
#include "game/creatures/projectiles/projectile_layout.h"
#include "game/creatures/projectiles/projectile_types.h"
#include "game/creatures/ragdoll/hit_record.h"
#include "game/creatures/ragdoll/ragdoll_rig.h"
#include "game/creatures/types_b/types_b_support.h"
#include "game/player/weapons/weapon_layout.h"
#include "game/world/collision_shapes.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/physics_records.h"
#include "protos.h"

namespace {

StickyGrenade& G(u32 self) { return ref<StickyGrenade>(self); }

constexpr u32 kWordGravity = 712, kWordRadius = 715, kWordAmount = 716, kWordAmountStep = 717;
constexpr u32 kWordProximity = 718, kWordFirstBeep = 1160;
constexpr char16_t kBeep[] = u"grenade_beep", kBlast[] = u"grenade_explode";
constexpr char16_t kBlastModel[] = u"grenade_blast", kBlastClip[] = u"grenade_blast";
constexpr char16_t kLevelA[] = u"level_orbit", kLevelB[] = u"level_station";
constexpr float kNeutral = 0.0f;     // k
constexpr float kStuckSpeed = 0.0f;  // k3
constexpr float kSpent = 0.0f;       // k4: the fuse after the explosion
constexpr float kBlastPush = 6.0f;   // k5
constexpr float kBeepFaster = 0.8f;  // k6
constexpr u32 kZeroGravityBit = 1;   // the world state mask's zero-gravity bit (0x1)
constexpr u32 kAlwaysStopType = 11, kStopClass = 7, kAnchorClass = 23, kBossType = 24;
constexpr u32 kImpactType = 76;
constexpr u32 kClipPlaying = 0x2;
const GuestVector kUp{{0.0f, 1.0f, 0.0f, 0.0f}};
constexpr u16 kOwningBlock = 0x8014;  // size byte 20, flag 0x80: the block disposes of the handle

using ctb::tuning_word;
u32 tuning(u32 word, u32 sp) { return tuning_word(word, sp); }
float tuning_f(u32 word, u32 sp) { return asf(tuning(word, sp)); }
bool yes(u64 v) { return (lo32(v) & 0xFF) != 0; }
u32 position(u32 self, u32 sp) { return lo32(vcall(self, EntitySlot::GetPosition, 0, 0, 0, sp)); }
void remove(u32 self, u32 sp) { vcall(self, EntitySlot::Remove, 0, 0, 0, sp); }

// The firing weapon's level of a stat kind; 0 for a grenade without its weapon.
u32 owner_level(u32 self, u32 kind) {
    const u32 owner = G(self).base.base.owner.ptr.obj;
    return owner ? u32(ref<Weapon>(owner).levels[kind]) : 0;
}

void impact(u32 self, u32 point, u32 normal, u32 sp) {
    SharedPtr effect{};
    f_002262cc(gaddr(&effect), G(self).base.base.world, kImpactType, point, StackArgs(sp, {normal}).sp);
    shared_release(effect, sp);
}

bool level_named(u32 world, const char16_t* name, u32 sp) {
    cu::LocalText n(name, sp);
    return cu::wstr_equal(world + offsetof(GameWorld, levelName), n.addr(), sp);
}

}  // namespace

// Arm: once; the beep voice at the grenade and its timer.
GUEST_FN(f_00176764) {
    const u32 self = r0;
    StickyGrenade& g = G(self);
    if (g.armed) return ret(0);
    {
        cu::LocalText name(kBeep, sp);
        const u32 at = position(self, sp);
        const u32 handle = cu::alloc_object(sound::kSoundHandleBytes, sp);
        const u32 block = handle ? cu::global_new(20, sp) : 0;
        if (handle && block) {
            f_001c6e00(handle, name.addr(), at, 0, sp);
            // The owning control block: its dispose destroys the handle and frees its block.
            ref<u32>(block) = sound::sound_handle_block_table();
            ref<u32>(block + 4) = 1;
            ref<u32>(block + 8) = 1;
            ref<u16>(block + 12) = kOwningBlock;
            ref<u16>(block + 14) = 0;
            ref<u32>(block + 16) = handle;
            f_00065754(gaddr(&g.beepVoice), 0, 0, 0, sp);
            g.beepVoice.ptr = SharedPtr{handle, block};
        } else if (handle) {
            gallocator_free(cu::default_allocator(sp), handle, 0, sp);
        }
    }
    if (const u32 voice = g.beepVoice.ptr.obj) {
        f_001c6d48(voice, position(self, sp), 0, 0, sp);
        f_001c6c74(voice, 0, 0, 0, sp);
    }
    f_00054a18(gaddr(&g.beepTimer), tuning(kWordFirstBeep, sp), 0, 0, sp);
    g.armed = 1;
    return ret(0);
}

// Explode: the voice stops, the blast model plays, the area hit goes out (and to the boss's weak
// points).
GUEST_FN(f_00176ca8) {
    const u32 self = r0;
    StickyGrenade& g = G(self);
    f_00176764(self, 0, 0, 0, sp);
    g.fuseSeconds = kSpent;
    if (const u32 voice = g.beepVoice.ptr.obj) f_001c6c4c(voice, 0, 0, 0, sp);
    GuestVector at = ref<GuestVector>(position(self, sp));
    {
        cu::LocalText sound(kBlast, sp);
        f_001c9ac0(sound.addr(), gaddr(&at), 0, 0, sp);
    }
    if (const u32 holder = g.base.base.model.ptr.obj) {
        cu::LocalText model(kBlastModel, sp);
        f_0005f200(holder, model.addr(), 2, 0, sp);
    }
    vcall(self, EntitySlot::PlayClip, gaddr(kBlastClip), 0, 0, sp);
    const float amount =
        tuning_f(kWordAmount, sp) + float(owner_level(self, 1)) * tuning_f(kWordAmountStep, sp);
    HitRecord hit{};
    f_0011de28(gaddr(&hit), 0, 0, 0, sp);
    f_0011e0d0(gaddr(&hit), self, gaddr(&at), tuning(kWordRadius, sp),
               StackArgs(sp, {fbits(kBlastPush), fbits(amount)}).sp);
    f_0017ab80(self, gaddr(&hit), gaddr(&at), 0, sp);
    SharedPtr boss{};
    f_0021dafc(gaddr(&boss), g.base.base.world, kBossType, 0, sp);
    if (boss.obj) f_001661f8(boss.obj, gaddr(&hit), 0, 0, sp);
    shared_release(boss, sp);
    return ret(0);
}

// GetAcceleration (out, this): gravity, or none in zero-gravity places.
GUEST_FN(f_0017656c) {
    const u32 out = r0, self = r1;
    StickyGrenade& g = G(self);
    const u32 world = g.base.base.world;
    if (world && !g.zeroGravityLatch) {
        const bool named = level_named(world, kLevelA, sp) || level_named(world, kLevelB, sp);
        if (named && yes(f_0021b4bc(world, kZeroGravityBit, 0, 0, sp))) g.zeroGravityLatch = 1;
    }
    GuestVector& a = ref<GuestVector>(out);
    const bool straight = g.zeroGravityLatch || yes(f_00178d68(self, 0, 0, 0, sp));
    a = {{kNeutral, straight ? kNeutral : tuning_f(kWordGravity, sp), kNeutral, kNeutral}};
    return ret(out);
}

// OnHit (this, tag, point, normal): sticks, explodes or only shows the impact by what it hit.
GUEST_FN(f_00176f58) {
    const u32 self = r0, tag = r1, point = r2, normal = r3;
    if (!tag) return ret(0);
    const BodyOwnerRecord& t = ref<BodyOwnerRecord>(tag);
    const s32 kind = s32(t.kind);
    if (kind > 0) {
        if (t.pointer && ref<RagdollBody>(t.pointer).rig) f_00176ca8(self, 0, 0, 0, sp);
        return ret(0);
    }
    if (kind == -1) {
        impact(self, point, normal, sp);
        return ret(0);
    }
    if (kind != 0 || !t.pointer) return ret(0);
    const u32 e = t.pointer;
    const u32 class_type = lo32(vcall(e, EntitySlot::KindCode, 0, 0, 0, sp));
    if (ref<Entity>(e).typeId == kAlwaysStopType || class_type == kStopClass) {
        G(self).base.speed = kStuckSpeed;
        if (yes(f_00178d68(self, 0, 0, 0, sp))) f_00176764(self, 0, 0, 0, sp);
        return ret(0);
    }
    if (yes(vcall(e, ReceiverSlot::IsProjectileSurface, point, normal, 0, sp)) ||
        yes(vcall(e, ReceiverSlot::IsProjectileAnchor, point, normal, 0, sp)) || class_type == kAnchorClass) {
        f_00176764(self, 0, 0, 0, sp);
        G(self).base.speed = kStuckSpeed;
        return ret(0);
    }
    impact(self, point, normal, sp);
    return ret(0);
}

// Flight step (this, collision world, time step in seconds).
GUEST_FN(f_00177090) {
    const u32 self = r0;
    StickyGrenade& g = G(self);
    if (!(g.fuseSeconds > 0.0f)) return ret(0);
    if (!g.armed) return f_00174834(r0, r1, r2, r3, sp);
    g.fuseSeconds = g.fuseSeconds - asf(r2);
    if (g.fuseSeconds <= 0.0f) {
        f_00176ca8(self, 0, 0, 0, sp);
        return ret(0);
    }
    const u32 world = g.base.base.world;
    if (!world) return ret(0);
    ObjectVector list{0, 0, 0, 0};
    f_002215fc(world, gaddr(&list), 0, 0, sp);
    const float reach = tuning_f(kWordProximity, sp);
    for (u32 i = 0; i < cu::slot_vector_size(list); i++) {
        const u32 e = cu::slot_at(list, i).ptr.obj;
        // The grenade itself is no living thing near it.
        if (!e || e == self || !yes(vcall(e, EntitySlot::IsAlive, 0, 0, 0, sp))) continue;
        GuestVector test{};
        f_002306f8(gaddr(&test), position(e, sp), gaddr(&kUp), position(self, sp), sp);
        if (yes(f_0017ca20(self, gaddr(&test), fbits(reach), 0, sp))) {
            f_00176ca8(self, 0, 0, 0, sp);
            break;
        }
    }
    cu::slot_vector_free(list, sp);
    return ret(0);
}
GUEST_FN(f_00177088) { return f_00177090(r0 - PROJECTILE_ACTION_OFFSET, r1, r2, r3, sp); }

// Frame (this, dtMs, second argument): presentation, removal after the blast, faster beeps.
GUEST_FN(f_00176648) {
    const u32 self = r0;
    StickyGrenade& g = G(self);
    vcall(self, ShotSlot::UpdatePresentation, r1, r2, 0, sp);
    if (!(g.fuseSeconds > 0.0f)) {
        const u32 holder = g.base.base.model.ptr.obj;
        const u32 player = holder ? ref<ModelHolder>(holder).player.ptr.obj : 0;
        if (!player || !(ref<AnimationPlayer>(player).flags & kClipPlaying)) remove(self, sp);
    }
    if (g.base.linkedObject && g.armed) {
        f_00054a68(gaddr(&g.beepTimer), r1, 0, 0, sp);
        if (!(g.beepTimer.flags & TIMER_RUNNING))
            f_00054a18(gaddr(&g.beepTimer), u32(arm_f2iz(float(g.beepTimer.duration) * kBeepFaster)), 0, 0,
                       sp);
    }
    return ret(0);
}
