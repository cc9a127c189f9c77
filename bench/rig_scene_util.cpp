// The rig scenes of the benchmarks.
#include "rig_scene_util.h"

#include <LinearMath/btAlignedAllocator.h>
#include <btBulletDynamicsCommon.h>

#include <cstdlib>

#include "bench_guest_util.h"
#include "game/creatures/ragdoll/ragdoll_rig.h"
#include "game/world/collision_shapes.h"
#include "game/world/physics/body_adapter.h"
#include "game/world/physics/world_adapter.h"
#include "protos.h"

namespace benchrig {

u32 node(u32 parent, float x, float y, float z) {
    const u32 sp = benchguest::bsp();
    const u32 n = lo32(f_003628a4(0, 0, 0, 0, sp));
    f_0036280c(parent, n, 0, 0, sp);
    f_0036bc00(n, fbits(x), fbits(y), fbits(z), sp);
    // Stores the world transform directly instead of deriving it from the parents, so it holds (x,
    // y, z) wherever the parent stands. With x = 2 the turn is 0.6 radians.
    transform_out(n + 232, btTransform(btQuaternion(btVector3(0, 0, 1), 0.3f * x), btVector3(x, y, z)));
    return n;
}

u32 capsule_rig(u32 owner, u32 root, int bodies, float x, float z, u32 physics) {
    const u32 sp = benchguest::bsp();
    // The rig and its body records start zeroed from calloc, and nothing here frees them.
    const u32 rig = gaddr(std::calloc(1, sizeof(RagdollRig)));
    f_00114944(rig, owner, 0, u32(bodies), sp);
    for (int b = 0; b < bodies; b++) {
        // With x = 1, body 3 gets bx = 1.6, its first node at height 1.3 and its second at 0.5.
        const float bx = x + float(b) * 0.2f;
        const u32 a = node(root, bx, 1.0f + float(b) * 0.1f, z), c = node(root, bx, 0.5f, z + 0.1f);
        SharedPtr shape{};
        GuestVector pa{{0, 0, 0, 0}}, pb{{0, 0.5f, 0, 0}};
        f_00113164(gaddr(&shape), rig, gaddr(&pa), gaddr(&pb), StackArgs(sp, {0, fbits(0.1f)}).sp);
        const u32 rec = gaddr(std::calloc(1, sizeof(RagdollBody)));
        RagdollBody& body = ref<RagdollBody>(rec);
        // The local shape pointer is not released afterwards; the record keeps the shape for the
        // body.
        body.shape.ptr = shape;
        body.nodeA = a, body.nodeB = c, body.rig = rig;
        GuestVector inertia{};
        // Memory from btAlignedAlloc has to go back through btAlignedFree, not free.
        body.rigidBody = body_construct(gaddr(btAlignedAlloc(PHYSICS_BODY_SIZE, PHYSICS_BODY_ALIGN)), 0.0f, 0,
                                        0, gaddr(&inertia), sp);
        body_set_shape(body.rigidBody, ref<ShapeHandle>(shape.obj).shape.ptr.obj);
        // The flag is added to those already set. Shape and flag both come before the body enters
        // the world, because Bullet looks at them when a body is added.
        body_set_collision_flags(
            body.rigidBody, body_collision_flags(body.rigidBody) | btCollisionObject::CF_KINEMATIC_OBJECT);
        world_add_body(physics, body.rigidBody, RAGDOLL_BODY_GROUP, RAGDOLL_BODY_MASK);
        f_00112c78(rig, rec, 0, 0, sp);
    }
    return rig;
}

}  // namespace benchrig
