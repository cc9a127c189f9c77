// The ground probe along an entity's own down axis (a ray, or a sphere swept along it), which
// keeps the body at its height above the surface, records the surface normal and what the
// surface belongs to, and takes a carrying entity as the target; and the sphere sweep along a
// direction with its detailed hit record.
#include <cmath>
#include <new>

#include "game/entities/entity_support.h"
#include "game/world/physics/body_adapter.h"
#include "game/world/physics/shape_adapter.h"
#include "game/world/physics/world_adapter.h"
#include "protos.h"

using ent::E;
using ent::position;

namespace {

constexpr float kZero = 0.0f;
constexpr float kOne = 1.0f;
// The body rests at this fraction of the probe length above the surface.
constexpr float kProbeK = 0.5f;
constexpr s32 kSweepGroup = 1024;
constexpr s32 kSweepMask = 23;
constexpr s32 kTagEntity = 0;

struct SweepRecord {
    float distance;
    float minimum;
    float length;
    GuestVector hitPoint;
    float surfacePoint[3];
    float zero40;
    GuestVector hitNormal;
    GuestVector position{};
    float footPoint[3];
    float zero88;
    GuestVector groundNormal;
};
static_assert(sizeof(SweepRecord) == 108 && offsetof(SweepRecord, hitNormal) == 44 &&
              offsetof(SweepRecord, footPoint) == 76 && offsetof(SweepRecord, groundNormal) == 92);

GuestVector up_axis(u32 e) {
    GuestVector u{{kZero, kOne, kZero, kZero}};
    if (const u32 b = E(e).body.ptr.obj) {
        GuestTransform t{};
        body_transform(b, gaddr(&t));
        for (int r = 0; r < 3; r++)
            u.v[r] = t.rows[r][0] * kZero + t.rows[r][1] * kOne + t.rows[r][2] * kZero;
    }
    return u;
}

// A sphere swept between two points without rotation: the closest hit's fraction (1 for none),
// object and normal.
struct Sweep {
    float fraction = kOne;
    u32 object = 0;
    GuestVector point{}, normal{};
};
Sweep sweep_sphere(u32 world, float radius, const GuestVector& from, const GuestVector& to, s32 group,
                   s32 mask, u32 sp) {
    alignas(16) u8 memory[PHYSICS_SPHERE_SIZE];
    const u32 shape = sphere_shape_construct(gaddr(memory), radius);
    GuestTransform a = ent::identity(), b = ent::identity();
    for (int i = 0; i < 3; i++) a.origin[i] = from.v[i], b.origin[i] = to.v[i];
    ClosestConvexResultRecord record{};
    record.base = {gaddr(vt_ClosestConvexResultCallback), kOne, group, mask};
    record.convexFromWorld = from;
    record.convexToWorld = to;
    world_convex_sweep(world, shape, gaddr(&a), gaddr(&b), gaddr(&record), kZero, sp);
    shape_destruct(shape);
    Sweep s;
    s.fraction = record.base.closestHitFraction;
    s.object = record.hitCollisionObject;
    s.point = record.hitPointWorld;
    s.normal = record.hitNormalWorld;
    return s;
}

void not_grounded(Entity& e) {
    e.groundValue = 0;
    e.flags &= ~EF_GROUNDED;
    e.target = 0;
}

void grounded(u32 self, u32 body, const GuestVector& origin, const GuestVector& normal, u32 sp) {
    body_set_origin(body, gaddr(&origin));
    f_0017b4c0(self, 0, 0, 0, sp);
    Entity& e = E(self);
    e.flags |= EF_GROUNDED;
    e.groundNormal = {normal.v[0], normal.v[1], normal.v[2], normal.v[3]};
}

// What the surface belongs to: its ground value, and the target when it carries.
void owner_step(u32 self, u32 object, u32 sp) {
    const u32 tag = object ? body_owner_record(object) : 0;
    if (!tag || ref<s32>(tag) != kTagEntity || !load32(tag + 4)) {
        E(self).groundValue = 0;
        E(self).target = 0;
        return;
    }
    const u32 other = load32(tag + 4);
    E(self).groundValue = s32(lo32(vcall(other, EntitySlot::GroundValue, 0, 0, 0, sp)));
    if (lo32(vcall(other, EntitySlot::CarryQuery, 0, 0, 0, sp)) & 0xFF)
        f_00178054(self, other, 0, 0, sp);
    else
        E(self).target = 0;
}

}  // namespace

// Ground probe (entity, length, sphere radius, mode: 0 ray, else sphere).
GUEST_FN(f_0017ff84) {
    const u32 self = r0;
    const float length = asf(r1), radius = asf(r2);
    const u32 f = E(self).flags;
    if (!((f & EF_PROBE_DUE) || !(f & EF_GROUNDED)) || (f & EF_NO_PROBE)) return ret(0);
    const u32 body = E(self).body.ptr.obj;
    if (!body) return ret(0);
    const GuestVector p = position(self, sp);
    const GuestVector u = up_axis(self);
    const float reach = length + kOne;
    const GuestVector end{
        {p.v[0] - u.v[0] * reach, p.v[1] - u.v[1] * reach, p.v[2] - u.v[2] * reach, p.v[3]}};
    const u32 world = ref<GameWorld>(E(self).world).physicsWorld;
    if (r3 == 0) {
        RayResultRecord record{};
        record.vtable = gaddr(vt_ClosestRayResultCallback);
        record.closestHitFraction = kOne;
        record.collisionFilterGroup = E(self).collisionGroup;
        record.collisionFilterMask = E(self).probeMask;
        record.rayFromWorld = p;
        record.rayToWorld = end;
        world_ray_test(world, gaddr(&record.rayFromWorld), gaddr(&record.rayToWorld), gaddr(&record), sp);
        if (!record.collisionObject) {
            not_grounded(E(self));
        } else {
            const GuestVector& h = record.hitPointWorld;
            const float k = length * kProbeK;
            const GuestVector o{{h.v[0] + u.v[0] * k, h.v[1] + u.v[1] * k, h.v[2] + u.v[2] * k, kZero}};
            grounded(self, body, o, record.hitNormalWorld, sp);
            owner_step(self, record.collisionObject, sp);
        }
    } else {
        const Sweep s = sweep_sphere(world, radius, p, end, E(self).collisionGroup, E(self).probeMask, sp);
        if (s.fraction < kOne) {
            const float k = kProbeK * length - radius;
            GuestVector o{};
            for (int i = 0; i < 3; i++) o.v[i] = p.v[i] + (end.v[i] - p.v[i]) * s.fraction + u.v[i] * k;
            o.v[3] = kZero;
            grounded(self, body, o, s.normal, sp);
            owner_step(self, s.object, sp);
        } else {
            not_grounded(E(self));
        }
    }
    E(self).flags &= ~EF_PROBE_DUE;
    return ret(0);
}

// A fresh ground probe (same arguments).
GUEST_FN(f_00180430) {
    E(r0).flags &= ~(EF_PROBE_DUE | EF_GROUNDED);
    return f_0017ff84(r0, r1, r2, r3, sp);
}

// Sphere sweep (entity, record or 0, direction, radius; stack: offset, minimum, length) -> 1 on a
// hit of an entity whose group meets the probe mask, farther than the minimum.
GUEST_FN(f_0017f2ac) {
    const u32 self = r0;
    const GuestVector& d = ref<GuestVector>(r2);
    const float radius = asf(r3);
    const float offset = asf(stack_arg(sp, 0)), minimum = asf(stack_arg(sp, 1)),
                length = asf(stack_arg(sp, 2));
    if (radius == 0.0f) return ret(0);
    const GuestVector p = position(self, sp);
    const GuestVector end{
        {p.v[0] + d.v[0] * length, p.v[1] + d.v[1] * length, p.v[2] + d.v[2] * length, p.v[3]}};
    const Sweep s =
        sweep_sphere(ref<GameWorld>(E(self).world).physicsWorld, radius, p, end, kSweepGroup, kSweepMask, sp);
    if (!(s.fraction < kOne)) return ret(0);
    // The group tested is that of the entity the hit body belongs to: a ragdoll body's record is
    // far smaller than an entity and its owner's group stands for it, and level geometry (a
    // record that names no object) is never a qualifying hit.
    const u32 hit = ent::tag_owner(s.object ? body_owner_record(s.object) : 0);
    if (!hit || (ref<Entity>(hit).collisionGroup & E(self).probeMask) == 0) return ret(0);
    const float distance = s.fraction * length;
    if (!(distance > minimum)) return ret(0);
    if (r1) {
        SweepRecord& out = ref<SweepRecord>(r1);
        const Entity& e = E(self);
        out.distance = distance;
        out.minimum = minimum;
        out.length = length;
        out.hitPoint = s.point;
        for (int i = 0; i < 3; i++) out.surfacePoint[i] = s.point.v[i] + s.normal.v[i] * offset;
        out.zero40 = kZero;
        out.hitNormal = s.normal;
        out.position = p;
        const float n[3] = {e.groundNormal.x, e.groundNormal.y, e.groundNormal.z};
        for (int i = 0; i < 3; i++) out.footPoint[i] = p.v[i] - n[i] * offset;
        out.zero88 = kZero;
        out.groundNormal = {{e.groundNormal.x, e.groundNormal.y, e.groundNormal.z, e.groundNormal.w}};
    }
    return ret(1);
}
