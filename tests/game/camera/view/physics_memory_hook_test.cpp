// The physics memory hook: once installed, the physics library's aligned blocks (those of a real
// world and its parts too) are taken from and returned to the game's default allocator, aligned
// as the library asks; a null release reaches no allocator.
#include <btBulletDynamicsCommon.h>

#include "../../core/kernel_test_util.h"
#include "game/core/heap.h"

namespace {

u32 sp() { return ktest::gsp(); }

class PhysicsMemoryHook : public ::testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        saved_ = g_default_allocator;
        g_default_allocator = alloc_.addr();
        // Before the first physics object of the process.
        f_0003ccd0(0, 0, 0, 0, sp());
    }
    void TearDown() override { g_default_allocator = saved_; }

    ktest::CountingAllocator alloc_;
    u32 saved_ = 0;
};

TEST_F(PhysicsMemoryHook, AlignedBlocksComeFromTheDefaultAllocator) {
    void* a = btAlignedAlloc(100, 16);
    void* b = btAlignedAlloc(3, 64);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(gaddr(a) % 16, 0u);
    EXPECT_EQ(gaddr(b) % 64, 0u);
    EXPECT_EQ(alloc_.allocations.load(), 2);
    EXPECT_EQ(alloc_.live.load(), 2);
    btAlignedFree(a);
    btAlignedFree(b);
    EXPECT_EQ(alloc_.live.load(), 0);
    EXPECT_EQ(alloc_.frees.load(), 2);
}

TEST_F(PhysicsMemoryHook, AWorldTakesAllItsMemoryThroughTheGameAndGivesItBack) {
    {
        btDefaultCollisionConfiguration config;
        btCollisionDispatcher dispatcher(&config);
        btDbvtBroadphase broadphase;
        btSequentialImpulseConstraintSolver solver;
        btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
        btSphereShape shape(1);
        btRigidBody body(1, nullptr, &shape);
        world.addRigidBody(&body);
        world.stepSimulation(1.0f / 60);
        EXPECT_GT(alloc_.live.load(), 0) << "the world's pools and arrays are game blocks";
        world.removeRigidBody(&body);
    }
    EXPECT_GT(alloc_.allocations.load(), 0);
    EXPECT_EQ(alloc_.live.load(), 0) << "every block went back";
}

TEST_F(PhysicsMemoryHook, ReleasingNullReachesNoAllocator) {
    f_0003ccec(0, 0, 0, 0, sp());
    EXPECT_EQ(alloc_.frees.load(), 0);
    const u32 block = lo32(f_0003ccf0(24, 0, 0, 0, sp()));
    ASSERT_NE(block, 0u);
    EXPECT_EQ(alloc_.live.load(), 1);
    f_0003ccec(block, 0, 0, 0, sp());
    EXPECT_EQ(alloc_.live.load(), 0);
}

}  // namespace
