// The entity base: construction of the 372-byte object with its empty members, the destructor
// chain's last step, the base build (model holder and rigid body), removal from the world and
// the owner reference, with the vtable group of the base class.
#include <LinearMath/btAlignedAllocator.h>

#include <cstring>

#include "game/audio/sound/sound_manager.h"
#include "game/entities/entity_support.h"
#include "game/world/physics/body_adapter.h"
#include "guest_data.h"
#include "protos.h"

using ent::E;

// Vtable group of the base class: the primary table, the motion-state interface, the two
// animation-event listeners. The slots the base leaves to its subclasses answer 0 (queries) or do
// nothing (notifications, the listeners), and every class inherits them where it has no
// operation of its own, so any caller reaches a function.
// Every class's table holds its alive query in slot 68 as well as in slot 5; slot 13, the
// hostile question the stations ask of living entities, answers no but for the creatures.
GUEST_TABLE(vt_Entity, f_00180750, f_00180858, f_00137b98, f_00177fe0, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017f5f8, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_0017dfdc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98,
            f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137bcc,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98, f_00137bcc,
            f_0017f9a8, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98);
GUEST_TABLE(vt_EntityMotionState, f_00180748, f_00180850, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_EntityPointEvents, f_00137bcc);
GUEST_TABLE(vt_EntityIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);

namespace {

// The ground normal starts as the up vector, the cached target position at the origin.
constexpr float kZero = 0.0f;
constexpr float kOne = 1.0f;
// Continuous collision of entity bodies: the motion per step above which it sweeps, and the
// radius of the swept sphere.
constexpr float kCcdMotionThreshold = 0.5f;
constexpr float kCcdSweptRadius = 0.2f;
// The library's custom contact callback flag of a collision object.
constexpr int kCustomContactFlag = 8;

void store_vtables(Entity& e) {
    e.vtable = gaddr(vt_Entity);
    e.motionStateVtable = gaddr(vt_EntityMotionState);
    e.pointEventVtable = gaddr(vt_EntityPointEvents);
    e.intervalEventVtable = gaddr(vt_EntityIntervalEvents);
}

void empty_member(SharedSlot& m, u32 sp) { ent::shared_empty(m.ptr, sp); }

// A rigid body of mass 0 without a shape whose motion state is the entity; its start pose comes
// from the entity's motion-state get. 0 when its memory could not be had.
u32 new_body(u32 e, u32 sp) {
    void* memory = btAlignedAlloc(PHYSICS_BODY_SIZE, PHYSICS_BODY_ALIGN);
    if (!memory) return 0;
    GuestVector inertia{};
    return body_construct(gaddr(memory), 0.0f, e + offsetof(Entity, motionStateVtable), 0, gaddr(&inertia),
                          sp);
}

}  // namespace

// Constructor, base-object form (entity, world, type id) -> entity.
GUEST_FN(f_0017d198) {
    Entity& e = E(r0);
    e.world = r1;
    store_vtables(e);
    e.name = WString{};
    cu::wstr_empty(e.name, sp);
    e.typeId = r2;
    empty_member(e.placement, sp);
    e.timeA = 0;
    empty_member(e.owner, sp);
    e.flags = ENTITY_INITIAL_FLAGS;
    empty_member(e.model, sp);
    empty_member(e.body, sp);
    empty_member(e.shape, sp);
    e.groundNormal = {kZero, kOne, kZero, kZero};
    e.groundValue = 0;
    e.target = 0;
    e.targetPosition = {kZero, kZero, kZero, kZero};
    e.collisionGroup = e.collisionMask = e.probeMask = 0;
    e.ragdoll = e.pathFollower = 0;
    e.slowMotionTime = e.markerTime = 0;
    empty_member(e.attachedModel, sp);
    empty_member(e.sound, sp);
    e.soundName = WString{};
    cu::wstr_empty(e.soundName, sp);
    e.timeB = 0;
    e.stateValue = -1;
    e.tintColour = 0xFFFFFFFFu;
    e.tintOwner = 0;
    e.nestCount = 0;
    return ret(r0);
}

// Destructor, base-object form (entity) -> entity: the owner goes first, then the ragdoll, then
// the members from the sound down to the placement.
GUEST_FN(f_00180648) {
    const u32 self = r0;
    Entity& e = E(self);
    store_vtables(e);
    f_0017c39c(self, 0, 0, 0, sp);
    if (const u32 rig = e.ragdoll) {
        f_00113bc4(rig, 0, 0, 0, sp);
        ent::free_object(rig, sp);
        e.ragdoll = 0;
    }
    cu::wstr_free(e.soundName, sp);
    f_00065754(self + offsetof(Entity, sound), 0, 0, 0, sp);
    for (SharedSlot* m : {&e.attachedModel, &e.shape, &e.body, &e.model, &e.owner, &e.placement})
        shared_release(m->ptr, sp);
    cu::wstr_free(e.name, sp);
    return ret(self);
}

// Complete-object destructor (the same steps).
GUEST_FN(f_00180750) { return f_00180648(r0, 0, 0, 0, sp); }

// Deleting destructor.
GUEST_FN(f_00180858) {
    f_00180750(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// The two destructors entered through the motion-state interface (entity + 4).
GUEST_FN(f_00180748) { return f_00180750(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_00180850) { return f_00180858(r0 - 4, 0, 0, 0, sp); }

// Class test (entity, class id): the base answers for its own id only.
GUEST_FN(f_00177fe0) { return ret(r1 == ENTITY_CLASS_ID ? 1 : 0); }

// Build (entity): visible and near, identity transforms, probe mask 1, then a model holder
// unless EF_NO_MODEL and a rigid body with the entity's owner record unless EF_NO_BODY.
GUEST_FN(f_0017f5f8) {
    const u32 self = r0;
    Entity& e = E(self);
    const u32 f = e.flags;
    e.timeA = 0;
    e.flags = f | EF_VISIBLE | EF_NEAR;
    const GuestTransform id = ent::identity();
    std::memcpy(&e.comOffset, &id, sizeof id);
    std::memcpy(&e.graphicsTransform, &id, sizeof id);
    e.probeMask = 1;
    if (!(f & EF_NO_MODEL)) ent::shared_replace(e.model.ptr, ent::new_holder(sp), sp);
    if (e.flags & EF_NO_BODY) return ret(self);
    const u32 body = new_body(self, sp);
    ent::shared_replace(e.body.ptr, ent::shared_owning(body, ent::body_block_table(), sp), sp);
    if (!body) return ret(self);
    const u32 tag = ent::alloc_object(sizeof(u32) * 3, sp);
    if (tag) {
        store32(tag, 0);
        store32(tag + 4, self);
        store32(tag + 8, 0);
    }
    body_set_owner_record(body, tag);
    body_set_collision_flags(body, body_collision_flags(body) | kCustomContactFlag);
    body_set_ccd(body, kCcdMotionThreshold, kCcdSweptRadius);
    return ret(self);
}

// Remove (entity): once only; hides the model, detaches the marker model, ends the looping sound
// and hands the entity to the world, which releases it on its next list pass.
GUEST_FN(f_0017dfdc) {
    const u32 self = r0;
    Entity& e = E(self);
    if (e.flags & EF_REMOVED) return ret(self);
    e.flags |= EF_REMOVED;
    if (const u32 holder = e.model.ptr.obj) {
        if (const u32 node = ref<ModelHolder>(holder).node) f_003674c0(node, 0, 0, 0, sp);
    }
    if (const u32 holder = e.attachedModel.ptr.obj) {
        const u32 node = ref<ModelHolder>(holder).node;
        const u32 parent = node ? ref<Node>(node).parent : 0;
        if (parent) f_00362528(parent, node, 0, 0, sp);
    }
    if (e.sound.ptr.obj) {
        SharedPtr old = e.sound.ptr;
        e.sound.ptr = ent::shared_owning(0, sound::sound_handle_block_table(), sp);
        f_00065754(gaddr(&old), 0, 0, 0, sp);
    }
    f_002257f0(e.world, self, 0, 0, sp);
    return ret(self);
}

// Set owner (entity, other or 0): only an entity of the world's entity list can own; anything
// else makes the owner none.
GUEST_FN(f_0017c39c) {
    Entity& e = E(r0);
    SharedPtr other{0, 0};
    if (r1)
        f_00224750(gaddr(&other), e.world, r1, 0, sp);
    else
        ent::shared_empty(other, sp);
    if (other.obj != e.owner.ptr.obj) {
        SharedPtr old = e.owner.ptr;
        shared_copy(e.owner.ptr, other);
        shared_release(old, sp);
    }
    shared_release(other, sp);
    return ret(r0);
}

namespace ent {

SharedPtr new_holder(u32 sp) {
    const u32 h = alloc_object(sizeof(ModelHolder), sp);
    if (h) f_000599d4(h, 0, 0, 0, sp);
    return shared_owning(h, holder_block_table(), sp);
}

}  // namespace ent
