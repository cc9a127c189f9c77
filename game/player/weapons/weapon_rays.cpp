// Weapon rays and impacts: the weapons' ray callback (closest hit, passing through the player's
// own body), the ray cast built on it, the impact routine that hands what a shot reached to the
// struck entity, ragdoll or level, and the muzzle poses.
#include "game/player/weapons/weapon_rays.h"

#include <cstdio>

#include "game/entities/entity_support.h"
#include "game/player/player_layout.h"
#include "game/player/weapons/weapon_support.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/body_adapter.h"
#include "guest_data.h"
#include "protos.h"

using wpn::W;

// The ray callback's table: destructor, deleting destructor, candidate filter (the library's own
// group and mask test), hit report.
GUEST_TABLE(vt_WeaponRayCallback, f_001ee628, f_001ee674, 0, f_001ee630);

namespace {

constexpr u32 TRACED_HITS = 200;
u32 g_traced_hits = 0;

// Library constants: the callback's start fraction and its vector fill, the fourth impulse
// component, the pose routine's constant and the muzzle's rotation factor (the player's view
// pitch is in degrees, the rotation takes radians).
constexpr float kStartFraction = 1.0f;
constexpr float kVectorFill = 0.0f;
constexpr float kImpulseW = 0.0f;
constexpr float kPoseConstant = 0.0f;
constexpr float kMuzzleAimFactor = 0.017453292f;
// The impact effect's entity type.
constexpr u32 kImpactEffectType = 76;

struct UserRecord {
    s32 kind;
    u32 object;
};

void trace_segment(u32 start, u32 end) {
    const auto& a = ref<GuestVector>(start);
    const auto& b = ref<GuestVector>(end);
    std::fprintf(stderr, "[AIM_RAY_SEGMENT] origin=(%.4f,%.4f,%.4f) endpoint=(%.4f,%.4f,%.4f)\n",
                 double(a.v[0]), double(a.v[1]), double(a.v[2]), double(b.v[0]), double(b.v[1]),
                 double(b.v[2]));
}

u32 physics_of(u32 entity) {
    const u32 world = ref<Entity>(entity).world;
    return world ? ref<GameWorld>(world).physicsWorld : 0;
}

// Spawns the impact effect at the point facing the direction and drops the handle.
void spawn_effect(u32 weapon, u32 point, u32 direction, u32 sp) {
    alignas(8) SharedSlot handle[2] = {};
    StackArgs st(sp, {direction});
    f_00226218(gaddr(&handle[0]), ref<Entity>(weapon).world, kImpactEffectType, point, st.sp);
    shared_release(handle[0].ptr, sp);
}

// A hit record from the player through this weapon with this shot number.
void fill_hit(u8* record, u32 weapon, u32 target, u32 point, u32 impulse, u32 direction, u32 shot, u32 sp) {
    f_0011de28(gaddr(record), 0, 0, 0, sp);
    StackArgs st(sp, {target, point, impulse, direction});
    f_0011e220(gaddr(record), wpn::target_of(weapon, sp), weapon, shot, st.sp);
}

}  // namespace

void wpn::build_ray_callback(u32 storage, u32 weapon, u32 sp) {
    auto& c = ref<WeaponRayCallbackRecord>(storage);
    c.ray.vtable = gaddr(vt_WeaponRayCallback);
    c.ray.closestHitFraction = kStartFraction;
    c.ray.collisionObject = 0;
    c.ray.collisionFilterGroup = WEAPON_RAY_GROUP;
    c.ray.collisionFilterMask = WEAPON_RAY_MASK;
    c.ray.flags = 0;
    for (GuestVector* v : {&c.ray.rayFromWorld, &c.ray.rayToWorld})
        for (float& f : v->v) f = kVectorFill;
    c.ray.hitNormalWorld = c.ray.hitPointWorld = GuestVector{};
    c.ignoredObjectA = 0;
    const u32 player = wpn::target_of(weapon, sp);
    c.ignoredObjectB = player ? ref<Entity>(player).body.ptr.obj : 0;
}

// Hit filter (callback, local ray result, normal in world space) -> fraction: the player's body
// and the second ignored object are passed through; any other hit is kept if it is the closest.
GUEST_FN(f_001ee630) {
    const u32 hit_object = r1 ? load32(r1) : 0;
    if (wpn::aim_trace()) {
        const u32 n = ++g_traced_hits;
        if (n <= TRACED_HITS)
            std::fprintf(stderr, "[AIM_RAY_HIT] callback=%08x local-result=%08x collision-word0=%08x n=%u\n",
                         r0, r1, hit_object, n);
    }
    const auto& c = ref<WeaponRayCallbackRecord>(r0);
    if (hit_object == c.ignoredObjectA || hit_object == c.ignoredObjectB) return retf(1.0f);
    return f_00040d98(r0, r1, r2, 0, sp);
}

// Deleting destructor (callback): the callback owns nothing.
GUEST_FN(f_001ee674) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Ray cast (callback storage, weapon, start, end) -> the storage holding the outcome.
GUEST_FN(f_001eec34) {
    const u32 storage = r0, weapon = r1, start = r2, end = r3;
    if (wpn::aim_trace()) {
        std::fprintf(stderr, "[AIM_RAYCAST] result=%08x from=%08x to=%08x\n", storage, start, end);
        if (start && end) trace_segment(start, end);
    }
    wpn::build_ray_callback(storage, weapon, sp);
    f_0023e12c(physics_of(weapon), start, end, storage, sp);
    return ret(storage);
}

// Impact (weapon, user record, hit point, direction; stack: impulse, extra word, shot number)
// -> what the weapon's hook answered.
GUEST_FN(f_001ef110) {
    const u32 weapon = r0, record = r1, point = r2, direction = r3;
    const u32 impulse = stack_arg(sp, 0), extra = stack_arg(sp, 1), shot = stack_arg(sp, 2);
    if (wpn::aim_trace())
        std::fprintf(stderr, "[AIM_IMPACT] weapon=%08x target=%08x hit-vector=%08x\n", weapon, record, point);
    const UserRecord& rec = ref<UserRecord>(record);
    alignas(8) u8 hit[HIT_RECORD_SIZE] = {};
    const StackArgs hook_extra(sp, {extra});
    if (rec.kind == 0) {
        const u32 entity = rec.object;
        spawn_effect(weapon, point, direction, sp);
        if (!wpn::ask(entity, WEAPON_OFFER_SLOT, 0, 0, sp)) {
            if (const u32 body = ref<Entity>(entity).body.ptr.obj) {
                const auto& j = ref<GuestVector>(impulse);
                GuestVector doubled{{2 * j.v[0], 2 * j.v[1], 2 * j.v[2], kImpulseW}};
                GuestVector origin{};
                body_origin(body, gaddr(&origin));
                const auto& p = ref<GuestVector>(point);
                GuestVector offset{{p.v[0] - origin.v[0], p.v[1] - origin.v[1], p.v[2] - origin.v[2], 0}};
                body_apply_impulse(body, gaddr(&doubled), gaddr(&offset));
            }
            // An entity whose table leaves the hit slot empty takes no hit: the round only pushes
            // it. (The entity classes without a hit operation of their own fill the slot with the
            // empty operation, and take the hit as nothing.)
            if (ref<u32>(ref<u32>(entity) + 4 * EntitySlot::TakeHit)) {
                fill_hit(hit, weapon, 0, point, impulse, direction, shot, sp);
                vcall(entity, EntitySlot::TakeHit, gaddr(hit), 0, 0, sp);
                vcall(weapon, WeaponSlot::OnHitDelivered, gaddr(hit), 0, 0, sp);
            }
        }
        return vcall(weapon, WeaponSlot::OnImpactEntity, point, direction, extra, sp);
    }
    if (rec.kind == -1) {
        spawn_effect(weapon, point, direction, sp);
        return vcall(weapon, WeaponSlot::OnImpactWorld, point, direction, extra, sp);
    }
    if (rec.kind < 0) return ret(0);
    // A struck ragdoll body: its rig's owner is the entity; the body is the hit's target.
    const u32 entity = ent::tag_owner(record);
    if (entity)
        if (const u32 rig = ref<Entity>(entity).ragdoll) {
            fill_hit(hit, weapon, rec.object, point, impulse, direction, shot, sp);
            f_00114650(rig, gaddr(hit), weapon, shot, sp);
            vcall(weapon, WeaponSlot::OnHitDelivered, gaddr(hit), 0, 0, sp);
        }
    return vcall(weapon, WeaponSlot::OnImpactCreature, entity, point, direction, hook_extra.sp);
}

// Pose from a matrix (weapon, 16 floats, out position, out direction).
GUEST_FN(f_001eedf8) {
    const float* m = ptr<float>(r1);
    const float c = kPoseConstant;
    ref<GuestVector>(r2) = GuestVector{{m[12], m[13], m[14], m[15]}};
    ref<GuestVector>(r3) =
        GuestVector{{c * m[0] + c * m[1] + m[2], c * m[4] + c * m[5] + m[6], c * m[8] + c * m[9] + m[10], c}};
    return ret(0);
}

// Muzzle pose (weapon, out position, out direction, flag byte): the model root's translation in
// the weapon's world node, the player's basis turned by its aim value, and the muzzle offset.
GUEST_FN(f_001eee7c) {
    const u32 weapon = r0, out_position = r1, out_direction = r2, flag = r3 & 0xFF;
    const u32 root = lo32(vcall(weapon, WeaponSlot::GetModelRoot, 0, 0, 0, sp));
    const u32 world = ref<Entity>(weapon).world;
    GuestTransform relative{};
    f_0005c330(gaddr(&relative), root, world ? ref<GameWorld>(world).sceneWorld : 0, 0, sp);
    const u32 player = wpn::target_of(weapon, sp);
    btMatrix3x3 basis = btMatrix3x3::getIdentity();
    float aim = 0;
    if (player) {
        const Player& p = ref<Player>(player);
        const auto& rows = p.entity.graphicsTransform.m;
        basis.setValue(rows[0], rows[1], rows[2], rows[4], rows[5], rows[6], rows[8], rows[9], rows[10]);
        aim = p.viewPitch;
    }
    btMatrix3x3 turn;
    turn.setEulerZYX(aim * kMuzzleAimFactor, kPoseConstant, kPoseConstant);
    basis = basis * turn;
    GuestVector offset{};
    vcall(weapon, WeaponSlot::GetMuzzleOffset, gaddr(&offset), flag, 0, sp);
    const btVector3 o(offset.v[0], offset.v[1], offset.v[2]);
    const btVector3 at = basis * o + btVector3(relative.origin[0], relative.origin[1], relative.origin[2]);
    const btVector3 along = basis * btVector3(0, 0, 1);
    ref<GuestVector>(out_position) = GuestVector{{at.x(), at.y(), at.z(), 1.0f}};
    ref<GuestVector>(out_direction) = GuestVector{{along.x(), along.y(), along.z(), 0.0f}};
    return ret(0);
}
