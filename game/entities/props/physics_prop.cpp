// The physics prop's behaviour: its build (kind, collision, continuous collision, markers and
// mass), the mass set-up the player's grab and release ask for, the per-frame update (damage to
// the entity it struck, the pending impact, cooldowns and the grab hint), its contacts, the
// impact sound, breaking apart and being destroyed, and the string searches the kind test uses.
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstring>

#include "game/entities/entity_support.h"
#include "game/entities/hotspot/hotspot_layout.h"
#include "game/entities/props/prop_layout.h"
#include "game/entities/scripted/scripted_support.h"
#include "game/player/player_layout.h"
#include "game/scene/scene_types.h"
#include "game/world/collision_shapes.h"
#include "game/world/physics/body_adapter.h"
#include "game/world/physics/shape_adapter.h"
#include "guest_data.h"
#include "protos.h"

using ent::E;

namespace {

using namespace prop;

// Slots of the prop's own table and of the objects it meets.
constexpr u32 kImpactSlot = 95, kDestroySlot = 96;
// Both slots are called by f_00135d68 on the prop itself: slot 30 with the collision group just
// stored, slot 29 with the model's node, or 0 when there is no holder.
constexpr u32 kModelNodeSlot = 29, kGroupSlot = 30;
constexpr u32 kContactAnswerSlot = 8;
// The world's scene object hands out its scene group through this slot.
constexpr u32 kSceneGroupSlot = 11;

// Types whose entities a prop always damages.
constexpr u32 kContainerType = 9, kExplosiveType = 75;
constexpr u32 kBreakSpawnType = 77;

// The build's flag bits; the collision of special and other kinds.
constexpr u32 kBuildFlags = EF_GRAPHICS_FROM_BODY | EF_POST_UPDATE;
// In bits, the masks are 0xBC37 and 0xFDD7, and neither holds 512. Under a filter where both sides
// must accept each other, as Bullet's default does, special props would pass through each other
// and through plain ones.
constexpr s32 kSpecialGroup = 512, kSpecialMask = 48183, kPlainGroup = 2048, kPlainMask = 64983;
// Continuous collision: a half extent below this turns it on, with the motion threshold at the
// smallest half extent times the factor.
constexpr float kCcdExtent = 0.25f, kCcdFactor = 0.5f;
constexpr float kInitialRange = 0.0f;
constexpr float kInertiaStart = 0.0f;
constexpr float kAngularDamping = 0.2f;
constexpr float kDefaultMass = 10.0f;
// Squared speeds: a body above this is awake; an impact sound needs more than this.
constexpr float kAwakeSpeed = 0.01f, kImpactSoundSpeed = 4.0f;
constexpr u32 kAwakeFlags = 0x8400000;
// Counted down by the update's dt, so it is in the same unit as dt.
constexpr s32 kImpactSoundCooldown0 = 500;
// The grab hint: the facing threshold and the probe offsets in the player's frame.
constexpr float kGrabFacing = 0.5f, kProbeUp = 1.2f, kProbeSide = 0.0f, kProbeForward = 0.3f;
constexpr u32 kGrabRayMask = 0x997;
constexpr float kVelocityBlock = 0.0f;
constexpr u32 kHitFlagNoContact = 0x80;

// Tuning.
constexpr u32 kTuningBreakOnImpact = 3481, kTuningSphereShape = 3482, kTuningStaticWhenHeld = 3480;
// The grab range is compared with a squared distance, so the tuned value is itself a square: 4
// means two units away.
constexpr u32 kTuningGrabRange = 3708, kTuningGravity = 1044;
constexpr u32 kTuningMass[5] = {3512, 3516, 3520, 3524, 3528};
constexpr u32 kTuningMassContainer = 3320, kTuningMassExplosive = 3508, kTuningMassOther = 3492;
// The strike speed is a plain float speed that damage_struck squares before comparing. The damage
// cooldown is read as an integer word, not a float.
constexpr u32 kTuningStrikeSpeed = 3548, kTuningDamageCooldown = 3532, kTuningDamage = 3536;
constexpr u32 kTuningBonusDamage = 3540, kTuningBonusLevel = 3544, kTuningGrabReach = 3732;

// Kind substrings of the placement's full name.
constexpr char16_t kSpecialKinds[2][12] = {u"glass", u"crystal"};
// The order matches kTuningMass index by index and sets priority: a name holding both "small" and
// "heavy" gets the "small" mass, because the search stops at the first match.
constexpr char16_t kMassKinds[5][12] = {u"tiny", u"small", u"medium", u"large", u"heavy"};
constexpr char16_t kImpactSound[] = u"prop_impact";
constexpr char16_t kBreakNode[] = u"break_effect";
constexpr char16_t kBreakClip[] = u"break";
constexpr char16_t kDestroyLink[] = u"on_destroy";
constexpr char16_t kDestroySound[] = u"prop_destroy";
constexpr u32 kPlacementFullName = 32;
// The profile store's counters a prop thrown at a target counts on.
constexpr u32 kProfileCounters = 108;

template <typename T>
T& F(u32 e, u32 offset) {
    return ref<T>(e + offset);
}

u32 tuning_word(u32 offset, u32 sp) { return ref<u32>(lo32(f_0022f7b8(0, 0, 0, 0, sp)) + offset); }

// Only the low byte of a result counts as the boolean, so 0x100 reads as false.
bool yes(uint64_t r) { return (lo32(r) & 0xFF) != 0; }

// The answer of an object's slot; a slot the object's table leaves empty answers false.
bool answers(u32 obj, u32 slot, u32 sp) {
    // Table entries are four bytes wide, and the slot is checked for zero first because not each
    // object a prop meets has to fill it.
    if (!obj || !ref<u32>(E(obj).vtable + 4 * slot)) return false;
    return yes(vcall(obj, slot, 0, 0, 0, sp));
}

u32 player_of(u32 self, u32 sp) { return lo32(f_00177ff8(self, 0, 0, 0, sp)); }
bool held_by_player(u32 self, u32 sp) {
    const u32 p = player_of(self, sp);
    return p && lo32(f_00187540(p, 0, 0, 0, sp)) == self;
}

// Callers must compare this with squared thresholds: kImpactSoundSpeed of 4 is a speed of 2,
// kAwakeSpeed of 0.01 a speed of 0.1. A prop without a body counts as standing still.
float squared_speed(u32 self) {
    const u32 body = E(self).body.ptr.obj;
    if (!body) return 0.0f;
    GuestVector v{};
    body_linear_velocity(body, gaddr(&v));
    return v.v[0] * v.v[0] + v.v[1] * v.v[1] + v.v[2] * v.v[2];
}

bool kind_contains(u32 self, const char16_t* text, u32 sp) {
    const u32 p = E(self).placement.ptr.obj;
    if (!p) return false;
    // The search answers -1 when the text is absent, so index 0, a match at the very start of the
    // name, has to count as found.
    return s32(lo32(f_0013518c(p + kPlacementFullName, gaddr(text), 0, 0, sp))) >= 0;
}

// Emptying the handle also reopens it: f_00134798 records a struck entity only while this one is
// null.
void empty_struck(u32 self, u32 sp) {
    SharedPtr none{};
    ent::shared_empty(none, sp);
    ent::shared_replace(F<SharedPtr>(self, kStruck), none, sp);
}

// The half extents the entity's shape handle was made with.
bool half_extents(u32 self, float out[3]) {
    // Without a shape handle the output array stays unset, so callers must test the answer before
    // reading it.
    const u32 handle = E(self).shape.ptr.obj;
    if (!handle) return false;
    for (int i = 0; i < 3; i++) out[i] = ref<ShapeHandle>(handle).size[i];
    return true;
}

GuestVector add_scaled(const GuestVector& o, const GuestTransform& t, const float k[3]) {
    GuestVector r = o;
    // The offset is given in the transform's own axes; the rows turn it into world axes before it
    // is added. With no rotation, an offset of (0, 1.2, 0.3) simply adds 1.2 to y and 0.3 to z.
    for (int i = 0; i < 3; i++) r.v[i] += t.rows[i][0] * k[0] + t.rows[i][1] * k[1] + t.rows[i][2] * k[2];
    return r;
}

bool clear(u32 self, const GuestVector& a, const GuestVector& b, u32 sp) {
    return yes(f_0021c7d0(E(self).world, gaddr(&a), gaddr(&b), 0, StackArgs(sp, {kGrabRayMask, self}).sp));
}

// The grab hint's conditions (update step 6).
void grab_hint(u32 self, u32 sp) {
    HotspotEntity& h = ref<HotspotEntity>(self);
    // Both results are cleared first, so each early return below leaves the hint off.
    F<u8>(self, kGrabLineClear) = 0;
    h.markersEnabled = 0;
    const u32 player = player_of(self, sp);
    if (!player) return;
    const bool idle = yes(f_001870cc(player, 0, 0, 0, sp));
    // A player who fails the f_001870cc test can go on only while holding this very prop. That
    // case can still set kGrabLineClear, but the markers stay off.
    if (!idle && !held_by_player(self, sp)) return;
    const GuestVector at = ent::position(self, sp), eye = ent::position(player, sp);
    const float dx = at.v[0] - eye.v[0], dy = at.v[1] - eye.v[1], dz = at.v[2] - eye.v[2];
    const float d = dx * dx + dy * dy + dz * dz;
    // Squared values on both sides. The lower bound is exclusive and starts at 0, and the negated
    // form also rejects a NaN distance.
    if (!(d > F<float>(self, kGrabRangeLow) && d <= F<float>(self, kGrabRangeHigh))) return;
    GuestVector axis{};
    f_0017e868(gaddr(&axis), player, 0, 0, sp);
    const float len = std::sqrt(d);
    // Dividing by the length gives the cosine of the angle to the facing axis, taking that axis as
    // unit length, so 0.5 accepts props within 60 degrees. The length test keeps the division away
    // from zero.
    if (!(len > 0.0f) || !((dx * axis.v[0] + dy * axis.v[1] + dz * axis.v[2]) / len > kGrabFacing)) return;
    const u32 pbody = E(player).body.ptr.obj;
    if (!pbody) return;
    GuestTransform t{};
    body_transform(pbody, gaddr(&t));
    const GuestVector o{{t.origin[0], t.origin[1], t.origin[2], 0}};
    const float k[3] = {kProbeSide, kProbeUp, kProbeForward};
    // The prop's radius extends the forward reach of the second probe point, so a bigger prop is
    // probed from further out.
    const float s = asf(lo32(vcall(self, EntitySlot::Radius, 0, 0, 0, sp)));
    const float k2[3] = {kGrabFacing, kGrabFacing, ent::tuning(kTuningGrabReach, sp) + s};
    const GuestVector a = add_scaled(o, t, k), b = add_scaled(a, t, k2);
    // Four segments must be clear: eye to prop directly, then the detour from eye to a, a to b and
    // b to prop. One blocked segment is enough to withhold the hint.
    if (!clear(self, eye, at, sp) || !clear(self, a, b, sp) || !clear(self, b, at, sp) ||
        !clear(self, eye, a, sp))
        return;
    F<u8>(self, kGrabLineClear) = 1;
    if (idle) h.markersEnabled = 1;
}

// The damage to the struck entity (update step 2).
void damage_struck(u32 self, u32 sp) {
    const u32 victim = F<SharedPtr>(self, kStruck).obj;
    if (!victim) return;
    const u32 type = E(victim).typeId;
    const float strike = ent::tuning(kTuningStrikeSpeed, sp);
    // These two types are damaged on any recorded contact, whatever its speed and even during the
    // cooldown.
    const bool always = type == kContainerType || type == kExplosiveType;
    // Other types need a fast contact and an expired cooldown. With a tuned speed of 3 the stored
    // squared speed must exceed 9.
    if (always || (F<float>(self, kContactSpeed) > strike * strike && F<s32>(self, kDamageCooldown) <= 0)) {
        F<s32>(self, kDamageCooldown) = s32(tuning_word(kTuningDamageCooldown, sp));
        u8 hit[112] = {};
        f_0011de28(gaddr(hit), 0, 0, 0, sp);
        float amount = ent::tuning(kTuningDamage, sp);
        const u32 player = player_of(self, sp);
        // The bonus needs both an owning player and a high enough modelLevel; it raises the amount
        // and also decides whether contact data travels with the hit.
        const bool bonus =
            player && ref<Player>(player).modelLevel >= s32(tuning_word(kTuningBonusLevel, sp));
        if (bonus) amount += ent::tuning(kTuningBonusDamage, sp);
        f_0011de9c(gaddr(hit), self, fbits(amount), 0, sp);
        u32 second = 1;
        if (bonus) {
            // These are the 32 bytes f_00134798 saved from the contact record, and they fill bytes
            // 20 to 51 of the hit. Without the bonus the hit is flagged as carrying no contact
            // instead.
            std::memcpy(hit + 20, ptr<void>(self + kContact), 32);
            second = load32(self + 524);
        } else {
            f_0011e300(gaddr(hit), kHitFlagNoContact, 1, 0, sp);
        }
        vcall(victim, EntitySlot::TakeHit, gaddr(hit), second, 0, sp);
    }
    // Emptied even when no damage was dealt, so a contact that was too slow is dropped and not
    // tried again next frame.
    empty_struck(self, sp);
}

}  // namespace

// Build (object, placement object).
GUEST_FN(f_00135d68) {
    const u32 self = r0;
    f_00126348(self, r1, r2, r3, sp);
    f_00178014(self, kBuildFlags, 1, 0, sp);
    F<u8>(self, kImpactPending) = 0;
    const bool special = yes(f_001359d8(self, 0, 0, 0, sp));
    // Glass and crystal props break on impact whatever the tuning says; the tuning byte decides
    // for the rest.
    F<u8>(self, kBreakOnImpact) =
        special ? 1 : ref<u8>(lo32(f_0022f7b8(0, 0, 0, 0, sp)) + kTuningBreakOnImpact);
    ref<HotspotEntity>(self).markersEnabled = 0;
    F<u8>(self, kGrabHint) = 1;
    F<float>(self, kGrabRangeLow) = kInitialRange;
    F<float>(self, kGrabRangeHigh) = ent::tuning(kTuningGrabRange, sp);
    // A prop without a placement stops here with the plain collision values: no shape swap,
    // continuous collision or mass set-up is run for it.
    if (!E(self).placement.ptr.obj) {
        E(self).collisionGroup = kPlainGroup;
        E(self).collisionMask = kPlainMask;
        return ret(self);
    }
    E(self).collisionGroup = special ? kSpecialGroup : kPlainGroup;
    E(self).collisionMask = special ? kSpecialMask : kPlainMask;
    vcall(self, kGroupSlot, u32(E(self).collisionGroup), 0, 0, sp);
    const u32 holder = E(self).model.ptr.obj;
    const u32 model = holder ? ref<ModelHolder>(holder).node : 0;
    vcall(self, kModelNodeSlot, model, 0, 1, sp);
    float half[3];
    if (ref<u8>(lo32(f_0022f7b8(0, 0, 0, 0, sp)) + kTuningSphereShape) && half_extents(self, half)) {
        // Half the box's diagonal, so the sphere encloses the whole box: half extents 1, 2 and 2
        // give a radius of 3.
        const float radius = std::sqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]);
        SharedPtr sphere{};
        f_001a6a10(gaddr(&sphere), fbits(radius), 0, 0, sp);
        f_00178598(self, gaddr(&sphere), 0, 0, sp);
        shared_release(sphere, sp);
    }
    // The extents are read again because the sphere may have just replaced the shape they came
    // from.
    if (half_extents(self, half)) {
        const float v = std::min(half[0], std::min(half[1], half[2]));
        // A thinnest half extent of 0.1 gives a motion threshold of 0.05. Thin props need this
        // because a fast one could otherwise cross a wall between two steps.
        if (v < kCcdExtent) f_001780cc(self, fbits(v), fbits(v * kCcdFactor), 0, sp);
    }
    f_001269fc(self, 0, 0, 0, sp);
    f_001278a4(self, model, 0, 0, sp);
    // Runs after the shape is settled, since the inertia is computed from it; the zero argument
    // asks for the normal mass.
    f_0013585c(self, 0, 0, 0, sp);
    return ret(self);
}

// Mass set-up (object, zero-mass request).
GUEST_FN(f_0013585c) {
    const u32 self = r0;
    const u32 body = E(self).body.ptr.obj;
    if (!body) return ret(self);
    const GuestVector zero{};
    // Both the tuning byte and the caller's request are needed. Bullet treats a body of zero mass
    // as static, and its gravity is cleared as well.
    if (ref<u8>(lo32(f_0022f7b8(0, 0, 0, 0, sp)) + kTuningStaticWhenHeld) && r1) {
        f_0026ab74(body, fbits(0.0f), gaddr(&zero), 0, sp);
        f_0026afa8(body, gaddr(&zero), 0, 0, sp);
        return ret(self);
    }
    const float mass = asf(lo32(f_001356a4(self, 0, 0, 0, sp)));
    GuestVector inertia{{kInertiaStart, kInertiaStart, kInertiaStart, kInertiaStart}};
    // The inertia comes from the library's shape inside the entity's shape handle.
    const u32 handle = E(self).shape.ptr.obj;
    // Without a shape the inertia stays zero, which Bullet takes as a body that cannot be turned
    // by torque.
    if (const u32 shape = handle ? ref<ShapeHandle>(handle).shape.ptr.obj : 0)
        f_001a4408(shape, fbits(mass), gaddr(&inertia), 0, sp);
    f_0026ab74(body, fbits(mass), gaddr(&inertia), 0, sp);
    f_0026aab4(body, fbits(0.0f), fbits(kAngularDamping), 0, sp);
    if (!yes(f_00178d68(self, 0, 0, 0, sp))) {
        // The tuned value goes in as the y component unchanged, so its sign sets the direction.
        const GuestVector g{{0.0f, ent::tuning(kTuningGravity, sp), 0.0f, 0.0f}};
        f_0026afa8(body, gaddr(&g), 0, 0, sp);
    }
    return ret(self);
}

// Mass of the kind (object) -> float.
GUEST_FN(f_001356a4) {
    const u32 self = r0;
    if (!E(self).placement.ptr.obj) return retf(kDefaultMass);
    // A size word in the name wins over the entity type: a container named "heavy" gets the
    // "heavy" mass, not the container's.
    for (u32 i = 0; i < 5; i++)
        if (kind_contains(self, kMassKinds[i], sp)) return retf(ent::tuning(kTuningMass[i], sp));
    const u32 type = E(self).typeId;
    return retf(ent::tuning(type == kContainerType   ? kTuningMassContainer
                            : type == kExplosiveType ? kTuningMassExplosive
                                                     : kTuningMassOther,
                            sp));
}

// Special-kind test (object) -> bool.
GUEST_FN(f_001359d8) {
    return ret(kind_contains(r0, kSpecialKinds[0], sp) || kind_contains(r0, kSpecialKinds[1], sp) ? 1 : 0);
}

// Per-frame update (object, dt).
GUEST_FN(f_00134a04) {
    const u32 self = r0;
    const s32 dt = s32(r1);
    f_001261e8(self, r1, r2, r3, sp);
    f_0017d0d4(self, 0, 0, 0, sp);
    // Damage goes out before the pending impact is handled, because the impact call ends this
    // update early and may remove the prop.
    damage_struck(self, sp);
    if (F<u8>(self, kImpactPending)) {
        // Cleared before the call, so one impact triggers the slot once.
        F<u8>(self, kImpactPending) = 0;
        vcall(self, kImpactSlot, 0, 0, 0, sp);
        return ret(self);
    }
    vcall(self, EntitySlot::StationOperation, r1, 0, 0, sp);
    if (squared_speed(self) > kAwakeSpeed) f_00178014(self, kAwakeFlags, 1, 0, sp);
    for (u32 at : {kDamageCooldown, kImpactSoundCooldown})
        if (F<s32>(self, at) > 0) F<s32>(self, at) -= dt;
    if (F<u8>(self, kGrabHint)) grab_hint(self, sp);
    return ret(self);
}

// Contact (object, contact record of the other object).
GUEST_FN(f_00134798) {
    const u32 self = r0, record = r1;
    f_0017d114(self, record, 0, 0, sp);
    const u32 other = record ? lo32(f_001a35a0(record, 0, 0, 0, sp)) : 0;
    // Taken once at the start, since kFlying is cleared at the end: only the first contact of a
    // flight can damage, break or sound here.
    const bool live = F<u8>(self, kFlying) && !F<u8>(self, kBroken);
    if (other) {
        if (!live) return ret(self);
        const bool slot12 = answers(other, EntitySlot::BoolQuery12, sp);
        const u32 type = E(other).typeId;
        if (slot12 || type == kContainerType || type == kExplosiveType) {
            // Counted for each such contact, even when the lines below record no struck entity.
            if (slot12) f_001fcf10(lo32(f_001bb50c(0, 0, 0, 0, sp)) + kProfileCounters, 0, 0, 0, sp);
            if (F<u8>(self, kMayDamage) && F<u8>(self, kFlying) && !F<SharedPtr>(self, kStruck).obj) {
                SharedPtr handle{};
                f_00224750(gaddr(&handle), E(self).world, other, 0, sp);
                ent::shared_replace(F<SharedPtr>(self, kStruck), handle, sp);
                // The speed is stored now because the collision will have changed it by the time
                // damage_struck reads it in the next update.
                F<float>(self, kContactSpeed) = squared_speed(self);
                std::memcpy(ptr<void>(self + kContact), ptr<void>(record + 32), 16);
                std::memcpy(ptr<void>(self + kContact + 16), ptr<void>(record + 64), 16);
            }
        }
        if (F<u8>(self, kBreakOnImpact))
            F<u8>(self, kImpactPending) = 1;
        else
            f_001345e4(self, other, 0, 0, sp);
    } else if (record && load32(record) == 0xFFFFFFFFu && live && F<u8>(self, kBreakOnImpact)) {
        // No entity was hit, but a record whose first word is all ones still breaks the prop. Like
        // the case above it only sets a flag, and f_00134a04 acts on it.
        F<u8>(self, kImpactPending) = 1;
    }
    if (live) F<u8>(self, kFlying) = 0;
    return ret(self);
}

// Contact, short form (object, contact record).
GUEST_FN(f_00134764) {
    const u32 self = r0;
    const u32 other = r1 ? lo32(f_001a35a0(r1, 0, 0, 0, sp)) : 0;
    // This form leaves the flight, damage and break state alone; props that break on impact stay
    // silent here.
    if (other && !F<u8>(self, kBreakOnImpact)) f_001345e4(self, other, 0, 0, sp);
    return ret(self);
}

// Impact sound (object, other): a fast bump into something that answers, once per cooldown.
GUEST_FN(f_001345e4) {
    const u32 self = r0, other = r1;
    if (!answers(other, EntitySlot::ContactQuery, sp) && !answers(other, kContactAnswerSlot, sp))
        return ret(self);
    // A held prop makes no sound, so carrying it along a wall stays quiet.
    if (held_by_player(self, sp) || !(squared_speed(self) > kImpactSoundSpeed) ||
        F<s32>(self, kImpactSoundCooldown) > 0)
        return ret(self);
    cu::LocalText sound(kImpactSound, sp);
    f_0017e1e8(self, sound.addr(), 0, 1, sp);
    F<s32>(self, kImpactSoundCooldown) = kImpactSoundCooldown0;
    return ret(self);
}

// Break (object).
GUEST_FN(f_00135ad0) {
    const u32 self = r0;
    if (yes(f_001359d8(self, 0, 0, 0, sp))) {
        // The special kinds leave by this branch: position and axis are read while the prop is
        // still in place, the type-77 entity takes its spot, and no clip is played.
        const GuestVector at = ent::position(self, sp);
        GuestVector up{};
        f_0017ea40(gaddr(&up), self, 0, 0, sp);
        SharedPtr spawned{};
        f_002262cc(gaddr(&spawned), E(self).world, kBreakSpawnType, gaddr(&at),
                   StackArgs(sp, {gaddr(&up)}).sp);
        shared_release(spawned, sp);
        vcall(self, EntitySlot::Remove, 0, 0, 0, sp);
        return ret(self);
    }
    // From here f_00134798 ignores contacts, and clearing kGrabHint below keeps the update from
    // switching the markers back on.
    F<u8>(self, kBroken) = 1;
    ref<HotspotEntity>(self).markersEnabled = 0;
    F<u8>(self, kGrabLineClear) = 0;
    F<u8>(self, kGrabHint) = 0;
    const u32 world = E(self).world;
    const u32 scene = world ? ref<GameWorld>(world).levelMode.ptr.obj : 0;
    if (const u32 holder = scene ? lo32(vcall(scene, kSceneGroupSlot, 1, 0, 0, sp)) : 0) {
        cu::LocalText name(kBreakNode, sp);
        const u32 node = lo32(f_0005984c(holder, name.addr(), 1, 0, sp));
        if (node && scene::is_a(node, CLASS_GROUP, sp) && E(self).model.ptr.obj)
            f_00059948(E(self).model.ptr.obj, node, 0, 0, sp);
    }
    // The break clip plays on the model the break effect has just become.
    vcall(self, EntitySlot::PlayClip, gaddr(kBreakClip), 0, 0, sp);
    f_00178450(self, 0, 0, 0, sp);
    // The same test that withholds gravity in f_0013585c also leaves the velocities untouched
    // here.
    if (!yes(f_00178d68(self, 0, 0, 0, sp)))
        if (const u32 body = E(self).body.ptr.obj) {
            const GuestVector v{{kVelocityBlock, kVelocityBlock, kVelocityBlock, 0}};
            body_set_linear_velocity(body, gaddr(&v));
            body_set_angular_velocity(body, gaddr(&v));
        }
    return ret(self);
}

// Destroy (object).
GUEST_FN(f_00135434) {
    const u32 self = r0;
    // On an explosive, slot 96 is f_001255e4, which arms it, so its explosion follows on the next
    // update.
    vcall(self, kDestroySlot, 0, 0, 0, sp);
    f_0017fb08(self, 0, 0, 0, sp);
    scripted::register_links(self, kDestroyLink, sp);
    f_0017863c(self, 0, 0, 0, sp);
    if (held_by_player(self, sp)) f_0018f1c4(player_of(self, sp), 0, 0, 0, sp);
    const GuestVector at = ent::position(self, sp);
    cu::LocalText sound(kDestroySound, sp);
    // Played at a position and not on the entity, unlike the impact sound.
    f_001c9ac0(sound.addr(), gaddr(&at), 0, 0, sp);
    return ret(self);
}

GUEST_FN(f_001345c8) { return vcall(r0, EntitySlot::Remove, r1, r2, r3, sp); }
GUEST_FN(f_001345dc) { return ret(load32(r0)); }

// String search (string, text, length) -> index in characters, 0 for an empty text, -1 when
// absent or longer than the string.
GUEST_FN(f_0013512c) {
    const WString& s = ref<WString>(r0);
    const u32 text = r1, n = r2;
    if (n == 0) return ret(0);
    // The first test keeps the unsigned subtraction from wrapping; the second compares characters,
    // as the string's byte length is halved.
    if (s.end < s.begin || n > (s.end - s.begin) / 2) return ret(0xFFFFFFFFu);
    const u32 at = lo32(f_00042e54(s.begin, s.end, text, text + 2 * n, sp));
    // A result equal to the end means not found. With begin at 100 and a match at 106, the index
    // is 3.
    return ret(at == s.end ? 0xFFFFFFFFu : (at - s.begin) / 2);
}
GUEST_FN(f_0013518c) {
    // Counts 16-bit units up to the terminating zero, so the text must be terminated. An empty one
    // gives index 0, which kind_contains would take as a match.
    u32 n = 0;
    while (ref<u16>(r1 + 2 * n)) n++;
    return f_0013512c(r0, r1, n, 0, sp);
}
