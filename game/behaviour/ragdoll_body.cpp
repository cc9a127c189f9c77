// The ragdoll body record's constructor: nothing attached yet, and a shape handle that holds a
// control block of its own from the start, so that the record can always be released.
#include <cstdio>

#include "game/behaviour/ragdoll_layout.h"
#include "game/entities/entity_support.h"
#include "protos.h"

// Constructor (record).
GUEST_FN(f_0011e6b4) {
    RagdollBody& b = ref<RagdollBody>(r0);
    b.rigidBody = 0;
    b.shape.ptr = {0, 0};
    ent::shared_empty(b.shape.ptr, sp);
    if (!b.shape.ptr.ctrl) std::fprintf(stderr, "[RAGDOLL] no_shape_block body=%u\n", r0);
    b.nodeA = b.nodeB = 0;
    b.nodeOffsetB = 0;
    b.rig = 0;
    b.response = RAGDOLL_HIT_APPLIED;
    b.poseFlags = 0;
    b.collisionGroup = b.collisionMask = 0;
    return ret(r0);
}
