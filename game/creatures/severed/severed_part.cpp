// The severed part (entity type 70): a piece cut off a creature. The severing hands it the part's
// model, bodies and joints and throws it; it then tumbles as a small free ragdoll of its own,
// hurts what it strikes while launched, settles after landing and disappears after its lifetime.
// The explosive part of the exploding creatures explodes with an area hit once armed.
#include <cstddef>

#include "game/camera/animation_layout.h"
#include "game/camera/culling/culling_layout.h"
#include "game/creatures/creature_layout.h"
#include "game/creatures/ragdoll/hit_record.h"
#include "game/creatures/ragdoll/ragdoll_rig.h"
#include "game/creatures/severed/severed_part_layout.h"
#include "game/entities/entity_support.h"
#include "game/entities/props/prop_layout.h"
#include "game/player/player_support.h"
#include "game/scene/scene_types.h"
#include "game/world/collision_shapes.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/body_adapter.h"
#include "game/world/physics/physics_records.h"
#include "game/world/physics/shape_adapter.h"
#include "game/world/physics/world_adapter.h"
#include "guest_data.h"
#include "protos.h"

namespace {

template <typename T>
T& F(u32 piece, u32 offset) {
    return ref<T>(piece + offset);
}
Entity& E(u32 piece) { return ref<Entity>(piece); }
// Just the low byte of a guest result carries the yes or no. A result of 0x100 therefore reads as
// no, and comparing the whole register with zero would give a different answer.
bool yes(u64 r) { return (lo32(r) & 0xFF) != 0; }

// Tuning words (index x 4).
constexpr u32 kGravity = 4 * 261, kLifeMs = 4 * 262, kLifeModeMs = 4 * 263, kExplosiveLifeMs = 4 * 264,
              kSettleMs = 4 * 265, kExplosionRadius = 4 * 874, kExplosionAmount = 4 * 875,
              kExplosionPushScale = 4 * 876, kImpactAmount = 4 * 935;
u32 tuning_record(u32 sp) { return lo32(f_0022f7b8(0, 0, 0, 0, sp)); }
float tf(u32 offset, u32 sp) { return ref<float>(tuning_record(sp) + offset); }
s32 ti(u32 offset, u32 sp) { return ref<s32>(tuning_record(sp) + offset); }

// Library constants of the class.
constexpr float K0 = 0.0f, K1 = 1.0f, K2 = 0.8f, K3 = 0.05f, K4 = 1.0f;
constexpr float kBodyMass = 10.0f;
constexpr float kSettledFactor = 0.0f;        // K: velocity and linear factor of settled bodies
constexpr float kOtherBodiesVelocity = 1.0f;  // k of SetVelocity
constexpr float kOtherBodiesImpulse = 1.0f;   // a of PushAll
constexpr float kLinearFactorA = 1.0f, kLinearFactorB = 0.0f;
constexpr float kContactThrowScale = 0.5f, kContactThrowW = 0.0f;
constexpr float kImpactOffsetAlong = 0.0f;  // the impact point's offset along each basis row
constexpr float kVectorOpA = 0.0f, kVectorOpB = 0.0f;
constexpr float kQueryHalf = 0.5f;
constexpr s32 kArmAge = 50;
constexpr s32 kRememberMode = 3;
constexpr u32 kExplosionEffectType = 79;
constexpr u32 kLandTypeA = 12, kLandTypeB = 14;
constexpr char16_t kDefaultVariant[] = u"default";
// Neither mask contains bit 512 or bit 8192, while each mode's own group is one of these two bits.
// Under Bullet's usual group and mask test, severed parts therefore pass through one another in
// both modes.
constexpr s32 kCarryGroup = 8192, kCarryMask = 56599, kLooseGroup = 512, kLooseMask = 48183;
constexpr u32 kSeveredFlags = 0x210200;
constexpr s32 kActiveTag = 1, kStayActive = 4;

// Returns 0 for a piece that is in no world, so callers test the result before they add or remove
// bodies or constraints.
u32 physics(u32 piece) {
    const u32 world = E(piece).world;
    return world ? ref<GameWorld>(world).physicsWorld : 0;
}
u32 rig_of(u32 piece) { return E(piece).ragdoll; }
u32 body_count(u32 piece) { return rig_of(piece) ? ref<RagdollRig>(rig_of(piece)).bodyCount : 0; }
// The Bullet body of rig body i, or 0.
u32 rigid(u32 piece, u32 i) {
    // The index is checked against the rig's count before body_at is asked, and a record without a
    // rigid body also gives 0. Callers can thus use one zero test for no rig, a bad index and an
    // empty record.
    const u32 rig = rig_of(piece);
    if (!rig || i >= ref<RagdollRig>(rig).bodyCount) return 0;
    const RagdollBody* b = ragdoll::body_at(ref<RagdollRig>(rig), i);
    return b ? b->rigidBody : 0;
}
template <typename Fn>
void each_body(u32 piece, Fn fn) {
    // The n handed to fn is the rig's count, including records that are skipped for having no
    // rigid body, and i keeps its place in the rig. In a rig of three, i + 1 < n holds for 0 and 1
    // and fails for 2, which is how SetVelocity and PushAll find the last body.
    const u32 n = body_count(piece);
    for (u32 i = 0; i < n; i++)
        if (const u32 b = rigid(piece, i)) fn(b, i, n);
}
void body_set_restitution(u32 b, float r) { collision_object_of(b)->setRestitution(r); }
void body_aabb(u32 b, u32 lo, u32 hi) {
    btVector3 a, c;
    const btCollisionObject* o = collision_object_of(b);
    // The shape's box is computed with the body's current world transform, so the two corners come
    // out in world space and change as the body tumbles.
    o->getCollisionShape()->getAabb(o->getWorldTransform(), a, c);
    vector_out(lo, a);
    vector_out(hi, c);
}
bool zero_gravity(u32 piece, u32 sp) { return yes(f_00178d68(piece, 0, 0, 0, sp)); }
// The piece counts as the target when f_00177ff8 returns the piece itself. The update then stops
// its clock and does not let it settle.
bool is_target(u32 piece, u32 sp) { return lo32(f_00177ff8(piece, 0, 0, 0, sp)) == piece; }
// An entity's yes/no operation; an entity whose class leaves the slot open answers no.
bool answers(u32 e, u32 slot, u32 a, u32 b, u32 sp) {
    // The table and the slot are both tested before the call, since classes may leave a slot at 0.
    // The entity itself must not be 0, because its first word is read without a test.
    const u32 table = ref<u32>(e);
    return table && ref<u32>(table + 4 * slot) && yes(vcall(e, slot, a, b, 0, sp));
}
void remove(u32 piece, u32 sp) { vcall(piece, EntitySlot::Remove, 0, 0, 0, sp); }

}  // namespace

// The movable object's table with the piece's own operations, and the rig set-up after it.
GUEST_TABLE(vt_SeveredPart, f_0016a128, f_0016a4b0, f_00125a78, f_00169b20, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00169b68, f_00137b98,
            f_00169bb8, f_00169bf0, f_00137b98, f_00137b98, f_00137b98, f_00137bd0, f_00137b98, f_00137b98,
            f_00137b98, f_00048c18, f_0016a274, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137bcc,
            f_00137bcc, f_00137bcc, f_0017dfdc, f_0016a954, f_00137bcc, f_00126bf4, f_00125b28, f_00137b98,
            f_00137bcc, f_00169b78, f_0016a558, f_00169ba8, f_00137b98, f_00137b98, f_0017b808, f_00178008,
            f_00137b98, f_00137b98, f_0017ee80, f_0017ee84, f_00169e78, f_00169dac, f_00169d3c, f_00169e2c,
            f_0016a7a0, f_0017ee9c, f_0017bf90, f_00169c60, f_0016a87c, f_00169b70, f_00169fd4, f_00169de0,
            f_00137b98, f_00137b98, f_00169c28, f_00169c28, f_00137bcc, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137bd0,
            f_00169f88, f_00169f3c, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98,
            f_00137bcc, f_0017f9a8, f_00137bcc, f_00137bcc, f_00126200, f_00127b94, f_00125dc4, f_00178004,
            f_00178008, f_00135ad0, f_001345c8, f_001345dc, f_0016a0c4);
GUEST_TABLE(vt_SeveredPartMotionState, f_0016a120, f_0016a4a8, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_SeveredPartPointEvents, f_00137bcc);
GUEST_TABLE(vt_SeveredPartIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);
// The table is indexed by the numbers in SeveredSlot, so adding or dropping an entry shifts later
// operations. This check catches a wrong length but not two entries swapped.
static_assert(sizeof(vt_SeveredPart) / 4 == SeveredSlot::Count);

namespace {
void install(u32 piece) {
    ent::install_tables(piece, vt_SeveredPart, vt_SeveredPartMotionState, vt_SeveredPartPointEvents,
                        vt_SeveredPartIntervalEvents);
}
}  // namespace

// ---- construction and teardown ----

GUEST_FN(f_0016a164) {
    const u32 piece = r0;
    f_00135320(piece, r1, r2, r3, sp);
    // The tables go in after f_00135320 has run, so that whatever the base construction left in
    // those words is replaced by the piece's own operations.
    install(piece);
    F<u8>(piece, severed::kExplosive) = 0;
    F<u32>(piece, severed::kLabelNode) = 0;
    F<u32>(piece, severed::kSettled) = 0;
    F<s32>(piece, severed::kLifeMs) = 0;
    F<u8>(piece, severed::kLanded) = F<u8>(piece, severed::kSpent) = 0;
    F<u8>(piece, severed::kArmed) = F<u8>(piece, severed::kCarryMode) = 0;
    // The bits are added with OR so that flags already set during the base construction survive.
    E(piece).flags |= kSeveredFlags;
    return ret(piece);
}
GUEST_FN(f_0016a128) {
    // The piece's own tables are put back before the base teardown starts, and the fields added by
    // this class own nothing that needs freeing here.
    install(r0);
    return f_001349bc(r0, 0, 0, 0, sp);
}
GUEST_FN(f_0016a4b0) { return ent::destroy_and_free(f_0016a128, r0, sp); }
// The motion state sits 4 bytes into the piece, so a call through its table arrives with r0
// pointing there. Stepping back 4 recovers the piece before the ordinary destructor runs; the
// deleting form below does the same.
GUEST_FN(f_0016a120) { return f_0016a128(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_0016a4a8) { return f_0016a4b0(r0 - 4, 0, 0, 0, sp); }

GUEST_FN(f_0016a274) {
    f_00135d68(r0, r1, r2, r3, sp);
    // The filter is written after the base set-up and must be in place before bodies are handed
    // over, because TakeBody reads these two fields when it adds a body to the world.
    E(r0).collisionGroup = kLooseGroup;
    E(r0).collisionMask = kLooseMask;
    F<u8>(r0, severed::kCarryMode) = 0;
    return ret(r0);
}

// ---- answers ----

GUEST_FN(f_00169b20) {
    return ret(r1 == SEVERED_PART_CLASS_ID || r1 == MOVABLE_OBJECT_CLASS_ID || r1 == LOOSE_OBJECT_CLASS_ID ||
                       r1 == ENTITY_CLASS_ID
                   ? 1
                   : 0);
}
GUEST_FN(f_00169b68) { return ret(1); }
GUEST_FN(f_00169b70) { return ret(fbits(kQueryHalf)); }
GUEST_FN(f_00169ba8) { return ret(F<u8>(r0, severed::kCarryMode)); }

// SetCarryMode (piece, mode).
GUEST_FN(f_00169b78) {
    // The change is made to the entity's fields alone. A body picks the filter up when TakeBody
    // adds it to the world, so the mode has to be chosen before the bodies are handed over to
    // affect them there.
    const bool carry = r1 != 0;
    E(r0).collisionGroup = carry ? kCarryGroup : kLooseGroup;
    E(r0).collisionMask = carry ? kCarryMask : kLooseMask;
    F<u8>(r0, severed::kCarryMode) = u8(r1);
    return ret(r0);
}

// ---- what the severing calls ----

// Rig set-up (piece, joint count, body count).
GUEST_FN(f_0016a0c4) {
    const u32 rig = cu::alloc_object(sizeof(RagdollRig), sp);
    if (rig) f_00114944(rig, r0, r1, r2, sp);
    // A failed allocation stores 0. The other methods read that as a piece with no bodies: the
    // loops run zero times, and TakeBody and TakeJoint return without touching their record.
    E(r0).ragdoll = rig;
    return ret(rig);
}

// Model (piece, set name, part name, variant name).
GUEST_FN(f_0016a1dc) {
    const u32 holder = E(r0).model.ptr.obj;
    if (!holder) return ret(r0);
    f_0005ec1c(holder, r1, r2, 2, sp);
    cu::LocalText fallback(kDefaultVariant, sp);
    // The variant is applied on top of the part just selected, so this must follow f_0005ec1c. A
    // null name or the text "default" leaves the part with the look it already has.
    if (r3 && !cu::wstr_equal(r3, fallback.addr(), sp)) f_0005be1c(holder, r3, 0, 0, sp);
    return ret(r0);
}

// Label node (piece, node name).
GUEST_FN(f_0016a068) {
    const u32 holder = E(r0).model.ptr.obj;
    // The node is looked up inside the piece's own model, so the model must be set first. Without
    // a model holder the field becomes 0, and the update then skips moving the label node.
    F<u32>(r0, severed::kLabelNode) = holder ? lo32(f_0005984c(holder, r1, 1, 0, sp)) : 0;
    return ret(r0);
}

// TakeBody (piece, body).
GUEST_FN(f_0016a2a0) {
    const u32 piece = r0, record = r1;
    const u32 rig = rig_of(piece);
    // The rig set-up has to come before the first body. Without a rig the record is left exactly
    // as it was, still configured for its previous owner.
    if (!rig || !record) return ret(piece);
    f_00112c78(rig, record, 0, 0, sp);
    RagdollBody& g = ref<RagdollBody>(record);
    const u32 body = g.rigidBody;
    if (body) {
        // The inertia is worked out from the body's shape for a mass of 10. If the body has no
        // shape it stays zero, which Bullet takes as an infinite resistance to turning.
        GuestVector inertia{{K0, K0, K0, K0}};
        if (const u32 shape = body_shape(body)) shape_local_inertia(shape, kBodyMass, gaddr(&inertia));
        body_set_mass_props(body, kBodyMass, gaddr(&inertia));
        GuestVector angular{{K1, K1, K1, K0}};
        body_set_angular_factor(body, gaddr(&angular));
        body_set_friction(body, K2);
        // Bullet does not move a kinematic body by forces or impulses, so this flag must be
        // cleared or the piece would hang where it was cut off.
        body_set_collision_flags(body, body_collision_flags(body) & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        body_set_activation_state(body, kActiveTag);
        const bool z = zero_gravity(piece, sp);
        // Zero gravity switches the whole set together: no pull, no starting velocity, no damping
        // and restitution 1, so the piece drifts and bounces on. Otherwise it starts with a
        // velocity along Y equal to the tuned gravity value, damping 0.05 and restitution 0.
        const float m = z ? K0 : tf(kGravity, sp);
        GuestVector v{{K0, K4 * m, K0, K0}}, g_vec{{K0, m, K0, K0}};
        body_set_linear_velocity(body, gaddr(&v));
        const float d = z ? K0 : K3;
        body_set_damping(body, d, d);
        body_set_restitution(body, z ? K1 : K0);
        body_set_gravity(body, gaddr(&g_vec));
        if (const u32 world = physics(piece)) {
            GuestVector held{};
            // Bullet's addRigidBody overwrites a dynamic body's gravity with the world's. The
            // value set above is therefore read back first and written again once the body has
            // been added.
            body_gravity(body, gaddr(&held));
            // Taking the body out and adding it again is what gives it the piece's collision group
            // and mask, since Bullet fixes both when a body is added.
            world_remove_body(world, body);
            world_add_body(world, body, E(piece).collisionGroup, E(piece).collisionMask);
            body_set_gravity(body, gaddr(&held));
        }
        // Contacts with the body now resolve to the piece.
        if (const u32 tag = body_owner_record(body)) ref<BodyOwnerRecord>(tag) = {0, piece, 0};
    }
    const u32 holder = E(piece).model.ptr.obj;
    // Both node pointers are replaced by the nodes of the same name in the piece's model. The name
    // is read through the old pointer, so the lookup must finish before the pointer is
    // overwritten. A node that was 0 stays 0, and a piece without a model holder ends up with 0.
    for (u32* node : {&g.nodeA, &g.nodeB}) {
        if (!*node) continue;
        const u32 name = *node + u32(offsetof(Object3D, name));
        *node = holder ? lo32(f_0005984c(holder, name, 1, 0, sp)) : 0;
    }
    g.rig = rig;
    return ret(piece);
}

// TakeJoint (piece, joint).
GUEST_FN(f_0016a084) {
    const u32 rig = rig_of(r0);
    if (!rig || !r1) return ret(r0);
    // The joint is handed to the rig even when the piece is in no physics world; in that case the
    // constraint is simply not added to a simulation.
    f_00112c94(rig, r1, 0, 0, sp);
    RagdollJoint& j = ref<RagdollJoint>(r1);
    j.rig = rig;
    if (const u32 world = physics(r0))
        if (j.constraint) world_add_constraint(world, j.constraint, false);
    return ret(r0);
}

// The floating label at the label node.
GUEST_FN(f_0016a04c) {
    f_001269fc(r0, 0, 0, 0, sp);
    f_001278a4(r0, F<u32>(r0, severed::kLabelNode), 0, 0, sp);
    return ret(r0);
}

// Throw (piece, push): the impulse at body 0's centre.
GUEST_FN(f_0016a4f4) {
    // The impulse goes to body 0 alone and the joints drag the rest along. Its offset from the
    // centre is zero, so the push itself adds no spin. The activation is needed because an impulse
    // does not wake a sleeping Bullet body.
    if (const u32 b = rigid(r0, 0)) {
        GuestVector at{{K0, K0, K0, K0}};
        body_apply_impulse(b, r1, gaddr(&at));
        body_activate(b, false);
    }
    return ret(r0);
}

// ---- body operations ----

GUEST_FN(f_00169d3c) {
    // This undoes settling: the clock restarts and the linear factor of 1 lets the bodies travel
    // again after the update had frozen them at 0. The landed flag is kept, so the piece settles
    // again once the settle time has passed.
    F<u32>(r0, severed::kSettled) = 0;
    F<s32>(r0, severed::kLifeMs) = 0;
    GuestVector f{{kLinearFactorA, kLinearFactorA, kLinearFactorA, kLinearFactorB}};
    each_body(r0, [&](u32 b, u32, u32) { body_set_linear_factor(b, gaddr(&f)); });
    return ret(r0);
}
GUEST_FN(f_00169dac) {
    const u32 n = body_count(r0);
    const u32 rig = rig_of(r0);
    if (!rig || n == 0) return ret(0);
    // With four bodies the answer is index 3, with a single one index 0. This is the same body
    // that SetVelocity and PushAll treat as the last.
    const RagdollBody* b = ragdoll::body_at(ref<RagdollRig>(rig), n >= 2 ? n - 1 : 0);
    return ret(b ? gaddr(b) : 0);
}
GUEST_FN(f_00169de0) {
    each_body(r0, [&](u32 b, u32, u32) { body_set_gravity(b, r1); });
    return ret(r0);
}
GUEST_FN(f_00169e2c) {
    each_body(r0, [&](u32 b, u32, u32) { body_set_gravity(b, r1); });
    return ret(r0);
}
// SetVelocity (piece, v): the last body gets v, the others v x k.
GUEST_FN(f_00169e78) {
    // For three bodies and v = (2, 0, 0), bodies 0 and 1 get (2, 0, 0) times the factor 1 with a
    // fourth component of 0, while body 2 gets v with its fourth component unchanged. Each is
    // woken so that the new velocity takes effect.
    const GuestVector v = ref<GuestVector>(r1);
    each_body(r0, [&](u32 b, u32 i, u32 n) {
        GuestVector w = v;
        if (i + 1 < n) {
            for (int k = 0; k < 3; k++) w.v[k] = v.v[k] * kOtherBodiesVelocity;
            w.v[3] = K0;
        }
        body_set_linear_velocity(b, gaddr(&w));
        body_activate(b, false);
    });
    return ret(r0);
}
// PushAll (piece, v): impulses at the centres.
GUEST_FN(f_0016a7a0) {
    // These are impulses, so the speed gained depends on the mass. TakeBody gives each body a mass
    // of 10, and a push of 20 therefore adds a speed of 2 to a body whose linear factor is 1.
    const GuestVector v = ref<GuestVector>(r1);
    each_body(r0, [&](u32 b, u32 i, u32 n) {
        GuestVector w = v, at{{K0, K0, K0, K0}};
        if (i + 1 < n)
            for (int k = 0; k < 3; k++) w.v[k] = v.v[k] * kOtherBodiesImpulse;
        body_apply_impulse(b, gaddr(&w), gaddr(&at));
        body_activate(b, false);
    });
    return ret(r0);
}
GUEST_FN(f_00169f3c) {
    f_0017ea9c(r0, 0, 0, 0, sp);
    each_body(r0, [&](u32 b, u32, u32) { body_set_activation_state(b, kActiveTag); });
    return ret(r0);
}
GUEST_FN(f_00169f88) {
    const u64 r = f_0017b87c(r0, r1, r2, r3, sp);
    // State 4 is Bullet's DISABLE_DEACTIVATION, which keeps a body simulated even when it lies
    // still. The result of the base operation is kept aside because it is what the caller
    // receives.
    each_body(r0, [&](u32 b, u32, u32) { body_set_activation_state(b, kStayActive); });
    return r;
}
GUEST_FN(f_00169fd4) {
    f_0017b6dc(r0, r1, r2, r3, sp);
    const GuestVector v = ref<GuestVector>(r1);
    // One displacement is added to all the origins, so the distances between jointed bodies stay
    // the same and the joints are not strained. Rotations and velocities are left alone.
    each_body(r0, [&](u32 b, u32, u32) {
        GuestVector o{};
        body_origin(b, gaddr(&o));
        for (int k = 0; k < 3; k++) o.v[k] += v.v[k];
        body_set_origin(b, gaddr(&o));
    });
    return ret(r0);
}
GUEST_FN(f_00169bb8) {
    GuestVector v{{kVectorOpA, kVectorOpA, kVectorOpA, kVectorOpA}};
    // Because this goes through SetVelocity, the zero vector not only stops the rig bodies but
    // also wakes them.
    return f_00169e78(r0, gaddr(&v), r2, 0, sp);
}
GUEST_FN(f_00169bf0) {
    GuestVector v{{kVectorOpB, kVectorOpB, kVectorOpB, kVectorOpB}};
    return vcall(r0, EntitySlot::SetGravity, gaddr(&v), r2, 0, sp);
}
// Bounds (out box, piece): the box around every rig body.
GUEST_FN(f_0016a87c) {
    const u32 out = r0, piece = r1;
    // The output is reset first, so a piece without rigid bodies returns an empty default box and
    // not whatever the caller's memory held.
    ref<BoundingBox>(out) = BoundingBox{};
    bool first = true;
    each_body(piece, [&](u32 b, u32, u32) {
        GuestVector lo{}, hi{};
        body_aabb(b, gaddr(&lo), gaddr(&hi));
        // The first body's box is written straight into the output instead of being merged, so the
        // default box does not take part in the union and cannot stretch the result.
        if (first) {
            f_000422e8(out, gaddr(&lo), gaddr(&hi), 0, sp);
            first = false;
            return;
        }
        BoundingBox one{};
        f_000422e8(gaddr(&one), gaddr(&lo), gaddr(&hi), 0, sp);
        f_00042078(out, gaddr(&one), 0, 0, sp);
    });
    return ret(out);
}

// ---- hits and explosion ----

// Hit filter (piece, hit record): an explosive piece older than 50 ms is armed by any hit but
// an area effect.
GUEST_FN(f_00169c28) {
    const HitRecord& h = ref<HitRecord>(r1);
    // An age of exactly 50 does not arm the piece, while 51 does. The spent test keeps a piece
    // that has already gone off from being armed again. The hit merely sets the flag; the
    // explosion waits for the update.
    if (E(r0).timeA > kArmAge && F<u8>(r0, severed::kExplosive) && !F<u8>(r0, severed::kSpent) &&
        h.event_type != HIT_KIND_AREA_EFFECT)
        F<u8>(r0, severed::kArmed) = 1;
    return ret(r0);
}

GUEST_FN(f_00169c60) {
    const u32 piece = r0;
    // The piece is marked spent before its own area hit goes out. Should that hit come back to the
    // piece, the hit filter sees the mark and does not arm it a second time.
    F<u8>(piece, severed::kSpent) = 1;
    HitRecord h{};
    f_0011de28(gaddr(&h), 0, 0, 0, sp);
    const u32 where = lo32(vcall(piece, EntitySlot::GetPosition, 0, 0, 0, sp));
    // Four arguments fit in registers, so the push scale and the amount go on the guest stack in
    // that order.
    f_0011e0d0(gaddr(&h), piece, where, fbits(tf(kExplosionRadius, sp)),
               StackArgs(sp, {fbits(tf(kExplosionPushScale, sp)), fbits(tf(kExplosionAmount, sp))}).sp);
    f_0017ab80(piece, gaddr(&h), 0, 0, sp);
    GuestVector axis{};
    f_0017ea40(gaddr(&axis), piece, 0, 0, sp);
    SharedSlot effect{};
    f_002262cc(gaddr(&effect), E(piece).world, kExplosionEffectType, where, StackArgs(sp, {gaddr(&axis)}).sp);
    f_00065634(gaddr(&effect), 0, 0, 0, sp);
    return ret(piece);
}

// Event offer (piece, event, argument, tagged reference).
GUEST_FN(f_0016a558) {
    const u32 piece = r0, event = r1, argument = r2, tag = r3;
    // The base handling sees the event first, whatever the piece then makes of it. A contact with
    // no tag, or a tag that leads to no entity, continues with other at 0.
    f_0017d114(piece, event, argument, tag, sp);
    const u32 other = tag ? lo32(f_001a35a0(tag, 0, 0, 0, sp)) : 0;
    if (!F<u8>(piece, prop::kFlying)) {
        if (other && F<u8>(piece, severed::kLanded)) {
            // A landed piece reacts to further contacts in zero gravity alone, where it is thrown
            // off with half of the contact vector. An argument of (4, 0, 2) becomes a push of (2,
            // 0, 1) on body 0.
            if (zero_gravity(piece, sp) && argument) {
                GuestVector v{};
                for (int k = 0; k < 3; k++) v.v[k] = ref<float>(argument + 4 * k) * kContactThrowScale;
                v.v[3] = kContactThrowW;
                f_0016a4f4(piece, gaddr(&v), 0, 0, sp);
            }
        } else if (other) {
            const u32 type = E(other).typeId;
            // The other entity's HandleEvent is called first, so entities of types 12 and 14 also
            // receive the event; their type merely makes them count as ground when they answer no.
            if (answers(other, EntitySlot::HandleEvent, event, argument, sp) || type == kLandTypeA ||
                type == kLandTypeB) {
                F<u8>(piece, severed::kLanded) = 1;
                F<s32>(piece, severed::kLifeMs) = 0;
                f_00178054(piece, other, 0, 0, sp);
            }
        } else if (tag && s32(ref<BodyOwnerRecord>(tag).kind) == -1 && !F<u8>(piece, severed::kLanded)) {
            // Such a contact restarts the clock without counting as a landing. Settling needs the
            // landed flag, so the piece stays unsettled until it meets an entity that the branch
            // above accepts.
            F<s32>(piece, severed::kLifeMs) = 0;
        }
        return ret(piece);
    }
    if (F<u8>(piece, severed::kExplosive)) {
        // While flying, an explosive piece is armed by any offered event, even one without an
        // entity. Returning here keeps it from also dealing the ordinary impact hit below.
        F<u8>(piece, severed::kArmed) = 1;
        return ret(piece);
    }
    if (other && answers(other, SeveredSlot::ImpactQuery, 0, 0, sp)) {
        HitRecord h{};
        f_0011de28(gaddr(&h), 0, 0, 0, sp);
        GuestVector point{}, direction{}, rows[3]{};
        if (const u32 body = E(piece).body.ptr.obj) {
            body_origin(body, gaddr(&point));
            for (int i = 0; i < 3; i++) body_basis_row(body, i, gaddr(&rows[i]));
        }
        for (int k = 0; k < 3; k++) {
            point.v[k] += kImpactOffsetAlong * (rows[k].v[0] + rows[k].v[1] + rows[k].v[2]);
            // Taking the third component of each basis row gives the body's local Z axis in world
            // space; with no rotation this is (0, 0, 1). The offset factor is 0, so the point
            // stays at the body's origin. Without a body both remain zero.
            direction.v[k] = rows[k].v[2];
        }
        f_0011dee8(gaddr(&h), piece, fbits(tf(kImpactAmount, sp)), gaddr(&point),
                   StackArgs(sp, {gaddr(&direction)}).sp);
        vcall(other, EntitySlot::TakeHit, gaddr(&h), 0, 0, sp);
        // Marking the piece spent makes the next update remove it, so one launch deals its impact
        // hit to a single entity.
        F<u8>(piece, severed::kSpent) = 1;
    } else {
        // Ending the flight is all this contact does. The landed flag is left for a later contact,
        // which then goes through the branch for pieces that are not flying.
        F<u8>(piece, prop::kFlying) = 0;
    }
    return ret(piece);
}

// ---- per-frame update ----

GUEST_FN(f_0016a954) {
    const u32 piece = r0;
    const s32 dt = s32(r1);
    f_00134a04(piece, r1, r2, r3, sp);
    f_0017d0d4(piece, 0, 0, 0, sp);
    const bool target = is_target(piece, sp);
    if (!target) F<s32>(piece, severed::kLifeMs) += dt;
    // The explosion sets the spent flag itself, so the test that follows removes the piece in this
    // same update. The early return keeps the rest of the update from running on a removed piece.
    if (F<u8>(piece, severed::kArmed)) f_00169c60(piece, 0, 0, 0, sp);
    if (F<u8>(piece, severed::kSpent)) {
        remove(piece, sp);
        return ret(piece);
    }
    if (const u32 rig = rig_of(piece)) {
        f_00113bd8(rig, 0, 0, 0, sp);
        const RagdollBody* first = body_count(piece) ? ragdoll::body_at(ref<RagdollRig>(rig), 0) : nullptr;
        if (first && first->nodeA) {
            GuestTransform t{};
            f_00230d88(gaddr(&t), first->nodeA, 0, 0, sp);
            if (const u32 label = F<u32>(piece, severed::kLabelNode)) f_00231374(label, gaddr(&t), 0, 0, sp);
            // Byte 48 of the transform is its float 12, where the translation starts. The entity's
            // own body is placed on the first rig body's node, so the entity's position follows
            // the ragdoll.
            if (const u32 body = E(piece).body.ptr.obj) body_set_origin(body, gaddr(&t) + 48);
        }
    }
    if (F<u32>(piece, severed::kSettled)) {
        // A settled piece needs nothing but its countdown. An explosive one uses its own limit
        // whatever the level mode says; another one uses the second limit when the mode answers 3.
        s32 limit = ti(kLifeMs, sp);
        if (F<u8>(piece, severed::kExplosive)) {
            limit = ti(kExplosiveLifeMs, sp);
        } else {
            const u32 world = E(piece).world;
            const u32 mode = world ? ref<GameWorld>(world).levelMode.ptr.obj : 0;
            if (mode && s32(lo32(vcall(mode, LEVEL_MODE_QUERY, 0, 0, 0, sp))) == kRememberMode)
                limit = ti(kLifeModeMs, sp);
        }
        // A limit of 0 or less means the piece stays. With a limit of 5000, a clock at 4990 and a
        // step of 16 give 5006, and the piece goes.
        if (limit > 0 && F<s32>(piece, severed::kLifeMs) > limit) remove(piece, sp);
        return ret(piece);
    }
    // Until it settles, the rig is woken at each update, so Bullet cannot put a piece to sleep in
    // mid-tumble or while it balances on something.
    each_body(piece, [&](u32 b, u32, u32) { body_activate(b, true); });
    if (!target && F<u8>(piece, severed::kLanded) && F<s32>(piece, severed::kLifeMs) > ti(kSettleMs, sp)) {
        // With gravity, zero velocity and a zero linear factor pin the bodies in place. In zero
        // gravity they drift on, but the piece still counts as settled and its lifetime runs.
        if (!zero_gravity(piece, sp)) {
            GuestVector k{{kSettledFactor, kSettledFactor, kSettledFactor, kSettledFactor}};
            each_body(piece, [&](u32 b, u32, u32) {
                body_set_linear_velocity(b, gaddr(&k));
                body_set_linear_factor(b, gaddr(&k));
            });
        }
        // The clock starts over, so the lifetime is counted from settling and not from landing.
        // With a settle time of 2000 and a limit of 5000, a piece lasts a little over 7000 after
        // it lands.
        F<s32>(piece, severed::kLifeMs) = 0;
        F<u32>(piece, severed::kSettled) = 1;
    }
    return ret(piece);
}
