// The ragdoll body record after construction: nothing attached, no hit response, and a shape
// handle whose own control block lets the record be released without an object.
#include "behaviour_fixture.h"
#include "game/behaviour/ragdoll_layout.h"

using namespace btest;

namespace {

TEST(RagdollBody, ConstructedEmptyWithAShapeBlockOfItsOwn) {
    animtest::ensure_environment();
    RagdollBody b;
    std::memset(&b, 0xAB, sizeof b);
    EXPECT_EQ(lo32(f_0011e6b4(gaddr(&b), 0, 0, 0, sp())), gaddr(&b));
    EXPECT_EQ(b.rigidBody, 0u);
    EXPECT_EQ(b.nodeA, 0u);
    EXPECT_EQ(b.nodeB, 0u);
    EXPECT_EQ(b.nodeOffsetB, 0u);
    EXPECT_EQ(b.rig, 0u);
    EXPECT_EQ(b.response, RAGDOLL_HIT_APPLIED);
    EXPECT_EQ(b.poseFlags, 0u);
    EXPECT_EQ(b.collisionGroup, 0);
    EXPECT_EQ(b.collisionMask, 0);
    EXPECT_EQ(ref<u32>(gaddr(&b.length)), 0xABABABABu);  // left to the creator
    EXPECT_EQ(b.shape.ptr.obj, 0u);
    ASSERT_NE(b.shape.ptr.ctrl, 0u);
    const SharedControlBlock& c = ref<SharedControlBlock>(b.shape.ptr.ctrl);
    EXPECT_EQ(c.use_count, 1u);
    EXPECT_EQ(c.weak_count, 1u);
    // Releasing it disposes of nothing and frees the block.
    shared_release(b.shape.ptr, sp());
}

}  // namespace
