// The physics world state: a fade overlay state that owns a complete dynamics world of the
// physics library (collision configuration, dispatcher, broadphase, solver and world, each placed
// in memory of the default allocator), and the library's three process-wide contact hooks, which
// fix internal-edge contacts on triangle meshes and hand contacts to the game objects attached to
// the bodies.
#include "game/shell/physics_world_state.h"

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <btBulletDynamicsCommon.h>

#include <new>
#include <utility>

#include "game/behaviour/ragdoll_layout.h"
#include "game/core/kernel_types.h"
#include "game/world/physics/guest_forwarders.h"
#include "game/world/physics/world_adapter.h"
#include "guest_data.h"
#include "protos.h"

namespace {

constexpr char16_t kDefaultName[] = u"PhysicsWorldState";
constexpr float kGravityComponent = 0.0f;  // every component; a level sets its own gravity
constexpr int kPoolSize = 512;             // persistent manifolds and collision algorithms
constexpr u32 kVirtualMember = 1;  // adjustment word: no this-adjustment, pointer word is a table offset

PhysicsWorldState& state_at(u32 a) { return ref<PhysicsWorldState>(a); }
u32 default_allocator(u32 sp) { return lo32(f_0036fd50(0, 0, 0, 0, sp)); }

// Memory for one part: alignment 4, or more where the library's class needs it.
template <class T>
u32 part_memory(u32 sp) {
    constexpr u32 align = alignof(T) > 4 ? u32(alignof(T)) : 4u;
    return lo32(
        vcall(default_allocator(sp), ALLOC_SLOT_ALIGNED, sizeof(T), 0, 0, StackArgs(sp, {align, 0}).sp));
}

// Places a T made from `args` in fresh memory; 0 when there is no memory.
template <class Base, class T, class... Args>
u32 make_part(u32 sp, Args&&... args) {
    const u32 m = part_memory<T>(sp);
    if (!m) return 0;
    return gaddr(static_cast<Base*>(new (ptr<void>(m)) T(std::forward<Args>(args)...)));
}

// Runs the part's virtual destructor and returns its memory to the default allocator.
template <class Base>
void destroy_part(u32& field, u32 sp) {
    const u32 p = field;
    if (!p) return;
    field = 0;
    ptr<Base>(p)->~Base();
    vcall(default_allocator(sp), ALLOC_SLOT_FREE, p, 0, 0, sp);
}

void destroy_parts(u32 state, u32 sp) {
    auto& s = state_at(state);
    destroy_part<btDynamicsWorld>(s.world, sp);
    destroy_part<btConstraintSolver>(s.solver, sp);
    destroy_part<btBroadphaseInterface>(s.broadphase, sp);
    destroy_part<btDispatcher>(s.dispatcher, sp);
    destroy_part<btCollisionConfiguration>(s.collisionConfig, sp);
}

// The hooks run inside the library's simulation step, which does not pass on the guest stack
// of whoever stepped the world: they run on the library's callback stack (below the frame of a
// game caller that stepped the world, else on a stack of their own, one per thread).
u32 hook_sp() { return CallbackStack::sp(); }

bool contact_added(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int part_a, int index_a,
                   const btCollisionObjectWrapper* b, int part_b, int index_b) {
    const u32 sp = hook_sp();
    const StackArgs rest(sp, {gaddr(b), u32(part_b), u32(index_b)});
    return lo32(f_000c3f6c(gaddr(&cp), gaddr(a), u32(part_a), u32(index_a), rest.sp)) != 0;
}
bool contact_processed(btManifoldPoint& cp, void* a, void* b) {
    return lo32(f_000c3f34(gaddr(&cp), gaddr(a), gaddr(b), 0, hook_sp())) != 0;
}
bool contact_destroyed(void* user_data) {
    return lo32(f_000c3f64(gaddr(user_data), 0, 0, 0, hook_sp())) != 0;
}

bool edge_fix_off(const btCollisionObjectWrapper* w) {
    const btBroadphaseProxy* proxy = w->getCollisionObject()->getBroadphaseHandle();
    return proxy && (proxy->m_collisionFilterGroup & CONTACT_GROUP_NO_EDGE_FIX);
}
bool is_triangle(const btCollisionObjectWrapper* w) {
    return w->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE;
}

u32 user_record(u32 body) { return body ? gaddr(ptr<btCollisionObject>(body)->getUserPointer()) : 0; }

// The game object a part record leads to, or 0.
u32 part_owner(u32 part) {
    if (!part) return 0;
    const u32 holder = ref<u32>(part + CONTACT_PART_OWNER_OFFSET);
    return holder ? ref<u32>(holder) : 0;
}

// Calls the member function {pointer word, adjustment word} on a game object. An object whose
// table holds no operation at that place (the entity base leaves its contact operations empty)
// does not hear the contact.
void call_member(u32 object, u32 pointer_word, u32 adjustment, u32 point, u32 own, u32 other, u32 sp) {
    if (!object) return;
    const u32 self = object + u32(s32(adjustment) >> 1);
    const u32 fn = (adjustment & 1) ? ref<u32>(ref<u32>(self) + pointer_word) : pointer_word;
    if (!fn) return;
    call_ind(fn, self, point, own, other, sp);
}

}  // namespace

EdgeFix contact_edge_fix(const btCollisionObjectWrapper* a, int part_a, int index_a,
                         const btCollisionObjectWrapper* b, int part_b, int index_b) {
    if (edge_fix_off(a) || edge_fix_off(b)) return {};
    // The library hands each body's part and index along with that body: the triangle's own
    // part and index find its edge information.
    if (is_triangle(a)) return {a, b, part_a, index_a};
    if (is_triangle(b)) return {b, a, part_b, index_b};
    return {};
}

// The class constructed here (never deleted through its own table) and the second class sharing
// its layout; the other operations are those of the fade overlay state.
GUEST_TABLE(vt_PhysicsWorldState, f_000c4264, 0, f_000c385c, f_0034dbc0, f_000c39c0, f_00205440, f_00205454,
            f_000c3940);
GUEST_TABLE(vt_PhysicsWorldStateB, f_000c43bc, f_000c4514, f_000c385c, f_0034dbc0, f_000c39c0, f_00205440,
            f_00205454, f_000c3940);

// Constructor (state, name or 0, further state arguments).
GUEST_FN(f_000c4038) {
    f_000c3acc(r0, r1 ? r1 : gaddr(kDefaultName), r2, r3, sp);
    auto& s = state_at(r0);
    s.base.base.vtable = gaddr(vt_PhysicsWorldState);
    s.world = s.collisionConfig = s.dispatcher = s.broadphase = s.solver = 0;

    btDefaultCollisionConstructionInfo info;
    info.m_persistentManifoldPool = nullptr;
    info.m_collisionAlgorithmPool = nullptr;
    info.m_defaultMaxPersistentManifoldPoolSize = kPoolSize;
    info.m_defaultMaxCollisionAlgorithmPoolSize = kPoolSize;
    info.m_customCollisionAlgorithmMaxElementSize = 0;
    info.m_useEpaPenetrationAlgorithm = 1;
    s.collisionConfig = make_part<btCollisionConfiguration, btDefaultCollisionConfiguration>(sp, info);
    // A part whose memory could not be had leaves the parts that need it unmade.
    if (s.collisionConfig)
        s.dispatcher = make_part<btDispatcher, btCollisionDispatcher>(
            sp, ptr<btCollisionConfiguration>(s.collisionConfig));
    s.broadphase = make_part<btBroadphaseInterface, btDbvtBroadphase>(sp, nullptr);
    s.solver = make_part<btConstraintSolver, btSequentialImpulseConstraintSolver>(sp);
    if (!s.dispatcher || !s.broadphase || !s.solver) return ret(r0);
    s.world = make_part<btDynamicsWorld, GameDynamicsWorld>(
        sp, ptr<btDispatcher>(s.dispatcher), ptr<btBroadphaseInterface>(s.broadphase),
        ptr<btConstraintSolver>(s.solver), ptr<btCollisionConfiguration>(s.collisionConfig));
    if (!s.world) return ret(r0);

    auto* world = ptr<btDynamicsWorld>(s.world);
    world->setForceUpdateAllAabbs(false);
    world->setGravity(btVector3(kGravityComponent, kGravityComponent, kGravityComponent));
    gContactAddedCallback = contact_added;
    gContactProcessedCallback = contact_processed;
    gContactDestroyedCallback = contact_destroyed;
    return ret(r0);
}

// Destructors of the two classes (state).
GUEST_FN(f_000c4264) {
    state_at(r0).base.base.vtable = gaddr(vt_PhysicsWorldState);
    destroy_parts(r0, sp);
    return f_000c3b0c(r0, 0, 0, 0, sp);
}
GUEST_FN(f_000c43bc) {
    state_at(r0).base.base.vtable = gaddr(vt_PhysicsWorldStateB);
    destroy_parts(r0, sp);
    return f_000c3b0c(r0, 0, 0, 0, sp);
}
GUEST_FN(f_000c4514) {
    f_000c43bc(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Contact-added hook (point, body A, part A, index A, body B, part B, index B); bodies are the
// library's collision-object wrappers.
GUEST_FN(f_000c3f6c) {
    const auto* a = ptr<const btCollisionObjectWrapper>(r1);
    const auto* b = ptr<const btCollisionObjectWrapper>(stack_arg(sp, 0));
    const EdgeFix fix =
        contact_edge_fix(a, s32(r2), s32(r3), b, s32(stack_arg(sp, 1)), s32(stack_arg(sp, 2)));
    if (fix.mesh)
        btAdjustInternalEdgeContacts(ref<btManifoldPoint>(r0), fix.mesh, fix.other, fix.part, fix.index,
                                     CONTACT_EDGE_FLAGS);
    f_000c3dd4(r0, gaddr(a->getCollisionObject()), gaddr(b->getCollisionObject()), CONTACT_OP_ADDED,
               StackArgs(sp, {kVirtualMember}).sp);
    return ret(0);
}

// Contact-processed hook (point, body A, body B); bodies are collision objects.
GUEST_FN(f_000c3f34) {
    f_000c3dd4(r0, r1, r2, CONTACT_OP_PROCESSED, StackArgs(sp, {kVirtualMember}).sp);
    return ret(0);
}

// Contact-destroyed hook (user data).
GUEST_FN(f_000c3f64) { return ret(0); }

// Hands a contact to the game objects of the two bodies (point, body A, body B, member function
// pointer word, adjustment word on the stack).
GUEST_FN(f_000c3dd4) {
    const u32 point = r0, pointer_word = r3, adjustment = stack_arg(sp, 0);
    const u32 ra = user_record(r1), rb = user_record(r2);
    if (ra == rb || !ra || !rb) return ret(0);
    const auto& a = ref<ContactRecord>(ra);
    const auto& b = ref<ContactRecord>(rb);
    auto call = [&](u32 object, u32 own, u32 other) {
        call_member(object, pointer_word, adjustment, point, own, other, sp);
    };
    if (a.kind == CONTACT_KIND_OBJECT && b.kind == CONTACT_KIND_OBJECT) {
        call(a.object, ra, rb);
        call(b.object, rb, ra);
    } else if (a.kind == CONTACT_KIND_OBJECT && b.kind == CONTACT_KIND_PASSIVE) {
        call(a.object, ra, rb);
    } else if (a.kind == CONTACT_KIND_PASSIVE && b.kind == CONTACT_KIND_OBJECT) {
        call(b.object, rb, ra);
    } else if (a.kind == CONTACT_KIND_PART && b.kind == CONTACT_KIND_OBJECT) {
        call(part_owner(a.object), ra, rb);
        call(b.object, rb, ra);
    }
    return ret(0);
}
