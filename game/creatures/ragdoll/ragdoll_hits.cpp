// The ragdoll hit step: a hit on one of a creature's ragdoll bodies is located to the first
// intact, active part holding the body, rated, marked with where it landed and handed to the
// creature's part-hit operation, which may ask for the body to be pushed.
#include <btBulletDynamicsCommon.h>

#include <cmath>

#include "game/creatures/ragdoll/hit_record.h"
#include "game/creatures/ragdoll/ragdoll_rig.h"
#include "game/player/weapons/weapon_layout.h"
#include "game/scene/scene_types.h"
#include "game/world/physics/body_adapter.h"
#include "protos.h"

namespace {

using ragdoll::part_at;

// Scale of the part axis (a unit vector) and its fourth component.
constexpr float kAxisScale = 1.0f, kAxisW = 0.0f;
// Fourth component of a push impulse.
constexpr float kImpulseW = 0.0f;
// The class of types 27 and 28, which explodes when struck dead on its part 3.
constexpr s32 kExplodingClass = 27;
constexpr u32 kExplodingPart = 3;

bool holds(const RagdollPart& p, u32 body) {
    for (s32 i = 0; i < p.bodyCount && i < 4; i++)
        if (p.bodies[i] == body) return true;
    return false;
}

// The first part that is intact, active and holds the body, or -1.
s32 locate(const RagdollRig& rig, u32 body) {
    for (u32 i = 0; rig.parts && i < rig.partCount; i++) {
        const RagdollPart& p = part_at(rig, i);
        if (p.weight > 0.0f && p.active && holds(p, body)) return s32(i);
    }
    return -1;
}

bool yes(u64 r) { return (lo32(r) & 0xFF) != 0; }

// The struck body's axis: from its second node (a sphere: its node's parent) to its first.
void part_axis(HitRecord& h, const RagdollBody& b, u32 sp) {
    const u32 other = b.nodeB ? b.nodeB : ref<Node>(b.nodeA).parent;
    if (!other) return;
    GuestVector a{}, z{};
    f_00231528(gaddr(&a), b.nodeA, 0, 0, sp);
    f_00231528(gaddr(&z), other, 0, 0, sp);
    const float dx = a.v[0] - z.v[0], dy = a.v[1] - z.v[1], dz = a.v[2] - z.v[2];
    const float k = kAxisScale / std::sqrt(dx * dx + dy * dy + dz * dz);
    h.part_axis[0] = dx * k, h.part_axis[1] = dy * k, h.part_axis[2] = dz * k, h.part_axis[3] = kAxisW;
}

}  // namespace

static_assert(u32(RigOwnerSlot::DamageForHit) == u32(WeaponSlot::GetIntStat),
              "a hit is rated by its weapon's damage rule");

// Hit step (rig, record, attacker).
GUEST_FN(f_00114650) {
    const RagdollRig& rig = ref<RagdollRig>(r0);
    HitRecord& h = ref<HitRecord>(r1);
    const u32 owner = rig.owner, attacker = r2, body = h.hit_object;
    if (s32(lo32(vcall(owner, RigOwnerSlot::ClassTypeId, 0, 0, 0, sp))) == kExplodingClass &&
        !yes(vcall(owner, RigOwnerSlot::IsAlive, 0, 0, 0, sp)) && h.event_type != HIT_KIND_EXPLOSION &&
        rig.parts && rig.partCount > kExplodingPart && holds(part_at(rig, kExplodingPart), body)) {
        f_00169294(owner, 0, 0, 0, sp);
        return ret(0);
    }
    const s32 index = locate(rig, body);
    if (index < 0) return ret(0);
    if (yes(vcall(owner, RigOwnerSlot::AbsorbHit, r1, attacker, 0, sp)) && !(h.flags & HIT_FLAG_PAST_ABSORB))
        return ret(0);
    const RagdollBody& b = ref<RagdollBody>(body);
    if (b.response == RAGDOLL_HIT_IGNORED) return ret(0);
    if (b.response == RAGDOLL_HIT_ASK_CREATURE &&
        !yes(vcall(owner, RigOwnerSlot::AcceptBodyHit, body, r1, 0, sp)))
        return ret(0);
    float amount = h.amount;
    if (h.flags & HIT_FLAG_AMOUNT_FROM_PART) {
        amount = part_at(rig, u32(index)).weight;
    } else if (h.weapon) {
        if (b.nodeA) part_axis(h, b, sp);
        amount = float(lo32(vcall(h.weapon, RigOwnerSlot::DamageForHit, r1, 0, 0, sp)));
    }
    h.amount = amount;
    h.part = index;
    h.body_index = s32(lo32(f_00112c34(r0, body, 0, 0, sp)));
    vcall(owner, RigOwnerSlot::TakePartHit, r1, attacker, 0, sp);
    if (h.flags & HIT_FLAG_PUSH_BODY)
        f_0011e5c8(body, gaddr(h.point), gaddr(h.push), fbits(h.push_scale), sp);
    return ret(0);
}

// Push (body, point, push direction, push scale): an impulse at the point, which moves only a
// body that has mass.
GUEST_FN(f_0011e5c8) {
    const u32 rigid = ref<RagdollBody>(r0).rigidBody;
    if (!rigid) return ret(0);
    const float scale = asf(r3);
    const float* push = ptr<float>(r2);
    GuestVector impulse{{push[0] * scale, push[1] * scale, push[2] * scale, kImpulseW}};
    alignas(16) GuestTransform t;
    body_transform(rigid, gaddr(&t));
    const btVector3 local = transform_in(gaddr(&t)).inverse() * vector_in(r1);
    GuestVector at{};
    vector_out(gaddr(&at), local);
    body_apply_impulse(rigid, gaddr(&impulse), gaddr(&at));
    return ret(0);
}
