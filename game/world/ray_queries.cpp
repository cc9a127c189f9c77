// The game world's ray queries: is a segment clear, where does a probe through a point meet the
// level (vertical or along a direction), and which surface lies next to a point. Each builds a
// closest-hit ray record on its own stack and runs the world's ray test through it.
#include <cmath>
#include <cstring>

#include "game/entities/entity_layout.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/body_adapter.h"
#include "game/world/physics/physics_records.h"
#include "guest_data.h"
#include "protos.h"

// The segment query's callback class: its class word names an entity whose own body the ray goes
// through (a prop asking whether the player can reach it must not be blocked by itself).
GUEST_TABLE(vt_IgnoreEntityRayCallback, f_0034dbc0, f_0034dbc0, 0, f_0021b464);

namespace {

constexpr s32 QUERY_GROUP = 1024;
constexpr s32 PROBE_MASK = 1;
constexpr s32 SURFACE_MASK = 23;
constexpr s32 ENTITY_GROUP_SURFACE = 1;

// Start fractions of the queries and the constants of their vectors.
constexpr float START_FRACTION = 1.0f;
constexpr float HIT_W = 0.0f;           // w of written hit points and directions
constexpr float SURFACE_OFFSET = 0.0f;  // c: added to a surface probe's cross coordinates

// A ray record with the class word of the segment query's callback.
struct QueryRecord {
    RayResultRecord r;
    u32 classWord;  // +88
};
static_assert(sizeof(QueryRecord) == 92);

struct V3 {
    float x, y, z, w;
};
V3& vec(u32 a) { return ref<V3>(a); }

u32 physics_of(u32 world) { return ref<GameWorld>(world).physicsWorld; }

// Runs one segment test; true when the fraction moved from its start (a NaN counts as a hit).
bool probe(u32 world, const V3& from, const V3& to, s32 mask, QueryRecord& q, u32 sp) {
    q = {};
    q.r.vtable = gaddr(vt_ClosestRayResultCallback);
    q.r.closestHitFraction = START_FRACTION;
    q.r.collisionFilterGroup = QUERY_GROUP;
    q.r.collisionFilterMask = mask;
    std::memcpy(&q.r.rayFromWorld, &from, 16);
    std::memcpy(&q.r.rayToWorld, &to, 16);
    f_0023e12c(physics_of(world), gaddr(&q.r.rayFromWorld), gaddr(&q.r.rayToWorld), gaddr(&q), sp);
    return !(q.r.closestHitFraction == START_FRACTION);
}

V3 hit_point(const QueryRecord& q) { return ref<V3>(gaddr(&q.r.hitPointWorld)); }
V3 hit_normal(const QueryRecord& q) { return ref<V3>(gaddr(&q.r.hitNormalWorld)); }

}  // namespace

// Report of the segment query's callback (record, hit record, normal in world space) -> fraction:
// a hit on the body of the entity the record names is passed over; any other hit is kept as the
// closest-hit callback keeps it.
GUEST_FN(f_0021b464) {
    const u32 ignored = ref<QueryRecord>(r0).classWord;
    if (ignored) {
        const u32 body = lo32(vcall(ignored, EntitySlot::GetBody, r1, 0, 0, sp));
        if (body && body == ref<LocalRayResultRecord>(r1).collisionObject) return retf(1.0f);
    }
    return f_00040d98(r0, r1, r2, r3, sp);
}

// Segment clear (world, start, end, fraction out or null; stack: mask, entity whose own body is
// passed over, or 0): 1 when nothing was hit.
GUEST_FN(f_0021c7d0) {
    QueryRecord q;
    const s32 mask = s32(s16(u16(stack_arg(sp, 0))));
    q = {};
    q.r.vtable = gaddr(vt_IgnoreEntityRayCallback);
    q.r.closestHitFraction = START_FRACTION;
    q.r.collisionFilterGroup = QUERY_GROUP;
    q.r.collisionFilterMask = mask;
    q.classWord = stack_arg(sp, 1);
    std::memcpy(&q.r.rayFromWorld, ptr<void>(r1), 16);
    std::memcpy(&q.r.rayToWorld, ptr<void>(r2), 16);
    f_0023e12c(physics_of(r0), gaddr(&q.r.rayFromWorld), gaddr(&q.r.rayToWorld), gaddr(&q), sp);
    if (r3) ref<float>(r3) = q.r.closestHitFraction;
    return ret(q.r.collisionObject == 0 ? 1 : 0);
}

// Line of sight (world, start, end): 1 when nothing lies between. The record's class words after
// the fixed part start at zero.
GUEST_FN(f_0021cb94) {
    struct {
        QueryRecord q;
        u32 more[6];
    } rec{};
    probe(r0, vec(r1), vec(r2), SURFACE_MASK, rec.q, sp);
    return ret(rec.q.r.collisionObject == 0 ? 1 : 0);
}

// Probe with hit point (result, world, point, direction or null; stack: u, v): the hit point, or
// the point itself when the probe is clear.
GUEST_FN(f_0021cd50) {
    const V3 p = vec(r2);
    const float u = asf(stack_arg(sp, 0)), v = asf(stack_arg(sp, 1));
    V3 s = p, e = p;
    if (r3) {
        const V3 d = vec(r3);
        s.x = p.x + d.x * u, s.y = p.y + d.y * u, s.z = p.z + d.z * u;
        e.x = p.x - d.x * v, e.y = p.y - d.y * v, e.z = p.z - d.z * v;
    } else {
        s.y = p.y + u;
        e.y = p.y - v;
    }
    QueryRecord q;
    if (!probe(r1, s, e, PROBE_MASK, q, sp)) {
        vec(r0) = p;
        return ret(r0);
    }
    const float f = q.r.closestHitFraction;
    vec(r0) = {s.x + (e.x - s.x) * f, s.y + (e.y - s.y) * f, s.z + (e.z - s.z) * f, HIT_W};
    return ret(r0);
}

// The same probe with its two floats from the caller's stack words.
GUEST_FN(f_0021cee8) {
    return f_0021cd50(r0, r1, r2, r3, StackArgs(sp, {stack_arg(sp, 0), stack_arg(sp, 1)}).sp);
}

// Surface near a point (world, point, hit point out, surface direction out; stack: h): 1 when one
// of the three probes hit.
GUEST_FN(f_0021d090) {
    const V3 p = vec(r1);
    const float h = asf(stack_arg(sp, 0)), c = SURFACE_OFFSET;
    const V3 probes[3][2] = {{{p.x + c, p.y + h, p.z + c, c}, {p.x, p.y - h, p.z, c}},
                             {{p.x + c, p.y + c, p.z + h, c}, {p.x, p.y, p.z - h, c}},
                             {{p.x + h, p.y + c, p.z + c, c}, {p.x - h, p.y, p.z, c}}};
    QueryRecord q;
    bool hit = false;
    for (const auto& pr : probes)
        if ((hit = probe(r0, pr[0], pr[1], SURFACE_MASK, q, sp))) break;
    if (!hit) return ret(0);
    const V3 hp = hit_point(q), n = hit_normal(q);
    bool entity_surface = false;
    if (q.r.collisionObject) {
        const u32 record = body_owner_record(q.r.collisionObject);
        if (record && ref<u32>(record) == 0) {
            const u32 entity = ref<u32>(record + 4);
            entity_surface = entity && ref<Entity>(entity).collisionGroup == ENTITY_GROUP_SURFACE;
        }
    }
    if (entity_surface) {
        vec(r3) = n;
    } else {
        // P - Q, Q the projection of P onto the hit plane: the unit vector to P's side. A point on
        // the plane has no such side: the plane's normal stands in.
        V3 q3;
        f_002306f8(gaddr(&q3), gaddr(&p), gaddr(&n), gaddr(&hp), sp);
        btVector3 d(p.x - q3.x, p.y - q3.y, p.z - q3.z);
        d.setW(c);
        if (d.length2() > 0.0f && std::isfinite(d.length2())) {
            d.normalize();
            vec(r3) = {d.x(), d.y(), d.z(), c};
        } else {
            vec(r3) = n;
        }
    }
    vec(r2) = hp;
    return ret(1);
}

// Probe along a direction (world, centre, direction, hit point out; stack: L): 1 on a hit.
GUEST_FN(f_0021d3a8) {
    const V3 cpt = vec(r1), d = vec(r2);
    const float l = asf(stack_arg(sp, 0));
    const V3 s{cpt.x + l * d.x, cpt.y + l * d.y, cpt.z + l * d.z, HIT_W};
    const V3 e{cpt.x - l * d.x, cpt.y - l * d.y, cpt.z - l * d.z, HIT_W};
    QueryRecord q;
    if (!probe(r0, s, e, SURFACE_MASK, q, sp)) return ret(0);
    vec(r3) = hit_point(q);
    return ret(1);
}
