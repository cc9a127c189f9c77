// The fixture world's operations (no tests of its own).
#include "entity_fixture.h"

namespace enttest {

TestWorld::TestWorld() {
    ktest::ensure_loaded();
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
    std::memset(&world_, 0, sizeof world_);
    f_000c4038(gaddr(&state_), 0, 0, 0, sp());
    world_.physicsWorld = state_.world;
    GuestVector g{{0, -10, 0, 0}};
    world_set_gravity(state_.world, gaddr(&g));
}

TestWorld::~TestWorld() {
    remove_floor();
    for (u32 e : entities_) {
        if (const u32 b = ref<Entity>(e).body.ptr.obj)
            if (ptr<btCollisionObject>(b)->getBroadphaseHandle()) world_remove_object(state_.world, b);
        f_00180750(e, 0, 0, 0, sp());
        std::free(ptr<void>(e));
    }
    for (u32 s : shapes_) shape_destruct(s);
    f_000c4264(gaddr(&state_), 0, 0, 0, sp());
}

u32 TestWorld::entity(u32 type, u32 flags) {
    void* block = std::calloc(1, 512);
    const u32 e = gaddr(block);
    f_0017d198(e, addr(), type, 0, sp());
    ref<Entity>(e).flags |= flags;
    entities_.push_back(e);
    return e;
}

u32 TestWorld::built(u32 flags) {
    const u32 e = entity(7, flags);
    f_0017f5f8(e, 0, 0, 0, sp());
    return e;
}

}  // namespace enttest
