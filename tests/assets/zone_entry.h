// A level's zones entered the quick way, for tests whose subject is what follows (the checkpoint's
// store, the level's end): the player set down in the middle of the zone's volume, standing on the
// floor (the walks there are the roads' own tests), then the zone's enter action as the world runs
// it. Apart from level_road.h because it needs the physics library's header.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <string>

#include "level_play.h"
#include "tools/standin_level.h"

namespace zoneentry {

// The operation the world calls on a zone when the player enters it.
constexpr u32 ZONE_ENTER_SLOT = 90;

// The player set down in the middle of the volume, then 60 frames.
inline void set_down_in(levelplay::Driver& d, u32 world, const standin_level::Volume& v) {
    const u32 player = ref<GameWorld>(world).target.ptr.obj;
    if (const u32 body = lo32(vcall(player, EntitySlot::GetBody, 0, 0, 0, g_sp0))) {
        btRigidBody& b = *ptr<btRigidBody>(body);
        btTransform t = b.getWorldTransform();
        t.setOrigin(btVector3((v.x0 + v.x1) / 2, t.getOrigin().y(), (v.z0 + v.z1) / 2));
        b.setWorldTransform(t);
        b.setLinearVelocity(btVector3(0, 0, 0));
        b.activate(true);
    }
    d.steps(60);
}
// The zone's enter action, between two frames.
inline void enter(u32 world, const std::string& zone) {
    vcall(levelplay::entity_named(world, zone), ZONE_ENTER_SLOT, 0, 0, 0, g_sp0);
}

inline void enter_zone(levelplay::Driver& d, u32 world, const std::string& zone,
                       const standin_level::Volume& v) {
    set_down_in(d, world, v);
    enter(world, zone);
    d.steps(30);
}

inline void reach_checkpoint(levelplay::Driver& d, u32 world) {
    enter_zone(d, world, standin_level::CHECKPOINT_NODE, standin_level::CHECKPOINT_ZONE);
}

}  // namespace zoneentry
