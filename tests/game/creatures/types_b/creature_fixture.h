// The fixture of the creature class tests: a real physics world in a game world block, and a
// creature object of a class under test whose table is a copy of the class's own with the
// operations the class leaves to the creature base (IsAlive, GetPosition, SetSense, SetReach,
// AttackGateA, Die and the entity's StopMotion) answered by the test.
// Its rig is made by hand: parts with a health each, and bodies posed at given transforms.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../camera/camera_test_util.h"
#include "game/creatures/ragdoll/hit_record.h"
#include "game/creatures/types_b_layout.h"
#include "game/shell/physics_world_state.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/physics_records.h"

namespace crtest {

using camtest::sp;

struct Answers {
    u32 alive = 1, gate = 1;
    GuestVector position{{0, 0, 0, 1}};
    std::vector<std::pair<u32, u32>> alive_asked;  // (a, b) of IsAlive
    std::vector<u32> reach;                        // values given to SetReach
    std::vector<u32> sense;                        // values given to SetSense
    int died = 0;
    int motion_stops = 0;  // StopMotion calls
};
Answers& answers();

class CreatureWorld {
public:
    // A creature of `type` whose table copies `table` (the class's, `slots` long).
    CreatureWorld(const u32* table, u32 slots, u32 type);
    ~CreatureWorld();
    CreatureWorld(const CreatureWorld&) = delete;
    CreatureWorld& operator=(const CreatureWorld&) = delete;

    u32 self() const { return self_; }
    Creature& creature() const { return ref<Creature>(self_); }
    Entity& entity() const { return ref<Entity>(self_); }
    GameWorld& game() { return world_; }
    btDiscreteDynamicsWorld& bt() const { return *ptr<btDiscreteDynamicsWorld>(state_.world); }
    // Replaces one slot of the creature's table.
    void set_slot(u32 slot, fn_t fn, const char* name = "creature_test_slot");

    // A rigid body of the entity's own (not in the world) at the transform.
    void give_body(const btTransform& t);
    // A hand-made rig of `parts` parts (health 1 each) and room for `bodies` bodies.
    void rig(u32 parts, u32 bodies = 8);
    void set_health(u32 part, float health);
    // A state machine of the creature's own, as its constructor makes one.
    void give_machine();
    // A body record in rig slot `slot` whose rigid body has the transform.
    u32 body(u32 slot, const btTransform& t);

private:
    alignas(16) PhysicsWorldState state_{};
    alignas(8) GameWorld world_{};
    u32 self_ = 0, save_slot_ = 0;
    std::vector<u32> table_;
    std::vector<std::unique_ptr<btRigidBody>> rigids_;
    std::unique_ptr<btSphereShape> sphere_;
    std::vector<u32> records_;
};

// Every tuning word from `first` to `last` holds its own index as a float.
void number_tuning(u32 first, u32 last);
inline float tuning_float(u32 word) { return ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + 4 * word); }
inline void set_tuning(u32 word, u32 bits) { ref<u32>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + 4 * word) = bits; }

// The UTF-16 text at a pointer, and of a string a by-value result left at `out` (freed).
std::u16string text_at(u32 p);
std::u16string take_string(WString& out);

}  // namespace crtest

namespace crtest {
// A path of a class that runs into a function not built here: each case runs in a child on a
// fresh creature (with a rig of `parts` parts when not 0) and must stop at `stops_at`.
struct StopCase {
    const char* name;
    std::function<void(CreatureWorld&)> run;
    const char* stops_at;          // nullptr: the path returns normally
    const char* prints = nullptr;  // with a normal return: the child's whole output
};
// Prints the name a state answers, and a newline (nothing for no state).
void print_state_name(u32 state);
// The top state of the creature's machine, 0 for none.
u32 top_state(CreatureWorld& w);
void expect_stops(const u32* table, u32 type, u32 parts, const std::vector<StopCase>& cases);

// Runs a class's set-up in a child whose class-type answer (asked by the rig build, after the
// body step) prints the body's mass, capsule and the motion words; the set-up then stops at
// the creature base's behaviour reset. Returns the child's output.
std::string setup_until_reset(const u32* table, u32 type, u32 class_type);
}  // namespace crtest
