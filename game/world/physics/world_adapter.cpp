// The world operations that call back into game code (step, ray test, convex sweep), the
// forwarders of the game's actions, and the bounds update with the game's one-time refresh
// requests.
#include "game/world/physics/world_adapter.h"

#include <map>
#include <mutex>
#include <utility>

#include "game/world/physics/guest_forwarders.h"
#include "game/world/physics/proxy_adapter.h"
#include "protos.h"

namespace {

std::mutex g_lock;
std::map<std::pair<u32, u32>, GuestAction*> g_actions;  // {world, game action} -> its forwarder

}  // namespace

void GameDynamicsWorld::updateAabbs() {
    for (int i = 0; i < m_collisionObjects.size(); i++) {
        btCollisionObject* o = m_collisionObjects[i];
        const bool requested = proxy_take_bounds_refresh(o);
        if (requested || m_forceUpdateAllAabbs || o->isActive()) updateSingleAabb(o);
    }
}

int world_step(u32 world, float time_step, int max_sub_steps, float fixed_step, u32 sp) {
    CallbackStack scope(sp);
    return world_of(world)->stepSimulation(time_step, max_sub_steps, fixed_step);
}

// A game world without its physics world (one whose level set-up made none) meets nothing.
void world_ray_test(u32 world, u32 from, u32 to, u32 record, u32 sp) {
    if (!world) return;
    CallbackStack scope(sp);
    GuestRayCallback callback(record);
    world_of(world)->rayTest(vector_in(from), vector_in(to), callback);
}

void world_convex_sweep(u32 world, u32 shape, u32 from, u32 to, u32 record, float allowed_penetration,
                        u32 sp) {
    if (!world) return;
    CallbackStack scope(sp);
    GuestConvexCallback callback(record);
    world_of(world)->convexSweepTest(ptr<btConvexShape>(shape), transform_in(from), transform_in(to),
                                     callback, allowed_penetration);
}

void world_add_action(u32 world, u32 action) {
    auto* forwarder = new GuestAction(action);
    {
        std::lock_guard<std::mutex> hold(g_lock);
        auto [it, added] = g_actions.emplace(std::make_pair(world, action), forwarder);
        if (!added) {  // already stepped by this world
            delete forwarder;
            return;
        }
    }
    world_of(world)->addAction(forwarder);
}

void world_remove_action(u32 world, u32 action) {
    GuestAction* forwarder = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        auto it = g_actions.find({world, action});
        if (it == g_actions.end()) return;
        forwarder = it->second;
        g_actions.erase(it);
    }
    world_of(world)->removeAction(forwarder);
    delete forwarder;
}

// The world's bounds update (world): refreshes the bounds of every active object and of every
// object the game asked to refresh, then forgets those requests.
GUEST_FN(f_0023d490) {
    world_of(r0)->updateAabbs();
    return ret(0);
}
