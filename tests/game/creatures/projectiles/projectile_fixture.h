// The fixture of the projectile tests: a real physics world in a game world block, a projectile
// built on it with a table of its own (Remove, GetPosition and the per-type answers are test
// operations that record what they were asked), and static boxes to shoot at.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "../../camera/camera_test_util.h"
#include "game/creatures/projectiles/projectile_layout.h"
#include "game/creatures/ragdoll/hit_record.h"
#include "game/shell/physics_world_state.h"
#include "game/world/collision_shapes.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/body_adapter.h"
#include "game/world/physics/world_adapter.h"

namespace projtest {

using camtest::sp;

struct Asked {
    u32 slot, a, b, c;
    GuestVector point{};  // of OnHit: the hit point, copied while it lives
};
// What the test operations answer and what they saw.
struct Answers {
    u32 flies = 0, flies_on_impact = 0, own_damage = 1;
    GuestVector acceleration{};
    bool record_collide = false, record_hits = false;
    std::vector<Asked> asked;
    int removed = 0;
    std::vector<GuestVector> from, to;
};
Answers& answers();

class ShotWorld {
public:
    ShotWorld();
    ~ShotWorld();
    ShotWorld(const ShotWorld&) = delete;
    ShotWorld& operator=(const ShotWorld&) = delete;

    u32 physics() const { return state_.world; }
    btDiscreteDynamicsWorld& bt() const { return *ptr<btDiscreteDynamicsWorld>(state_.world); }
    GameWorld& game() { return world_; }
    // A constructed projectile (type 58) with the test table, set up (model, body) and placed.
    u32 shot(float x = 0, float y = 0, float z = 0);
    Projectile& P(u32 s) { return ref<Projectile>(s); }
    // A static box of half extents at a centre, tagged with a user record of that kind.
    u32 box(float hx, float hy, float hz, float x, float y, float z, s32 kind = -1, u32 object = 0);
    // Destroys a shot; its memory is kept until the world goes when asked (to see that nothing
    // steps it any more).
    void destroy(u32 s, bool keep_memory = false);

private:
    alignas(16) PhysicsWorldState state_{};
    alignas(8) GameWorld world_{};
    std::vector<u32> shots_, kept_;
    std::vector<std::unique_ptr<btCollisionShape>> shapes_;
    std::vector<std::unique_ptr<btRigidBody>> boxes_;
    std::vector<std::unique_ptr<BodyOwnerRecord>> tags_;
    u32 table_[ProjectileSlot::Count] = {};
};

}  // namespace projtest
