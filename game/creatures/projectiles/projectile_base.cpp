// The projectile base: an entity that is also a physics action. Once per physics sub-step its
// flight step moves it along its forward axis, adds its drift and tests the path for hits (a
// sphere sweep or a ray); a hit goes to its hit operations by the kind of body struck. Once per
// frame it ages, counts down its hit list and is removed when its lifetime has run out.
#include <cstdio>

#include "game/creatures/projectiles/projectile_layout.h"
#include "game/creatures/ragdoll/hit_record.h"
#include "game/creatures/ragdoll/ragdoll_rig.h"
#include "game/world/collision_shapes.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/body_adapter.h"
#include "game/world/physics/shape_adapter.h"
#include "game/world/physics/world_adapter.h"
#include "guest_data.h"
#include "host.h"
#include "protos.h"

GUEST_TABLE(vt_Projectile, f_0017420c, f_001746b4, f_00137b98, f_00173d30, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_001741f8, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_0017dfdc, f_00174724, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98,
            f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137bcc,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98, f_00137bcc,
            f_0017f9a8, f_00137bcc, f_00137bcc, f_00173d64, f_00173d9c, f_001743ac, f_00173d70, f_00173dac,
            f_00173d68, f_00173d8c, f_00173d94, f_0017456c, f_00173f50, f_00173ed0, f_00173e14, f_00173db4);
GUEST_TABLE(vt_ProjectileMotionState, f_00174204, f_001746ac, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_ProjectilePointEvents, f_00173da8);
GUEST_TABLE(vt_ProjectileIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);
GUEST_TABLE(vt_ProjectileAction, f_001741fc, f_001746a4, f_0017482c, f_00173e10);

namespace {

// c0 and c1: the neutral value of the flight fields and the default speed.
constexpr float kNeutral = 0.0f, kDefaultSpeed = 20.0f;
// The forward axis is the body's rotation applied to (k, k, 1): its local z axis.
constexpr float kForwardK = 0.0f;
// Scale of the frame time handed to UpdateVisual. The positions the flight step writes carry the
// forward axis' constant k as their fourth word.
constexpr float kVisualScale = 1.0f;
// Trace lines: the first calls, then every this many.
constexpr u32 kTraceFirst = 8, kTraceEvery = 500;
constexpr s32 kTagEntity = 0, kTagStatic = -1;

Projectile& P(u32 self) { return ref<Projectile>(self); }
bool yes(u64 r) { return (lo32(r) & 0xFF) != 0; }
bool ask(u32 self, u32 slot, u32 sp) { return yes(vcall(self, slot, 0, 0, 0, sp)); }
void remove(u32 self, u32 sp) { vcall(self, EntitySlot::Remove, 0, 0, 0, sp); }
u32 physics_world(u32 self) {
    const u32 world = P(self).base.world;
    return world ? ref<GameWorld>(world).physicsWorld : 0;
}
u32 owner_of(u32 self) { return P(self).base.owner.ptr.obj; }

void set_vtables(Projectile& p) {
    p.base.vtable = gaddr(vt_Projectile);
    p.base.motionStateVtable = gaddr(vt_ProjectileMotionState);
    p.base.pointEventVtable = gaddr(vt_ProjectilePointEvents);
    p.base.intervalEventVtable = gaddr(vt_ProjectileIntervalEvents);
    p.actionVtable = gaddr(vt_ProjectileAction);
}

// The type-76 impact effect at the point, facing the normal; its handle is not kept.
void impact_effect(u32 self, u32 point, u32 normal, u32 sp) {
    SharedSlot effect{};
    f_002262cc(gaddr(&effect), P(self).base.world, IMPACT_EFFECT_TYPE, point, StackArgs(sp, {normal}).sp);
    f_00065634(gaddr(&effect), 0, 0, 0, sp);
}

// A kind-2 record for a receiver: from the player unless the shot carries its own damage,
// rated by the owner, pushed along the shot's forward axis.
void weapon_record(u32 self, HitRecord& h, u32 object, u32 point, u32 normal, u32 sp) {
    f_0011de28(gaddr(&h), 0, 0, 0, sp);
    const u32 source =
        ask(self, ProjectileSlot::CarriesOwnDamage, sp) ? 0 : lo32(f_00177ff8(self, 0, 0, 0, sp));
    GuestVector forward{};
    f_0017e868(gaddr(&forward), self, 0, 0, sp);
    f_0011e220(gaddr(&h), source, owner_of(self), u32(P(self).shotId),
               StackArgs(sp, {object, point, gaddr(&forward), normal}).sp);
}

void hit_found(u32 self, u32 object, const GuestVector& point, const GuestVector& normal, u32 sp) {
    const u32 tag = object ? body_owner_record(object) : 0;
    if (!tag) return;  // a body the game did not tag
    vcall(self, ProjectileSlot::OnHit, tag, gaddr(&point), gaddr(&normal), sp);
}

}  // namespace

// ---- construction and destruction ----

// Constructor (this, world, type id).
GUEST_FN(f_001742dc) {
    f_0017d198(r0, r1, r2, 0, sp);
    Projectile& p = P(r0);
    set_vtables(p);
    p.range = kNeutral;
    p.speed = kDefaultSpeed;
    p.radius = p.damage = p.distance = kNeutral;
    p.lifetimeMs = PROJECTILE_LIFETIME_MS;
    p.spinPhaseMs = 0;
    p.syncBody = 1;
    p.drift[0] = p.drift[1] = p.drift[2] = kNeutral;
    p.spare = kNeutral;
    p.rehitIntervalMs = 0;
    for (int i = 0; i < 4; i++) p.hitTimersMs[i] = 0, p.hitList[i] = 0;
    p.linkedObject = 0;
    p.shotId = -1;
    p.base.flags |= PROJECTILE_FLAGS;
    return ret(r0);
}

// Base-object destructor (this): the action leaves the physics world, the linked object is
// released, then the entity goes.
GUEST_FN(f_00174274) {
    Projectile& p = P(r0);
    set_vtables(p);
    if (const u32 world = physics_world(r0)) world_remove_action(world, r0 + PROJECTILE_ACTION_OFFSET);
    f_0003da64(p.linkedObject, 0, 0, 0, sp);
    p.linkedObject = 0;
    return f_00180648(r0, 0, 0, 0, sp);
}
GUEST_FN(f_0017420c) { return f_00174274(r0, 0, 0, 0, sp); }
GUEST_FN(f_001741fc) { return f_0017420c(r0 - PROJECTILE_ACTION_OFFSET, 0, 0, 0, sp); }
GUEST_FN(f_00174204) { return f_0017420c(r0 - 4, 0, 0, 0, sp); }
// Deleting destructor (this) and its thunks.
GUEST_FN(f_001746b4) {
    f_0017420c(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_001746a4) { return f_001746b4(r0 - PROJECTILE_ACTION_OFFSET, 0, 0, 0, sp); }
GUEST_FN(f_001746ac) { return f_001746b4(r0 - 4, 0, 0, 0, sp); }
// Frees the object's memory without destroying it.
GUEST_FN(f_00174130) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Reset (this): the entity's set-up; the shot then enters the physics world as an action.
GUEST_FN(f_001741f8) {
    f_0017f5f8(r0, r1, r2, r3, sp);
    if (const u32 world = physics_world(r0)) world_add_action(world, r0 + PROJECTILE_ACTION_OFFSET);
    return ret(r0);
}

// ---- identity and small answers ----

GUEST_FN(f_00173d30) { return ret(r1 == PROJECTILE_CLASS_ID || r1 == ENTITY_CLASS_ID ? 1 : 0); }
GUEST_FN(f_00173d5c) { return ret(r0 - PROJECTILE_ACTION_OFFSET); }
GUEST_FN(f_00173da0) { return ret(owner_of(r0)); }
GUEST_FN(f_00173d68) { return ret(0); }
GUEST_FN(f_00173d8c) { return ret(0); }
GUEST_FN(f_00173dac) { return ret(0); }
GUEST_FN(f_00173d94) { return ret(1); }
GUEST_FN(f_00173d70) {
    return ret(u32(s32(s8(lo32(vcall(r0, ProjectileSlot::KeepsFlyingAfterHit, 0, 0, 0, sp))))));
}
GUEST_FN(f_00173d64) { return ret(0); }
GUEST_FN(f_00173d9c) { return ret(0); }
GUEST_FN(f_00173da8) { return ret(0); }
GUEST_FN(f_00173e10) { return ret(0); }
// GetAcceleration base (out, this): no acceleration.
GUEST_FN(f_00173db4) {
    float* out = ptr<float>(r0);
    out[0] = out[1] = out[2] = out[3] = kNeutral;
    return ret(r0);
}
// Hit-list test (this, tag).
GUEST_FN(f_00173dd0) {
    for (u32 t : P(r0).hitList)
        if (t == r1) return ret(1);
    return ret(0);
}

// ---- flight ----

// Flight step thunk from the action interface (action, collision world, time step).
GUEST_FN(f_0017482c) { return f_00174834(r0 - PROJECTILE_ACTION_OFFSET, r1, r2, r3, sp); }

// Flight step (this, collision world, time step in seconds).
GUEST_FN(f_00174834) {
    const u32 self = r0;
    if (aim_trace_on()) {
        static u32 n = 0;
        ++n;
        if (n <= kTraceFirst || n % kTraceEvery == 0)
            std::fprintf(stderr, "[AIM_PROJECTILE_SIM] this=%08x world=%08x n=%u\n", self, r1, n);
    }
    Projectile& p = P(self);
    // A shot already taken out of play flies no further (its action leaves with the object).
    if (p.base.flags & EF_REMOVED) return ret(0);
    const float dt = asf(r2);
    const float step = p.speed * dt;
    p.distance += step;
    if (p.range != 0.0f && p.distance > p.range) return vcall(self, EntitySlot::Remove, 0, 0, 0, sp);
    const u32 body = p.base.body.ptr.obj;
    if (!body) return ret(0);
    GuestVector rows[3];
    for (int i = 0; i < 3; i++) body_basis_row(body, i, gaddr(&rows[i]));
    float dir[3];
    for (int i = 0; i < 3; i++) dir[i] = kForwardK * rows[i].v[0] + kForwardK * rows[i].v[1] + rows[i].v[2];
    const GuestVector pos = ref<GuestVector>(lo32(vcall(self, EntitySlot::GetPosition, 0, 0, 0, sp)));
    GuestVector acc{};
    call_ind(ref<u32>(p.base.vtable + 4 * ProjectileSlot::GetAcceleration), gaddr(&acc), self, 0, 0, sp);
    for (int i = 0; i < 3; i++) p.drift[i] += acc.v[i] * dt;
    GuestVector final_pos{};
    for (int i = 0; i < 3; i++) final_pos.v[i] = pos.v[i] + dir[i] * step + p.drift[i] * dt;
    final_pos.v[3] = kForwardK;
    body_set_origin(body, gaddr(&final_pos));
    if (p.syncBody) f_0017802c(self, 0, 0, 0, sp);
    return vcall(self, ProjectileSlot::Collide, gaddr(&pos), gaddr(&final_pos), 0, sp);
}

// Collide by sphere sweep (this, from, to).
GUEST_FN(f_001743ac) {
    const Projectile& p = P(r0);
    const u32 world = physics_world(r0);
    if (!world) return ret(0);
    alignas(16) u8 memory[PHYSICS_SPHERE_SIZE];
    const u32 shape = sphere_shape_construct(gaddr(memory), p.radius);
    GuestTransform a{}, b{};
    for (int i = 0; i < 3; i++) {
        a.rows[i][i] = b.rows[i][i] = 1.0f;
        a.origin[i] = ptr<float>(r1)[i];
        b.origin[i] = ptr<float>(r2)[i];
    }
    ClosestConvexResultRecord record{};
    record.base = {gaddr(vt_ClosestConvexResultCallback), 1.0f, p.base.collisionGroup, p.base.collisionMask};
    record.convexFromWorld = ref<GuestVector>(r1);
    record.convexToWorld = ref<GuestVector>(r2);
    world_convex_sweep(world, shape, gaddr(&a), gaddr(&b), gaddr(&record), 0.0f, sp);
    shape_destruct(shape);
    if (record.base.closestHitFraction < 1.0f && record.hitCollisionObject)
        hit_found(r0, record.hitCollisionObject, record.hitPointWorld, record.hitNormalWorld, sp);
    return ret(0);
}

// Collide by ray (this, from, to).
GUEST_FN(f_00174144) {
    const Projectile& p = P(r0);
    const u32 world = physics_world(r0);
    if (!world) return ret(0);
    RayResultRecord record{};
    record.vtable = gaddr(vt_ClosestRayResultCallback);
    record.closestHitFraction = 1.0f;
    record.collisionFilterGroup = p.base.collisionGroup;
    record.collisionFilterMask = p.base.collisionMask;
    record.rayFromWorld = ref<GuestVector>(r1);
    record.rayToWorld = ref<GuestVector>(r2);
    f_0023e12c(world, gaddr(&record.rayFromWorld), gaddr(&record.rayToWorld), gaddr(&record), sp);
    if (record.collisionObject)
        hit_found(r0, record.collisionObject, record.hitPointWorld, record.hitNormalWorld, sp);
    return ret(0);
}

// ---- hits ----

// OnHit (this, tag, point, normal): the hit list, then the receiver by the tag's kind.
GUEST_FN(f_0017456c) {
    Projectile& p = P(r0);
    const u32 tag = r1;
    const bool flies = ask(r0, ProjectileSlot::KeepsFlyingAfterHit, sp);
    int free_entry = -1;
    for (int i = 0; i < 4; i++)
        if (!p.hitList[i] && free_entry < 0) free_entry = i;
    if (flies && (lo32(f_00173dd0(r0, tag, 0, 0, sp)) || free_entry < 0)) return ret(0);
    if (free_entry >= 0) {
        p.hitList[free_entry] = tag;
        p.hitTimersMs[free_entry] = p.rehitIntervalMs;
    }
    const s32 kind = ref<BodyOwnerRecord>(tag).kind;
    const u32 object = ref<BodyOwnerRecord>(tag).pointer;
    if (kind == kTagEntity)
        vcall(r0, ProjectileSlot::HitEntity, object, r2, r3, sp);
    else if (kind > 0)
        vcall(r0, ProjectileSlot::HitRagdollBody, object, r2, r3, sp);
    else if (kind == kTagStatic)
        vcall(r0, ProjectileSlot::HitStatic, r2, r3, 0, sp);
    return ret(0);
}

// HitStatic (this, point, normal).
GUEST_FN(f_00173ed0) {
    if (!(ask(r0, ProjectileSlot::KeepsFlyingAfterHit, sp) &&
          ask(r0, ProjectileSlot::KeepsFlyingAfterImpact, sp)))
        remove(r0, sp);
    impact_effect(r0, r1, r2, sp);
    return ret(0);
}

// HitEntity (this, target, point, normal).
GUEST_FN(f_00173f50) {
    const u32 self = r0, target = r1, point = r2, normal = r3;
    if (!target) return ret(0);
    if (yes(vcall(target, ReceiverSlot::IsProjectileSurface, point, normal, 0, sp))) {
        impact_effect(self, point, normal, sp);
        if (!(ask(self, ProjectileSlot::KeepsFlyingAfterHit, sp) &&
              ask(self, ProjectileSlot::KeepsFlyingAfterImpact, sp)))
            remove(self, sp);
        return ret(0);
    }
    HitRecord h;
    if (yes(vcall(target, ReceiverSlot::AcceptsDirectDamage, point, 0, 0, sp)) &&
        ask(self, ProjectileSlot::CarriesOwnDamage, sp)) {
        f_0011de28(gaddr(&h), 0, 0, 0, sp);
        f_0011de9c(gaddr(&h), owner_of(self), fbits(P(self).damage), 0, sp);
        if (!yes(vcall(target, RigOwnerSlot::AbsorbHit, gaddr(&h), 0, 0, sp)))
            vcall(target, EntitySlot::TakeHit, gaddr(&h), 0, 0, sp);
    } else {
        weapon_record(self, h, 0, point, normal, sp);
        vcall(target, EntitySlot::TakeHit, gaddr(&h), 0, 0, sp);
    }
    if (!ask(self, ProjectileSlot::KeepsFlyingAfterHit, sp)) remove(self, sp);
    return ret(0);
}

// HitRagdollBody (this, body, point, normal): only a body of a rig, and only with an owner.
GUEST_FN(f_00173e14) {
    const u32 self = r0, body = r1;
    if (!body || !ref<RagdollBody>(body).rig || !owner_of(self)) return ret(0);
    HitRecord h;
    weapon_record(self, h, body, r2, r3, sp);
    f_00114650(ref<RagdollBody>(body).rig, gaddr(&h), owner_of(self), u32(P(self).shotId), sp);
    return ret(0);
}

// FrameUpdate (this, dtMs).
GUEST_FN(f_00174724) {
    const u32 self = r0, dt = r1;
    f_0017a8d0(self, dt, 0, 0, sp);
    Projectile& p = P(self);
    if (p.lifetimeMs < s32(p.base.timeA)) {
        remove(self, sp);
        return ret(0);
    }
    vcall(self, ProjectileSlot::UpdateProjectile, dt, u32(p.lifetimeMs), 0, sp);
    for (int i = 0; i < 4; i++) {
        if (!p.hitList[i]) continue;
        p.hitTimersMs[i] -= s32(dt);
        if (p.hitTimersMs[i] < 0) p.hitList[i] = 0;
    }
    vcall(self, ProjectileSlot::UpdateVisual, 0, fbits(float(s32(dt)) * kVisualScale), 0, sp);
    return ret(0);
}
